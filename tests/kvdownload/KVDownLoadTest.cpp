// The download library KVDownLoad.so, opened by name as its callers open it:
// stamps, fetching from a folder and from a local HTTP server, and unpacking real
// archives, hostile ones included.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "HttpTestSupport.h"
#include "TestSupport.h"
#include "ZipTestSupport.h"
#include "kv/KVDownLoad.h"

namespace kv {
namespace {

using test::HttpStub;
using test::Response;
using test::TempDir;
using test::TreeOf;
using test::WriteZip;
using test::ZipEntry;

// The library handle and the three entry points looked up by name. Each pointer stays null if the
// library or that symbol cannot be found.
struct Library {
    void* handle = nullptr;
    KvCompareFileToDownFunc compare = nullptr;
    KvDownLoadFileExFunc fetch = nullptr;
    KvUnZipFilesOrDirFunc unzip = nullptr;
};

const Library& Lib() {
    // The static local is initialised once per test process, so every test shares one loaded
    // library. If loading fails, all members stay null and SetUp stops the test.
    static const Library lib = [] {
        Library l;
        // RTLD_NOW resolves every symbol at load time, so a library with an unresolved reference
        // fails here rather than on its first call. RTLD_LOCAL keeps its symbols out of later
        // lookups.
        l.handle = ::dlopen((test::BinDir() + "/KVDownLoad.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!l.handle) return l;
        // The function-pointer types come from the library's header. A signature that differed
        // from the exported one would only show up as wrong behaviour in a call.
        l.compare = reinterpret_cast<KvCompareFileToDownFunc>(::dlsym(l.handle, "CompareFileToDown"));
        l.fetch = reinterpret_cast<KvDownLoadFileExFunc>(::dlsym(l.handle, "KVDownLoadFileEx"));
        l.unzip = reinterpret_cast<KvUnZipFilesOrDirFunc>(::dlsym(l.handle, "UnZipFilesOrDir"));
        return l;
    }();
    return lib;
}

// count is the number of files written for an unpack and the number of bytes fetched for a
// download. code is filled only by Fetch.
struct Outcome {
    int ok = 0;
    std::string error;
    int count = 0;  // files written, bytes fetched
    int code = 0;
};

Outcome Unzip(const std::string& archive, const std::string& folder) {
    Outcome o;
    char buffer[KVDL_ERROR_TEXT_SIZE];
    // The buffer is filled with 'x' and has no terminator, so the test relies on the library
    // always writing a terminated text. On success that text is expected to be empty.
    std::memset(buffer, 'x', sizeof buffer);
    o.ok = Lib().unzip(archive.c_str(), folder.c_str(), buffer, &o.count);
    o.error = buffer;
    return o;
}

Outcome Fetch(const std::string& central, const std::string& target, const char* timeout = "60") {
    Outcome o;
    char buffer[KVDL_ERROR_TEXT_SIZE];
    std::memset(buffer, 'x', sizeof buffer);
    // "TRQS" is passed as the third argument, and the HTTP test expects it to appear in the
    // request. The timeout is passed as text in seconds; the stalled case uses "1".
    o.ok = Lib().fetch(nullptr, "", "TRQS", timeout, central.c_str(), target.c_str(), &o.count, buffer, &o.code, 0);
    o.error = buffer;
    return o;
}

void SetModified(const std::string& path, std::time_t when) {
    // Both the access time and the modification time are set to the given second. An ASSERT inside
    // this void helper ends only the helper, not the calling test.
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class KVDownLoadTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder. target holds an old module plus a file no archive
    // contains; outside stays empty and is checked to catch writes that escape the target.
    void SetUp() override {
        ASSERT_TRUE(Lib().handle) << ::dlerror();
        ASSERT_TRUE(Lib().compare && Lib().fetch && Lib().unzip);
        target_ = dir_.File("target");
        outside_ = dir_.File("outside");
        std::filesystem::create_directories(target_);
        std::filesystem::create_directories(outside_);
        test::WriteFile(target_ + "/HRWR07S.so", "old module");
        test::WriteFile(target_ + "/keep.txt", "not in the archive");
    }

    std::string Archive(const std::vector<ZipEntry>& entries) {
        // Every call writes to the same path, so within a loop each case's archive replaces the
        // one before it.
        const std::string path = dir_.File("central/hrwr07s.so.zip");
        WriteZip(path, entries);
        return path;
    }

    TempDir dir_;
    std::string target_;
    std::string outside_;
};

TEST_F(KVDownLoadTest, CompareFileToDownHoldsTheStampAgainstTheFileTime) {
    const std::string file = dir_.Write("mod.so", "x");
    // The module's time is 10:00:00 UTC. A stamp later than that asks for a download (1); a stamp
    // equal to it or earlier does not (0). For example, 12:00:00+02:00 is exactly 10:00:00Z and
    // gives 0, while one second later gives 1.
    const QDateTime base(QDate(2026, 5, 4), QTime(10, 0, 0), Qt::UTC);
    SetModified(file, static_cast<std::time_t>(base.toSecsSinceEpoch()));
    // Stamps without a zone are read as local time. Building them from base in local time keeps
    // the expected answers true in any time zone.
    const QString localLater = base.addSecs(3600).toLocalTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    const QString localCompact = base.addSecs(60).toLocalTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const QString localEarlier = base.addSecs(-60).toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const struct {
        std::string stamp;
        std::string file;
        int expected;
    } cases[] = {
        {"2026-05-04T11:00:00Z", file, 1},
        {"2026-05-04T10:00:01Z", file, 1},
        {"2026-05-04T10:00:00Z", file, 0},  // the same second: current
        {"2026-05-04T09:00:00Z", file, 0},
        {"2026-05-04T12:00:00+02:00", file, 0},
        {"2026-05-04T12:00:01+02:00", file, 1},
        {localLater.toStdString(), file, 1},
        {localCompact.toStdString(), file, 1},
        {localEarlier.toStdString(), file, 0},
        {"", file, 0},
        {"   ", file, 0},
        {"yesterday", file, 0},  // a working module is not replaced on a guess
        {"2026-05-04T11:00:00Z", dir_.File("missing.so"), 1},
        {"", dir_.File("missing.so"), 0},  // no central copy is described
        {"garbage", dir_.File("missing.so"), 0},
    };
    // For a missing file, a readable stamp means the module must be fetched. A blank or unreadable
    // stamp means no central copy is described, so nothing is fetched.
    for (const auto& c : cases)
        EXPECT_EQ(Lib().compare(c.stamp.c_str(), c.file.c_str()), c.expected) << c.stamp << " / " << c.file;
    EXPECT_EQ(Lib().compare(nullptr, file.c_str()), 0);
    EXPECT_EQ(Lib().compare("2026-05-04T11:00:00Z", nullptr), 0);
}

TEST_F(KVDownLoadTest, UnZipReplacesFilesAndLeavesTheRestOfTheFolder) {
    // A backslash separator, an explicit folder entry and a "./" prefix all end up as ordinary
    // paths: sub/help.txt and docs/readme.txt. The count of 3 counts files only, not folders.
    const std::string archive = Archive({{"HRWR07S.so", "new module"},
                                         {"sub\\help.txt", "help"},
                                         {"docs/", "", ZipEntry::Folder},
                                         {"./docs/readme.txt", "readme"}});
    const std::time_t before = std::time(nullptr);
    // The module is backdated by 100000 seconds. The comparison afterwards only gives 0 if
    // unpacking gave the new file a time no older than before.
    SetModified(target_ + "/HRWR07S.so", before - 100000);
    const Outcome o = Unzip(archive, target_);
    ASSERT_EQ(o.ok, 1) << o.error;
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.count, 3);
    const std::map<std::string, std::string> expected = {{"HRWR07S.so", "new module"},
                                                         {"keep.txt", "not in the archive"},
                                                         {"sub/", ""},
                                                         {"sub/help.txt", "help"},
                                                         {"docs/", ""},
                                                         {"docs/readme.txt", "readme"}};
    EXPECT_EQ(TreeOf(target_), expected);
    // The unpacked module counts as current against the stamp of its archive.
    const std::string stamp =
        QDateTime::fromSecsSinceEpoch(before, Qt::UTC).toString(Qt::ISODate).toStdString();
    EXPECT_EQ(Lib().compare(stamp.c_str(), (target_ + "/HRWR07S.so").c_str()), 0);
}

TEST_F(KVDownLoadTest, UnZipCreatesAMissingTargetFolder) {
    const std::string archive = Archive({{"HRWR07S.so", "new module"}});
    const std::string folder = dir_.File("S_PKG/new");
    // Two levels of the folder are missing and the path ends in a slash. Both parent folders are
    // expected to be created.
    const Outcome o = Unzip(archive, folder + "/");
    ASSERT_EQ(o.ok, 1) << o.error;
    EXPECT_EQ(test::ReadFile(folder + "/HRWR07S.so"), "new module");
}

// Each archive holds a good entry before the bad one: the whole archive is refused,
// so neither lands, and nothing appears outside the folder.
TEST_F(KVDownLoadTest, UnZipRefusesArchivesWithEntriesThatLeaveTheFolder) {
    const std::string absolute = outside_ + "/evil.txt";
    const struct {
        const char* what;
        std::vector<ZipEntry> entries;
        const char* errorPart;
    } cases[] = {
        {"parent", {{"HRWR07S.so", "new"}, {"../outside/evil.txt", "evil"}}, "leads out of the folder"},
        {"nested parent", {{"HRWR07S.so", "new"}, {"sub/../../outside/evil.txt", "evil"}}, "leads out"},
        {"backslash parent", {{"HRWR07S.so", "new"}, {"..\\outside\\evil.txt", "evil"}}, "leads out"},
        {"absolute", {{"HRWR07S.so", "new"}, {absolute, "evil"}}, "absolute path"},
        {"backslash absolute", {{"HRWR07S.so", "new"}, {"\\tmp\\evil.txt", "evil"}}, "absolute path"},
        {"drive", {{"HRWR07S.so", "new"}, {"C:\\evil.txt", "evil"}}, "names a drive"},
        {"link", {{"HRWR07S.so", "new"}, {"link", outside_, ZipEntry::Link}}, "symbolic link"},
        {"link then file through it",
         {{"HRWR07S.so", "new"}, {"link", outside_, ZipEntry::Link}, {"link/evil.txt", "evil"}},
         "symbolic link"},
        {"device", {{"HRWR07S.so", "new"}, {"null", "", ZipEntry::Device}}, "device"},
        {"twice", {{"HRWR07S.so", "new"}, {"./HRWR07S.so", "other"}}, "appears twice"},
        {"file and folder", {{"HRWR07S.so", "new"}, {"sub", "file"}, {"sub/x.txt", "x"}}, "both a file and a folder"},
    };
    // A case passes only if the unpack returns 0 with a count of 0, the reason contains the
    // expected words, the target tree is unchanged and outside is still empty. The backslash
    // absolute case is also checked against /tmp directly.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = TreeOf(target_);
        const Outcome o = Unzip(Archive(c.entries), target_);
        EXPECT_EQ(o.ok, 0);
        EXPECT_EQ(o.count, 0);
        EXPECT_NE(o.error.find(c.errorPart), std::string::npos) << o.error;
        EXPECT_EQ(TreeOf(target_), before);
        EXPECT_TRUE(TreeOf(outside_).empty());
        EXPECT_FALSE(std::filesystem::exists("/tmp/evil.txt"));
    }
}

TEST_F(KVDownLoadTest, UnZipDoesNotWriteThroughLinksOrOverFoldersInTheTarget) {
    // sub in the target is a link to outside, folder.so is a directory, and keep.txt is an
    // existing file. Each archive tries to write through or over one of them.
    std::filesystem::create_directory_symlink(outside_, target_ + "/sub");
    std::filesystem::create_directories(target_ + "/folder.so");
    const auto before = TreeOf(target_);
    const struct {
        const char* what;
        std::vector<ZipEntry> entries;
    } cases[] = {
        {"through a link", {{"HRWR07S.so", "new"}, {"sub/evil.txt", "evil"}}},
        {"a folder in the way", {{"HRWR07S.so", "new"}, {"folder.so", "file"}}},
        {"a file in the way", {{"HRWR07S.so", "new"}, {"keep.txt/inner.txt", "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = Unzip(Archive(c.entries), target_);
        EXPECT_EQ(o.ok, 0);
        EXPECT_FALSE(o.error.empty());
        EXPECT_EQ(TreeOf(target_), before);
        EXPECT_TRUE(TreeOf(outside_).empty());
    }
}

TEST_F(KVDownLoadTest, UnZipOfADamagedArchiveKeepsTheOldFiles) {
    // Each entry's data is a 5000-byte run of one letter. That lets the second entry's data be
    // found below by searching for a run of 's'.
    const std::string good = Archive({{"HRWR07S.so", std::string(5000, 'n'), ZipEntry::File, true},
                                      {"second.txt", std::string(5000, 's'), ZipEntry::File, true}});
    std::string bytes = test::ReadFile(good);
    const auto before = TreeOf(target_);

    // Not a zip at all, and one cut in half.
    for (const std::string& damaged : {std::string("PK not really"), bytes.substr(0, bytes.size() / 2)}) {
        const std::string path = dir_.Write("damaged.zip", damaged);
        const Outcome o = Unzip(path, target_);
        EXPECT_EQ(o.ok, 0);
        EXPECT_NE(o.error.find("not a readable zip archive"), std::string::npos) << o.error;
        EXPECT_EQ(TreeOf(target_), before);
    }

    // The second entry's data damaged: found while unpacking, after the first entry
    // was unpacked already, which must not reach the folder either.
    const std::size_t second = bytes.find(std::string(100, 's'));
    ASSERT_NE(second, std::string::npos);
    bytes[second + 50] = 'S';
    const std::string crc = dir_.Write("crc.zip", bytes);
    const Outcome o = Unzip(crc, target_);
    EXPECT_EQ(o.ok, 0);
    EXPECT_NE(o.error.find("second.txt"), std::string::npos) << o.error;
    EXPECT_EQ(TreeOf(target_), before);
    // Folders made for the archive go again.
    EXPECT_EQ(Unzip(crc, dir_.File("fresh/new")).ok, 0);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("fresh")));
}

// Sizes come from the archive's headers; a claim over the limit is refused before
// anything is allocated or written.
TEST_F(KVDownLoadTest, UnZipRefusesAnArchiveThatClaimsToUnpackTooMuch) {
    std::string bytes = test::ReadFile(Archive({{"HRWR07S.so", std::string(4000, 'z')}}));
    // The lambda writes 0xF0 into the four size bytes at the given offset from the header
    // signature. Both the local header and the central directory are patched so the two agree. The
    // claimed size, 0xF0F0F0F0 bytes, is about 3855 MiB, which is over the 1024 MiB limit.
    auto patch = [&](const std::string& signature, std::size_t offset) {
        const std::size_t at = bytes.find(signature);
        ASSERT_NE(at, std::string::npos);
        for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>(0xF0);
    };
    patch(std::string("PK\x03\x04", 4), 22);  // local header: uncompressed size
    patch(std::string("PK\x01\x02", 4), 24);  // central directory: uncompressed size
    const auto before = TreeOf(target_);
    const Outcome o = Unzip(dir_.Write("huge.zip", bytes), target_);
    EXPECT_EQ(o.ok, 0);
    EXPECT_NE(o.error.find("more than 1024 MiB"), std::string::npos) << o.error;
    EXPECT_EQ(TreeOf(target_), before);
}

TEST_F(KVDownLoadTest, UnZipErrorTextsFitTheCallersBuffer) {
    // The name is over 400 characters and contains "..". The refusal quotes it, so the library has
    // to shorten the text to fit the caller's buffer.
    const std::string longName = std::string(200, 'a') + "/../" + std::string(200, 'b');
    const Outcome o = Unzip(Archive({{longName, "x"}}), target_);
    EXPECT_EQ(o.ok, 0);
    EXPECT_LT(o.error.size(), static_cast<std::size_t>(KVDL_ERROR_TEXT_SIZE));
    // An empty archive path and a file that does not exist must both fail without crashing.
    EXPECT_EQ(Unzip("", target_).ok, 0);
    EXPECT_EQ(Unzip(dir_.File("none.zip"), target_).ok, 0);
}

TEST_F(KVDownLoadTest, DownLoadFromAFolderReplacesTheTargetOnlyWhenAllArrived) {
    const std::string central = dir_.Write("central/hrwr07s.so.zip", std::string(100000, 'c'));
    const std::string target = dir_.Write("tmp/HRWR07S.so.zip", "old archive");
    Outcome o = Fetch(central, target);
    ASSERT_EQ(o.ok, 1) << o.error;
    EXPECT_EQ(o.count, 100000);
    EXPECT_EQ(o.code, KVDL_OK);
    EXPECT_EQ(test::ReadFile(target), std::string(100000, 'c'));
    EXPECT_EQ(Fetch("file://" + central, dir_.File("tmp/other.zip")).ok, 1);
    EXPECT_EQ(test::ReadFile(dir_.File("tmp/other.zip")), std::string(100000, 'c'));

    test::WriteFile(target, "old archive");
    // A FIFO is not a regular file and is refused as a source, and so is a directory. An ftp URL
    // is unsupported, an empty source is an invalid argument, and a target in a missing folder is
    // a target error.
    ASSERT_EQ(::mkfifo(dir_.File("central/fifo.zip").c_str(), 0600), 0);
    const struct {
        std::string central;
        std::string target;
        int code;
    } failures[] = {
        {dir_.File("central/missing.zip"), target, KVDL_SOURCE},
        {dir_.File("central"), target, KVDL_SOURCE},
        {dir_.File("central/fifo.zip"), target, KVDL_SOURCE},
        {"ftp://example.invalid/x.zip", target, KVDL_UNSUPPORTED},
        {"", target, KVDL_INVALID_ARGUMENT},
        {central, dir_.File("no/such/folder/x.zip"), KVDL_TARGET},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.central + " -> " + f.target);
        o = Fetch(f.central, f.target);
        EXPECT_EQ(o.ok, 0);
        EXPECT_EQ(o.code, f.code);
        EXPECT_FALSE(o.error.empty());
        // After every failure the target still holds the old archive.
        EXPECT_EQ(test::ReadFile(target), "old archive");
    }
    // No temporary files are left beside the target.
    EXPECT_EQ(TreeOf(dir_.File("tmp")).size(), 2u);
}

TEST_F(KVDownLoadTest, DownLoadOverHttp) {
    const QByteArray body(70000, 'h');
    // The stub answers with one 70000-byte body. The checks below read the request it received.
    HttpStub server(Response("200 OK", body));
    const std::string target = dir_.Write("tmp/HRWR07S.so.zip", "old archive");
    const Outcome o = Fetch(server.Url("/modules/hrwr07s.so.zip"), target);
    ASSERT_EQ(o.ok, 1) << o.error;
    EXPECT_EQ(o.count, body.size());
    EXPECT_EQ(test::ReadFile(target), body.toStdString());
    EXPECT_TRUE(server.Request().startsWith("GET /modules/hrwr07s.so.zip HTTP/1.1\r\n")) << server.Request().toStdString();
    EXPECT_TRUE(server.Request().contains("TRQS")) << server.Request().toStdString();
}

TEST_F(KVDownLoadTest, AFailedOrCutHttpDownLoadKeepsTheOldFile) {
    const struct {
        const char* what;
        QByteArray response;
        bool close;
        const char* timeout;
        int code;
    } cases[] = {
        {"not found", Response("404 Not Found", "no such module"), true, "60", KVDL_SOURCE},
        {"server error", Response("500 Internal Server Error", ""), true, "60", KVDL_SOURCE},
        {"cut short", Response("200 OK", QByteArray(500, 'c'), 1000), true, "60", -1},
        {"stalled", Response("200 OK", QByteArray(10, 's'), 1000), false, "1", KVDL_TIMEOUT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpStub server(c.response, c.close);
        const std::string target = dir_.Write("tmp/HRWR07S.so.zip", "old archive");
        const Outcome o = Fetch(server.Url("/hrwr07s.so.zip"), target, c.timeout);
        EXPECT_EQ(o.ok, 0);
        // A cut transfer is reported by the network layer or by the length check.
        if (c.code >= 0) EXPECT_EQ(o.code, c.code) << o.error;
        else EXPECT_TRUE(o.code == KVDL_TRUNCATED || o.code == KVDL_SOURCE) << o.code << " " << o.error;
        EXPECT_FALSE(o.error.empty());
        EXPECT_EQ(test::ReadFile(target), "old archive");
        // After each failure tmp holds only the target file, so no partial download remains beside
        // it.
        EXPECT_EQ(TreeOf(dir_.File("tmp")).size(), 1u);
    }
    // Nobody listens.
    std::string url;
    {
        // The URL outlives the stub, which is destroyed at the end of this block. Fetching from it
        // then finds nobody listening.
        HttpStub gone(Response("200 OK", ""));
        url = gone.Url("/x.zip");
    }
    const std::string target = dir_.Write("tmp/HRWR07S.so.zip", "old archive");
    EXPECT_EQ(Fetch(url, target).ok, 0);
    EXPECT_EQ(test::ReadFile(target), "old archive");
}

}  // namespace
}  // namespace kv
