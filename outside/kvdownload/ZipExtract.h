// Unpacking a zip archive into a folder, all or nothing (see "UnZipFilesOrDir" in
// kv/KVDownLoad.h for the rules).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

typedef struct zip zip_t;

namespace kv::kvdownload {

inline constexpr std::uint64_t kMaxArchiveEntries = 65536;
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{1} << 30;

// An entry name as a path relative to the target folder: '\' read as '/', empty and
// "." parts dropped, a trailing '/' marking a folder. False with the reason in `why`
// for a name that is empty, absolute, names a drive, holds a ".." part or a part
// longer than a file name may be.
bool RelativeEntryPath(std::string_view name, std::string& path, bool& isFolder, std::string& why);

// Unpacks the open archive into `folder`. False with the reason in `error`; then
// nothing of the archive is left in the folder. `files` receives the number of
// files written.
bool ExtractZip(zip_t* archive, const std::string& folder, std::string& error, int& files);

// The same for an archive file.
bool ExtractZipFile(const std::string& archivePath, const std::string& folder, std::string& error, int& files);

}  // namespace kv::kvdownload
