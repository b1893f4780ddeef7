// Updating a module file from its central copy before use, through the download
// library "KVDownLoad.dll" (kv/KVDownLoad.h): compare, fetch the central zip into
// the temporary folder, unpack it over the module's folder, with Retry offered
// when a step fails. Updating runs only when the machine's upgrader switch is on.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "kv/KVDownLoad.h"
#include "kv/Variant.h"

namespace kv {

inline constexpr const char* kDownLoadLibrary = "KVDownLoad.dll";
// HKEY_LOCAL_MACHINE\<key>, text value "GoAhead": updating runs only when it is "1".
inline constexpr const char* kUpgraderRegistryKey = "Software\\TRQS\\Ombrevalle";
inline constexpr const char* kUpgraderSwitchValue = "GoAhead";
// The alert log of this unit: Log/Alert_KVDownLoadNewFileU_YYYYMMDD.log (WriteAlertLog).
inline constexpr const char* kDownLoadLogSource = "KVDownLoadNewFileU";

// Asked after a failed download or unpack step of an interactive update, with the
// step's message ("DownLoad new file[...] failed. ..."). True means Retry: the step
// runs again with the same names; false means Abort. The runtime shows no dialogs:
// the dialog passes a prompt that shows the message in an error box with the
// buttons Abort and Retry and answers true for Retry.
using TUpdateRetryPrompt = std::function<bool(const QString& message)>;

// The download library for one update: loaded by name at creation (found the way
// every library is, kv/Library.h), released at destruction. A missing library or
// entry leaves that entry empty; the operations then report it.
class TKVDownLoad {
public:
    explicit TKVDownLoad(const std::string& libraryName = kDownLoadLibrary);
    ~TKVDownLoad();
    TKVDownLoad(const TKVDownLoad&) = delete;
    TKVDownLoad& operator=(const TKVDownLoad&) = delete;

    bool Loaded() const { return FHandle != nullptr; }
    // Why the library could not be loaded ("" when it was).
    const std::string& LoadError() const { return FLoadError; }

    // "CompareFileToDown": whether the local file must be replaced by the central
    // copy of that stamp; nullopt when the entry is missing.
    std::optional<bool> NeedsUpdate(const QString& stamp, const QString& fileName) const;
    // "KVDownLoadFileEx": fetches the central file into the target file. False with
    // the library's error text, or "function KvDownLoad.KVDownLoadFile not found!".
    bool DownLoadFile(const QString& centralName, const QString& targetName, QString& errorText) const;
    // "UnZipFilesOrDir": unpacks the archive into the folder. False with the
    // library's error text, or "function KvDownLoad.UnZipFilesOrDir not found!".
    bool UnZip(const QString& archive, const QString& folder, QString& errorText) const;

    // The download source handed to the library; it stays empty.
    QString DownLoadSource;

private:
    void* FHandle = nullptr;
    std::string FLoadError;
    KvCompareFileToDownFunc FCompareFileToDown = nullptr;
    KvDownLoadFileExFunc FDownLoadFileEx = nullptr;
    KvUnZipFilesOrDirFunc FUnZipFilesOrDir = nullptr;
};

// The modification stamp and the central folder from a host's file description:
// "<Modify>stamp</Modify>" or "Modify = 'stamp'", "<Path>path</Path>" or
// "Path = 'path'"; only the folder part of the path (with its separator) is kept.
// Each is empty when absent.
struct TFileDescriptor {
    QString Stamp;
    QString CentralFolder;
};
TFileDescriptor ParseFileDescriptor(const QString& description);

// The update of one local file. True when it succeeded or had nothing to do (the
// switch is off, the library says the file is current). Otherwise false, with the
// message in errorText and in this unit's alert log; nothing is thrown.
// The central copy is <central folder>/<local file's name in lower case>.zip; it is
// fetched into <temporary folder>/<local file's name>.zip and unpacked into the
// local file's folder. A local file on a network share (a name with two
// backslashes in a row, or led by "//") is refused before anything is fetched.
// After unpacking, the library is asked again: an archive that did not bring the
// file up to date counts as a failed unpack, not as success.
// Interactive: a failed fetch or unpack is put to askRetry (none: Abort).
bool UpdateFile(const QString& stamp, const QString& centralFolder, const QString& localFileName,
                bool interactive, QString& errorText, const TUpdateRetryPrompt& askRetry = {},
                const std::string& libraryName = kDownLoadLibrary);

// UpdateFile with the stamp and folder of a host's file description.
bool UpdateFileFromDescriptor(const QString& description, const QString& localFileName, QString& errorText,
                              bool interactive, const TUpdateRetryPrompt& askRetry = {},
                              const std::string& libraryName = kDownLoadLibrary);

// The new-file check of a program's server module, as the dialog's search for the
// module runs it for each candidate file: `listing` is the host's "GetFileList"
// answer for the module's lower-case file name (a text; anything else describes no
// central copy), `moduleFile` the candidate's full name. Runs the interactive
// update with askRetry. True when the module may be used: the update succeeded (or
// was not needed) and the file exists. False with the message in errorText (also
// in the alert log) otherwise, among others "Module file[%s] not found" when the
// folder still has no such file.
bool CheckServerModuleFile(const Variant& listing, const QString& moduleFile, QString& errorText,
                           const TUpdateRetryPrompt& askRetry, const std::string& libraryName = kDownLoadLibrary);

}  // namespace kv
