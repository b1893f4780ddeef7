// libFuzzer entry for the unpacking of KVDownLoad: any bytes, read as a zip archive
// from memory, must unpack or be refused without crashing, and nothing may appear
// outside the target folder: no file beside it, no link inside it.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ZipExtract.h"

namespace fs = std::filesystem;

namespace {

// One private folder per process, holding only "target" between the runs.
const std::string& Root() {
    static const std::string root = [] {
        std::string pattern = (fs::temp_directory_path() / "kvunzip-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return root;
}

void CheckNothingOutside(const std::string& root, const std::string& target) {
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
        if (entry.path() != target) std::abort();
    }
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(target, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_symlink()) std::abort();
        if (!it->is_directory() && !it->is_regular_file()) std::abort();
        // The working folders are gone when the unpacking ends.
        if (it->path().filename().string().rfind(".kvunzip-", 0) == 0) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string root = Root();
    const std::string target = root + "/target";
    fs::create_directories(target);

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (source) {
        zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (archive) {
            std::string why;
            int files = 0;
            const bool ok = kv::kvdownload::ExtractZip(archive, target, why, files);
            if (ok != why.empty() || (!ok && files != 0)) std::abort();
            zip_discard(archive);
        } else {
            zip_source_free(source);
        }
    }
    zip_error_fini(&error);
    CheckNothingOutside(root, target);
    fs::remove_all(target);
    return 0;
}
