// The download library KVDownLoad: the three entries of kv/KVDownLoad.h. Only they
// are exported (KVDownLoad.map); no exception crosses the C boundary.
#include "kv/KVDownLoad.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QString>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

#include "Fetch.h"
#include "ZipExtract.h"

namespace {

// Used when the timeout text is missing, not a number or not positive.
constexpr int kDefaultStallSeconds = 60;
// Upper bound for the stall time: one hour.
constexpr int kMaxStallSeconds = 3600;

// The text into the caller's buffer, cut at a character boundary so that the
// buffer always holds valid UTF-8 and its terminating zero.
void SetErrorText(char* buffer, const std::string& text) noexcept {
    if (!buffer) return;
    std::size_t size = text.size();
    // The cut steps back over UTF-8 continuation bytes (10xxxxxx), so a multibyte character is
    // dropped whole. For "abcdé" (a b c d 0xC3 0xA9) with room for 5 bytes, text[5] is 0xA9, so
    // size falls to 4 and "abcd" is kept.
    if (size > KVDL_ERROR_TEXT_SIZE - 1) {
        size = KVDL_ERROR_TEXT_SIZE - 1;
        while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
    }
    std::memcpy(buffer, text.data(), size);
    buffer[size] = '\0';
}

// A null C string becomes empty, so the checks below treat null and empty alike.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Tries ISO 8601 first, then the three fixed layouts in order, stopping at the first that parses;
// blank or unparsable text gives nullopt.
std::optional<QDateTime> ParseStamp(const std::string& stamp) {
    const QString text = QString::fromUtf8(stamp).trimmed();
    if (text.isEmpty()) return std::nullopt;
    QDateTime when = QDateTime::fromString(text, Qt::ISODate);
    for (const char* format : {"yyyy/MM/dd hh:mm:ss", "yyyy-MM-dd hh:mm:ss", "yyyyMMddhhmmss"}) {
        if (when.isValid()) break;
        when = QDateTime::fromString(text, QLatin1String(format));
    }
    if (!when.isValid()) return std::nullopt;
    return when;
}

// " 90 " gives 90; "0", "-5" or "abc" give 60; "7200" gives 3600.
int StallSeconds(const std::string& text) {
    bool ok = false;
    const int seconds = QString::fromStdString(text).trimmed().toInt(&ok);
    if (!ok || seconds <= 0) return kDefaultStallSeconds;
    return seconds > kMaxStallSeconds ? kMaxStallSeconds : seconds;
}

// Backslashes become slashes, so "a\b" and "a/b" name the same file.
std::string LocalPath(const char* name) {
    std::string path = Text(name);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace

extern "C" {

// Returns 1 when the central copy should be fetched, otherwise 0. A blank stamp or empty path
// never asks for it; a missing local file asks only if the stamp parsed; an existing file asks
// when the stamp is later than its modification time. Any other stat error or exception answers 0.
__attribute__((visibility("default"))) int CompareFileToDown(const char* stamp, const char* localFile) {
    try {
        const std::string text = Text(stamp);
        if (QString::fromStdString(text).trimmed().isEmpty()) return 0;
        const std::optional<QDateTime> central = ParseStamp(text);
        const std::string path = LocalPath(localFile);
        if (path.empty()) return 0;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return errno == ENOENT && central ? 1 : 0;
        if (!central) return 0;
        // Whole seconds: the central stamp has no finer part.
        return central->toSecsSinceEpoch() > static_cast<qint64>(st.st_mtim.tv_sec) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Outputs are cleared first so the caller never sees stale values. No exception may leave the C
// entry: running out of memory maps to KVDL_TARGET, anything else to KVDL_SOURCE. The byte count
// is clamped to INT_MAX for the int output, and the return is 1 when the code is KVDL_OK.
__attribute__((visibility("default"))) int KVDownLoadFileEx(void* /*window*/, const char* /*source*/,
                                                            const char* product, const char* timeout,
                                                            const char* centralName, const char* targetName,
                                                            int* bytes, char* errorText, int* errorCode,
                                                            unsigned char /*flag*/) {
    if (bytes) *bytes = 0;
    if (errorCode) *errorCode = KVDL_OK;
    SetErrorText(errorText, {});
    kv::kvdownload::FetchResult result;
    try {
        result = kv::kvdownload::FetchFile(Text(centralName), Text(targetName), Text(product), StallSeconds(Text(timeout)));
    } catch (const std::bad_alloc&) {
        result = {KVDL_TARGET, 0, "out of memory"};
    } catch (const std::exception& e) {
        result = {KVDL_SOURCE, 0, e.what()};
    } catch (...) {
        result = {KVDL_SOURCE, 0, "the download failed"};
    }
    if (bytes) *bytes = result.bytes > 0x7fffffff ? 0x7fffffff : static_cast<int>(result.bytes);
    if (errorCode) *errorCode = result.code;
    SetErrorText(errorText, result.error);
    return result.code == KVDL_OK ? 1 : 0;
}

// The file count is reported only on success and stays 0 on failure, even if files were placed and
// then undone; the error text is likewise set only on failure.
__attribute__((visibility("default"))) int UnZipFilesOrDir(const char* archive, const char* folder, char* errorText,
                                                           int* files) {
    if (files) *files = 0;
    SetErrorText(errorText, {});
    std::string error;
    int written = 0;
    bool ok = false;
    try {
        const std::string archivePath = LocalPath(archive);
        const std::string target = LocalPath(folder);
        if (archivePath.empty() || target.empty())
            error = "no archive or no folder";
        else
            ok = kv::kvdownload::ExtractZipFile(archivePath, target, error, written);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "the archive could not be unpacked";
    }
    if (files) *files = ok ? written : 0;
    SetErrorText(errorText, ok ? std::string() : error);
    return ok ? 1 : 0;
}

}  // extern "C"

// The exported entries have exactly the types the callers cast them to.
static_assert(std::is_same_v<decltype(&CompareFileToDown), KvCompareFileToDownFunc>);
static_assert(std::is_same_v<decltype(&KVDownLoadFileEx), KvDownLoadFileExFunc>);
static_assert(std::is_same_v<decltype(&UnZipFilesOrDir), KvUnZipFilesOrDirFunc>);
