/*
 * Keeps a module file in step with its central zip copy. UpdateFile first reads the machine's
 * upgrader switch, then loads a TKVDownLoad for the length of the call and asks it whether the
 * file is out of date. If it is, the zip is fetched into the temporary folder and unpacked over
 * the file's folder, each step repeated through RunStep for as long as the retry prompt answers
 * true. Every failure goes through Fail, which fills errorText and writes the alert log.
 * UpdateFileFromDescriptor and CheckServerModuleFile sit in front of it: Field, Between and
 * FolderPart pull the stamp and the folder out of a host's description text.
 */
#include "runtime/KVDownLoadNewFileU.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "kv/Library.h"
#include "platform/PlatformRegistry.h"
#include "platform/SysUtils.h"
#include "runtime/LibStrs.h"

namespace kv {

namespace {

// Passed to the fetch unchanged: the caller's name and the seconds a transfer may
// stall.
constexpr const char* kDownLoadProduct = "TRQS";
constexpr const char* kDownLoadTimeout = "60";

// The array is taken by reference, so sizeof gives the full KVDL_ERROR_TEXT_SIZE and not the size
// of a pointer.
QString ErrorBufferText(const char (&buffer)[KVDL_ERROR_TEXT_SIZE]) {
    // Up to the terminating zero, and never past the buffer when a library forgot it.
    return QString::fromUtf8(buffer, static_cast<qsizetype>(::strnlen(buffer, sizeof buffer)));
}

// Always returns false, so a caller can write `return Fail(...)`; the message is logged with the
// kind "D".
bool Fail(const QString& message, QString& errorText) {
    errorText = message;
    WriteAlertLog(QString::fromLatin1(kDownLoadLogSource), message, QStringLiteral("D"));
    return false;
}

// The text between `open` and `close` (to the end when `close` is missing);
// nullopt when `open` is not there.
std::optional<QString> Between(const QString& text, const QString& open, const QString& close) {
    // Example: text "Path = 'x/m.dll'" with open "Path = '" and close "'": start 0, from 8, end
    // 15, which gives mid(8, 7) = "x/m.dll".
    const qsizetype start = text.indexOf(open);
    if (start < 0) return std::nullopt;
    const qsizetype from = start + open.size();
    const qsizetype end = text.indexOf(close, from);
    // When `close` is missing, end is -1 and mid takes everything to the end of the text.
    return text.mid(from, end < 0 ? -1 : end - from);
}

// The tag form "<Path>…</Path>" is tried before the "Path = '…'" form. When both are absent the
// result is empty, and an empty stamp still goes to the library unchanged.
QString Field(const QString& text, const QString& tag) {
    if (auto value = Between(text, u'<' + tag + u'>', QStringLiteral("</") + tag + u'>')) return *value;
    if (auto value = Between(text, tag + QStringLiteral(" = '"), QStringLiteral("'"))) return *value;
    return {};
}

// Takes whichever separator comes last, of either kind, and keeps it: "a\\b/m.dll" gives "a\\b/",
// while "m.dll" gives "".
QString FolderPart(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// The same split as FolderPart, keeping the other side: "x/m.dll" gives "m.dll", and a name with
// no separator comes back whole.
QString NamePart(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The double backslash is matched anywhere in the name, not only at its start.
bool IsNetworkName(const QString& fileName) {
    return fileName.contains(QStringLiteral("\\\\")) || fileName.startsWith(QStringLiteral("//"));
}

// Runs a step until it succeeds or the user stops retrying; false with the message
// of the last failure.
template <typename Step>
bool RunStep(const QString& what, const QString& localFileName, bool interactive, const TUpdateRetryPrompt& askRetry,
             QString& message, Step step) {
    // Each attempt starts with a fresh error text, and message is overwritten on every failure, so
    // only the last one is reported. Without interactive or a prompt, the step runs exactly once.
    for (;;) {
        QString error;
        if (step(error)) return true;
        message = what + u'[' + localFileName + QStringLiteral("] failed. ") + error;
        if (!interactive || !askRetry) return false;
        // A copy: the prompt may be the last owner of what it refers to.
        const TUpdateRetryPrompt ask = askRetry;
        if (!ask(message)) return false;
    }
}

}  // namespace

// Entries are looked up only after the handle has been obtained; if loading fails, all three stay
// null and FLoadError holds the reason.
TKVDownLoad::TKVDownLoad(const std::string& libraryName) {
    FHandle = LoadLibraryByName(libraryName, &FLoadError);
    if (!FHandle) return;
    FCompareFileToDown = reinterpret_cast<KvCompareFileToDownFunc>(GetProcAddress(FHandle, "CompareFileToDown"));
    FDownLoadFileEx = reinterpret_cast<KvDownLoadFileExFunc>(GetProcAddress(FHandle, "KVDownLoadFileEx"));
    FUnZipFilesOrDir = reinterpret_cast<KvUnZipFilesOrDirFunc>(GetProcAddress(FHandle, "UnZipFilesOrDir"));
}

TKVDownLoad::~TKVDownLoad() {
    // Nothing obtained from the library outlives this object: it may go.
    if (FHandle) ::dlclose(FHandle);
}

// A nonzero answer from the library means the file must be replaced. The UTF-8 temporaries live
// until the end of the full expression, so the pointers stay valid for the call.
std::optional<bool> TKVDownLoad::NeedsUpdate(const QString& stamp, const QString& fileName) const {
    if (!FCompareFileToDown) return std::nullopt;
    return FCompareFileToDown(stamp.toUtf8().constData(), fileName.toUtf8().constData()) != 0;
}

bool TKVDownLoad::DownLoadFile(const QString& centralName, const QString& targetName, QString& errorText) const {
    if (!FDownLoadFileEx) {
        errorText = QStringLiteral("function KvDownLoad.KVDownLoadFile not found!");
        return false;
    }
    // The zeroed buffer makes errorText empty when the library writes no text. The byte count and
    // the code are filled in by the library but are not read afterwards.
    char buffer[KVDL_ERROR_TEXT_SIZE] = {};
    int bytes = 0;
    int code = 0;
    const int ok = FDownLoadFileEx(nullptr, DownLoadSource.toUtf8().constData(), kDownLoadProduct, kDownLoadTimeout,
                                   centralName.toUtf8().constData(), targetName.toUtf8().constData(), &bytes, buffer,
                                   &code, 0);
    // errorText is set even when the call succeeds, so it may hold library text on success.
    errorText = ErrorBufferText(buffer);
    return ok != 0;
}

bool TKVDownLoad::UnZip(const QString& archive, const QString& folder, QString& errorText) const {
    if (!FUnZipFilesOrDir) {
        errorText = QStringLiteral("function KvDownLoad.UnZipFilesOrDir not found!");
        return false;
    }
    char buffer[KVDL_ERROR_TEXT_SIZE] = {};
    int files = 0;
    const int ok = FUnZipFilesOrDir(archive.toUtf8().constData(), folder.toUtf8().constData(), buffer, &files);
    errorText = ErrorBufferText(buffer);
    return ok != 0;
}

// The file name in Path is dropped: "<Path>c/m.dll</Path>" gives the folder "c/".
TFileDescriptor ParseFileDescriptor(const QString& description) {
    return {Field(description, QStringLiteral("Modify")), FolderPart(Field(description, QStringLiteral("Path")))};
}

bool UpdateFile(const QString& stamp, const QString& centralFolder, const QString& localFileName, bool interactive,
                QString& errorText, const TUpdateRetryPrompt& askRetry, const std::string& libraryName) {
    // Cleared first, so every path that returns true without failing leaves it empty.
    errorText.clear();
    std::optional<TRegKey> key;
    try {
        // An exception while opening counts the same as an absent key. Both skip updating and
        // report success rather than failure.
        key = OpenLocalMachineKey(kUpgraderRegistryKey);
    } catch (const std::exception&) {
        key.reset();
    }
    if (!key) {
        WriteAlertLog(QString::fromLatin1(kDownLoadLogSource),
                      QStringLiteral("Read Upgrader Registry Error: No UPGRADER_REGISTRY_PATH"), QStringLiteral("D"));
        return true;
    }
    // The value is trimmed, so " 1 " also switches updating on; any other value skips it.
    if (Trim(key->ReadString(kUpgraderSwitchValue)) != "1") return true;

    // Loaded for this call only and released when UpdateFile returns.
    const TKVDownLoad library(libraryName);
    const std::optional<bool> needed = library.NeedsUpdate(stamp, localFileName);
    // A library that failed to load also ends here, because its compare entry is null.
    if (!needed) return Fail(QStringLiteral("function KvDownLoad.CompareFileToDown not found!"), errorText);
    if (!*needed) return true;
    if (IsNetworkName(localFileName))
        return Fail(QStringLiteral("Net File can't update![") + localFileName + u']', errorText);

    const QString name = NamePart(localFileName);
    const QString folder = FolderPart(localFileName);
    // Example: centralFolder "c" and local "D:/app/Mod.dll" give "c/mod.dll.zip" (a delimiter is
    // added when missing, and the name is lowered). The archive keeps the original case, as
    // TempPath() + "Mod.dll.zip".
    const QString centralName =
        centralFolder.isEmpty()
            ? QString()
            : QString::fromStdString(IncludeTrailingPathDelimiter(centralFolder.toStdString())) + name.toLower() +
                  QStringLiteral(".zip");
    const QString archive = QString::fromStdString(TempPath()) + name + QStringLiteral(".zip");

    QString message;
    // The lambda captures by reference, so a retry uses the same names and the same loaded
    // library.
    const bool fetched = RunStep(QStringLiteral("DownLoad new file"), localFileName, interactive, askRetry, message,
                                 [&](QString& error) {
                                     // Without a folder the name would point at the root of this machine.
                                     if (centralName.isEmpty()) {
                                         error = QStringLiteral("the host described no central folder");
                                         return false;
                                     }
                                     return library.DownLoadFile(centralName, archive, error);
                                 });
    if (!fetched) return Fail(message, errorText);

    const bool unpacked = RunStep(QStringLiteral("Unzip new file"), localFileName, interactive, askRetry, message,
                                  [&](QString& error) {
                                      // Unpacking goes into the local file's own folder, over the
                                      // existing file.
                                      if (!library.UnZip(archive, folder, error)) return false;
                                      // The compare entry is known to exist by now. True here
                                      // means the file is still out of date, so the step fails and
                                      // can be retried.
                                      if (library.NeedsUpdate(stamp, localFileName).value_or(false)) {
                                          error = QStringLiteral("the archive did not bring ") + name +
                                                  QStringLiteral(" up to date");
                                          return false;
                                      }
                                      return true;
                                  });
    if (!unpacked) return Fail(message, errorText);
    return true;
}

// Note the argument order: errorText comes before interactive here, but after it in UpdateFile.
bool UpdateFileFromDescriptor(const QString& description, const QString& localFileName, QString& errorText,
                              bool interactive, const TUpdateRetryPrompt& askRetry, const std::string& libraryName) {
    const TFileDescriptor file = ParseFileDescriptor(description);
    return UpdateFile(file.Stamp, file.CentralFolder, localFileName, interactive, errorText, askRetry, libraryName);
}

// A listing that is not text, or whose conversion throws, leaves the description empty, so the
// stamp and the folder are empty too. If the library then asks for an update, the fetch fails with
// the "no central folder" message and the prompt is shown. This path is always interactive.
bool CheckServerModuleFile(const Variant& listing, const QString& moduleFile, QString& errorText,
                           const TUpdateRetryPrompt& askRetry, const std::string& libraryName) {
    QString description;
    if (listing.IsText()) {
        try {
            description = VarToStr(listing);
        } catch (const std::exception&) {
            description.clear();
        }
    }
    if (!UpdateFileFromDescriptor(description, moduleFile, errorText, true, askRetry, libraryName)) return false;
    // Checked even when no update was needed, so a current but absent file still fails.
    if (!FileExists(moduleFile.toStdString()))
        return Fail(QStringLiteral("Module file[") + moduleFile + QStringLiteral("] not found"), errorText);
    return true;
}

}  // namespace kv
