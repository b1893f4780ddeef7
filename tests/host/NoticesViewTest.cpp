// The host's "my notices" view against the real application server: jobs are
// submitted through the server object as the dialog submits them, run by the job
// runner (the runner tests' light module, a clock of the test's own), and the
// view reads the outbox through GetNotices, in this process and over TCP from
// the daemon, from the window's menu and from kvhost --notices.
#include <gtest/gtest.h>

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTreeWidget>

#include <memory>

#include "AppServerLink.h"
#include "DaemonProcess.h"
#include "HostScreenshot.h"
#include "HostTestSupport.h"
#include "JobRunner.h"
#include "NoticesView.h"
#include "ProgramRunner.h"
#include "WorkCenterWindow.h"
#include "dmReportCounter.h"

namespace kv::test {
namespace {

class FixedClock final : public appserver::IClock {
public:
    explicit FixedClock(QDateTime now) : now_(std::move(now)) {}
    QDateTime Now() const override { return now_; }

private:
    QDateTime now_;
};

// The date-time value a request carries: days since 1899-12-30.
Variant DateValue(QDate day) { return Variant::Date(static_cast<double>(QDate(1899, 12, 30).daysTo(day))); }

class NoticesTest : public HostEnvTest {
protected:
    void SetUp() override {
        HostEnvTest::SetUp();
        QDir().mkpath(Path("Client"));
        QDir().mkpath(Path("Data"));
        SetEnv("KVN_REGISTRY", Path("registry.reg"));
        WriteFile(Path("registry.reg"),
                  "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik]\r\n"
                  "\"ClientPath\"=\"" + Path("Client/") + "\"\r\n\r\n"
                  "[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]\r\n\"Library\"=\"" + BinFolder() +
                  "/ReportCounterS.so\"\r\n");
        UseServer(QStringLiteral("127.0.0.1"), 211);
        SetEnv("KV_TEST_RUNNER_LOG", Path("module.log"));
    }

    static void WriteFile(const QString& path, const QString& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    void UseServer(const QString& host, int port) {
        WriteFile(Path("Client/VornikC.ini"),
                  QStringLiteral("[Server Information]\nComputerName=%1\nServerPort=%2\n").arg(host).arg(port));
    }
    std::string Store() const { return Path("Data/appserver.sqlite").toStdString(); }

    // A queued job of the runner tests' program for user, with a notice to the
    // submitter by message and by mail; "fail" in the options makes the run fail.
    std::string Submit(appserver::TdmReportCounter& server, const std::string& user, const char* option) {
        Variant env = Variant::Array(1, 12);
        env[1] = Variant("TSTRUN");
        env[2] = Variant(std::int32_t{12});
        env[3] = Variant(std::int32_t{4});
        env[4] = Variant("C01");
        env[5] = Variant(user);
        env[6] = Variant("FenmorSample");
        env[7] = DateValue(QDate(2026, 10, 1));
        env[8] = Variant("TSTRUNS.Class1");
        env[9] = Variant("R");
        env[10] = Variant(std::int32_t{0});
        env[11] = DateValue(QDate(2026, 10, 1));
        env[12] = Variant("<?xml version=\"1.0\"?><Root><R1 ID=\"" + user + "\" Name=\"me\" Mail=\"" + user +
                          "@example.org\" Msg=\"YNY\"/></Root>");
        const Variant names = Variant::ArrayOf({Variant::ArrayOf({Variant("caption"), Variant("ed1")})});
        const Variant values = Variant::ArrayOf({Variant(option)});
        const std::string jobNo = server.Request(Variant::ArrayOf({env, names, values}));
        EXPECT_NE(jobNo, "ERROR") << server.ErrorDescript();
        return jobNo;
    }

    // Runs what is due on the store, at a moment of the test's choosing.
    int RunDue(appserver::TdmReportCounter& server, const QDateTime& now) {
        FixedClock clock(now);
        appserver::TJobRunner::Options options;
        options.moduleFolders = {QString::fromStdString(RunnerTestModules())};
        appserver::TJobRunner runner(server.Store(), clock, options);
        return runner.RunDue();
    }

    static QStringList Column(const QTreeWidget& list, int column) {
        QStringList out;
        for (int i = 0; i < list.topLevelItemCount(); ++i) out << list.topLevelItem(i)->text(column);
        return out;
    }
};

// Two jobs of DS (one done, one failed) and one of another user: DS sees four
// notices (two channels each), newest first, with job, program and status; the
// failed one says why. Nothing of the other user's shows.
TEST_F(NoticesTest, TheWindowsMenuShowsTheUsersNoticesNewestFirst) {
    std::string done, failed;
    {
        appserver::TdmReportCounter server(Store());
        done = Submit(server, "DS", "fine");
        Submit(server, "LM", "fine");
        ASSERT_EQ(RunDue(server, QDateTime(QDate(2026, 10, 1), QTime(8, 0))), 2);
        failed = Submit(server, "DS", "fail");
        ASSERT_EQ(RunDue(server, QDateTime(QDate(2026, 10, 1), QTime(8, 5))), 1);
    }

    RunnerSettings settings;
    settings.SampleDatabase = Path("Data/FenmorSample.sqlite");
    settings.PluginPath = kTestProgram;
    HostLog log;
    const ProgramRunner runner(settings, log);
    WorkCenterWindow window(ReadWorkCenterDirectory(settings.SampleDatabase), runner, log,
                            WindowSettings{{QStringLiteral("DS"), {}, {}}, {}, std::nullopt, QString()});
    window.show();
    auto* action = window.findChild<QAction*>(QStringLiteral("actNotices"));
    ASSERT_NE(action, nullptr);
    action->trigger();
    auto* view = window.findChild<NoticesView*>(QStringLiteral("frmNotices"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->User(), "DS");
    const QTreeWidget& list = view->List();
    ASSERT_EQ(list.topLevelItemCount(), 4);
    EXPECT_EQ(Column(list, NoticesView::kJobColumn),
              (QStringList{QString::fromStdString(failed), QString::fromStdString(failed), QString::fromStdString(done),
                           QString::fromStdString(done)}));
    EXPECT_EQ(Column(list, NoticesView::kProgramColumn), QStringList(4, QStringLiteral("TSTRUN")));
    EXPECT_EQ(QStringList(Column(list, NoticesView::kChannelColumn).mid(0, 2)).join(","), "MAIL,MSG");
    const QStringList status = Column(list, NoticesView::kStatusColumn);
    // The run's messages, one per line on the server, on one line.
    EXPECT_EQ(status[0].toStdString(), "failed: the report cannot be made; report finished");
    EXPECT_EQ(status[0], status[1]);
    EXPECT_EQ(status[2], "done");
    EXPECT_EQ(status[3], "done");
    // The time is the moment the server recorded, shown in local time.
    for (const QString& t : Column(list, NoticesView::kTimeColumn))
        EXPECT_TRUE(QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()) << t.toStdString();
    EXPECT_TRUE(view->MessageText().isEmpty()) << view->MessageText().toStdString();

    // A picture of the view, to look at.
    view->resize(1000, 260);
    QString error;
    EXPECT_TRUE(SaveWidgetImage(*view, BinFolder() + QStringLiteral("/screenshots/notices-view.png"), &error))
        << error.toStdString();

    // A new run shows after Refresh, on top.
    std::string later;
    {
        appserver::TdmReportCounter server(Store());
        later = Submit(server, "DS", "fine");
        ASSERT_EQ(RunDue(server, QDateTime(QDate(2026, 10, 2), QTime(9, 0))), 1);
    }
    EXPECT_EQ(list.topLevelItemCount(), 4) << "read once, until refreshed";
    view->Refresh();
    ASSERT_EQ(list.topLevelItemCount(), 6);
    EXPECT_EQ(list.topLevelItem(0)->text(NoticesView::kJobColumn).toStdString(), later);
}

TEST_F(NoticesTest, AUserWithoutNoticesIsToldSoAndAnUnreachableServerSaysWhy) {
    {
        appserver::TdmReportCounter server(Store());
        Submit(server, "LM", "fine");
        ASSERT_EQ(RunDue(server, QDateTime(QDate(2026, 10, 1), QTime(8, 0))), 1);
    }
    NoticesView view(QStringLiteral("DS"), &ReadNoticesFromServer);
    EXPECT_EQ(view.List().topLevelItemCount(), 0);
    EXPECT_EQ(view.MessageText(), "No notices for DS.");

    // A server that does not answer: the reason, and no stale rows.
    UseServer(QStringLiteral("localhost"), 1);
    view.Refresh();
    EXPECT_EQ(view.List().topLevelItemCount(), 0);
    EXPECT_TRUE(view.MessageText().startsWith("The application server cannot be reached")) << view.MessageText().toStdString();

    // A profile that names no usable port is refused before any connection.
    UseServer(QStringLiteral("localhost"), 70000);
    QString why;
    EXPECT_FALSE(ReadClientServerAddress(&why));
    EXPECT_TRUE(why.contains("70000")) << why.toStdString();
}

// The daemon over its socket serves the same store; kvhost --notices prints the
// lines headless and draws the view.
TEST_F(NoticesTest, OverTcpAndFromTheCommandLine) {
    std::string done, failed;
    {
        appserver::TdmReportCounter server(Store());
        done = Submit(server, "DS", "fine");
        failed = Submit(server, "DS", "fail");
        ASSERT_EQ(RunDue(server, QDateTime(QDate(2026, 11, 1), QTime(0, 0))), 2);
    }
    DaemonProcess daemon(Path("Data/appserver.sqlite"), {QStringLiteral("--no-report-page")});
    ASSERT_NE(daemon.Port(), 0) << daemon.Errors().toStdString();
    UseServer(QStringLiteral("localhost"), daemon.Port());

    const NoticeRead read = ReadNoticesFromServer(QStringLiteral("DS"));
    ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
    EXPECT_EQ(read.Source, QStringLiteral("application server localhost:%1").arg(daemon.Port()));
    ASSERT_EQ(read.Notices.size(), 4u);
    EXPECT_EQ(read.Notices[0].JobNo.toStdString(), failed);
    EXPECT_TRUE(read.Notices[0].Failed());
    EXPECT_EQ(read.Notices[3].JobNo.toStdString(), done);
    EXPECT_EQ(read.Notices[3].Program, "TSTRUN");

    const QString shot = Path("notices.png");
    const ProcessResult r = RunProcess(kKvhost, {QStringLiteral("--notices"), QStringLiteral("--headless"),
                                                 QStringLiteral("--user"), QStringLiteral("DS"),
                                                 QStringLiteral("--screenshot"), shot});
    EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    const QStringList lines = r.Out.split('\n').filter(QStringLiteral("notice: "));
    ASSERT_EQ(lines.size(), 4) << r.Out.toStdString();
    EXPECT_TRUE(lines[0].contains(QString::fromStdString(failed) + "  TSTRUN  failed: the report cannot be made; report finished"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[3].contains(QString::fromStdString(done) + "  TSTRUN  done")) << lines[3].toStdString();
    EXPECT_TRUE(QFile::exists(shot)) << r.Out.toStdString();
    daemon.Stop();

    // The server gone: the command says so and fails.
    const ProcessResult gone = RunProcess(kKvhost, {QStringLiteral("--notices"), QStringLiteral("--headless"),
                                                    QStringLiteral("--user"), QStringLiteral("DS")});
    EXPECT_EQ(gone.ExitCode, 2) << gone.Out.toStdString();
    EXPECT_TRUE(gone.Out.contains("The application server cannot be reached")) << gone.Out.toStdString();
}

TEST(NoticeRows, UnreadableRowsAreLeftOutAndTheRestOrderedNewestFirst) {
    const auto row = [](const char* job, const char* outcome, const char* text, const char* when) {
        return Variant::ArrayOf({Variant(job), Variant("MSG"), Variant(outcome), Variant(text), Variant(when),
                                 Variant("DS")});
    };
    Variant rows = Variant::Array(0, 4);
    rows[0] = row("00000001", "DONE", "Job 00000001 (HRWR07): done", "2026-10-01T00:00:05.000Z");
    rows[1] = Variant("not a row");
    rows[2] = row("00000002", "FAILED", "Job 00000002 (HRWR07): failed: no sample database", "2026-10-01T00:00:05.000Z");
    rows[3] = Variant::ArrayOf({Variant("00000003"), Variant("MSG")});
    rows[4] = row("00000004", "FAILED", "no mark in this text", "2026-09-01T00:00:00.000Z");
    int skipped = 0;
    const std::vector<NoticeEntry> notices = NoticesNewestFirst(rows, &skipped);
    EXPECT_EQ(skipped, 2);
    ASSERT_EQ(notices.size(), 3u);
    // Same second: the later row first.
    EXPECT_EQ(notices[0].JobNo, "00000002");
    EXPECT_EQ(notices[0].Status(), "failed: no sample database");
    EXPECT_EQ(notices[0].Program, "");
    EXPECT_EQ(notices[1].JobNo, "00000001");
    EXPECT_EQ(notices[1].Status(), "done");
    EXPECT_EQ(notices[2].Status(), "failed: no mark in this text");
    EXPECT_TRUE(NoticesNewestFirst(Variant("no list")).empty());
}

}  // namespace
}  // namespace kv::test
