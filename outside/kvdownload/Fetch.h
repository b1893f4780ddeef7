// Fetching a central file into a local one (see "KVDownLoadFileEx" in
// kv/KVDownLoad.h for the rules).
#pragma once

#include <cstdint>
#include <string>

namespace kv::kvdownload {

inline constexpr std::int64_t kMaxDownloadBytes = std::int64_t{1} << 30;

struct FetchResult {
    int code = 0;  // a KvDownLoadError
    std::int64_t bytes = 0;
    std::string error;
};

// Fetches `central` (an http(s) or file address, or a path) into `target`; the
// target changes only when the whole file arrived. `stallSeconds`: how long a
// network transfer may go without progress.
FetchResult FetchFile(const std::string& central, const std::string& target, const std::string& product,
                      int stallSeconds);

}  // namespace kv::kvdownload
