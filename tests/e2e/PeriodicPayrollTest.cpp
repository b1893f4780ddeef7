// The payroll report as a periodic job, end to end: a host loads the shipped
// HRWR07C.so, fills the payroll dialog through Qt's object tree, schedules it
// for the 1st of every month with the pay year-month moving to "the previous
// month", and submits it with a quiet host request (mode 2: the job number is
// recorded, no box). The application server's job runner then runs the real
// HRWR07S.so with a clock of the test's own on the 1st of October, November and
// December 2026: each report's pay month is the month before its run, its totals
// are those of the sample company's pay rows (the test's own query), and each run
// leaves its history and the submitter's notice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

#include "E2EFixture.h"
#include "HostScreenshot.h"
#include "JobRunner.h"
#include "NoticesView.h"
#include "ReportCounterStore.h"
#include "ReportReaders.h"
#include "dmReportCounter.h"
#include "kv/ReportFiles.h"
#include "kv/Wire.h"

using namespace Qt::StringLiterals;

namespace kv::e2e {
namespace {

class TestClock final : public appserver::IClock {
public:
    QDateTime Now() const override { return now_; }
    void Set(QDate day, QTime time = QTime(0, 0)) { now_ = QDateTime(day, time); }

private:
    QDateTime now_;
};

using test::Money;

// What the report's grand totals must say for a pay month, one per currency,
// from the sample database by the test's own query: every company, department
// and employee, the whole month.
struct Expected {
    std::string totalLabel;  // "总计 CNY（11 人）"
    long long gross = 0, deductions = 0, net = 0;
};

std::vector<Expected> ExpectedFor(const std::string& database, const std::string& yearMonth) {
    std::vector<Expected> out;
    const QString name = u"payroll-expected"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(QString::fromStdString(database));
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        // One report line per company, department and employee; amounts in whole
        // cents, each row rounded.
        q.prepare(u"SELECT COALESCE(M.MA005, ''), COUNT(DISTINCT P.TB001 || '/' || P.TB005 || '/' || P.TB002),"
                  " SUM(CAST(ROUND(P.TB010 * 100) AS INTEGER)), SUM(CAST(ROUND(P.TB014 * 100) AS INTEGER)),"
                  " SUM(CAST(ROUND(P.TB015 * 100) AS INTEGER))"
                  " FROM PALTB P LEFT JOIN PALMA M ON M.MA001 = P.TB001 WHERE P.TB003 = ?"
                  " GROUP BY COALESCE(M.MA005, '') ORDER BY 1"_s);
        q.addBindValue(QString::fromStdString(yearMonth));
        EXPECT_TRUE(q.exec());
        while (q.next()) {
            Expected e;
            e.totalLabel = u"总计 %1（%2 人）"_s.arg(q.value(0).toString().trimmed()).arg(q.value(1).toLongLong())
                               .simplified()
                               .toStdString();
            e.gross = q.value(2).toLongLong();
            e.deductions = q.value(3).toLongLong();
            e.net = q.value(4).toLongLong();
            out.push_back(e);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

class PeriodicPayrollTest : public ::testing::Test {
protected:
    static const LoadedModule& Shipped() {
        static const LoadedModule module = LoadedModule::Load(test::BinDir() + "/HRWR07C.so");
        return module;
    }

    void SetUp() override {
        ASSERT_TRUE(Shipped().Error.empty()) << Shipped().Error;
        install_ = std::make_unique<Installation>(test::BinDir());
        host_ = CreateWorkCenterManager(install_->Options());
    }
    void TearDown() override {
        controller_.reset();
        host_ = Variant();
        install_.reset();
    }

    // Fills the payroll dialog and submits it as a periodic job; the job number.
    std::string SubmitMonthlyPayroll() {
        controller_.reset(Shipped().GetController());
        TDLLBaseController& controller = *controller_;
        controller.HostObject = host_;
        // Nothing here should ask the user: a box or form is recorded and
        // cancelled, so the test fails instead of hanging.
        ModalScript watch(Shipped(), ModalScript::Driver::ObjectTree);
        watch.BoxAnswer = ModalScript::mrCancel;
        EXPECT_EQ(controller.Initialize(HostParameters()), 0);
        controller.SetVisible(WordTrue);
        QObject* form = FormOfHandle(controller.GetHandle());
        if (!form) {
            ADD_FAILURE() << "no form";
            return {};
        }
        EXPECT_EQ(form->objectName(), u"frmHRWR07"_s);
        // Every company, department and employee; the pay month as the user left
        // it (each run moves it).
        FindControl(form, u"me05"_s)->setProperty("Text", u"2026/08"_s);
        FindControl(form, u"edPrintDate"_s)->setProperty("Text", u"2026/09/15"_s);
        // The report also as HTML, which the test reads.
        ClickOn(form, u"chkHTML"_s);
        // The submitter is told of each run.
#if KV_E2E_EDITION >= 9
        ClickOn(form, u"chkNotify"_s);
#else
        ClickOn(form, u"chkAlarm"_s);
#endif

        // Periodic: at 00:00 on day 1 of every month, from 2026-09-15 on.
        QObject* period = FindControl(form, u"btnPeriod"_s);
        EXPECT_TRUE(Click(period));
        EXPECT_TRUE(period->property("Down").toBool());
        EXPECT_TRUE(FindControl(form, u"rdoEveryMonth"_s)->setProperty("Checked", true));
        EXPECT_TRUE(FindControl(form, u"rdomonth_1"_s)->setProperty("Checked", true));
        FindControl(form, u"meMonth_M1"_s)->setProperty("Text", u"1"_s);
        FindControl(form, u"meMonth_D"_s)->setProperty("Text", u"1"_s);
        FindControl(form, u"meStartDate"_s)->setProperty("Text", u"2026/09/15"_s);
        // The dynamic field: the pay year-month is the run day's month minus one.
        QObject* condition = FindControl(form, u"cbocondition"_s);
        EXPECT_EQ(condition->property("ItemIndex").toInt(), 0);
        FindControl(form, u"seDay1"_s)->setProperty("Text", u"-1"_s);
        EXPECT_TRUE(FindControl(form, u"edChangeDate"_s)->setProperty("Checked", true));
        // The preview lists the coming runs: the first is 2026/10/01.
        const QStringList runs = RowsShown(FindControl(form, u"lvPreview"_s));
        EXPECT_FALSE(runs.isEmpty());
        if (!runs.isEmpty()) {
            EXPECT_TRUE(runs[0].contains(u"10/01"_s)) << runs.join(u", "_s).toStdString();
        }

        const Variant names = Variant::ArrayOf({Variant::ArrayOf({"选择公司", "sp01"}), Variant::ArrayOf({"发薪年月", "me05"})});
        EXPECT_EQ(controller.Notify(5, 0, HostRequest(2, true, names, Variant())), 0);
        EXPECT_TRUE(LetFormGo(controller));
        EXPECT_TRUE(watch.Boxes.empty() && watch.FormsRun.empty())
            << QStringList(watch.Boxes.begin(), watch.Boxes.end()).join(u"\n"_s).toStdString() << " / "
            << QStringList(watch.FormsRun.begin(), watch.FormsRun.end()).join(u", "_s).toStdString();
        EXPECT_EQ(controller.ResultCode, 1);
        return controller.ResultData.ToString();
    }

    // A user's click on a check box that is off: it is on afterwards.
    static void ClickOn(QObject* form, const QString& name) {
        QObject* box = FindControl(form, name);
        ASSERT_NE(box, nullptr) << name.toStdString();
        ASSERT_FALSE(box->property("Checked").toBool()) << name.toStdString();
        EXPECT_TRUE(Click(box));
        EXPECT_TRUE(box->property("Checked").toBool()) << name.toStdString();
    }

    std::unique_ptr<Installation> install_;
    Variant host_;
    std::unique_ptr<TDLLBaseController> controller_;
};

TEST_F(PeriodicPayrollTest, RunsOnTheFirstOfThreeMonthsWithThePreviousMonthsPay) {
    const std::string jobNo = SubmitMonthlyPayroll();
    ASSERT_EQ(jobNo.size(), 8u) << jobNo;

    appserver::TdmReportCounter server(install_->Root() + "/appserver.sqlite");
    appserver::TReportCounterStore& store = server.Store();
    const std::optional<appserver::JobRecord> job = store.Job(jobNo);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->program, "HRWR07");
    EXPECT_EQ(job->kind, "r");  // periodic: the kind letter in lower case
    const Variant request = wire::DecodeVariant(job->request);
    ASSERT_GE(request.ElementCount(), 5u) << DebugString(request);

    TestClock clock;
    appserver::TJobRunner::Options options;
    options.moduleFolders = {QString::fromStdString(test::BinDir())};
    options.uiCodePage = "936";
    appserver::TJobRunner runner(store, clock, options);

    // Not yet on the last evening of September.
    clock.Set(QDate(2026, 9, 30), QTime(23, 59, 59));
    EXPECT_EQ(runner.RunDue(), 0);

    const std::string database = install_->Root() + "/FenmorSample.sqlite";
    const std::string folder = ReportFolder();
    const struct {
        QDate runDay;
        const char* payMonth;  // YYYYMM
        const char* shown;     // as the report heads it
    } months[] = {
        {QDate(2026, 10, 1), "202609", "2026/09"},
        {QDate(2026, 11, 1), "202610", "2026/10"},
        {QDate(2026, 12, 1), "202611", "2026/11"},
    };
    int run = 0;
    for (const auto& m : months) {
        ++run;
        SCOPED_TRACE(m.shown);
        clock.Set(m.runDay.addDays(-1), QTime(23, 59, 59));
        EXPECT_EQ(runner.RunDue(), 0) << "not before its day";
        clock.Set(m.runDay, QTime(0, 0, 30));
        ASSERT_EQ(runner.RunDue(), 1);
        EXPECT_EQ(runner.RunDue(), 0) << "once per month";

        char fileBase[16];
        std::snprintf(fileBase, sizeof fileBase, "%s%04d", jobNo.substr(0, 8).c_str(), run);
        const std::vector<std::string> stems = FindReportStems(folder, jobNo, fileBase);
        ASSERT_EQ(stems.size(), 1u) << folder << " " << fileBase;
        const std::string html = test::ReadFile(ReportStemPath(folder, stems[0], ReportFileKind::Html));
        ASSERT_FALSE(html.empty()) << stems[0];
        EXPECT_NE(html.find(std::string("发薪年月: ") + m.shown), std::string::npos) << html.substr(0, 600);
        const std::vector<Expected> totals = ExpectedFor(database, m.payMonth);
        ASSERT_FALSE(totals.empty()) << "the sample company has pay rows for " << m.payMonth;
        for (const Expected& want : totals) {
            const std::size_t at = html.find(want.totalLabel);
            ASSERT_NE(at, std::string::npos) << want.totalLabel << "\n" << html;
            const std::string totalRow = html.substr(at, html.find("</tr>", at) - at);
            for (long long cents : {want.gross, want.deductions, want.net})
                EXPECT_NE(totalRow.find(">" + Money(cents) + "<"), std::string::npos) << Money(cents) << " in " << totalRow;
        }
        // Another month's heading is not there.
        for (const auto& other : months)
            if (&other != &m) {
                EXPECT_EQ(html.find(std::string("发薪年月: ") + other.shown), std::string::npos);
            }
        EXPECT_TRUE(std::filesystem::exists(ReportStemPath(folder, stems[0], ReportFileKind::Pdf)));
    }

    // History: RUNNING, DONE, WAITING for each run; after the third the job waits
    // for 2027-01-01.
    std::vector<std::string> statuses;
    std::string lastMessage;
    for (const appserver::JobStatusRow& row : store.JobHistory(jobNo)) {
        statuses.push_back(row.status);
        lastMessage = row.messages;
    }
    const std::vector<std::string> runCycle = {"RUNNING", "DONE", "WAITING"};
    ASSERT_GE(statuses.size(), 9u);
    for (int i = 0; i < 3; ++i) {
        const std::vector<std::string> got(statuses.end() - 9 + 3 * i, statuses.end() - 6 + 3 * i);
        EXPECT_EQ(got, runCycle) << "run " << i + 1;
    }
    EXPECT_EQ(store.Job(jobNo)->status, "WAITING");
    EXPECT_EQ(lastMessage, "next run 2027-01-01 00:00");

    // One notice per run to the submitter, each done.
    const std::vector<appserver::NoticeRow> notices = store.Notices("DS");
    ASSERT_EQ(notices.size(), 3u);
    for (const appserver::NoticeRow& n : notices) {
        EXPECT_EQ(n.jobNo, jobNo);
        EXPECT_EQ(n.program, "HRWR07");
        EXPECT_EQ(n.outcome, "DONE") << n.text;
        EXPECT_EQ(n.channel, "MSG");
    }

    // The host's notices view shows them; a picture to look at.
    host::NoticesView view(u"DS"_s, &host::ReadNoticesFromServer);
    ASSERT_EQ(view.List().topLevelItemCount(), 3) << view.MessageText().toStdString();
    EXPECT_EQ(view.List().topLevelItem(0)->text(host::NoticesView::kProgramColumn), u"HRWR07"_s);
    view.resize(1000, 240);
    view.show();
    QString error;
    EXPECT_TRUE(host::SaveWidgetImage(view, QString::fromStdString(test::BinDir()) + u"/screenshots/notices-payroll.png"_s,
                                      &error))
        << error.toStdString();
}

}  // namespace
}  // namespace kv::e2e
