// Updating a module file from its central copy: the upgrader switch, the host's
// file description, the real download library against real archives, Retry and
// Abort, and the failures of a missing library or entry.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "HttpTestSupport.h"
#include "VornikTestEnv.h"
#include "ZipTestSupport.h"
#include "runtime/KVDownLoadNewFileU.h"

namespace kv {
namespace {

using test::ZipEntry;

// Folder of the small libraries CompareOnly.so and NoUnZip.so that MissingEntriesEndTheirStep
// passes as the download library. The test shows that each lacks an entry the update reaches.
const std::string kStubs = test::RuntimeTestLibs();

// Each test starts with the upgrader switch on and a module file C_PKG/HRWR07S.so holding "old
// module". A test can then tell a replaced module from a kept one by reading its content.
class DownLoadNewFileTest : public test::VornikEnvTest {
protected:
    void SetUp() override {
        VornikEnvTest::SetUp();
        // Only a switch that counts as "1" turns updating on (see
        // UpdatingRunsOnlyWhenTheSwitchIsOne), so the other tests reach the download library.
        WriteSwitch("1");
        module_ = Root() + "/C_PKG/HRWR07S.so";
        WriteFile(module_, "old module");
        // An old modification time on the module makes the archives the tests write now carry a
        // later stamp, so they count as newer and an update is due.
        SetModified(module_, 946684800);  // 2000-01-01
    }

    // The installation's key (its folder holds the alert log) and, unless nullopt,
    // the upgrader's key with "GoAhead" (left out when empty).
    void WriteSwitch(const std::optional<std::string>& goAhead) {
        // The installation key's ClientPath points at the test root. The update writes its alert
        // log under that folder's Log directory, which Log() reads.
        std::string text = test::RegistryFileText("HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik", {{"ClientPath", Root()}});
        // nullopt writes no upgrader key at all. An empty string writes the key without GoAhead.
        // Any other text becomes the GoAhead value. The switch test covers all three.
        if (goAhead) {
            text += "\r\n[HKEY_LOCAL_MACHINE\\Software\\TRQS\\Ombrevalle]\r\n";
            if (!goAhead->empty()) text += "\"GoAhead\"=\"" + *goAhead + "\"\r\n";
        }
        WriteFile(Root() + "/registry.reg", text);
    }

    static void SetModified(const std::string& path, std::time_t when) {
        // Access and modification times are both set to the given second with zero nanoseconds. A
        // failing utimensat fails the test, though the ASSERT only returns from this helper.
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    // The central copy and the host's description of it.
    QString Central(const std::vector<ZipEntry>& entries) {
        // Always the same archive path, so each call replaces the previous central copy.
        const std::string zip = Root() + "/central/hrwr07s.so.zip";
        test::WriteZip(zip, entries);
        return Describe(zip);
    }
    // Builds the host's description in the tagged form from the archive's UTC modification time in
    // ISO form and its absolute path, the form ParseFileDescriptor reads.
    static QString Describe(const std::string& zip) {
        const QFileInfo info(QString::fromStdString(zip));
        return QStringLiteral("<Modify>%1</Modify><Path>%2</Path>")
            .arg(info.lastModified().toUTC().toString(Qt::ISODate), info.absoluteFilePath());
    }

    // The update's alert log under the ClientPath folder. The tests search it for the error texts
    // they expect.
    std::string Log() const { return ReadFile(Root() + "/Log/Alert_KVDownLoadNewFileU_20040315.log"); }
    // The real download library, used by the tests that actually fetch and unpack archives.
    static std::string RealLibrary() { return test::BinDir() + "/KVDownLoad.so"; }
    QString Module() const { return QString::fromStdString(module_); }

    std::string module_;
};

// Both the tagged and the quoted Modify/Path form are read. The central folder is the path up to
// and including its last separator, slash or backslash, and is empty when there is none. For
// example, "/srv/update/hrwr07s.so.zip" gives "/srv/update/". An unclosed Modify tag takes the
// rest of the text, as the "cut off" case shows.
TEST(FileDescriptorTest, StampAndCentralFolderComeFromEitherForm) {
    const struct {
        const char* description;
        const char* stamp;
        const char* folder;
    } cases[] = {
        {"<Modify>2026-12-13T01:02:03Z</Modify><Path>/srv/update/hrwr07s.so.zip</Path>", "2026-12-13T01:02:03Z",
         "/srv/update/"},
        {"Modify = '2004/03/15 10:20:30' Path = 'C:\\Central\\HRWR07S.DLL.zip'", "2004/03/15 10:20:30", "C:\\Central\\"},
        {"<Path>http://server/modules/hrwr07s.so.zip</Path>", "", "http://server/modules/"},
        {"<Modify>20040315102030</Modify>", "20040315102030", ""},
        {"<Path>hrwr07s.so.zip</Path>", "", ""},  // no folder part
        {"", "", ""},
        {"<Modify>cut off", "cut off", ""},
    };
    for (const auto& c : cases) {
        const TFileDescriptor d = ParseFileDescriptor(QString::fromUtf8(c.description));
        EXPECT_EQ(d.Stamp, QString::fromUtf8(c.stamp)) << c.description;
        EXPECT_EQ(d.CentralFolder, QString::fromUtf8(c.folder)) << c.description;
    }
}

// Off means success without the library: a name that cannot be loaded shows it.
TEST_F(DownLoadNewFileTest, UpdatingRunsOnlyWhenTheSwitchIsOne) {
    // A library path that cannot exist. If updating ran, the missing CompareFileToDown entry would
    // fail the call, so success here proves that updating was skipped.
    const std::string missing = Root() + "/no/KVDownLoad.so";
    // Each of no key, an empty value, "0", "yes" and "11" counts as off. Each must give true and
    // clear the error text.
    for (const std::optional<std::string>& goAhead :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("0"),
          std::optional<std::string>("yes"), std::optional<std::string>("11")}) {
        SCOPED_TRACE(goAhead ? "\"" + *goAhead + "\"" : "no key");
        WriteSwitch(goAhead);
        // Pre-filled so the check below proves that the routine clears the error on success.
        QString error = QStringLiteral("stale");
        EXPECT_TRUE(UpdateFileFromDescriptor(QStringLiteral("<Modify>2030-01-01T00:00:00Z</Modify>"), Module(), error,
                                             true, {}, missing));
        EXPECT_EQ(error, QString());
    }
    // With no upgrader key, the routine logs that it could not read the key. The check runs after
    // the loop, once the no-key case has written that line.
    EXPECT_NE(Log().find("Read Upgrader Registry Error: No UPGRADER_REGISTRY_PATH"), std::string::npos) << Log();

    // " 1 " still counts as on. The unloadable library then fails the call with the
    // entry-not-found text, which is also logged after a timestamp bracket, and the module keeps
    // its content.
    WriteSwitch(" 1 ");
    QString error;
    EXPECT_FALSE(UpdateFileFromDescriptor(QStringLiteral("<Modify>2030-01-01T00:00:00Z</Modify>"), Module(), error,
                                          true, {}, missing));
    EXPECT_EQ(error, QStringLiteral("function KvDownLoad.CompareFileToDown not found!"));
    EXPECT_NE(Log().find("] function KvDownLoad.CompareFileToDown not found!"), std::string::npos) << Log();
    EXPECT_EQ(ReadFile(module_), "old module");
}

TEST_F(DownLoadNewFileTest, ANewerCentralCopyReplacesTheModule) {
    // The archive holds a second file beside the module, and both are unpacked into the module's
    // folder.
    const QString description = Central({{"HRWR07S.so", "new module"}, {"HRWR07S.txt", "notes"}});
    QString error;
    int asked = 0;
    // The callback counts prompts and answers false. Since the fetch succeeds, it must never be
    // called.
    ASSERT_TRUE(UpdateFileFromDescriptor(description, Module(), error, true, [&](const QString&) { return ++asked, false; },
                                         RealLibrary()))
        << error.toStdString();
    EXPECT_EQ(error, QString());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ReadFile(module_), "new module");
    EXPECT_EQ(ReadFile(Root() + "/C_PKG/HRWR07S.txt"), "notes");
    // The archive stays in the temporary folder.
    EXPECT_FALSE(ReadFile(Root() + "/tmp/HRWR07S.so.zip").empty());

    // Now current: nothing is fetched, so a vanished central copy does not matter.
    std::filesystem::remove(Root() + "/central/hrwr07s.so.zip");
    // The module is now at least as new as the description's stamp, so nothing is fetched and the
    // removed archive is never read.
    EXPECT_TRUE(UpdateFileFromDescriptor(description, Module(), error, true, {}, RealLibrary()));
    EXPECT_EQ(ReadFile(module_), "new module");
}

TEST_F(DownLoadNewFileTest, TheCentralCopyMayBeOnAWebServer) {
    test::WriteZip(Root() + "/web/hrwr07s.so.zip", {{"HRWR07S.so", "new module"}});
    const QByteArray zip = QByteArray::fromStdString(ReadFile(Root() + "/web/hrwr07s.so.zip"));
    // A stamp from a minute ago is still far newer than the module's old time, so an update is
    // due.
    const QString stamp = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODate);
    auto describe = [&](const test::HttpStub& server) {
        return QStringLiteral("<Modify>%1</Modify><Path>%2</Path>")
            .arg(stamp, QString::fromStdString(server.Url("/modules/hrwr07s.so.zip")));
    };

    // A 404 answer makes the non-interactive call fail with the download prefix and leaves the
    // module as it was.
    test::HttpStub missing(test::Response("404 Not Found", "no such module"));
    QString error;
    EXPECT_FALSE(UpdateFileFromDescriptor(describe(missing), Module(), error, false, {}, RealLibrary()));
    EXPECT_TRUE(error.startsWith(QStringLiteral("DownLoad new file[") + Module() + QStringLiteral("] failed. ")))
        << error.toStdString();
    EXPECT_EQ(ReadFile(module_), "old module");

    // The same description against a server answering 200 with the archive. The request line
    // checked below shows that the URL's path is fetched with GET.
    test::HttpStub server(test::Response("200 OK", zip));
    EXPECT_TRUE(UpdateFileFromDescriptor(describe(server), Module(), error, false, {}, RealLibrary()))
        << error.toStdString();
    EXPECT_EQ(ReadFile(module_), "new module");
    EXPECT_TRUE(server.Request().startsWith("GET /modules/hrwr07s.so.zip HTTP/1.1\r\n"))
        << server.Request().toStdString();
}

TEST_F(DownLoadNewFileTest, AFailedDownLoadKeepsTheOldModule) {
    const std::string zip = Root() + "/central/hrwr07s.so.zip";
    test::WriteZip(zip, {{"HRWR07S.so", "new module"}});
    const QString description = Describe(zip);
    // The description stays valid but its archive is gone, so every download attempt fails.
    std::filesystem::remove(zip);
    const QString prefix = QStringLiteral("DownLoad new file[") + Module() + QStringLiteral("] failed. ");

    // Without the interactive flag nobody is asked; with it, Abort ends it.
    for (const bool interactive : {false, true}) {
        SCOPED_TRACE(interactive);
        std::vector<QString> asked;
        QString error;
        EXPECT_FALSE(UpdateFileFromDescriptor(description, Module(), error, interactive,
                                              [&](const QString& message) {
                                                  asked.push_back(message);
                                                  return false;
                                              },
                                              RealLibrary()));
        EXPECT_TRUE(error.startsWith(prefix)) << error.toStdString();
        EXPECT_GT(error.size(), prefix.size());
        // In interactive mode the callback gets the exact final error text once. Answering false
        // ends the update with that error. Without the flag the callback is never called.
        EXPECT_EQ(asked, interactive ? std::vector<QString>{error} : std::vector<QString>{});
        EXPECT_EQ(ReadFile(module_), "old module");
        EXPECT_NE(Log().find(error.toStdString()), std::string::npos);
    }
}

TEST_F(DownLoadNewFileTest, RetryFetchesAgainAndFinishesTheUpdate) {
    const std::string zip = Root() + "/central/hrwr07s.so.zip";
    test::WriteZip(zip, {{"HRWR07S.so", "new module"}});
    const QString description = Describe(zip);
    const std::string bytes = ReadFile(zip);
    std::filesystem::remove(zip);
    int asked = 0;
    QString error;
    EXPECT_TRUE(UpdateFileFromDescriptor(description, Module(), error, true,
                                         [&](const QString&) {
                                             ++asked;
                                             WriteFile(zip, bytes);  // the central copy is back
                                             // Answering true is Retry. The routine fetches again
                                             // and, now that the archive exists, finishes the
                                             // update after this single prompt.
                                             return true;
                                         },
                                         RealLibrary()))
        << error.toStdString();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadFile(module_), "new module");
}

// Entries that climb out with "..", that use absolute paths or that are symbolic links each make
// the whole unpack fail before anything is written.
TEST_F(DownLoadNewFileTest, AHostileArchiveIsRefusedAndNothingOfItIsWritten) {
    const struct {
        const char* what;
        std::vector<ZipEntry> entries;
    } cases[] = {
        {"parent", {{"HRWR07S.so", "new module"}, {"../evil.txt", "evil"}}},
        {"absolute", {{"HRWR07S.so", "new module"}, {"/tmp/kv-evil.txt", "evil"}}},
        {"link", {{"HRWR07S.so", "new module"}, {"evil", "/etc", ZipEntry::Link}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A snapshot of C_PKG, compared after the call to show that nothing was written, not even
        // the valid HRWR07S.so entry.
        const auto before = test::TreeOf(Root() + "/C_PKG");
        QString error;
        EXPECT_FALSE(UpdateFileFromDescriptor(Central(c.entries), Module(), error, false, {}, RealLibrary()));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Unzip new file[") + Module() + QStringLiteral("] failed. entry")))
            << error.toStdString();
        EXPECT_EQ(test::TreeOf(Root() + "/C_PKG"), before);
        EXPECT_FALSE(std::filesystem::exists(Root() + "/evil.txt"));
        EXPECT_FALSE(std::filesystem::exists("/tmp/kv-evil.txt"));
    }
}

TEST_F(DownLoadNewFileTest, NetworkFilesAreNotUpdated) {
    const QString description = Central({{"HRWR07S.so", "new module"}});
    // Names beginning with two backslashes or two slashes are network files. They are refused with
    // their own message before any download, so the temporary folder stays empty.
    for (const char* name : {"\\\\server\\share\\HRWR07S.so", "//server/share/HRWR07S.so"}) {
        QString error;
        EXPECT_FALSE(UpdateFileFromDescriptor(description, QString::fromUtf8(name), error, true, {}, RealLibrary()));
        EXPECT_EQ(error, QStringLiteral("Net File can't update![") + QString::fromUtf8(name) + u']');
        EXPECT_TRUE(test::TreeOf(Root() + "/tmp").empty());  // nothing was fetched
    }
}

TEST_F(DownLoadNewFileTest, MissingEntriesEndTheirStep) {
    const QString description = QStringLiteral("<Modify>2030-01-01T00:00:00Z</Modify><Path>/srv/central/x.zip</Path>");
    QString error;
    // CompareOnly.so has the comparison entry but not KVDownLoadFile, so the call gets past the
    // comparison and fails at the download step with that entry's name.
    EXPECT_FALSE(UpdateFileFromDescriptor(description, Module(), error, false, {}, kStubs + "/CompareOnly.so"));
    EXPECT_EQ(error, QStringLiteral("DownLoad new file[") + Module() +
                         QStringLiteral("] failed. function KvDownLoad.KVDownLoadFile not found!"));

    // The download fails once; Retry calls it again with the same names. Then the
    // unpacking entry is missing and the user gives up.
    void* probe = ::dlopen((kStubs + "/NoUnZip.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << ::dlerror();
    // ProbeLog gives the calls the library recorded, one line per download call with its arguments
    // joined by "|".
    const auto probeLog = reinterpret_cast<const char* (*)()>(::dlsym(probe, "ProbeLog"));
    ASSERT_NE(probeLog, nullptr);
    std::vector<QString> asked;
    EXPECT_FALSE(UpdateFileFromDescriptor(description, Module(), error, true,
                                          [&](const QString& message) {
                                              asked.push_back(message);
                                              // The first prompt answers Retry and the second
                                              // gives up.
                                              return asked.size() == 1;
                                          },
                                          kStubs + "/NoUnZip.so"));
    // The source is the description's folder joined to the archive name derived from the module:
    // "/srv/central/x.zip" gives "/srv/central/" plus "hrwr07s.so.zip". The target is that archive
    // in the temporary folder. Two identical lines prove that Retry reuses the same names.
    const std::string call = "0||TRQS|60|/srv/central/hrwr07s.so.zip|" + Root() + "/tmp/HRWR07S.so.zip|0\n";
    EXPECT_EQ(std::string(probeLog()), call + call);
    const QString unzipFailure = QStringLiteral("Unzip new file[") + Module() +
                                 QStringLiteral("] failed. function KvDownLoad.UnZipFilesOrDir not found!");
    ASSERT_EQ(asked.size(), 2u);
    // The first download fails with "server busy" and the retry succeeds, so the second prompt
    // comes from the missing UnZipFilesOrDir entry.
    EXPECT_EQ(asked[0], QStringLiteral("DownLoad new file[") + Module() + QStringLiteral("] failed. server busy"));
    EXPECT_EQ(asked[1], unzipFailure);
    EXPECT_EQ(error, unzipFailure);
    EXPECT_EQ(ReadFile(module_), "old module");
    ::dlclose(probe);
}

// The check the dialog runs on each candidate while it looks for a program's
// server module; here with the library found by name, as the dialog finds it.
TEST_F(DownLoadNewFileTest, ServerModuleCheckFetchesAModuleTheFolderLacks) {
    const QString description = Central({{"HRWR07S.so", "new module"}});
    // A folder with no module in it. The check fetches the module and unpacks it there.
    const QString absent = QString::fromStdString(Root() + "/S_PKG/HRWR07S.so");
    std::filesystem::create_directories(Root() + "/S_PKG");
    QString error;
    // The host's description arrives as a Variant holding text. The empty last argument leaves the
    // library to be found by name.
    EXPECT_TRUE(CheckServerModuleFile(Variant(description.toStdString()), absent, error, {})) << error.toStdString();
    EXPECT_EQ(ReadFile(absent.toStdString()), "new module");

    // No central copy described, or the host answered something that is no text.
    const QString elsewhere = QString::fromStdString(Root() + "/S_PKG2/HRWR07S.so");
    // Empty text, an empty Variant, a null Variant and a number all mean that no central copy is
    // described. Each fails with "not found" and creates no folder.
    for (const Variant& listing : {Variant(""), Variant(), Variant::Null(), Variant(42)}) {
        EXPECT_FALSE(CheckServerModuleFile(listing, elsewhere, error, {}));
        EXPECT_EQ(error, QStringLiteral("Module file[") + elsewhere + QStringLiteral("] not found"));
    }
    EXPECT_FALSE(std::filesystem::exists(Root() + "/S_PKG2"));

    // A central copy that does not hold the module is a failed update, not success.
    const QString wrong = Central({{"hrwr07s.so", "lower-case name"}});
    EXPECT_FALSE(CheckServerModuleFile(Variant(wrong.toStdString()), elsewhere, error, {}));
    EXPECT_EQ(error, QStringLiteral("Unzip new file[") + elsewhere +
                         QStringLiteral("] failed. the archive did not bring HRWR07S.so up to date"));

    // A module that is current is used as it is.
    EXPECT_TRUE(CheckServerModuleFile(Variant(""), Module(), error, {}));
    EXPECT_EQ(ReadFile(module_), "old module");
}

}  // namespace
}  // namespace kv
