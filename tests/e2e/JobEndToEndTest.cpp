// Jobs end to end: a host loads the tests' job module by path, initialises it with
// the work center against the application server in process, fills the dialog
// through Qt's object tree and published properties, and presses OK with a host
// request. The job must arrive in the server's store with the request the dialog
// describes, and its number come back to the host.
#include "E2EFixture.h"

#include <QDate>

#include "DaemonProcess.h"

#include "ReportCounterStore.h"
#include "kv/Wire.h"

using namespace Qt::StringLiterals;

namespace kv::e2e {
namespace {

class JobEndToEndTest : public HostTest {
protected:
    // The names a host request checks: the form's inputs and its print date.
    static Variant FormNames() {
        return Variant::ArrayOf({Variant::ArrayOf({"发薪日期", "edPayDate"}), Variant::ArrayOf({"期间", "sp02"}),
                                 Variant::ArrayOf({"薪资年月", "edYM"}), Variant::ArrayOf({"制表日期", "edPrintDate"})});
    }

    // Opens the dialog, lets fill act on it, presses OK through the host's request
    // and returns the request stored under the job number the host got.
    Variant Submit(const std::function<void(QObject& form)>& fill, const std::string& storeFile = "appserver.sqlite") {
        TDLLBaseController& controller = NewController();
        ModalScript script(Module());
        EXPECT_EQ(controller.Initialize(HostParameters()), 0);
        controller.SetVisible(WordTrue);
        QObject* form = FormOfHandle(controller.GetHandle());
        if (!form) {
            ADD_FAILURE() << "no form";
            return Variant();
        }
        EXPECT_EQ(form->objectName(), u"frmTST002"_s);
        FindControl(form, u"edPayDate"_s)->setProperty("Text", u"2024/05/17"_s);
        FindControl(form, u"edYM"_s)->setProperty("Text", u"2024/05"_s);
        FindControl(form, u"edPrintDate"_s)->setProperty("Text", u"2024/05/10"_s);
        QObject* panel = FindControl(form, u"sp02"_s);
        FindControl(panel, u"BeginEdit"_s)->setProperty("Text", u"2024/05/01"_s);
        FindControl(panel, u"EndEdit"_s)->setProperty("Text", u"2024/05/31"_s);
        fill(*form);
        EXPECT_EQ(controller.Notify(5, 0, HostRequest(1, true, FormNames(), Variant())), 0);
        // The job number was reported to the user.
        EXPECT_EQ(script.Boxes.size(), 1u);
        if (!script.Boxes.empty()) {
            EXPECT_TRUE(script.Boxes[0].startsWith(u"作业已送出"_s)) << script.Boxes[0].toStdString();
        }
        EXPECT_TRUE(LetFormGo(controller));
        EXPECT_EQ(controller.ResultCode, 1);
        const std::string jobNo = controller.ResultData.ToString();
        EXPECT_EQ(jobNo.size(), 8u) << jobNo;
        appserver::TReportCounterStore store(install_->Root() + "/" + storeFile);
        const std::optional<appserver::JobRecord> job = store.Job(jobNo);
        if (!job) {
            ADD_FAILURE() << "job " << jobNo << " is not in the store";
            return Variant();
        }
        EXPECT_EQ(job->user, "DS");
        EXPECT_EQ(job->program, "TST002");
        return wire::DecodeVariant(job->request);
    }

    // A date-time value as the request carries it: days since 1899-12-30.
    static double Moment(QDate day, int h, int m, int s) {
        return static_cast<double>(QDate(1899, 12, 30).daysTo(day)) + (h * 3600 + m * 60 + s) / 86400.0;
    }

    static void ExpectEnvironment(const Variant& request, const char* kind, std::int32_t mode) {
        ASSERT_TRUE(request.IsArray());
        const Variant& env = request[0];
        ASSERT_EQ(env.HighBound(), 12);
        EXPECT_EQ(env[1], Variant("TST002"));
        EXPECT_EQ(env[2], Variant(std::int32_t{12}));
        EXPECT_EQ(env[3], Variant(std::int32_t{4}));
        EXPECT_EQ(env[5], Variant("DS"));
        EXPECT_EQ(env[9], Variant(kind));
        EXPECT_EQ(env[10], Variant(mode));
        // No notice: the empty recipient list, or in the earlier edition the
        // number of "no notice kind".
#if KV_E2E_EDITION >= 9
        EXPECT_EQ(env[12], Variant(""));
#else
        EXPECT_EQ(env[12], Variant(std::int32_t{1}));
#endif
    }
};

TEST_F(JobEndToEndTest, AQueueJobArrivesWithItsOptions) {
    const double before = Moment(QDate::currentDate(), 0, 0, 0);
    const Variant request = Submit([](QObject&) {});
    ExpectEnvironment(request, "R", 0);
    ASSERT_EQ(request.ElementCount(), 3u);
    EXPECT_GE(request[0][11].ToDouble(), before);
    const Variant& values = request[2];
    EXPECT_EQ(values[1], Variant("20240517"));
    EXPECT_EQ(values[3], Variant("202405"));
    EXPECT_EQ(values[4], Variant("20240510"));
}

TEST_F(JobEndToEndTest, ATimedJobArrivesWithItsRunTime) {
    const Variant request = Submit([](QObject& form) {
        ASSERT_TRUE(FindControl(&form, u"rdoExceptTime"_s)->setProperty("Checked", true));
        FindControl(&form, u"edDate"_s)->setProperty("Text", u"2030/01/02"_s);
        FindControl(&form, u"edHour"_s)->setProperty("Text", u"10"_s);
        FindControl(&form, u"edMin"_s)->setProperty("Text", u"20"_s);
        FindControl(&form, u"edSec"_s)->setProperty("Text", u"30"_s);
    });
    ExpectEnvironment(request, "R", 2);
    EXPECT_EQ(request[0][11].Type(), VarType::Date);
    EXPECT_NEAR(request[0][11].ToDouble(), Moment(QDate(2030, 1, 2), 10, 20, 30), 1e-6);
}

TEST_F(JobEndToEndTest, APeriodicJobArrivesWithItsPeriodAndShiftedDates) {
    const Variant request = Submit([](QObject& form) {
        QObject* period = FindControl(&form, u"btnPeriod"_s);
        ASSERT_TRUE(Click(period));
        ASSERT_TRUE(period->property("Down").toBool());
        // The first dynamic field, the pay date, follows each run day.
        ASSERT_EQ(FindControl(&form, u"cbocondition"_s)->property("ItemIndex").toInt(), 0);
        ASSERT_TRUE(FindControl(&form, u"edChangeDate"_s)->setProperty("Checked", true));
    });
    ExpectEnvironment(request, "r", 2);
    ASSERT_EQ(request.ElementCount(), 5u);
    const QDate today = QDate::currentDate();
    const std::string day = today.toString(u"yyyyMMdd"_s).toStdString();
    // Every day from today at 00:00: the first run is today at midnight.
    EXPECT_NEAR(request[0][11].ToDouble(), Moment(today, 0, 0, 0), 1e-6);
    EXPECT_EQ(request[3], Variant::ArrayOf({Variant("Y"), Variant("00:00"),
                                            Variant::ArrayOf({Variant(std::int32_t{0}), Variant("1")}),
                                            Variant::ArrayOf({Variant(day), Variant(std::int32_t{0})})}));
    const Variant& dynamic = request[4];
    ASSERT_EQ(dynamic.HighBound(), 3);
    EXPECT_EQ(dynamic[0], Variant(std::int32_t{3}));
    EXPECT_EQ(dynamic[1], Variant("1\x03" "edPayDate\x03Y\x03" "0\x03" "0\x03" "0\x03" "0\x03" "D\x03" "1"));
    EXPECT_EQ(dynamic[2], Variant("0\x03sp02\x03N\x03" "0\x03" "0\x03" "0\x03" "0\x03N\x03" "0\x03" "0\x03" "0\x03" "0\x03" "D\x03" "2"));
    // The pay date moved to the first run day; the others stay.
    EXPECT_EQ(request[2][1], Variant(day));
    EXPECT_EQ(request[2][3], Variant("202405"));
}


// The same dialog against the daemon over its socket: a timed job crosses the
// wire and lands in the daemon's store with its run time, and its number comes
// back to the host.
TEST_F(JobEndToEndTest, ATimedJobOverTcpArrivesInTheDaemonsStore) {
    test::DaemonProcess daemon(test::DaemonProcess::Program{QString::fromStdString(test::AppServerDaemon())},
                               QString::fromStdString(install_->Root() + "/daemon.sqlite"), {u"--no-report-page"_s});
    ASSERT_NE(daemon.Port(), 0) << daemon.Errors().toStdString();
    install_->UseServer("localhost", daemon.Port());
    const Variant request = Submit(
        [](QObject& form) {
            ASSERT_TRUE(FindControl(&form, u"rdoExceptTime"_s)->setProperty("Checked", true));
            FindControl(&form, u"edDate"_s)->setProperty("Text", u"2030/01/02"_s);
            FindControl(&form, u"edHour"_s)->setProperty("Text", u"10"_s);
            FindControl(&form, u"edMin"_s)->setProperty("Text", u"20"_s);
            FindControl(&form, u"edSec"_s)->setProperty("Text", u"30"_s);
        },
        "daemon.sqlite");
    daemon.Stop();
    ExpectEnvironment(request, "R", 2);
    EXPECT_NEAR(request[0][11].ToDouble(), Moment(QDate(2030, 1, 2), 10, 20, 30), 1e-6);
    EXPECT_EQ(request[2][1], Variant("20240517"));
}

}  // namespace
}  // namespace kv::e2e
