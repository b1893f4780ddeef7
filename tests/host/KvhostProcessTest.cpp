// kvhost as a process, as scripts/run and a user start it: against the built
// plug-in, against the tests' report program, on a demo installation, and with
// command lines it must refuse.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include "HostSession.h"
#include "HostTestSupport.h"
#include "ReportReaders.h"

using namespace Qt::StringLiterals;

namespace kv::test {
namespace {

class KvhostTest : public HostEnvTest {
protected:
    // Starts the built host binary as a child process in the environment HostEnvTest set up,
    // waiting at most a minute.
    ProcessResult Kvhost(const QStringList& arguments) { return RunProcess(kKvhost, arguments); }
};

TEST_F(KvhostTest, TheProgramsOutcomeAndTheRequestReachTheOutput) {
    // Asks the report program for ResultCode 1 and a data note; the request file says Mode 0 while
    // --mode 1 is passed.
    SetEnv("KVN_TEST_PROGRAM", QStringLiteral("code=1;data=J0042"));
    const QString request = Path("request.json");
    WriteFile(request, R"([0, [true, [[["", "edYear"]], [["2024"]]]]])");
    const ProcessResult r = Kvhost({"--headless", "--plugin", kTestProgram, "--user", "E0103", "--request", request,
                                    "--mode", "1"});
    ASSERT_EQ(r.ExitCode, kExitAccepted) << r.Out.toStdString() << r.Err.toStdString();
    // Each line must appear verbatim: the Initialize arguments begin with the --user value, and
    // the final line turns the accepted outcome into exit 0.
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
    // The note shows the request as the program received it, with the file's Mode 0 already
    // replaced by 1.
    EXPECT_TRUE(r.Out.contains("\"request=Array[0..1]{1, Array[0..1]{True,")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("\"data=J0042\"")) << r.Out.toStdString();
}

TEST_F(KvhostTest, AHeadlessScreenshotShowsTheWorkCenterAfterTheRun) {
    SetEnv("KVN_TEST_PROGRAM", QStringLiteral("code=1"));
    const QString shot = Path("shots/kvhost.png");
    // The shots folder does not exist beforehand, so a loadable image at that path means the host
    // created the folder as well.
    const ProcessResult r = Kvhost({"--headless", "--plugin", kTestProgram, "--screenshot", shot});
    ASSERT_EQ(r.ExitCode, kExitAccepted) << r.Out.toStdString() << r.Err.toStdString();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << r.Out.toStdString();
    // The size bounds rule out an empty or placeholder image.
    EXPECT_GT(image.width(), 400);
    EXPECT_GT(image.height(), 300);
    // The form was shown for its picture; the tests' program has no window to take.
    EXPECT_TRUE(r.Out.contains("event 272 FormShow\n")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("screenshot of the dialog: no window")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("screenshot: " + shot)) << r.Out.toStdString();
}

TEST_F(KvhostTest, ADemoInstallationOpensThePayrollDialog) {
    const QString demo = Path("demo");
    // Installs a demo into a fresh folder from the built binaries; the variables unset next would
    // otherwise point at the fixture's own databases, so the host has to find them through
    // --install.
    const ProcessResult installed = RunProcess(QStringLiteral("bash"), {kDemoInstall, demo, BinFolder()});
    ASSERT_EQ(installed.ExitCode, 0) << installed.Err.toStdString();
    for (const char* name : {"KVN_REGISTRY", "KVN_SAMPLE_DB", "KVN_APPSERVER_DB", "KVN_HELP_DIR"})
        SetEnv(name, std::nullopt);
    const QString outcome = Path("Log/outcome.txt");
    const ProcessResult r = RunProcess(demo + "/bin/kvhost", {"--install", demo, "--headless", "--outcome", outcome});
    ASSERT_FALSE(r.Crashed) << r.Err.toStdString();
    EXPECT_EQ(r.ExitCode, kExitAccepted) << r.Out.toStdString() << r.Err.toStdString();
    // The install line shows the registry variable pointing into the demo; the plug-in, version
    // and info lines come from the installed plug-in.
    for (const QString& line : {"install: KVN_REGISTRY=" + demo + "/registry.reg\n",
                                "plugin: " + demo + "/Client/C_PKG/HRWR07C.so\n", QStringLiteral("status: 0\n"),
                                QStringLiteral("version: 881013-0.00.01\n"),
                                QStringLiteral("info: Array[0..3]{\"DS\", \"C01\", \"HRWR07\", \"薪资明细表\"}\n"),
                                QStringLiteral("event 256 FormCreated\n"), QStringLiteral("event 304 FormDestroy\n"), QStringLiteral("outcome: accepted (exit 0)\n")})
        EXPECT_TRUE(r.Out.contains(line)) << line.toStdString() << "\n" << r.Out.toStdString();
    // The transcript holds exactly what was printed.
    EXPECT_EQ(ReadText(outcome), r.Out);
    // The sample database must be a file in the demo after the run.
    EXPECT_TRUE(QFileInfo(demo + "/Data/FenmorSample.sqlite").isFile());
}

// kvhost on a demo installation, filling the payroll dialog with --set before
// its request: what each session printed and where the report folder is.
class KvhostPayrollTest : public KvhostTest {
protected:
    void SetUp() override {
        // Every payroll test gets its own demo; the report folder variable is also removed, so
        // reports land in the demo's Server/Report.
        KvhostTest::SetUp();
        const QString demo = Path("demo");
        const ProcessResult installed = RunProcess(QStringLiteral("bash"), {kDemoInstall, demo, BinFolder()});
        ASSERT_EQ(installed.ExitCode, 0) << installed.Err.toStdString();
        for (const char* name : {"KVN_REGISTRY", "KVN_SAMPLE_DB", "KVN_APPSERVER_DB", "KVN_HELP_DIR", "KVN_REPORT_DIR"})
            SetEnv(name, std::nullopt);
        SetEnv("KVN_APPSERVER_RUN_JOBS", QStringLiteral("1"));
        SetEnv("KVN_REPORTVIEW_PORT", std::nullopt);
        demo_ = demo;
    }

    ProcessResult Session(const QStringList& arguments) {
        // Every session runs the demo's own binary with --install and --headless placed before the
        // test's arguments.
        return RunProcess(demo_ + "/bin/kvhost", QStringList{"--install", demo_, "--headless"} + arguments);
    }
    QString ReportFolder() const { return demo_ + "/Server/Report"; }
    QStringList FilesInReportFolder() const {
        // Only report-like files count; the failing-setting test uses this to show none were
        // written.
        return QDir(ReportFolder()).entryList({"*.pdf", "*.xlsx", "*.html"}, QDir::Files);
    }

    // The values of the output's "<key>: " lines.
    static QStringList Values(const QString& out, const QString& key) {
        // For a line "report: /x/a.pdf" and the key "report" this gives "/x/a.pdf", the +2
        // skipping ": "; lines such as "job 12345678 report: …" do not match the key "job".
        QStringList values;
        for (const QString& line : out.split(u'\n'))
            if (line.startsWith(key + ": ")) values << line.mid(key.size() + 2);
        return values;
    }

    // The run's PDF and workbook as the session named them: both in the report
    // folder, of one run, really a PDF and a workbook.
    static void ExpectRun(const QStringList& files, const QString& folder, QChar layoutExt) {
        // The ASSERTs here only return from this helper, which is why each caller checks files is
        // not empty before using files[0] itself.
        ASSERT_EQ(files.size(), 2) << files.join(u' ').toStdString();
        const QFileInfo pdf(files[0]), xlsx(files[1]);
        EXPECT_EQ(pdf.absolutePath(), folder);
        EXPECT_EQ(pdf.suffix(), u"pdf"_s);
        EXPECT_EQ(xlsx.suffix(), u"xlsx"_s);
        EXPECT_EQ(pdf.completeBaseName(), xlsx.completeBaseName());
        EXPECT_TRUE(pdf.completeBaseName().startsWith(u"HRWR07"_s)) << pdf.fileName().toStdString();
        EXPECT_TRUE(pdf.completeBaseName().endsWith(layoutExt)) << pdf.fileName().toStdString();
        // The first bytes must be a real PDF header and "PK", the start of the ZIP archive a
        // workbook is stored in.
        for (const auto& [info, magic] : {std::pair{pdf, QByteArray("%PDF-")}, std::pair{xlsx, QByteArray("PK")}}) {
            QFile file(info.absoluteFilePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << info.absoluteFilePath().toStdString();
            EXPECT_EQ(file.read(magic.size()), magic) << info.absoluteFilePath().toStdString();
        }
    }

    QString demo_;
};

// A direct query with the dialog filled from the command line: the values reach
// the report (its heading shows the month, period and layout set), and the
// session names the files the server module wrote.
TEST_F(KvhostPayrollTest, ADirectQueryFilledByTheHostLeavesItsReportAndSaysWhere) {
    // Mode 4 with three settings; the ApplyRequest line shows each name paired with an empty first
    // item and the values as strings in the order given.
    const ProcessResult r = Session({"--mode", "4", "--set", "me05=2026/10", "--set", "cbo06=0", "--set", "rg04=1"});
    ASSERT_FALSE(r.Crashed) << r.Err.toStdString();
    ASSERT_EQ(r.ExitCode, kExitAccepted) << r.Out.toStdString() << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains(u"ApplyRequest Array[0..1]{Empty, Array[0..1]{4, Array[0..1]{True, Array[0..1]{"
                               u"Array[0..2]{Array[0..1]{\"\", \"me05\"}, Array[0..1]{\"\", \"cbo06\"}, "
                               u"Array[0..1]{\"\", \"rg04\"}}, Array[0..2]{\"2026/10\", \"0\", \"1\"}}}}}\n"_s))
        << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains(u"ResultCode: 0\n"_s)) << r.Out.toStdString();
    // A direct query reports no job; its files come from report lines and, with rg04=1, end in
    // 'B', while the submitted case with rg04=0 ends in 'A'.
    EXPECT_TRUE(Values(r.Out, u"job"_s).isEmpty()) << r.Out.toStdString();
    const QStringList files = Values(r.Out, u"report"_s);
    ExpectRun(files, ReportFolder(), u'B');
    ASSERT_FALSE(files.isEmpty());
    const QStringList pages = test::PdfPages(files[0].toStdString());
    ASSERT_FALSE(pages.isEmpty());
    // The first PDF page must carry the three heading texts that follow from the settings.
    for (const QString& shown : {u"（明细）"_s, u"发薪年月: 2026/10"_s, u"期间: 上半月"_s})
        EXPECT_TRUE(pages.front().contains(shown)) << shown.toStdString() << "\n" << pages.front().toStdString();
}

// Submitting queues the job: its number comes back as ResultCode 1 and
// ResultData, and the server in the host's process runs it, so waiting for it
// shows its report.
TEST_F(KvhostPayrollTest, ASubmittedJobGivesItsNumberAndItsReportOnceRun) {
    const ProcessResult r =
        Session({"--mode", "1", "--set", "me05=2026/11", "--set", "cbo06=2", "--set", "rg04=0", "--wait-report", "120"});
    ASSERT_FALSE(r.Crashed) << r.Err.toStdString();
    ASSERT_EQ(r.ExitCode, kExitAccepted) << r.Out.toStdString() << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains(u"ResultCode: 1\n"_s)) << r.Out.toStdString();
    const QStringList jobs = Values(r.Out, u"job"_s);
    ASSERT_EQ(jobs.size(), 1) << r.Out.toStdString();
    // The job number is exactly eight digits, and ResultData returns the same number quoted.
    EXPECT_TRUE(QRegularExpression(u"^[0-9]{8}$"_s).match(jobs[0]).hasMatch()) << jobs[0].toStdString();
    EXPECT_TRUE(r.Out.contains(u"ResultData: \""_s + jobs[0] + u"\"\n"_s)) << r.Out.toStdString();
    // Nothing is produced in the dialog's process; the job's run is the server's.
    EXPECT_EQ(Values(r.Out, u"report"_s), QStringList{u"none in "_s + ReportFolder()});
    // The job's files come from the "job <number> report" lines, and their base name carries the
    // job number.
    const QStringList files = Values(r.Out, u"job "_s + jobs[0] + u" report"_s);
    ExpectRun(files, ReportFolder(), u'A');
    ASSERT_FALSE(files.isEmpty());
    EXPECT_TRUE(QFileInfo(files[0]).completeBaseName().contains(jobs[0])) << files[0].toStdString();
}

// A --set the dialog cannot take fails the session before the request: nothing
// is applied and no report is made.
TEST_F(KvhostPayrollTest, ASettingTheDialogCannotTakeStopsTheSessionBeforeTheRequest) {
    // The first case sets a valid me05 before the bad name, so an earlier good setting does not
    // let the session continue.
    const struct Case {
        const char* name;
        QStringList sets;
        const char* says;
    } cases[] = {
        {"no such control", {"--set", "me05=2026/11", "--set", "edNoSuch=1"}, "the dialog has no control edNoSuch"},
        {"no such part of a component", {"--set", "sp03.NoSuchEdit=E0001"}, "the dialog has no control NoSuchEdit"},
        {"no item number", {"--set", "rg04=brief"}, "rg04 takes an item number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = Session(QStringList{"--mode", "4"} + c.sets);
        ASSERT_FALSE(r.Crashed) << r.Err.toStdString();
        // A refused setting ends in kExitFailed, no ApplyRequest line, and an empty report folder.
        EXPECT_EQ(r.ExitCode, kExitFailed) << r.Out.toStdString() << r.Err.toStdString();
        EXPECT_TRUE(r.Out.contains(QLatin1String(c.says))) << r.Out.toStdString();
        EXPECT_FALSE(r.Out.contains(u"ApplyRequest"_s)) << r.Out.toStdString();
        EXPECT_TRUE(FilesInReportFolder().isEmpty()) << FilesInReportFolder().join(u' ').toStdString();
    }
}

// Headless without an installation the shipped plug-in says what is missing in
// message boxes: nobody is there to click them, so their texts go to standard
// error, each is cancelled, and the run ends refused instead of waiting.
TEST_F(KvhostTest, AHeadlessRunWithoutAnInstallationReportsItsBoxesAndEnds) {
    // The plug-in is loaded straight from the build folder with no installation, so it cannot find
    // its registry.
    const ProcessResult r = Kvhost({"--headless", "--plugin", BinFolder() + "/HRWR07C.so"});
    ASSERT_FALSE(r.Crashed) << r.Err.toStdString();
    EXPECT_EQ(r.ExitCode, kExitRefused) << r.Out.toStdString() << r.Err.toStdString();
    const QString box = QStringLiteral("message box (nobody to answer, cancelled): 无法读取系统注册信息！\n");
    // The box's text appears twice: prefixed with "kvhost: " on standard error and without it on
    // standard output; status -1 leads to the refused outcome and exit 1.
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
    // The transcript goes to a folder that does not exist yet, so the host must create it to write
    // the file later searched.
    const QString credential = Path("U01.credential"), outcome = Path("Log/outcome.txt");
    WriteFile(credential, secret.toStdString() + "\n");
    const ProcessResult r = Kvhost({"--headless", "--plugin", kTestProgram, "--user", "U01", "--credential-file",
                                    credential, "--outcome", outcome});
    ASSERT_EQ(r.ExitCode, kExitAccepted) << r.Out.toStdString() << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains("sign-in: U01 (credential from " + credential + ")\n")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("\"signin-user=U01\"")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("\"signin-credential=matches\"")) << r.Out.toStdString();
    // The secret may appear in neither stream nor the transcript, although the notes show the
    // program received it.
    EXPECT_FALSE((r.Out + r.Err + ReadText(outcome)).contains(secret));
}

TEST_F(KvhostTest, CommandLinesItCannotCarryOutAreUsageErrors) {
    // "plain" is a file, so "plain/outcome.txt" cannot be written, and used as a credential file
    // without --user it is refused for lacking the user.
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
        {"no such Mode", {"--headless", "--mode", "5"}, "--mode 5 is no request mode"},
        {"negative Mode", {"--headless", "--mode", "-1"}, "is no request mode"},
        {"setting without '='", {"--headless", "--mode", "4", "--set", "me05"}, "--set wants NAME=VALUE"},
        {"setting without a name", {"--headless", "--mode", "4", "--set", "=2026/11"}, "is no control name"},
        {"setting with a bad name", {"--headless", "--mode", "4", "--set", "me 05=1"}, "is no control name"},
        {"setting with an empty part", {"--headless", "--mode", "4", "--set", "sp03.=1"}, "is no control name"},
        {"setting without a Mode", {"--headless", "--set", "me05=2026/11"}, "--set needs the --mode"},
        {"setting and a request file", {"--headless", "--mode", "4", "--set", "me05=1", "--request", Path("plain")},
         "exclude each other"},
        {"wait not a number", {"--headless", "--mode", "1", "--wait-report", "soon"}, "--wait-report"},
        {"negative wait", {"--headless", "--mode", "1", "--wait-report", "-5"}, "--wait-report"},
    };
    // Each case must end with the usage exit code and its text on either stream; "request file
    // missing" is refused even though the path is only read later.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = Kvhost(c.arguments);
        EXPECT_EQ(r.ExitCode, kExitUsage) << r.Out.toStdString() << r.Err.toStdString();
        EXPECT_TRUE((r.Out + r.Err).contains(QLatin1String(c.says))) << r.Out.toStdString() << r.Err.toStdString();
        // Refused before any plug-in was loaded.
        EXPECT_FALSE(r.Out.contains(u"plugin: "_s)) << r.Out.toStdString();
    }
}

}  // namespace
}  // namespace kv::test
