/*
 * Tests for the client and server profile loaders, TVornikIniC and TVornikIniS, run against a fake
 * environment: a registry export under Root(), profile files under App(), and a system code page
 * set through the base fixture. Each test writes the registry and files first and then constructs
 * a loader, because construction alone reads everything. The values are then checked through
 * getters, and LoadSettings() re-runs the same load on an existing object and reports whether it
 * succeeded. Most cases loop over both sides through the shared TVornikIni interface, and cases
 * for only one side use the concrete types.
 */
#include "runtime/VornikINI.h"

#include "VornikTestEnv.h"

#include "platform/IniFile.h"
#include "platform/SysUtils.h"
#include "runtime/MirrexGeneratorU.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>
#include <string>
#include <vector>

namespace kv {
namespace {

using test::VornikEnvTest;

// Both profiles share their loading rules; most cases run for each.
enum class Side { Client, Server };
// Range-for over this array runs each case once per side, and SCOPED_TRACE labels each pass with
// SideName so a failure names the side.
constexpr Side kBothSides[] = {Side::Client, Side::Server};

const char* SideName(Side s) { return s == Side::Client ? "client" : "server"; }
// Exact file names as written by these tests; test PerUserProfileNameMatchesWithoutRegardToCase
// shows that the per-user lookup also finds other letter cases of the same name.
std::string IniName(Side s) { return s == Side::Client ? "VornikC.ini" : "VornikS.ini"; }
// The section that holds SupportCallBack on each side.
std::string CallBackSection(Side s) { return s == Side::Client ? "Server Information" : "DBPasswordCtrl"; }

// Returns the base type so that side-agnostic expectations work on either loader; the profile is
// read inside the constructor, so the environment must be prepared before calling this.
std::unique_ptr<TVornikIni> Load(Side s) {
    if (s == Side::Client)
        return std::make_unique<TVornikIniC>();
    return std::make_unique<TVornikIniS>();
}

// QString::fromStdString decodes the bytes as UTF-8, which matters for the non-ASCII host and user
// names compared below.
QString Q(const std::string& s) { return QString::fromStdString(s); }

class VornikIniTest : public VornikEnvTest {
protected:
    // Ends in '/', matching the trailing separator that the loaders add to the registry path, so
    // Q(App()) can be compared directly with ClientPath() and ProfileDir().
    std::string App() const { return Root() + "/app/"; }

    // The installation folder of both sides is App().
    void Install(const std::string& profileType = "0") {
        // Both sides point at the same folder, so the client and server profiles sit side by side
        // in App(); the default ProfileType "0" selects the shared profile and the user name
        // "Default".
        WriteRegistry({{"ClientPath", Root() + "/app"}, {"ServerPath", Root() + "/app"}, {"ProfileType", profileType}});
    }
    // Always writes to the shared profile location in App(), never to a per-user folder.
    void WriteIni(Side s, const std::string& text) { WriteFile(App() + IniName(s), text); }

    // These are the values a loader keeps when it stops before reading any profile. The code pages
    // show 936 because these tests leave the fixture's starting system code page unchanged.
    static void ExpectInitialCommonValues(const TVornikIni& ini) {
        EXPECT_EQ(ini.ProfileDir(), "");
        EXPECT_EQ(ini.UserName(), "Default");
        EXPECT_EQ(ini.SystemCodePage(), "936");
        EXPECT_EQ(ini.UICodePage(), "936");
        EXPECT_EQ(ini.DBCodePage(), "936");
        EXPECT_EQ(ini.UIConvertKind(), 0);
        EXPECT_EQ(ini.DBConvertKind(), 0);
        EXPECT_FALSE(ini.SupportCallBack());
        EXPECT_EQ(ini.IniFileName(), "");
        EXPECT_EQ(ini.Version(), "");
        EXPECT_TRUE(ini.WorkDLLPaths().isEmpty());
    }
};

// ---- registry ------------------------------------------------------------------------

TEST_F(VornikIniTest, MissingOrUnreadableRegistryKeyLeavesInitialValuesAndE000015) {
    // Each entry is the raw content of registry.reg; an empty string means the file is removed and
    // not rewritten, which covers the "no file" case.
    const std::vector<std::pair<const char*, std::string>> registries = {
        {"no file", ""},
        {"garbage", "this is not a registry export\nClientPath=/x\n"},
        {"binary bytes", test::Bytes("\x00\x01\xfe\xff\x80\x90garbage")},
        {"missing header",
         "[HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik]\r\n\"ClientPath\"=\"/x\"\r\n\"ServerPath\"=\"/x\"\r\n"},
        {"other key", "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\KVN\\Other]\r\n"
                      "\"ClientPath\"=\"/x\"\r\n"},
    };
    for (const auto& [name, bytes] : registries) {
        // The file is removed first so that the previous case's registry cannot leak into this
        // one.
        QFile::remove(Q(Root() + "/registry.reg"));
        if (!bytes.empty())
            WriteFile(Root() + "/registry.reg", bytes);
        for (Side s : kBothSides) {
            SCOPED_TRACE(std::string(name) + ", " + SideName(s));
            const auto ini = Load(s);
            // Construction has already failed with this code, and calling LoadSettings() again
            // fails the same way.
            EXPECT_EQ(ini->ErrorCode(), "E;000015");
            EXPECT_FALSE(ini->LoadSettings());
            EXPECT_EQ(ini->ProfileType(), "0");
            ExpectInitialCommonValues(*ini);
        }
        // Side-specific getters are checked on fresh objects: the paths stay empty, LangType keeps
        // "ENG", and both tables stay empty Variants, not arrays.
        const TVornikIniC client;
        EXPECT_EQ(client.ClientPath(), "");
        EXPECT_EQ(client.LangType(), "ENG");
        EXPECT_TRUE(client.ServerList().IsEmpty());
        const TVornikIniS server;
        EXPECT_EQ(server.ServerPath(), "");
        EXPECT_TRUE(server.DBSettings().IsEmpty());
        EXPECT_EQ(server.DBKind(), 0);
    }
}

// Unlike a missing registry, an empty installation path leaves ErrorCode empty while
// LoadSettings() still fails. ProfileType still reads "1", which shows the registry values were
// taken before the path was checked.
TEST_F(VornikIniTest, EmptyInstallationPathStopsSilently) {
    // A missing value reads as empty, the same as an empty one.
    const std::vector<std::map<std::string, std::string>> registries = {
        {{"ClientPath", ""}, {"ServerPath", ""}, {"ProfileType", "1"}},
        {{"ProfileType", "1"}},
    };
    for (const auto& values : registries) {
        WriteRegistry(values);
        for (Side s : kBothSides) {
            SCOPED_TRACE(SideName(s));
            const auto ini = Load(s);
            EXPECT_FALSE(ini->LoadSettings());
            EXPECT_EQ(ini->ErrorCode(), "");
            EXPECT_EQ(ini->ProfileType(), "1");
            ExpectInitialCommonValues(*ini);
        }
        EXPECT_EQ(TVornikIniC().ClientPath(), "");
        // Once the registry was read the settings table exists, with nothing in it.
        const TVornikIniS server;
        // Rows 0..3 and columns 0..7 give 32 cells, and every one of them must be Empty, not a
        // default string or number.
        ASSERT_TRUE(server.DBSettings().IsArray());
        EXPECT_EQ(server.DBSettings().LowBound(1), 0);
        EXPECT_EQ(server.DBSettings().HighBound(1), 3);
        EXPECT_EQ(server.DBSettings().LowBound(2), 0);
        EXPECT_EQ(server.DBSettings().HighBound(2), 7);
        for (const Variant& cell : server.DBSettings().Elements())
            EXPECT_TRUE(cell.IsEmpty());
    }
}

TEST_F(VornikIniTest, RegistryIsReadAgainByEveryInstanceAndEveryLoad) {
    Install();
    TVornikIniC first;
    EXPECT_EQ(first.ClientPath(), Q(App()));

    WriteRegistry({{"ClientPath", Root() + "/other"}});
    // "/other" gains its trailing '/' just as App() does.
    EXPECT_EQ(TVornikIniC().ClientPath(), Q(Root() + "/other/"));

    // A reload that fails keeps nothing of the earlier load.
    QFile::remove(Q(Root() + "/registry.reg"));
    // Reloading on the same object clears the earlier results, so ClientPath, ServerList and
    // WorkDLLPaths are empty again and do not keep the first load's values.
    EXPECT_FALSE(first.LoadSettings());
    EXPECT_EQ(first.ErrorCode(), "E;000015");
    EXPECT_EQ(first.ClientPath(), "");
    EXPECT_TRUE(first.ServerList().IsEmpty());
    EXPECT_TRUE(first.WorkDLLPaths().isEmpty());
}

// ---- code pages ----------------------------------------------------------------------

TEST_F(VornikIniTest, CodePagesAndConversionKinds) {
    // One row per environment: system is the code page set for the process, ini holds the lines
    // placed under [CodePage], and the remaining fields are the expected results.
    struct Case {
        const char* system;    // KVN_SYSTEM_CODEPAGE
        const char* ini;       // [CodePage] lines
        const char* systemCp;  // expected
        const char* uiCp;
        const char* dbCp;
        int uiKind;
        int dbKind;
    };
    // Traced rows: with system 950 and no lines, UI follows the system (950), DB stays 936, and
    // both kinds are 2. With UICodePage=936 and DBCodePage=950, system 950 expects kinds 4 and 1,
    // while system 936 expects 0 and 1, so the UI kind also depends on the system page. System
    // 1252 expects the system page to read as 437.
    const Case cases[] = {
        {"1252", "", "437", "437", "936", 0, 0},
        {"936", "", "936", "936", "936", 0, 0},
        {"950", "", "950", "950", "936", 2, 2},
        {"936", "UICodePage=950\n", "936", "950", "936", 2, 2},
        {"950", "UICodePage=936\nDBCodePage=950\n", "950", "936", "950", 4, 1},
        {"936", "UICodePage=936\nDBCodePage=950\n", "936", "936", "950", 0, 1},
        {"950", "UICodePage=950\nDBCodePage=950\n", "950", "950", "950", 2, 0},
        // Exact text comparison: a padded number is another code page.
        {"936", "UICodePage=0950\n", "936", "0950", "936", 0, 0},
        {"437", "UICodePage=437\nDBCodePage=950\n", "437", "437", "950", 0, 0},
    };
    // Installed once; each case changes only the system code page and rewrites the profile before
    // loading.
    Install();
    for (const Case& c : cases) {
        SetSystemCodePage(c.system);
        for (Side s : kBothSides) {
            SCOPED_TRACE(std::string(c.system) + " / " + c.ini + " / " + SideName(s));
            // The [CodePage] header is always present, and when the case has no lines the section
            // is simply empty.
            WriteIni(s, std::string("[CodePage]\n") + c.ini);
            const auto ini = Load(s);
            EXPECT_EQ(ini->SystemCodePage(), c.systemCp);
            EXPECT_EQ(ini->UICodePage(), c.uiCp);
            EXPECT_EQ(ini->DBCodePage(), c.dbCp);
            EXPECT_EQ(ini->UIConvertKind(), c.uiKind);
            EXPECT_EQ(ini->DBConvertKind(), c.dbKind);
        }
    }
}

// No Install() here, so the registry is missing and the load fails with E;000015. The system code
// page, the UI page derived from it, and both kinds are still set, so that step runs before the
// registry is read.
TEST_F(VornikIniTest, UnreachableRegistryStillSetsTheSystemCodePage) {
    SetSystemCodePage("950");
    for (Side s : kBothSides) {
        const auto ini = Load(s);
        EXPECT_EQ(ini->ErrorCode(), "E;000015");
        EXPECT_EQ(ini->SystemCodePage(), "950");
        EXPECT_EQ(ini->UICodePage(), "950");
        EXPECT_EQ(ini->UIConvertKind(), 2);
        EXPECT_EQ(ini->DBConvertKind(), 2);
    }
}

// ---- profile selection --------------------------------------------------------------

TEST_F(VornikIniTest, ProfileTypeChoosesPerUserOrSharedProfile) {
    // The loader uses at most the first 31 characters of the login name for the per-user folder
    // and for UserName(), so the expectation is truncated the same way.
    const QString user = Q(GetUserName()).left(31);
    struct Case {
        const char* profileType;
        bool perUserFile;
        bool expectPerUser;
        const char* expectedUserName;  // "*" = the login name
    };
    // Types "0" and "" select the shared profile with UserName "Default". Types "1" and "2" select
    // the per-user file when it exists. The last row has no per-user file, so the loader falls
    // back to the shared one.
    const Case cases[] = {
        {"0", true, false, "Default"},
        {"", true, false, "Default"},
        {"1", true, true, "*"},
        {"2", true, true, "*"},
        {"1", false, false, "*"},  // falls back to the shared profile, keeps the login name
    };
    for (const Case& c : cases) {
        Install(c.profileType);
        for (Side s : kBothSides) {
            SCOPED_TRACE(std::string("ProfileType '") + c.profileType + "' " + SideName(s) +
                         (c.perUserFile ? " with" : " without") + " per-user file");
            const std::string userDir = App() + "Profile/" + user.toStdString() + "/";
            // Removes the previous case's per-user file so that only this case decides whether the
            // per-user file exists.
            QDir(Q(App() + "Profile")).removeRecursively();
            WriteIni(s, "[ProductVersion]\nVersion=shared\n");
            if (c.perUserFile)
                WriteFile(userDir + IniName(s), "[ProductVersion]\nVersion=personal\n");

            const auto ini = Load(s);
            EXPECT_TRUE(ini->LoadSettings());
            const std::string dir = c.expectPerUser ? userDir : App();
            EXPECT_EQ(ini->ProfileDir(), Q(dir));
            EXPECT_EQ(ini->IniFileName(), Q(dir + IniName(s)));
            EXPECT_EQ(ini->Version(), c.expectPerUser ? "personal" : "shared");
            // A per-user ProfileType sets UserName to the login name even when the loader falls
            // back to the shared file; only "0" and "" give "Default".
            EXPECT_EQ(ini->UserName(), std::string(c.expectedUserName) == "*" ? user : QString(c.expectedUserName));
            EXPECT_EQ(ini->ProfileType(), c.profileType);
        }
    }
}

// The per-user file is found under a different letter case of its name, while ProfileDir still
// names the user's folder.
TEST_F(VornikIniTest, PerUserProfileNameMatchesWithoutRegardToCase) {
    const std::string user = Q(GetUserName()).left(31).toStdString();
    Install("1");
    WriteFile(App() + "Profile/" + user + "/vornikc.INI", "[ProductVersion]\nVersion=personal\n");
    const TVornikIniC ini;
    EXPECT_EQ(ini.ProfileDir(), Q(App() + "Profile/" + user + "/"));
    EXPECT_EQ(ini.Version(), "personal");
}

// A missing profile file is not an error: IniFileName still names the absent file, and
// WorkDLLPaths gets one entry, the installation's C_PKG/ or S_PKG/ folder.
TEST_F(VornikIniTest, MissingProfileFileGivesDefaultsAndSucceeds) {
    Install();
    for (Side s : kBothSides) {
        SCOPED_TRACE(SideName(s));
        const auto ini = Load(s);
        EXPECT_TRUE(ini->LoadSettings());
        EXPECT_EQ(ini->ErrorCode(), "");
        EXPECT_EQ(ini->IniFileName(), Q(App() + IniName(s)));
        EXPECT_EQ(ini->UserName(), "Default");
        EXPECT_EQ(ini->WorkDLLPaths(),
                  QStringList{Q(App() + (s == Side::Client ? "C_PKG/" : "S_PKG/"))});
    }
}

// Malformed content never fails the load, and every value falls back to its default. Keys placed
// before any section header are ignored, so UICodePage=950 and LangType=CHT in the third entry
// have no effect.
TEST_F(VornikIniTest, MalformedProfileFilesReadAsDefaults) {
    const std::vector<std::pair<const char*, std::string>> files = {
        {"garbage", "%%%% not an ini ]]]\n=\n[\n==[x]==\n"},
        {"binary", test::Bytes("\x00\xff\xfe\x01[CodePage\x00]\nUICodePage=\x80\x81\n")},
        {"keys without section header", "UICodePage=950\nLangType=CHT\nComputerName=h1\n"},
        {"empty", ""},
    };
    Install();
    for (const auto& [name, bytes] : files) {
        for (Side s : kBothSides) {
            SCOPED_TRACE(std::string(name) + ", " + SideName(s));
            WriteIni(s, bytes);
            const auto ini = Load(s);
            EXPECT_TRUE(ini->LoadSettings());
            EXPECT_EQ(ini->ErrorCode(), "");
            EXPECT_EQ(ini->UICodePage(), "936");
            EXPECT_EQ(ini->Version(), "");
        }
        const TVornikIniC client;
        EXPECT_EQ(client.LangType(), "ENG");
        ASSERT_TRUE(client.ServerList().IsArray());
        EXPECT_EQ(client.ServerList().At(0, 0).ToString(), "127.0.0.1");
        EXPECT_EQ(TVornikIniS().DBSettings().At(0, 0).ToString(), "Fenmor");
    }
}

// Windows editors save profiles as "Unicode" (UTF-16 with a byte order mark); such
// a profile is read, not passed over for the defaults.
TEST_F(VornikIniTest, ProfilesWithAByteOrderMarkAreRead) {
    // The same profile is encoded three ways. The non-ASCII second host shows the text is really
    // decoded rather than read byte by byte.
    const std::u16string text = u"[Client Components]\r\nLangType=CHT\r\n[CodePage]\r\nUICodePage=950\r\n"
                                u"[Server Information]\r\nComputerName=10.0.0.5;主機\r\nServerPort=2000\r\n";
    std::string le = "\xFF\xFE", be = "\xFE\xFF", utf8 = "\xEF\xBB\xBF";
    // Each UTF-16 code unit becomes two bytes: low byte then high byte for little-endian, the
    // reverse for big-endian, each after its own byte order mark.
    for (char16_t c : text) {
        le += static_cast<char>(c & 0xFF);
        le += static_cast<char>(c >> 8);
        be += static_cast<char>(c >> 8);
        be += static_cast<char>(c & 0xFF);
    }
    // QString::toStdString produces UTF-8, so this adds the UTF-8 bytes after the UTF-8 byte order
    // mark.
    utf8 += QString::fromStdU16String(text).toStdString();
    Install();
    for (const auto& [name, bytes] : {std::pair<const char*, std::string>{"UTF-16LE", le}, {"UTF-16BE", be},
                                      {"UTF-8", utf8}}) {
        for (Side s : kBothSides) {
            SCOPED_TRACE(std::string(name) + ", " + SideName(s));
            WriteIni(s, bytes);
            const auto ini = Load(s);
            EXPECT_EQ(ini->ErrorCode(), "");
            EXPECT_EQ(ini->UICodePage(), "950");
        }
        const TVornikIniC client;
        EXPECT_EQ(client.LangType(), "CHT");
        ASSERT_TRUE(client.ServerList().IsArray());
        // HighBound(2) of 1 means two host columns; the port cell must hold an int32 2000, not the
        // text "2000".
        ASSERT_EQ(client.ServerList().HighBound(2), 1);
        EXPECT_EQ(client.ServerList().At(0, 0), Variant("10.0.0.5"));
        EXPECT_EQ(client.ServerList().At(0, 1), Variant("主機"));
        EXPECT_EQ(client.ServerList().At(1, 0), Variant(std::int32_t{2000}));
    }
}

// A profile that cannot be used is refused with the reason, never read as the
// defaults (whose server is 127.0.0.1): no usable server list is left behind.
TEST_F(VornikIniTest, UnusableClientProfileIsRefusedWithItsReason) {
    // many has kMaxServers+1 hosts and enough has exactly kMaxServers. The trailing ';' adds no
    // extra host, as "hostA;hostB;" in ServerListSplitsHostsAtSemicolons shows.
    std::string many;
    for (int i = 0; i <= kMaxServers; ++i) many += "h" + std::to_string(i) + ";";
    std::string enough;
    for (int i = 0; i < kMaxServers; ++i) enough += "h" + std::to_string(i) + ";";
    struct Case {
        const char* label;
        std::string profile;
        const char* reason;  // nullptr: accepted
    };
    // Each reason is matched as a substring after the "E;000017;" prefix. Ports 1 and 65535 are
    // the accepted edges, while 0, 65536 and a negative port are refused.
    const std::vector<Case> cases = {
        {"port 0", "[Server Information]\nComputerName=h\nServerPort=0\n", "ServerPort 0 is outside 1..65535"},
        {"port 65536", "[Server Information]\nComputerName=h\nServerPort=65536\n", "ServerPort 65536"},
        {"negative port", "[Server Information]\nComputerName=h\nServerPort=-211\n", "ServerPort -211"},
        {"port 65535", "[Server Information]\nComputerName=h\nServerPort=65535\n", nullptr},
        {"port 1", "[Server Information]\nComputerName=h\nServerPort=1\n", nullptr},
        {"one server too many", "[Server Information]\nComputerName=" + many + "\n", "more than 64"},
        {"as many servers as allowed", "[Server Information]\nComputerName=" + enough + "\n", nullptr},
        {"larger than any profile",
         "[Server Information]\nComputerName=h\n;" + std::string(TIniFile::kMaxProfileBytes, 'x') + "\n",
         "too large"},
    };
    Install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteIni(Side::Client, c.profile);
        TVornikIniC ini;
        if (!c.reason) {
            EXPECT_EQ(ini.ErrorCode(), "");
            EXPECT_TRUE(ini.ServerList().IsArray());
            continue;
        }
        EXPECT_TRUE(ini.ErrorCode().startsWith("E;000017;")) << ini.ErrorCode().toStdString();
        EXPECT_TRUE(ini.ErrorCode().contains(QLatin1String(c.reason))) << ini.ErrorCode().toStdString();
        EXPECT_TRUE(ini.ServerList().IsEmpty());
        EXPECT_FALSE(ini.LoadSettings());
    }
    // The server profile is refused the same way when it cannot be read.
    WriteIni(Side::Server, "[DBE Setting]\nMainAlias=x\n;" + std::string(TIniFile::kMaxProfileBytes, 'x') + "\n");
    TVornikIniS server;
    EXPECT_TRUE(server.ErrorCode().startsWith("E;000017;")) << server.ErrorCode().toStdString();
    EXPECT_FALSE(server.LoadSettings());
}

// ---- client values -------------------------------------------------------------------

TEST_F(VornikIniTest, ClientDefaultsWithoutProfile) {
    Install();
    const TVornikIniC ini;
    EXPECT_EQ(ini.ClientPath(), Q(App()));
    EXPECT_EQ(ini.ProfileDir(), Q(App()));
    EXPECT_EQ(ini.LangType(), "ENG");
    EXPECT_EQ(ini.Version(), "");
    EXPECT_FALSE(ini.SupportCallBack());
#if KV_EDITION != 7
    EXPECT_EQ(ini.CreateGifBeforeSendEF(), "Y");
    EXPECT_EQ(ini.AutoCheckNewMsg(), "1");
    EXPECT_EQ(ini.CheckInterval(), "1");
    EXPECT_EQ(ini.PopupMsg(), "1");
    EXPECT_EQ(ini.LoginCheck(), "0");
#endif
    const Variant& list = ini.ServerList();
    ASSERT_TRUE(list.IsArray());
    EXPECT_EQ(list.HighBound(2), 0);
    EXPECT_EQ(list.At(0, 0), Variant("127.0.0.1"));
    EXPECT_EQ(list.At(1, 0), Variant(211));
}

TEST_F(VornikIniTest, ClientValuesFromProfile) {
    Install();
    WriteIni(Side::Client,
             "[Client Components]\nLangType=CHT\n"
             "[ProductVersion]\nVersion=9.1.2\n"
             "[UserDefine]\nCreateGifBeforeSendEF=N\n"
             "[Server Information]\nComputerName=appsrv\nServerPort=3050\n"
             "[TaskMessageCenter Setting]\nAutoCheckNewMsg=0\nCheckInterval=5\nPopupMsg=0\nLoginCheck=1\n");
    const TVornikIniC ini;
    EXPECT_EQ(ini.LangType(), "CHT");
    EXPECT_EQ(ini.Version(), "9.1.2");
#if KV_EDITION != 7
    EXPECT_EQ(ini.CreateGifBeforeSendEF(), "N");
    EXPECT_EQ(ini.AutoCheckNewMsg(), "0");
    EXPECT_EQ(ini.CheckInterval(), "5");
    EXPECT_EQ(ini.PopupMsg(), "0");
    EXPECT_EQ(ini.LoginCheck(), "1");
#endif
    EXPECT_EQ(ini.ServerList().At(0, 0), Variant("appsrv"));
    EXPECT_EQ(ini.ServerList().At(1, 0), Variant(3050));
}

// Hosts are kept exactly as written, without trimming (" hostB"), and empty pieces between
// semicolons are kept. Only the final piece after a trailing ';' is dropped, so "only;;" gives
// "only" and "". A port that is malformed or empty gives 211 for every host.
TEST_F(VornikIniTest, ServerListSplitsHostsAtSemicolons) {
    struct Case {
        std::string computerName;
        std::string port;
        std::vector<std::string> hosts;
        int expectedPort;
    };
    const std::vector<Case> cases = {
        {"hostA;hostB;", "2000", {"hostA", "hostB"}, 2000},
        {"hostA; hostB", "2000", {"hostA", " hostB"}, 2000},
        {"single", "211", {"single"}, 211},
        {"a;;b", "1", {"a", "", "b"}, 1},
        {"only;;", "7", {"only", ""}, 7},
        {"h1;h2;h3;h4", "abc", {"h1", "h2", "h3", "h4"}, 211},  // malformed port: default
        {"h", "", {"h"}, 211},
    };
    Install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.computerName);
        WriteIni(Side::Client, "[Server Information]\nComputerName=" + c.computerName + "\nServerPort=" + c.port + "\n");
        const TVornikIniC ini;
        EXPECT_EQ(ini.ErrorCode(), "");
        const Variant& list = ini.ServerList();
        ASSERT_TRUE(list.IsArray());
        ASSERT_EQ(list.DimCount(), 2);
        EXPECT_EQ(list.LowBound(1), 0);
        EXPECT_EQ(list.HighBound(1), 1);
        EXPECT_EQ(list.LowBound(2), 0);
        // Column count equals host count, so for example "a;;b" must give HighBound(2) of 2.
        ASSERT_EQ(list.HighBound(2), static_cast<int>(c.hosts.size()) - 1);
        for (int i = 0; i < static_cast<int>(c.hosts.size()); ++i) {
            EXPECT_EQ(list.At(0, i), Variant(c.hosts[i])) << i;
            EXPECT_EQ(list.At(1, i), Variant(c.expectedPort)) << i;
        }
    }
}

// A name of blanks, or only ';' with blanks, counts as empty and gives E;000016. Reading still
// continues: LangType, SupportCallBack and even the later [WorkDLLPath] section are kept. Here
// WorkDLLPaths holds the raw key=value lines rather than resolved folders.
TEST_F(VornikIniTest, EmptyComputerNameGivesE000016AndKeepsWhatWasRead) {
    Install();
    for (const std::string name : {"", "   ", ";", "\t;"}) {
        SCOPED_TRACE("'" + name + "'");
        WriteIni(Side::Client, "[Client Components]\nLangType=CHS\n[Server Information]\nComputerName=" + name +
                                   "\nSupportCallBack=1\n[WorkDLLPath]\nMods=D:\\mods\nSub=\\sub\n");
        TVornikIniC ini;
        EXPECT_EQ(ini.ErrorCode(), "E;000016");
        EXPECT_TRUE(ini.ServerList().IsEmpty());
        EXPECT_EQ(ini.LangType(), "CHS");
        EXPECT_TRUE(ini.SupportCallBack());
        EXPECT_EQ(ini.WorkDLLPaths(), (QStringList{"Mods=D:\\mods", "Sub=\\sub"}));
        EXPECT_FALSE(ini.LoadSettings());
    }
}

// ---- shared values -------------------------------------------------------------------

TEST_F(VornikIniTest, SupportCallBackAcceptsTheYesWords) {
    // Accepted words ignore case and surrounding spaces: 1, y, yes and true. Near misses such as
    // "yess", "on" and "2" are false, and an empty value is false too.
    struct Case {
        const char* value;
        bool expected;
    };
    const Case cases[] = {{"1", true},     {"y", true},   {"Y", true},  {"yes", true},  {"YeS", true},
                          {"true", true},  {"TRUE", true}, {"2", false}, {"0", false},   {"no", false},
                          {"", false},     {"yess", false}, {"on", false}, {" yes ", true}};
    Install();
    for (Side s : kBothSides) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(SideName(s)) + " '" + c.value + "'");
            WriteIni(s, "[" + CallBackSection(s) + "]\nSupportCallBack=" + c.value + "\n");
            EXPECT_EQ(Load(s)->SupportCallBack(), c.expected);
        }
        // The other side's section does not count.
        WriteIni(s, "[" + CallBackSection(s == Side::Client ? Side::Server : Side::Client) + "]\nSupportCallBack=1\n");
        EXPECT_FALSE(Load(s)->SupportCallBack());
    }
}

// The trailing separator matches the kind the path already uses: a backslash path gains '\' and
// any other path gains '/'. An existing trailing separator is not doubled, and the profile name is
// appended after it.
TEST_F(VornikIniTest, InstallationPathKeepsItsOwnSeparator) {
    struct Case {
        std::string registry;
        std::string expected;
    };
    const Case cases[] = {
        {"/opt/kvn", "/opt/kvn/"},
        {"/opt/kvn/", "/opt/kvn/"},
        {"C:\\app", "C:\\app\\"},
        {"C:\\app\\", "C:\\app\\"},
        {"relative", "relative/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registry);
        WriteRegistry({{"ClientPath", c.registry}, {"ServerPath", c.registry}});
        const TVornikIniC client;
        EXPECT_EQ(client.ClientPath(), Q(c.expected));
        EXPECT_EQ(client.IniFileName(), Q(c.expected + "VornikC.ini"));
        EXPECT_EQ(TVornikIniS().ServerPath(), Q(c.expected));
    }
}

// On this platform "C:\app" is a relative folder name, so the working folder is set to Root() and
// the file is written below it. The working folder is restored right after loading, before any
// expectation can stop the test.
TEST_F(VornikIniTest, PerUserProfileDirUsesThePathsSeparator) {
    const std::string user = Q(GetUserName()).left(31).toStdString();
    // The Windows form is resolved against the working folder when read.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Q(Root())));
    WriteRegistry({{"ClientPath", "C:\\app"}, {"ProfileType", "1"}});
    WriteFile(Root() + "/C:/app/Profile/" + user + "/VornikC.ini", "[ProductVersion]\nVersion=win\n");
    const TVornikIniC ini;
    QDir::setCurrent(saved);
    // The per-user folder is joined with '\', the separator of the registry path, even on this
    // platform.
    EXPECT_EQ(ini.ProfileDir(), Q("C:\\app\\Profile\\" + user + "\\"));
    EXPECT_EQ(ini.IniFileName(), Q("C:\\app\\Profile\\" + user + "\\VornikC.ini"));
    EXPECT_EQ(ini.Version(), "win");
}

// Each [WorkDLLPath] value is resolved against the installation and given a trailing separator, in
// the order of the section. An empty server list means the server expects the same as the client.
TEST_F(VornikIniTest, WorkDLLPathsResolveAgainstTheInstallation) {
    struct Case {
        const char* name;
        std::string installation;  // registry value; "C:\app" lives below the working folder
        std::string section;       // [WorkDLLPath] lines
        std::vector<std::string> client;
        std::vector<std::string> server;
    };
    const std::string root = Root();
    const std::vector<Case> cases = {
        {"windows paths", "C:\\app",
         "A=D:\\mods\nB=\\sub\nC=rel\\x\nD=\\\\srv\\share\\m\nE=D:\\done\\\nF=\n",
         {"D:\\mods\\", "C:\\app\\sub\\", "C:\\app\\rel\\x\\", "\\\\srv\\share\\m\\", "D:\\done\\", "C:\\app\\"},
         {}},
        {"empty section, windows", "C:\\app", "", {"C:\\app\\C_PKG\\"}, {"C:\\app\\S_PKG\\"}},
        {"posix paths", root + "/app",
         "A=/opt/mods\nB=sub\nC=/opt/done/\nD=\\win\n",
         {"/opt/mods/", root + "/app/sub/", "/opt/done/", root + "/app/win\\"},
         {}},
        {"empty section, posix", root + "/app", "", {root + "/app/C_PKG/"}, {root + "/app/S_PKG/"}},
        {"order of the section is kept", root + "/app", "Z=/z\nA=/a\nM=/m\n", {"/z/", "/a/", "/m/"}, {}},
    };
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Q(root)));
    for (const Case& c : cases) {
        WriteRegistry({{"ClientPath", c.installation}, {"ServerPath", c.installation}});
        for (Side s : kBothSides) {
            SCOPED_TRACE(std::string(c.name) + ", " + SideName(s));
            // A folder not starting with '/' is relative, so it is placed under root, the working
            // folder set above, where the loader will look for it.
            std::string folder = NormalizePath(c.installation);
            if (folder.rfind('/', 0) != 0)
                folder = root + "/" + folder;
            WriteFile(folder + "/" + IniName(s), c.section.empty() ? "" : "[WorkDLLPath]\n" + c.section);
            // Falls back to the client expectations when the case gives no separate server list.
            const std::vector<std::string>& expected = (s == Side::Server && !c.server.empty()) ? c.server : c.client;
            QStringList want;
            for (const std::string& e : expected)
                want << Q(e);
            EXPECT_EQ(Load(s)->WorkDLLPaths(), want);
        }
    }
    QDir::setCurrent(saved);
}

// MakeAbsolutePath keeps values starting with a drive letter (even "d:rel\"), a UNC prefix or '/'.
// A leading '\' or a plain name is joined below the base, and "\" or an empty value yields the
// base unchanged.
TEST(VornikPaths, MakeAbsolutePathAndTrailingSeparator) {
    struct Case {
        const char* value;
        const char* base;
        const char* expected;
    };
    const Case absolute[] = {
        {"D:\\mods\\", "C:\\app\\", "D:\\mods\\"},
        {"d:rel\\", "C:\\app\\", "d:rel\\"},
        {"\\\\srv\\share\\", "C:\\app\\", "\\\\srv\\share\\"},
        {"\\sub\\", "C:\\app\\", "C:\\app\\sub\\"},
        {"sub\\", "C:\\app\\", "C:\\app\\sub\\"},
        {"/opt/x/", "/base/", "/opt/x/"},
        {"x/", "/base/", "/base/x/"},
        {"\\", "/base/", "/base/"},
        {"", "/base/", "/base/"},
    };
    for (const Case& c : absolute)
        EXPECT_EQ(MakeAbsolutePath(c.value, c.base), c.expected) << c.value;

    // IncludeTrailingSeparator rows: "a/b\c" gains '\', a plain name gains '/', and an empty
    // string becomes "/". The two-argument call below forces the separator.
    const Case trailing[] = {
        {"/opt/kvn", "", "/opt/kvn/"},   {"C:\\app", "", "C:\\app\\"}, {"C:\\app\\", "", "C:\\app\\"},
        {"a/b\\c", "", "a/b\\c\\"},      {"name", "", "name/"},       {"", "", "/"},
    };
    for (const Case& c : trailing)
        EXPECT_EQ(IncludeTrailingSeparator(c.value), c.expected) << c.value;
    EXPECT_EQ(IncludeTrailingSeparator("name", QLatin1Char('\\')), "name\\");
}

// ---- server values ---------------------------------------------------------------------

TEST_F(VornikIniTest, ServerDefaultsFillTheSettingsTable) {
    Install();
    const TVornikIniS ini;
    EXPECT_EQ(ini.ErrorCode(), "");
    // Rows hold Main, Temp, connection and Ect settings, as ServerValuesFromProfile maps them. Row
    // 2 has only four columns in use and row 3 has three; the rest must stay Empty.
    const Variant& t = ini.DBSettings();
    ASSERT_TRUE(t.IsArray());
    struct Cell {
        int row, col;
        Variant value;
    };
    const Cell cells[] = {
        {0, 0, "Fenmor"},     {0, 1, "sa"},    {0, 2, ""},         {0, 3, "MSSQL"},   {0, 4, ""},
        {0, 5, ""},           {0, 6, 300},     {0, 7, 3000},       {1, 0, "FenmorTemp"}, {1, 1, "sa"},
        {1, 2, ""},           {1, 3, "PARADOX"}, {1, 4, ""},       {1, 5, "PostgreSQL"}, {1, 6, 300},
        {1, 7, 3000},         {2, 0, ""},      {2, 1, 211},        {2, 2, 1024},      {2, 3, "Chinese_Taiwan_Stroke_BIN"},
        {3, 0, "EDIDATA"},    {3, 1, "sa"},    {3, 2, ""},
        {2, 4, Variant()},    {2, 5, Variant()}, {2, 6, Variant()}, {2, 7, Variant()}, {3, 3, Variant()},
        {3, 4, Variant()},    {3, 5, Variant()}, {3, 6, Variant()}, {3, 7, Variant()},
    };
    for (const Cell& c : cells) {
        EXPECT_EQ(t.At(c.row, c.col), c.value) << c.row << "," << c.col;
        // The type is checked separately from the value, so each cell must also hold the same kind
        // of Variant, int or string or Empty.
        EXPECT_EQ(t.At(c.row, c.col).Type(), c.value.Type()) << c.row << "," << c.col;
    }
    EXPECT_EQ(ini.DBKind(), 0);
#if KV_EDITION != 7
    EXPECT_EQ(ini.SystemControlAddress(), "");
    EXPECT_EQ(ini.OtherSystemControlAddress(), "");
#endif
}

TEST_F(VornikIniTest, ServerValuesFromProfile) {
    Install();
    // The passwords are stored encoded with EncodeSQLSa. The integer keys mix valid, malformed,
    // hexadecimal and oversized values, and the [DBPasswordCtrl] keys fill row 2.
    WriteIni(Side::Server,
             "[ProductVersion]\nVersion=9.0\n"
             "[DBE Setting]\nMainAlias=Pay\nMainUserName=hr\nMainPassword=" + EncodeSQLSa("s3cret") +
             "\nMainDBType=oracle\nMainDBName=PAYDB\nMainServerName=db1\n"
             "MainConnectionTimeOut=60\nMainCommandTimeOut=abc\n"
             "TempAlias=Tmp\nTempUserName=tmp\nTempPassword=" + EncodeSQLSa("") +
             "\nTempDBType=SQLITE\nTempDBName=t.db\nTempDriverName=QSQLITE\n"
             "TempConnectionTimeOut=12x\nTempCommandTimeOut=0x10\n"
             "DataBaseCodeOrder=Chinese_PRC_BIN\nEctAlias=EDI2\nEctUserName=edi\nEctPassword=" + EncodeSQLSa("raw") +
             "\n[DBPasswordCtrl]\nComputerName= srv1 \nServerPort=-5\nClientSocketPort=99999999999\n");
    const TVornikIniS ini;
    EXPECT_EQ(ini.Version(), "9.0");
    const Variant& t = ini.DBSettings();
    struct Cell {
        int row, col;
        Variant value;
    };
    // Traces: "abc" and "12x" fall back to 3000 and 300, while "0x10" is read as 16. The oversized
    // ClientSocketPort gives the default 1024. " srv1 " is trimmed, and -5 is kept because the
    // server side applies no port range.
    const Cell cells[] = {
        {0, 0, "Pay"}, {0, 1, "hr"}, {0, 2, "s3cret"}, {0, 3, "oracle"}, {0, 4, "PAYDB"}, {0, 5, "db1"},
        {0, 6, 60},    {0, 7, 3000},  // malformed integer: default
        {1, 0, "Tmp"}, {1, 1, "tmp"}, {1, 2, ""},      {1, 3, "SQLITE"}, {1, 4, "t.db"},  {1, 5, "QSQLITE"},
        {1, 6, 300},   {1, 7, 16},
        {2, 0, "srv1"}, {2, 1, -5},   {2, 2, 1024},    {2, 3, "Chinese_PRC_BIN"},
        {3, 0, "EDI2"}, {3, 1, "edi"}, {3, 2, Variant(EncodeSQLSa("raw"))},  // taken as stored
    };
    for (const Cell& c : cells) {
        EXPECT_EQ(t.At(c.row, c.col), c.value) << c.row << "," << c.col;
        EXPECT_EQ(t.At(c.row, c.col).Type(), c.value.Type()) << c.row << "," << c.col;
    }
    // DBKind follows MainDBType "oracle".
    EXPECT_EQ(ini.DBKind(), 1);
#if KV_EDITION != 7
    // Both control addresses default to MainServerName when the profile gives none.
    EXPECT_EQ(ini.SystemControlAddress(), "db1");
    EXPECT_EQ(ini.OtherSystemControlAddress(), "db1");
#endif
}

// "zz" cannot be decoded, so cell 0,2 holds kPasswordErrorMarker, and the loader writes a report
// into the Log folder of the installation.
TEST_F(VornikIniTest, UndecodablePasswordGivesTheErrorMarkerAndALogReport) {
    Install();
    WriteIni(Side::Server, "[DBE Setting]\nMainPassword=zz\n");
    const TVornikIniS ini;
    EXPECT_EQ(ini.DBSettings().At(0, 2).ToString(), kPasswordErrorMarker);
    const std::string log = ReadFile(App() + "Log/Alert_MirrexGenerator_20040315.log");
    EXPECT_NE(log.find("解析 Sa 时发生错误!"), std::string::npos) << log;
}

TEST_F(VornikIniTest, DBKindFromMainDBType) {
    struct Case {
        const char* type;
        int kind;
    };
    // ORACLE gives 1 and DB2 gives 2, ignoring case and surrounding spaces. Any other text,
    // including ORACLE8, DB or an empty value, gives 0, so the whole value must match.
    const Case cases[] = {{"ORACLE", 1}, {"Oracle", 1}, {"DB2", 2}, {"db2", 2},    {"MSSQL", 0},
                          {"", 0},       {"ORACLE8", 0}, {"DB", 0}, {" db2 ", 2}};
    Install();
    for (const Case& c : cases) {
        WriteIni(Side::Server, std::string("[DBE Setting]\nMainDBType=") + c.type + "\n");
        EXPECT_EQ(TVornikIniS().DBKind(), c.kind) << c.type;
    }
}

#if KV_EDITION != 7
TEST_F(VornikIniTest, ControlAddressesDefaultToTheMainServer) {
    struct Case {
        const char* lines;
        const char* system;
        const char* other;
    };
    // A blank value, even one quoted as "  ", counts as missing and falls back to MainServerName.
    // When MainServerName is absent, the fallback is empty.
    const Case cases[] = {
        {"MainServerName=db1\n", "db1", "db1"},
        {"MainServerName=db1\nSystemControlAddress=ctl\n", "ctl", "db1"},
        {"MainServerName=db1\nOtherSystemControlAddress=oth\n", "db1", "oth"},
        {"MainServerName=db1\nSystemControlAddress=  \nOtherSystemControlAddress=\"  \"\n", "db1", "db1"},
        {"SystemControlAddress=ctl\n", "ctl", ""},
    };
    Install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        WriteIni(Side::Server, std::string("[DBE Setting]\n") + c.lines);
        const TVornikIniS ini;
        EXPECT_EQ(ini.SystemControlAddress(), c.system);
        EXPECT_EQ(ini.OtherSystemControlAddress(), c.other);
    }
}
#endif

TEST_F(VornikIniTest, GetWorkDLLPathsReplacesTheCallersList) {
    Install();
    WriteIni(Side::Server, "[WorkDLLPath]\nA=/a\nB=/b\n");
    QStringList list{"stale 1", "stale 2", "stale 3"};
    // GetWorkDLLPaths clears the caller's list before filling it, so none of the three stale
    // entries remain.
    TVornikIniS().GetWorkDLLPaths(list);
    EXPECT_EQ(list, (QStringList{"/a/", "/b/"}));
}

}  // namespace
}  // namespace kv
