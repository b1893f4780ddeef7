// Zip archives built with libzip for the tests of the download library and the
// module update: ordinary entries and the hostile kinds (links, devices, names
// that lead out of the folder), and a snapshot of a folder tree to show that
// nothing was written. Suites that include this link libzip.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace kv::test {

struct ZipEntry {
    enum Kind { File, Folder, Link, Device };
    std::string name;
    std::string data;  // a file's bytes, a link's target
    Kind kind = File;
    bool stored = false;  // uncompressed, so that a test can find and damage the bytes
};

// Writes the archive; the entries keep their names exactly as given.
inline void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << "zip_open " << path << ": " << error;
    for (const ZipEntry& entry : entries) {
        zip_int64_t index = -1;
        if (entry.kind == ZipEntry::Folder) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip copies the bytes when the archive is written; keep them alive.
            zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            ASSERT_NE(source, nullptr);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) zip_source_free(source);
        }
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        if (entry.stored) {
            ASSERT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
        }
        mode_t mode = 0;
        if (entry.kind == ZipEntry::Link) mode = S_IFLNK | 0777;
        if (entry.kind == ZipEntry::Device) mode = S_IFCHR | 0644;
        if (entry.kind == ZipEntry::File) mode = S_IFREG | 0644;
        if (mode) {
            ASSERT_EQ(zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                       static_cast<zip_uint32_t>(mode) << 16),
                      0);
        }
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// Every file, folder and link below `root` with its contents (a link's target).
inline std::map<std::string, std::string> TreeOf(const std::string& root) {
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = std::filesystem::relative(it->path(), root).string();
        if (it->is_symlink())
            tree[rel] = "-> " + std::filesystem::read_symlink(it->path()).string();
        else if (it->is_directory())
            tree[rel + "/"] = "";
        else
            tree[rel] = ReadFile(it->path().string());
    }
    return tree;
}

}  // namespace kv::test
