/*
 * Checks ReadRegularFile against one table of paths. It yields the bytes only for a regular file
 * no larger than the cap. Otherwise it returns false, empties the output and gives an error naming
 * the reason and the path.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestSupport.h"
#include "kv/BoundedFile.h"

namespace kv {
namespace {

TEST(ReadRegularFile, ReadsOnlyRegularFilesUpToTheCap) {
    test::TempDir dir;
    const std::string small = dir.Write("small.txt", "0123456789");
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* label;
        std::string path;
        std::size_t cap;
        std::optional<std::string> bytes;  // nullopt: refused
        const char* why = "";
    };
    // The cap is inclusive: the 10-byte file passes with a cap of 10 and is refused as too large
    // with a cap of 9.
    const Case cases[] = {
        {"within the cap", small, 10, "0123456789"},
        {"one byte over", small, 9, std::nullopt, "too large"},
        {"empty file", dir.Write("empty.txt", ""), 0, ""},
        {"endless device", "/dev/zero", 1 << 20, std::nullopt, "not a regular file"},
        {"FIFO without a writer", fifo, 1 << 20, std::nullopt, "not a regular file"},
        {"folder", dir.Path(), 1 << 20, std::nullopt, "not a regular file"},
        {"missing", dir.File("none"), 1 << 20, std::nullopt, "cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts as "stale" so that a refusal is seen to clear the output rather than leave it as
        // it was.
        std::string bytes = "stale", error;
        const bool read = ReadRegularFile(c.path, c.cap, bytes, &error);
        EXPECT_EQ(read, c.bytes.has_value());
        if (c.bytes) {
            EXPECT_EQ(bytes, *c.bytes);
        } else {
            EXPECT_TRUE(bytes.empty());
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
            EXPECT_NE(error.find(c.path), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace kv
