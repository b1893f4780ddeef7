// kvhost as a process, as scripts/run and a user start it: against the built
// plug-in, against the tests' report program, on a demo installation, and with
// command lines it must refuse.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>

#include "HostSession.h"
#include "HostTestSupport.h"

namespace kv::test {
namespace {

class KvhostTest : public HostEnvTest {
protected:
    ProcessResult Kvhost(const QStringList& arguments) { return RunProcess(kKvhost, arguments); }
};

TEST_F(KvhostTest, TheProgramsOutcomeAndTheRequestReachTheOutput) {
    SetEnv("KVN_TEST_PROGRAM", QStringLiteral("code=1;data=J0042"));
    const QString request = Path("request.json");
    WriteFile(request, R"([0, [true, [[["", "edYear"]], [["2024"]]]]])");
    const ProcessResult r = Kvhost({"--headless", "--plugin", kTestProgram, "--user", "E0103", "--request", request,
                                    "--mode", "1"});
    ASSERT_EQ(r.ExitCode, kExitAccepted) << r.Out.toStdString() << r.Err.toStdString();
    for (const char* line : {
             "Initialize Array[0..4]{\"E0103\", \"C02\", \"FenmorSample\", 0, \"\"}\n",
             "status: 0\n",
             "version: test-1.0\n",
             "info: Array[0..3]{\"E0103\", \"C02\", \"HOSTTEST\", \"the tests' report program\"}\n",
             "request: 0\n",
             "events: 256 304\n",
             "ResultCode: 1\n",
             "outcome: accepted (exit 0)\n",
         })
        EXPECT_TRUE(r.Out.contains(QString::fromUtf8(line))) << line << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("\"request=Array[0..1]{1, Array[0..1]{True,")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("\"data=J0042\"")) << r.Out.toStdString();
}

TEST_F(KvhostTest, AHeadlessScreenshotShowsTheWorkCenterAfterTheRun) {
    SetEnv("KVN_TEST_PROGRAM", QStringLiteral("code=1"));
    const QString shot = Path("shots/kvhost.png");
    const ProcessResult r = Kvhost({"--headless", "--plugin", kTestProgram, "--screenshot", shot});
    ASSERT_EQ(r.ExitCode, kExitAccepted) << r.Out.toStdString() << r.Err.toStdString();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << r.Out.toStdString();
    EXPECT_GT(image.width(), 400);
    EXPECT_GT(image.height(), 300);
    // The form was shown for its picture; the tests' program has no window to take.
    EXPECT_TRUE(r.Out.contains("event 272 FormShow\n")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("screenshot of the dialog: no window")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("screenshot: " + shot)) << r.Out.toStdString();
}

TEST_F(KvhostTest, ADemoInstallationOpensThePayrollDialog) {
    const QString demo = Path("demo");
    const ProcessResult installed = RunProcess(QStringLiteral("bash"), {kDemoInstall, demo, BinFolder()});
    ASSERT_EQ(installed.ExitCode, 0) << installed.Err.toStdString();
    for (const char* name : {"KVN_REGISTRY", "KVN_SAMPLE_DB", "KVN_APPSERVER_DB", "KVN_HELP_DIR"})
        SetEnv(name, std::nullopt);
    const QString outcome = Path("Log/outcome.txt");
    const ProcessResult r = RunProcess(demo + "/bin/kvhost", {"--install", demo, "--headless", "--outcome", outcome});
    ASSERT_FALSE(r.Crashed) << r.Err.toStdString();
    EXPECT_EQ(r.ExitCode, kExitAccepted) << r.Out.toStdString() << r.Err.toStdString();
    for (const QString& line : {"install: KVN_REGISTRY=" + demo + "/registry.reg\n",
                                "plugin: " + demo + "/Client/C_PKG/HRWR07C.so\n", QStringLiteral("status: 0\n"),
                                QStringLiteral("version: 881013-0.00.01\n"),
                                QStringLiteral("info: Array[0..3]{\"DS\", \"C01\", \"HRWR07\", \"薪资明细表\"}\n"),
                                QStringLiteral("event 256 FormCreated\n"), QStringLiteral("event 304 FormDestroy\n"), QStringLiteral("outcome: accepted (exit 0)\n")})
        EXPECT_TRUE(r.Out.contains(line)) << line.toStdString() << "\n" << r.Out.toStdString();
    // The transcript holds exactly what was printed.
    EXPECT_EQ(ReadText(outcome), r.Out);
    EXPECT_TRUE(QFileInfo(demo + "/Data/FenmorSample.sqlite").isFile());
}

// Headless without an installation the shipped plug-in says what is missing in
// message boxes: nobody is there to click them, so their texts go to standard
// error, each is cancelled, and the run ends refused instead of waiting.
TEST_F(KvhostTest, AHeadlessRunWithoutAnInstallationReportsItsBoxesAndEnds) {
    const ProcessResult r = Kvhost({"--headless", "--plugin", BinFolder() + "/HRWR07C.so"});
    ASSERT_FALSE(r.Crashed) << r.Err.toStdString();
    EXPECT_EQ(r.ExitCode, kExitRefused) << r.Out.toStdString() << r.Err.toStdString();
    const QString box = QStringLiteral("message box (nobody to answer, cancelled): 无法读取系统注册信息！\n");
    EXPECT_TRUE(r.Err.contains(QStringLiteral("kvhost: ") + box)) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains(box)) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains(QStringLiteral("status: -1\n"))) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains(QStringLiteral("outcome: refused (exit 1)\n"))) << r.Out.toStdString();
}

// kvhost signs in with the credential in a file: the plug-in sees it, the output
// and the transcript file do not.
TEST_F(KvhostTest, TheCredentialReachesThePlugInButNotTheTranscript) {
    const QString secret = QStringLiteral("kvhost-s3cret");
    SetEnv("KVN_APPSERVER_USER", std::nullopt);
    SetEnv("KVN_APPSERVER_CREDENTIAL", std::nullopt);
    SetEnv("KVN_TEST_PROGRAM", QStringLiteral("signin=note;credential=") + secret);
    const QString credential = Path("U01.credential"), outcome = Path("Log/outcome.txt");
    WriteFile(credential, secret.toStdString() + "\n");
    const ProcessResult r = Kvhost({"--headless", "--plugin", kTestProgram, "--user", "U01", "--credential-file",
                                    credential, "--outcome", outcome});
    ASSERT_EQ(r.ExitCode, kExitAccepted) << r.Out.toStdString() << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains("sign-in: U01 (credential from " + credential + ")\n")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("\"signin-user=U01\"")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("\"signin-credential=matches\"")) << r.Out.toStdString();
    EXPECT_FALSE((r.Out + r.Err + ReadText(outcome)).contains(secret));
}

TEST_F(KvhostTest, CommandLinesItCannotCarryOutAreUsageErrors) {
    WriteFile(Path("plain"), "a file, not a folder");
    const struct Case {
        const char* name;
        QStringList arguments;
        const char* says;
    } cases[] = {
        {"Mode not a number", {"--headless", "--mode", "one"}, "--mode"},
        {"unknown option", {"--headless", "--colour"}, "colour"},
        {"stray argument", {"--headless", "HRWR07"}, "unexpected argument"},
        {"request file missing", {"--headless", "--request", Path("none.json")}, "none.json"},
        {"no installation", {"--headless", "--install", Path("nowhere")}, "demo-install"},
        {"transcript not writable", {"--headless", "--outcome", Path("plain/outcome.txt")}, "cannot write"},
        {"credential without its user", {"--headless", "--credential-file", Path("plain")}, "--user"},
        {"credential file missing", {"--headless", "--user", "U01", "--credential-file", Path("none")}, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = Kvhost(c.arguments);
        EXPECT_EQ(r.ExitCode, kExitUsage) << r.Out.toStdString() << r.Err.toStdString();
        EXPECT_TRUE((r.Out + r.Err).contains(QLatin1String(c.says))) << r.Out.toStdString() << r.Err.toStdString();
    }
}

}  // namespace
}  // namespace kv::test
