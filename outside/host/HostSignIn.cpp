#include "HostSignIn.h"

#include <QtGlobal>

#include <sstream>

#include "kv/BoundedFile.h"

namespace kv::host {

namespace {

// The first line, without its end; false when it is longer than the cap.
bool FirstLine(std::istream& in, std::string& line) {
    line.clear();
    for (int c = in.get(); c != std::char_traits<char>::eof() && c != '\n'; c = in.get()) {
        if (line.size() == kMaxCredentialBytes) return false;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

std::optional<std::string> ReadCredential(const QString& file, std::istream& in, QString* error) {
    const QString source = file.isEmpty() ? QStringLiteral("standard input") : file;
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("the credential from %1 %2").arg(source, why);
        return std::nullopt;
    };
    std::string line;
    if (file.isEmpty()) {
        if (!FirstLine(in, line)) return fail(QStringLiteral("is too long"));
    } else {
        // Bounded, regular file only: a device or FIFO named here must not hang
        // or flood the host. The cap allows the line end after a longest credential.
        std::string bytes, why;
        if (!ReadRegularFile(file.toStdString(), kMaxCredentialBytes + 2, bytes, &why)) {
            if (error) *error = QStringLiteral("the credential cannot be read: ") + QString::fromStdString(why);
            return std::nullopt;
        }
        std::istringstream text(bytes);
        if (!FirstLine(text, line)) return fail(QStringLiteral("is too long"));
    }
    if (line.empty()) return fail(QStringLiteral("is empty"));
    return line;
}

bool SignInForPlugIns(const HostOptions& options, std::istream& in, const HostLog& log) {
    if (options.CredentialFile.isEmpty() && !options.CredentialStdin) return true;
    QString error;
    const auto credential = ReadCredential(options.CredentialFile, in, &error);
    if (!credential) {
        log.Line("error: " + error.toStdString());
        return false;
    }
    qputenv("KVN_APPSERVER_USER", options.UserID.toUtf8());
    qputenv("KVN_APPSERVER_CREDENTIAL", QByteArray::fromStdString(*credential));
    const QString source = options.CredentialStdin ? QStringLiteral("standard input") : options.CredentialFile;
    log.Line(QStringLiteral("sign-in: %1 (credential from %2)").arg(options.UserID, source).toStdString());
    return true;
}

}  // namespace kv::host
