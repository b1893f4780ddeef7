// libFuzzer target for what kvhost reads from outside: its command line (split
// from the bytes at NUL, --set NAME=VALUE and --mode among it) and the bytes of a
// --request file (its encoding, then its JSON). Built with -DKV_FUZZ=ON
// (docs/fuzzing.md); run e.g. as kvhost_fuzz -max_len=2048.
//
// Whatever arrives: a command line gives exactly one of a run, a text to print or
// a reason; a run's options keep the rules the parser promises (a known mode,
// settings only with a mode and without a request file, names that are
// identifiers); a refused request file always says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include "DialogValues.h"
#include "HostOptions.h"
#include "HostRequest.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CommandLine(std::string_view bytes) {
    QStringList arguments{QStringLiteral("kvhost")};
    for (const QByteArray& part : QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).split('\0'))
        arguments << QString::fromUtf8(part);
    const kv::host::HostCommandLine line = kv::host::ReadHostCommandLine(arguments);
    const int answers = int(line.Options.has_value()) + int(!line.Print.isEmpty()) + int(!line.Error.isEmpty());
    Check(answers == 1);
    if (!line.Options) return;
    const kv::host::HostOptions& options = *line.Options;
    if (options.Mode) Check(*options.Mode >= 0 && *options.Mode <= 4);
    Check(options.WaitReportSeconds >= 0);
    if (options.Settings.isEmpty()) return;
    Check(options.Mode.has_value() && options.RequestFile.isEmpty());
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*$"));
    for (const kv::host::DialogSetting& setting : options.Settings) Check(kName.match(setting.Path).hasMatch());
    // The request built from the settings is the shape the dialog reads.
    const kv::Variant request = kv::host::SettingsRequest(*options.Mode, options.Settings);
    Check(request.IsArray() && request.ElementCount() == 2 && request[1].IsArray());
    Check(request[1][1][1].ElementCount() == static_cast<std::size_t>(options.Settings.size()));
}

void RequestFile(std::string_view bytes) {
    QString error;
    const std::optional<QByteArray> json =
        kv::host::RequestTextAsUtf8(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), &error);
    if (!json) {
        Check(!error.isEmpty());
        return;
    }
    error.clear();
    if (!kv::host::VariantFromJson(*json, &error)) Check(!error.isEmpty());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
    // The parser names the program in its help from the application's arguments;
    // the application gets a copy, so libFuzzer's own flags stay as they are.
    static int appArgc = 1;
    static char* appArgv[] = {(*argv)[0], nullptr};
    static QCoreApplication app(appArgc, appArgv);
    QCoreApplication::setApplicationName(QStringLiteral("kvhost"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CommandLine(bytes);
    RequestFile(bytes);
    return 0;
}
