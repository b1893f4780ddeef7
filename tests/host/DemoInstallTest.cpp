// scripts/demo-install: the registry file, the profiles and the folders it lays
// out, read back by the readers the plug-in uses, and a second run over the first.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "DemoInstallation.h"
#include "HostTestSupport.h"
#include "ReportCounterStore.h"
#include "WorkCenterDirectory.h"
#include "dmReportCounter.h"
#include "kv/Registry.h"
#include "runtime/MirrexGeneratorU.h"
#include "runtime/VornikINI.h"

namespace kv::test {
namespace {

// The registry key under which the script stores the installation's client path, server path and
// profile type; the escaped backslashes leave single backslashes in the key name.
constexpr const char* kMachineKey = "HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik";

// Each test gets a fresh installation, laid out by running the real script before the test body
// runs.
class DemoInstallTest : public HostEnvTest {
protected:
    void SetUp() override {
        HostEnvTest::SetUp();
        // A blank in the path, as in a user's "My Demo": every path value must survive it.
        install_ = std::make_unique<DemoInstallation>(Path("demo install"));
        // The script takes the installation root and the folder of built binaries. They are passed
        // as separate list elements, so the blank in the root stays inside one argument.
        const ProcessResult r = RunProcess(QStringLiteral("bash"), {kDemoInstall, install_->Root(), BinFolder()});
        // A failing script aborts the test here, with the script's stdout and stderr added to the
        // failure message.
        ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    }

    const DemoInstallation& Install() const { return *install_; }

    // The installation is built in SetUp, after HostEnvTest::SetUp has run, rather than in the
    // constructor, so it takes its path from Path once the base setup is done.
    std::unique_ptr<DemoInstallation> install_;
};

TEST_F(DemoInstallTest, TheRegistryFileNamesTheInstallationAndLibrariesThatExist) {
    RegistryFile reg;
    std::string error;
    // Load returns false and fills error when the file cannot be read. The ASSERT stops the test
    // before it reads an empty registry.
    ASSERT_TRUE(RegistryFile::Load(Install().RegistryFile().toStdString(), reg, &error)) << error;
    // No skipped lines means every line the script wrote was parsed.
    EXPECT_TRUE(reg.SkippedLines().empty());
    // Path values are stored as the folder plus a trailing '/', and this must hold even with the
    // blank in the root.
    EXPECT_EQ(reg.ReadString(kMachineKey, "ClientPath"), Install().ClientPath().toStdString() + "/");
    EXPECT_EQ(reg.ReadString(kMachineKey, "ServerPath"), Install().ServerPath().toStdString() + "/");
    EXPECT_EQ(reg.ReadString(kMachineKey, "ProfileType"), "0");
    // Modules are brought up to date from the installation's update folder.
    EXPECT_EQ(reg.ReadString("HKEY_LOCAL_MACHINE\\Software\\TRQS\\Ombrevalle", "GoAhead"), "1");
    // For each ProgID, the Library value must name an existing file inside the installation root.
    for (const char* progId : {"FenmorWorkCenter.Manager", "ReportCounterS.dmReportCounter"}) {
        SCOPED_TRACE(progId);
        const std::optional<std::string> library =
            reg.ReadString(std::string("HKEY_CLASSES_ROOT\\") + progId, "Library");
        // The ASSERT ends the test before a missing value is dereferenced.
        ASSERT_TRUE(library.has_value());
        EXPECT_TRUE(QFileInfo(QString::fromStdString(*library)).isFile()) << *library;
        EXPECT_TRUE(QString::fromStdString(*library).startsWith(Install().Root()));
    }
}

TEST_F(DemoInstallTest, TheFoldersAndModulesAreInPlace) {
    // Client modules, host executables and both profile files must exist as regular files.
    for (const QString& file :
         {Install().ClientModules() + "/HRWR07C.so", Install().ClientModules() + "/Vizudiziva.so",
          Install().ClientModules() + "/KVDownLoad.so",
          Install().HostModules() + "/kvhost", Install().HostModules() + "/kvappserver",
          Install().ClientPath() + "/VornikC.ini", Install().ServerPath() + "/VornikS.ini"})
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    for (const QString& folder : {Install().LogFolder(), Install().HelpFolder(), Install().UpdateFolder(),
                                  Install().ServerModules(),
                                  Install().ClientPath() + "/MultiLanguage/CHS",
                                  Install().ClientPath() + "/MultiLanguage/CHT",
                                  Install().ClientPath() + "/MultiLanguage/ENG"})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    QString why;
    // Check returns false and writes its reason into why. It must accept what the script laid out.
    EXPECT_TRUE(Install().Check(&why)) << why.toStdString();
}

TEST_F(DemoInstallTest, TheClientProfileReadsAsAnInProcessServerWithTheModuleFolder) {
    // The profile readers find the registry through KVN_REGISTRY, so they are pointed at this
    // installation's file.
    SetEnv("KVN_REGISTRY", Install().RegistryFile());
    // The profile is read on construction, and ErrorCode is empty when reading succeeded.
    const TVornikIniC ini;
    EXPECT_TRUE(ini.ErrorCode().isEmpty()) << ini.ErrorCode().toStdString();
    EXPECT_EQ(ini.ClientPath(), Install().ClientPath() + "/");
    EXPECT_EQ(ini.IniFileName(), Install().ClientPath() + "/VornikC.ini");
    EXPECT_EQ(ini.UICodePage(), "936");
    EXPECT_EQ(ini.DBCodePage(), "936");
    EXPECT_EQ(ini.LangType(), "CHS");
    const Variant& servers = ini.ServerList();
    ASSERT_TRUE(servers.IsArray());
    // HighBound(2) being 0 means the second dimension has a single entry, so exactly one server is
    // listed. At(0,0) holds its address and At(1,0) holds 211.
    EXPECT_EQ(servers.HighBound(2), 0);
    EXPECT_EQ(servers.At(0, 0).ToString(), "127.0.0.1");
    EXPECT_EQ(servers.At(1, 0).ToInt(), 211);
    // The only work-module path is the client module folder, with a trailing '/'.
    EXPECT_EQ(ini.WorkDLLPaths(), QStringList{Install().ClientModules() + "/"});
}

TEST_F(DemoInstallTest, TheServerProfileReadsWithItsScrambledPassword) {
    SetEnv("KVN_REGISTRY", Install().RegistryFile());
    const TVornikIniS ini;
    EXPECT_TRUE(ini.ErrorCode().isEmpty()) << ini.ErrorCode().toStdString();
    EXPECT_EQ(ini.ServerPath(), Install().ServerPath() + "/");
    EXPECT_EQ(ini.DBSettings().At(0, 2).ToString(), "demo");
    EXPECT_EQ(ini.DBSettings().At(2, 1).ToInt(), 211);
    EXPECT_EQ(ini.WorkDLLPaths(), QStringList{Install().ServerModules() + "/"});
    // The script's scrambling is the system's own.
    const QString text = ReadText(Install().ServerPath() + "/VornikS.ini");
    // The raw text is matched against EncodeSQLSa("demo"), so the script's scrambled output must
    // equal the library function's output exactly.
    EXPECT_TRUE(text.contains(QString::fromStdString("MainPassword=" + EncodeSQLSa("demo")))) << text.toStdString();
}

TEST_F(DemoInstallTest, RunningAgainRefreshesModulesAndKeepsDataAndProfiles) {
    const QString module = Install().ClientModules() + "/HRWR07C.so";
    const QString data = Install().SampleDatabase();
    const QString profile = Install().ClientPath() + "/VornikC.ini";
    // The module, the data and the profile are overwritten so the second run can show which of
    // them it replaces.
    WriteFile(module, "stale");
    WriteFile(data, "the user's data");
    WriteFile(profile, "[CodePage]\nUICodePage=950\n");
    const ProcessResult r = RunProcess(QStringLiteral("bash"), {kDemoInstall, Install().Root(), BinFolder()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    QFile built(BinFolder() + "/HRWR07C.so");
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    QFile copied(module);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    // The whole contents are compared, so the stale module must have been replaced by the built
    // copy.
    EXPECT_TRUE(built.readAll() == copied.readAll());
    // The sample database and the edited profile must come through the second run untouched.
    EXPECT_EQ(ReadText(data), "the user's data");
    EXPECT_EQ(ReadText(profile), "[CodePage]\nUICodePage=950\n");
}

TEST_F(DemoInstallTest, WithoutBuiltBinariesItStopsAndSaysSo) {
    // With an empty binaries folder, the script must fail before it writes anything.
    QDir().mkpath(Path("empty-bin"));
    const ProcessResult r = RunProcess(QStringLiteral("bash"), {kDemoInstall, Path("other"), Path("empty-bin")});
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_TRUE(r.Err.contains("missing")) << r.Err.toStdString();
    // No registry file is written in the target, so no half-laid installation is left behind.
    EXPECT_FALSE(QFileInfo::exists(Path("other/registry.reg")));
}

TEST_F(DemoInstallTest, UsingTheInstallationSetsOnlyWhatIsNotSetAlready) {
    // KVN_SAMPLE_DB is preset and the other five are cleared. Only the cleared ones may be set by
    // UseForThisProcess.
    SetEnv("KVN_SAMPLE_DB", Path("mine.sqlite"));
    for (const char* name : {"KVN_REGISTRY", "KVN_LIBRARY_PATH", "KVN_APPSERVER_DB", "KVN_HELP_DIR", "KVN_UPDATE_DIR"})
        SetEnv(name, std::nullopt);
    // UseForThisProcess returns the names it set, five here, excluding the preset one.
    const QStringList set = Install().UseForThisProcess();
    EXPECT_EQ(qEnvironmentVariable("KVN_SAMPLE_DB"), Path("mine.sqlite"));
    EXPECT_EQ(qEnvironmentVariable("KVN_REGISTRY"), Install().RegistryFile());
    // The library path joins the client and server module folders with ':'.
    EXPECT_EQ(qEnvironmentVariable("KVN_LIBRARY_PATH"), Install().ClientModules() + ":" + Install().ServerModules());
    EXPECT_EQ(qEnvironmentVariable("KVN_APPSERVER_DB"), Install().AppServerDatabase());
    EXPECT_EQ(qEnvironmentVariable("KVN_HELP_DIR"), Install().HelpFolder());
    EXPECT_EQ(qEnvironmentVariable("KVN_UPDATE_DIR"), Install().UpdateFolder());
    EXPECT_EQ(set.size(), 5);
    EXPECT_FALSE(set.join(' ').contains("KVN_SAMPLE_DB"));
}

// The demo's users have rights rows, so the demo also works with a server that
// denies users without one; a row edited by hand survives granting again.
TEST_F(DemoInstallTest, TheDemoUsersHaveRightsRowsAndEditedRowsStay) {
    // Both databases are cleared, so UseForThisProcess points them at this installation.
    for (const char* name : {"KVN_SAMPLE_DB", "KVN_APPSERVER_DB"}) SetEnv(name, std::nullopt);
    Install().UseForThisProcess();
    QString why;
    // GrantDemoRights returns how many rows it added, and puts the reason in why when something
    // fails.
    const int added = Install().GrantDemoRights(&why);
    ASSERT_GT(added, 0) << why.toStdString();

    const WorkCenterDirectory directory = ReadWorkCenterDirectory(Install().SampleDatabase());
    ASSERT_FALSE(directory.Users.empty());
    ASSERT_FALSE(directory.Programs.empty());
    // One row is added per user–program pair. For example, 3 users and 4 programs give 12 rows.
    EXPECT_EQ(added, static_cast<int>(directory.Users.size() * directory.Programs.size()));
    const std::string db = Install().AppServerDatabase().toStdString();
    {
        // The store lives only in this block, so it is destroyed before the server below opens the
        // same database.
        appserver::TReportCounterStore store(db);
        for (const UserEntry& user : directory.Users)
            for (const ProgramEntry& program : directory.Programs)
                EXPECT_TRUE(store.Rights(user.ID.toStdString(), program.Code.toStdString()))
                    << user.ID.toStdString() << " " << program.Code.toStdString();
    }

    // What a denying server answers the first user for the first program.
    const std::string user = directory.Users.front().ID.toStdString();
    const std::string program = directory.Programs.front().Code.toStdString();
    // With denyWithoutRights set, a user without a row would be refused, so a granted answer shows
    // the row is being used.
    appserver::TdmReportCounter::Policy deny;
    deny.denyWithoutRights = true;
    const Variant server(appserver::CreateReportCounter(db, deny));
    Variant power =
        server.Call("GetPower", Variant::ArrayOf({Variant("DB"), Variant(user), Variant(program), Variant("")}));
    // The second element of the answer is the rights string: the program code followed by the
    // flags the demo grant wrote.
    EXPECT_EQ(power[1].ToString(), program + ",Y,Y,YYYYYYYY,,");

    {
        appserver::TReportCounterStore store(db);
        // The row is replaced by one with N flags, as a hand edit would do.
        store.SetRights(user, program, appserver::RightsRow{program + ",Y,N,YNNNNNNN,,", "", "", "", {}});
    }
    // Granting again adds no row and leaves existing rows as they are.
    EXPECT_EQ(Install().GrantDemoRights(&why), 0) << why.toStdString();
    appserver::TReportCounterStore store(db);
    EXPECT_EQ(store.Rights(user, program)->power, program + ",Y,N,YNNNNNNN,,");
}

// This is a plain test with no script run: an empty temporary folder stands for an installation
// that was never laid out.
TEST(DemoInstallationTest, AFolderWithoutARegistryFileIsNoInstallation) {
    QTemporaryDir dir;
    QString why;
    EXPECT_FALSE(DemoInstallation(dir.path()).Check(&why));
    // The reason names demo-install, so a user knows which script lays out an installation.
    EXPECT_TRUE(why.contains("demo-install")) << why.toStdString();
}

}  // namespace
}  // namespace kv::test
