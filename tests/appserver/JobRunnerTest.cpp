// The job runner on a real store (SQLite, and PostgreSQL where the cases take the
// engine as a parameter) with the tests' own server module
// (TSTRUNS.so) and a clock the tests set: which job runs when, what the module is
// given, the history, the outbox, and taking over the claims of dead runners.
#include <QDate>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QDateTime>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "AppServerTestSupport.h"
#include "PostgresTestSupport.h"
#include "JobPlan.h"
#include "JobRunner.h"
#include "dmReportCounter.h"
#include "kv/Wire.h"

namespace kv {
namespace {

using appserver::ClaimedJob;
using appserver::NoticeRow;
using appserver::TdmReportCounter;
using appserver::TJobRunner;

// Drives the job runner end to end: each case builds request arrays with MakeRequest from a
// JobShape, submits them through the server object, moves the FakeClock, and calls RunDue, RunOne
// or Recover. The test module appends "run|" and "array|" lines to the log file named by
// KV_TEST_RUNNER_LOG. LogLines and Runs read that file back, while Statuses, LastMessages, Status
// and the store's Notices read the job history and outbox. The fixture must pick the store setting
// before SetUp builds the server, and must set the clock before the runner is made. kEtx separates
// the fields inside each dynamic-field record.
constexpr char kEtx = '\x03';

// The runner reads the time only through IClock, so a case controls exactly which second it is.
// Set jumps to a moment and Add steps forward; Moment gives the same fixed-width digit text the
// expectations are written in.
class FakeClock final : public appserver::IClock {
public:
    QDateTime Now() const override { return now_; }
    void Set(const std::string& moment) {
        // "yyyyMMddHHmmss" must match all 14 digits. An impossible moment such as month 13 gives
        // an invalid QDateTime, and the ASSERT then fails the test. Because Set returns void, that
        // ASSERT returns only from Set.
        now_ = QDateTime::fromString(QString::fromStdString(moment), QStringLiteral("yyyyMMddHHmmss"));
        ASSERT_TRUE(now_.isValid()) << moment;
    }
    // The year-long case steps by 3600 and the range case by 86400, so each step keeps the hour
    // and minute the schedules are set to.
    void Add(qint64 seconds) { now_ = now_.addSecs(seconds); }
    std::string Moment() const { return appserver::MomentText(now_); }

private:
    QDateTime now_;
};

// A date-time value (days since 1899-12-30) of a local moment.
Variant DateOf(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    // A whole number of days since 1899-12-30 plus the time as a fraction of a day. For example,
    // 2024-01-01 08:00 is 45292 + 28800 / 86400 = 45292.333...
    return Variant::Date(QDate(1899, 12, 30).daysTo(QDate(y, m, d)) + (h * 3600 + mi * 60 + s) / 86400.0);
}

// Joins the fields with kEtx between them, never before the first or after the last. {"1",
// "edPayDay"} becomes "1", then kEtx, then "edPayDay".
std::string Record(std::initializer_list<const char*> fields) {
    std::string r;
    for (const char* f : fields) r += (r.empty() ? "" : std::string(1, kEtx)) + f;
    return r;
}

// Option values: 1 a pay day, 2 a pay period (range), 3 a pay month, 4 a text no
// field touches. The dynamic fields: 1 the last day of the previous month, 2 from
// the first of the previous month to the day before the run, 3 the previous month.
Variant OptionValues(const char* fourth = "kept") {
    // A 1-based array of four values. The expected module values later compare against entry 4
    // ("kept" by default), and passing "fail" there makes the test module fail the run.
    Variant values = Variant::Array(1, 4);
    values[1] = Variant("20240101");
    // Entry 2 is a range with three elements: a leading marker, then the begin and end dates. The
    // module logs such a range as "begin..end".
    values[2] = Variant::ArrayOf({Variant("\x04"), Variant("20240101"), Variant("20240131")});
    values[3] = Variant("202401");
    values[4] = Variant(fourth);
    return values;
}

Variant DynamicFields() {
    // One record per dynamic field. The second field of each record names the option field it
    // rewrites before every run.
    const std::vector<std::string> records = {
        Record({"1", "edPayDay", "Y", "-1", "1", "2", "0", "D", "1"}),
        Record({"0", "spPeriod", "Y", "-1", "1", "1", "0", "Y", "0", "0", "0", "-1", "D", "2"}),
        Record({"1", "edPayMonth", "Y", "-1", "0", "0", "0", "M", "3"}),
    };
    // Index 0 holds the record count and indexes 1 to count hold the records, so three records
    // need bounds 0 to 3.
    Variant a = Variant::Array(0, static_cast<int>(records.size()));
    a[0] = Variant(static_cast<std::int32_t>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) a[static_cast<int>(i) + 1] = Variant(records[i]);
    return a;
}

// The period array is a flag, a start time "HH:MM", a recurrence and a range. In these cases the
// recurrence's first element picks the kind: 0 days, 1 weeks, 2 months, 3 hours. The range's
// second element picks the ending: 0 none, 1 a run count, 2 an end day.
Variant Period(const char* time, const Variant& recurrence, const Variant& range) {
    return Variant::ArrayOf({"Y", time, recurrence, range});
}

// By default the shape is an immediate (mode 0) report job of kind "R" for user U01, dated
// 2024-01-01. It has no period and uses the default option values.
struct JobShape {
    std::string program = "TSTRUN";
    std::string user = "U01";
    std::string kind = "R";
    int mode = 0;
    Variant at = DateOf(2024, 1, 1);
    Variant recipients = Variant("");
    Variant values = OptionValues();
    Variant period;   // Empty: not periodic
    bool dynamic = true;
    std::optional<Variant> outputFlag;  // entry 13
    std::optional<std::string> extName;  // entry 14
};

Variant MakeRequest(const JobShape& job) {
    // The environment grows from 12 to 14 entries only when a case sets entry 13 or 14. Otherwise
    // the runner receives a 12-entry request and must supply those entries itself.
    Variant env = Variant::Array(1, job.outputFlag || job.extName ? 14 : 12);
    env[1] = Variant(job.program);
    env[2] = Variant(std::int32_t{12});
    env[3] = Variant(std::int32_t{4});
    env[4] = Variant("C01");
    env[5] = Variant(job.user);
    env[6] = Variant("SDTest60");
    env[7] = DateOf(2024, 1, 1);
    env[8] = Variant("TSTRUNS.Class1");
    env[9] = Variant(job.kind);
    env[10] = Variant(static_cast<std::int32_t>(job.mode));
    env[11] = job.at;
    env[12] = job.recipients;
    if (job.outputFlag || job.extName) {
        // When only one of the two is set, the other gets a default: flag 1, or an empty
        // extension. The plain job in the module-array case expects the same values from a
        // 12-entry request.
        env[13] = job.outputFlag.value_or(Variant(std::int32_t{1}));
        env[14] = Variant(job.extName.value_or(""));
    }
    // Four caption pairs, one per option value; the field names run ed1 to ed4.
    Variant names = Variant::Array(1, 4);
    for (int i = 1; i <= 4; ++i) names[i] = Variant::ArrayOf({Variant("caption"), Variant("ed" + std::to_string(i))});
    // A non-periodic request has three parts. A periodic one adds the period and the dynamic
    // fields, where {0} means a field count of zero so no dates move.
    if (job.period.IsEmpty()) return Variant::ArrayOf({env, names, job.values});
    return Variant::ArrayOf({env, names, job.values, job.period, job.dynamic ? DynamicFields() : Variant::ArrayOf({0})});
}

// One run as the module saw it.
struct ModuleRun {
    // These fields come from one "run|jobNo|fileBase|value|..." log line. fileBase is the job
    // number followed by a four-digit run count.
    std::string jobNo, fileBase;
    std::vector<std::string> values;
};

class JobRunnerTest : public ::testing::Test {
protected:
    // The steps run in a fixed order. Choose the store (SQLite unless a subclass already filled
    // db_), point the module log at this test's folder, open the server on that store, set the
    // clock, and only then make the runner, which keeps the store and clock.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        if (db_.empty()) db_ = test::StoreFor(test::Engine::SQLite, dir_.path(), nullptr);
        // Each test has its own temporary folder, so the log holds only this test's module runs.
        env_.Set("KV_TEST_RUNNER_LOG", LogPath());
        server_ = std::make_unique<TdmReportCounter>(DbPath());
        clock_.Set("20240101000000");
        runner_ = MakeRunner();
    }

    const std::string& DbPath() const { return db_; }
    std::string LogPath() const { return (dir_.path() + QStringLiteral("/module.log")).toStdString(); }
    static QString ModuleFolder() { return QString::fromStdString(test::BinDir()) + QStringLiteral("/appserver-modules"); }

    // The first module folder holds no module, so every lookup must go on to the second. The
    // product id 7 and code page "950" set here come back in the module's array. The 60-second
    // lease is what the recovery case measures against.
    std::unique_ptr<TJobRunner> MakeRunner(const std::string& id = "") {
        TJobRunner::Options options;
        options.moduleFolders = {dir_.path() + QStringLiteral("/empty"), ModuleFolder()};
        options.productId = 7;
        options.uiCodePage = "950";
        options.leaseMs = 60 * 1000;
        options.id = id;
        return std::make_unique<TJobRunner>(server_->Store(), clock_, options);
    }

    // The server returns the new job number, or "ERROR", for which the test prints the server's
    // description.
    std::string Submit(const JobShape& job) {
        const std::string number = server_->Request(MakeRequest(job));
        EXPECT_NE(number, "ERROR") << server_->ErrorDescript();
        return number;
    }

    // rfind(prefix, 0) == 0 tests whether the line starts with prefix, and the prefix is cut off
    // what is kept. A missing log file simply yields no lines.
    std::vector<std::string> LogLines(const std::string& prefix) const {
        std::vector<std::string> lines;
        std::istringstream in(test::ReadFile(LogPath()));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
        return lines;
    }

    // Splits on '|'. Lines with fewer than a job number and file base are dropped; everything
    // after those two is the module's values in order.
    std::vector<ModuleRun> Runs() const {
        std::vector<ModuleRun> runs;
        for (const std::string& line : LogLines("run|")) {
            std::vector<std::string> parts;
            std::istringstream in(line);
            for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
            if (parts.size() < 2) continue;
            runs.push_back(ModuleRun{parts[0], parts[1], std::vector<std::string>(parts.begin() + 2, parts.end())});
        }
        return runs;
    }

    // The history statuses in the order the store returns them, for example QUEUED, RUNNING, DONE
    // for one completed run.
    std::vector<std::string> Statuses(const std::string& jobNo) {
        std::vector<std::string> out;
        for (const auto& row : server_->Store().JobHistory(jobNo)) out.push_back(row.status);
        return out;
    }
    // Scans from the newest row back to the first DONE or FAILED row, so a later WAITING row of a
    // periodic job is passed over. Returns empty text if the job never finished.
    std::string LastMessages(const std::string& jobNo) {
        const auto history = server_->Store().JobHistory(jobNo);
        for (auto it = history.rbegin(); it != history.rend(); ++it)
            if (it->status == "DONE" || it->status == "FAILED") return it->messages;
        return {};
    }
    // Dereferences the lookup unchecked, so it may be called only for a job number the store
    // holds.
    std::string Status(const std::string& jobNo) { return server_->Store().Job(jobNo)->status; }

    QTemporaryDir dir_;
    std::string db_;  // the store setting: a file, or a PostgreSQL URL
    test::ScopedEnv env_;
    std::unique_ptr<TdmReportCounter> server_;
    // Declared before runner_, so the runner, which holds a reference to this clock, is destroyed
    // first.
    FakeClock clock_;
    std::unique_ptr<TJobRunner> runner_;
};

// The same cases on each engine.
class JobRunnerOnEngines : public JobRunnerTest, public ::testing::WithParamInterface<test::Engine> {
protected:
    // Fills db_ for the parameter engine before the base SetUp, which keeps a non-empty db_. An
    // engine with no server to use skips the case with its reason.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        std::string why;
        db_ = test::StoreFor(GetParam(), dir_.path(), &why);
        if (db_.empty()) GTEST_SKIP() << why;
        JobRunnerTest::SetUp();
    }
};

// Each TEST_P case runs once on SQLite and once on PostgreSQL, and test::EngineName names the two
// instances.
INSTANTIATE_TEST_SUITE_P(Engines, JobRunnerOnEngines,
                         ::testing::Values(test::Engine::SQLite, test::Engine::PostgreSQL), test::EngineName);

using Strings = std::vector<std::string>;

// Submission order is q1, q2, a timed job, q3, then the real-time job. The run order must still
// begin with the real-time job.
TEST_P(JobRunnerOnEngines, RealTimeJobsRunFirstThenTheQueueInSubmissionOrder) {
    JobShape queued;
    const std::string q1 = Submit(queued);
    const std::string q2 = Submit(queued);
    JobShape timed;
    timed.mode = appserver::kModeTimed;
    timed.at = DateOf(2024, 6, 1, 8, 0);
    const std::string later = Submit(timed);
    const std::string q3 = Submit(queued);
    JobShape realTime;
    realTime.mode = appserver::kModeRealTime;
    const std::string rt = Submit(realTime);

    // March 1 is after every queued job but before the timed job's June 1 moment, so only four
    // jobs are due.
    clock_.Set("20240301120000");
    EXPECT_EQ(runner_->RunDue(), 4);
    Strings order;
    for (const ModuleRun& r : Runs()) order.push_back(r.jobNo);
    EXPECT_EQ(order, (Strings{rt, q1, q2, q3}));
    EXPECT_EQ(Statuses(q1), (Strings{"QUEUED", "RUNNING", "DONE"}));
    EXPECT_EQ(LastMessages(q1), "report finished");
    EXPECT_EQ(Status(later), "QUEUED");
    // Finished jobs are not claimed again, so a second pass finds nothing.
    EXPECT_EQ(runner_->RunDue(), 0) << "a job runs once";
}

// A timed job is due from the first second of its minute.
TEST_P(JobRunnerOnEngines, ATimedJobRunsAtItsMinuteAndNotBefore) {
    JobShape timed;
    timed.mode = appserver::kModeTimed;
    timed.at = DateOf(2024, 3, 5, 14, 30);
    const std::string job = Submit(timed);
    // Both the start of the year and one second before 14:30 must leave it queued.
    for (const char* early : {"20240101000000", "20240305142959"}) {
        clock_.Set(early);
        EXPECT_FALSE(runner_->RunOne()) << early;
    }
    clock_.Set("20240305143000");
    EXPECT_TRUE(runner_->RunOne());
    // A day later nothing runs: a timed job without a period runs once and is then DONE.
    clock_.Set("20240306143000");
    EXPECT_FALSE(runner_->RunOne());
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Status(job), "DONE");
}

// Compares, field by field, the array each module receives for three jobs: a report with entries
// 13 and 14, a plain report, and a kind "B" job.
TEST_F(JobRunnerTest, TheModuleGetsTheArrayTheDialogsOwnRunWouldGive) {
    JobShape report;
    report.outputFlag = Variant(std::int32_t{3});
    report.extName = "xls";
    const std::string withEntries = Submit(report);
    const std::string plain = Submit(JobShape{});
    JobShape batch;
    batch.kind = "B";
    const std::string batchJob = Submit(batch);
    EXPECT_EQ(runner_->RunDue(), 3);

    const Variant values = OptionValues();
    // A report gets 12 values: the job, the extension, company, user, the fixed text, the option
    // values, the output flag, the kind, the file base for run one, the product id, true, and the
    // code page. A "B" job gets a shorter array of 7 in another order.
    const std::map<std::string, Variant> expected = {
        {withEntries, Variant::ArrayOf({Variant(withEntries), Variant("xls"), Variant("C01"), Variant("U01"),
                                        Variant("SDTest60"), values, Variant(std::int32_t{3}), Variant("R"),
                                        Variant(withEntries + "0001"), Variant(std::int32_t{7}), Variant(true),
                                        Variant("950")})},
        {plain, Variant::ArrayOf({Variant(plain), Variant(""), Variant("C01"), Variant("U01"), Variant("SDTest60"),
                                  values, Variant(std::int32_t{1}), Variant("R"), Variant(plain + "0001"),
                                  Variant(std::int32_t{7}), Variant(true), Variant("950")})},
        {batchJob, Variant::ArrayOf({Variant(batchJob), Variant("C01"), Variant("U01"), values, Variant("SDTest60"),
                                     Variant(batchJob + "0001"), Variant(std::int32_t{7})})},
    };
    // Each line is "jobNo|" followed by DebugString of the array, so the job number picks the
    // expectation and the rest must match exactly.
    const Strings arrays = LogLines("array|");
    ASSERT_EQ(arrays.size(), 3u);
    for (const std::string& line : arrays) {
        const std::string jobNo = line.substr(0, line.find('|'));
        ASSERT_TRUE(expected.count(jobNo)) << line;
        EXPECT_EQ(line.substr(jobNo.size() + 1), DebugString(expected.at(jobNo))) << jobNo;
    }
}

// Each recurrence kind over a simulated year, the clock stepping an hour at a
// time: every run must come at its hour (not an hour early) with its dynamic
// dates, all worked out with a calendar by hand.
TEST_F(JobRunnerTest, EachRecurrenceKindRunsThroughAYearWithItsMovingDates) {
    // The dates each run must receive, derived from its own moment. For example, a run on
    // 2024-02-14 gets 20240131, 20240101..20240213 and 202401.
    struct Expected {
        const char* moment;  // when the run is due
        const char* payDay;  // last day of the previous month
        const char* begin;   // first of the previous month
        const char* end;     // the day before the run
        const char* month;   // the previous month
    };
    struct Case {
        const char* what;
        Variant period;
        Variant at;  // entry 11 (the start of an hourly job)
        std::vector<Expected> runs;
    };
    // Notable rows: the weekly job starts on Wednesday the 3rd and first runs on 2024-01-26, three
    // weeks after Friday the 5th. The day-31 job runs on 2024-02-29 in February. The 720-hour job
    // goes 2024-01-31, then 2024-03-01 because 2024 is a leap year.
    const std::vector<Case> cases = {
        {"every 30 days from 2024-01-15 at 08:00",
         Period("08:00", Variant::ArrayOf({0, "30"}), Variant::ArrayOf({"20240115", 0})), DateOf(2024, 1, 15, 8),
         {{"20240115080000", "20231231", "20231201", "20240114", "202312"},
          {"20240214080000", "20240131", "20240101", "20240213", "202401"},
          {"20240315080000", "20240229", "20240201", "20240314", "202402"},
          {"20240414080000", "20240331", "20240301", "20240413", "202403"},
          {"20240514080000", "20240430", "20240401", "20240513", "202404"},
          {"20240613080000", "20240531", "20240501", "20240612", "202405"},
          {"20240713080000", "20240630", "20240601", "20240712", "202406"},
          {"20240812080000", "20240731", "20240701", "20240811", "202407"},
          {"20240911080000", "20240831", "20240801", "20240910", "202408"},
          {"20241011080000", "20240930", "20240901", "20241010", "202409"},
          {"20241110080000", "20241031", "20241001", "20241109", "202410"},
          {"20241210080000", "20241130", "20241101", "20241209", "202411"}}},
        // N weeks on a weekday not yet passed in the start's week: N - 1 weeks on.
        {"every 4 weeks on Friday from Wednesday 2024-01-03 at 09:00",
         Period("09:00", Variant::ArrayOf({1, Variant::ArrayOf({"4", 5})}), Variant::ArrayOf({"20240103", 0})),
         DateOf(2024, 1, 26, 9),
         {{"20240126090000", "20231231", "20231201", "20240125", "202312"},
          {"20240223090000", "20240131", "20240101", "20240222", "202401"},
          {"20240322090000", "20240229", "20240201", "20240321", "202402"},
          {"20240419090000", "20240331", "20240301", "20240418", "202403"},
          {"20240517090000", "20240430", "20240401", "20240516", "202404"},
          {"20240614090000", "20240531", "20240501", "20240613", "202405"},
          {"20240712090000", "20240630", "20240601", "20240711", "202406"},
          {"20240809090000", "20240731", "20240701", "20240808", "202407"},
          {"20240906090000", "20240831", "20240801", "20240905", "202408"},
          {"20241004090000", "20240930", "20240901", "20241003", "202409"},
          {"20241101090000", "20241031", "20241001", "20241031", "202410"},
          {"20241129090000", "20241031", "20241001", "20241128", "202410"},
          {"20241227090000", "20241130", "20241101", "20241226", "202411"}}},
        {"monthly on day 31 from 2024-01-10 at 07:00",
         Period("07:00", Variant::ArrayOf({2, Variant::ArrayOf({0, "1", "31"})}), Variant::ArrayOf({"20240110", 0})),
         DateOf(2024, 1, 31, 7),
         {{"20240131070000", "20231231", "20231201", "20240130", "202312"},
          {"20240229070000", "20240131", "20240101", "20240228", "202401"},
          {"20240331070000", "20240229", "20240201", "20240330", "202402"},
          {"20240430070000", "20240331", "20240301", "20240429", "202403"},
          {"20240531070000", "20240430", "20240401", "20240530", "202404"},
          {"20240630070000", "20240531", "20240501", "20240629", "202405"},
          {"20240731070000", "20240630", "20240601", "20240730", "202406"},
          {"20240831070000", "20240731", "20240701", "20240830", "202407"},
          {"20240930070000", "20240831", "20240801", "20240929", "202408"},
          {"20241031070000", "20240930", "20240901", "20241030", "202409"},
          {"20241130070000", "20241031", "20241001", "20241129", "202410"},
          {"20241231070000", "20241130", "20241101", "20241230", "202411"}}},
        // The n-th weekday of every M months: first in the month M - 1 months on.
        {"every 2 months on the last Friday from 2024-01-15 at 06:00",
         Period("06:00", Variant::ArrayOf({2, Variant::ArrayOf({1, "2", schedule::kLastOrdinal, 5})}),
                Variant::ArrayOf({"20240115", 0})),
         DateOf(2024, 2, 23, 6),
         {{"20240223060000", "20240131", "20240101", "20240222", "202401"},
          {"20240426060000", "20240331", "20240301", "20240425", "202403"},
          {"20240628060000", "20240531", "20240501", "20240627", "202405"},
          {"20240830060000", "20240731", "20240701", "20240829", "202407"},
          {"20241025060000", "20240930", "20240901", "20241024", "202409"},
          {"20241227060000", "20241130", "20241101", "20241226", "202411"}}},
        {"every 720 hours from 2024-01-01 10:00",
         Period("10:00", Variant::ArrayOf({3, 720.0}), Variant::ArrayOf({"20240101", 0})), DateOf(2024, 1, 1, 10),
         {{"20240101100000", "20231231", "20231201", "20231231", "202312"},
          {"20240131100000", "20231231", "20231201", "20240130", "202312"},
          {"20240301100000", "20240229", "20240201", "20240229", "202402"},
          {"20240331100000", "20240229", "20240201", "20240330", "202402"},
          {"20240430100000", "20240331", "20240301", "20240429", "202403"},
          {"20240530100000", "20240430", "20240401", "20240529", "202404"},
          {"20240629100000", "20240531", "20240501", "20240628", "202405"},
          {"20240729100000", "20240630", "20240601", "20240728", "202406"},
          {"20240828100000", "20240731", "20240701", "20240827", "202407"},
          {"20240927100000", "20240831", "20240801", "20240926", "202408"},
          {"20241027100000", "20240930", "20240901", "20241026", "202409"},
          {"20241126100000", "20241031", "20241001", "20241125", "202410"},
          {"20241226100000", "20241130", "20241101", "20241225", "202411"}}},
    };
    // Maps each new job number back to its case, so results can be checked whatever numbers the
    // server hands out.
    std::map<std::string, const Case*> byJob;
    for (const Case& c : cases) {
        JobShape job;
        // Kind "r" with mode timed is how these cases submit periodic jobs; entry 11 carries the
        // first run moment.
        job.kind = "r";
        job.mode = appserver::kModeTimed;
        job.period = c.period;
        job.at = c.at;
        byJob[Submit(job)] = &c;
    }
    // When each run happened, by job.
    std::map<std::string, Strings> ranAt;
    std::size_t seen = 0;
    // Text comparison works because Moment is fixed-width digits. From 00:00 on January 1 to 23:00
    // on December 31 is 366 × 24 = 8784 steps.
    for (clock_.Set("20240101000000"); clock_.Moment() <= "20241231230000"; clock_.Add(3600)) {
        // Runs() re-reads the whole log, so it is parsed only after a pass that ran something.
        // seen marks how many runs were already given a moment.
        if (runner_->RunDue() == 0) continue;
        const std::vector<ModuleRun> runs = Runs();
        for (; seen < runs.size(); ++seen) ranAt[runs[seen].jobNo].push_back(clock_.Moment());
    }
    const std::vector<ModuleRun> runs = Runs();
    for (const auto& [jobNo, c] : byJob) {
        SCOPED_TRACE(c->what);
        std::vector<const ModuleRun*> mine;
        for (const ModuleRun& r : runs)
            if (r.jobNo == jobNo) mine.push_back(&r);
        ASSERT_EQ(mine.size(), c->runs.size());
        for (std::size_t i = 0; i < mine.size(); ++i) {
            const Expected& e = c->runs[i];
            char fileBase[16];
            // Run i + 1 has the four-digit file suffix, so the first run is "0001".
            std::snprintf(fileBase, sizeof fileBase, "%04zu", i + 1);
            EXPECT_EQ(ranAt[jobNo][i], e.moment) << "run " << i;
            EXPECT_EQ(mine[i]->fileBase, jobNo + fileBase);
            EXPECT_EQ(mine[i]->values, (Strings{e.payDay, std::string(e.begin) + ".." + e.end, e.month, "kept"}))
                << "run " << i;
        }
        // A range with no end leaves the job WAITING for its next run after a year of runs.
        EXPECT_EQ(Status(jobNo), "WAITING") << "no end: the job goes on";
    }
}

TEST_F(JobRunnerTest, ARangeEndsAfterItsRunsOrOnItsEndDay) {
    JobShape threeRuns;
    threeRuns.kind = "r";
    threeRuns.mode = appserver::kModeTimed;
    // Daily from 2024-03-01 at 08:00, ending after a count of three runs.
    threeRuns.period = Period("08:00", Variant::ArrayOf({0, "1"}), Variant::ArrayOf({"20240301", 1, "3"}));
    const std::string counted = Submit(threeRuns);
    JobShape toEndDay = threeRuns;
    // Fridays from 2024-03-01 up to and with 2024-03-29.
    toEndDay.period = Period("08:00", Variant::ArrayOf({1, Variant::ArrayOf({"1", 5})}),
                             Variant::ArrayOf({"20240301", 2, "20240329"}));
    const std::string dated = Submit(toEndDay);
    std::map<std::string, Strings> ranAt;
    // The clock steps one day at a time, always at 08:00, so every run day falls on a step. Only
    // the date part is recorded.
    for (clock_.Set("20240301080000"); clock_.Moment() <= "20240501080000"; clock_.Add(24 * 3600)) {
        const std::size_t before = Runs().size();
        runner_->RunDue();
        const auto runs = Runs();
        // Runs from index before onward are exactly those of this step.
        for (std::size_t i = before; i < runs.size(); ++i) ranAt[runs[i].jobNo].push_back(clock_.Moment().substr(0, 8));
    }
    EXPECT_EQ(ranAt[counted], (Strings{"20240301", "20240302", "20240303"}));
    EXPECT_EQ(ranAt[dated], (Strings{"20240301", "20240308", "20240315", "20240322", "20240329"}));
    for (const std::string& job : {counted, dated}) {
        EXPECT_EQ(Status(job), "DONE");
        // The last run closes the job: no WAITING row is added after its final DONE.
        EXPECT_EQ(Statuses(job).back(), "DONE") << "the last run leaves no next one waiting";
    }
}

TEST_P(JobRunnerOnEngines, MissedPeriodicRunsRunOnceForTheLatestAndTheHistorySaysSo) {
    JobShape monthly;
    monthly.kind = "r";
    monthly.mode = appserver::kModeTimed;
    // Monthly on day 1 at 09:00, from 2024-01-01.
    monthly.period = Period("09:00", Variant::ArrayOf({2, Variant::ArrayOf({0, "1", "1"})}),
                           Variant::ArrayOf({"20240101", 0}));
    const std::string open = Submit(monthly);
    JobShape threeRuns = monthly;
    threeRuns.period = Period("09:00", Variant::ArrayOf({2, Variant::ArrayOf({0, "1", "1"})}),
                             Variant::ArrayOf({"20240101", 1, "3"}));
    const std::string counted = Submit(threeRuns);

    clock_.Set("20240101090000");
    // 2024-01-01 09:00 is the first run of both jobs.
    EXPECT_EQ(runner_->RunDue(), 2);
    // The server is down from January to mid-April.
    clock_.Set("20240415120000");
    // From January 1 to April 15 the open job missed February 1 and March 1 and is due for April
    // 1. It runs once for the latest, and the second pass confirms nothing else is left.
    EXPECT_EQ(runner_->RunDue(), 2) << "one run per job, not one per missed run";
    EXPECT_EQ(runner_->RunDue(), 0);

    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 4u);
    std::map<std::string, ModuleRun> last;
    for (const ModuleRun& r : runs) last[r.jobNo] = r;
    // The open job runs for 2024-04-01, its fourth run.
    EXPECT_EQ(last[open].fileBase, open + "0004");
    EXPECT_EQ(last[open].values, (Strings{"20240331", "20240301..20240331", "202403", "kept"}));
    const std::string message = LastMessages(open);
    EXPECT_NE(message.find("run of 2024-04-01 09:00"), std::string::npos) << message;
    EXPECT_NE(message.find("2 earlier run(s) were missed"), std::string::npos) << message;
    EXPECT_NE(message.find("2024-02-01 09:00 .. 2024-03-01 09:00"), std::string::npos) << message;
    // After the run the history's newest row points to the following month.
    EXPECT_EQ(server_->Store().JobHistory(open).back().messages, "next run 2024-05-01 09:00");
    // The job of three runs has only its third left: 2024-03-01, and then it ends.
    EXPECT_EQ(last[counted].fileBase, counted + "0003");
    EXPECT_EQ(last[counted].values, (Strings{"20240229", "20240201..20240229", "202402", "kept"}));
    EXPECT_EQ(Status(counted), "DONE");
}

// A runner that held a claim and stopped: a new runner takes the claim over.
TEST_P(JobRunnerOnEngines, ClaimsOfDeadRunnersAreResumedOrFailedAsTheKindAllows) {
    auto& store = server_->Store();
    // A process that has ended: its pid names no process now.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);

    struct Case {
        const char* what;
        std::string kind;
        appserver::RunnerRow holder;
        int attempts;               // claims the holder made
        const char* expectStatus;   // after recovery and a pass of the new runner
        bool moduleRuns;
        const char* reason;
    };
    // The test clock is set to this same moment below. The holders' beats are measured from it
    // against their 60-second lease: 61000 ms ago is past the lease, 1000 ms ago is within it.
    const std::int64_t nowMs = QDateTime::fromString("20240301120000", "yyyyMMddHHmmss").toMSecsSinceEpoch();
    const std::string host = QSysInfo::machineHostName().toStdString();
    // Each holder row gives, in order, a runner id, a host, a pid, the last beat in ms and the
    // lease. An empty id means no runner row is written. "self" stands for the new runner's own
    // id, a claim it left after an error.
    const std::vector<Case> cases = {
        {"lease expired", "R", {"old", "elsewhere", 1, nowMs - 61000, 60000}, 1, "DONE", true, "tried again"},
        {"process gone", "R", {"gone", host, child, nowMs, 60000}, 1, "DONE", true, "has ended"},
        {"no runner record", "R", {"", "", 0, 0, 0}, 1, "DONE", true, "is gone"},
        {"kind B is not run twice", "B", {"oldB", "elsewhere", 1, nowMs - 61000, 60000}, 1, "FAILED", false,
         "a job of kind B is not run twice"},
        {"attempts used up", "R", {"tired", "elsewhere", 1, nowMs - 61000, 60000}, 3, "FAILED", false,
         "had 3 attempts"},
        {"alive elsewhere", "R", {"alive", "elsewhere", 1, nowMs - 1000, 60000}, 1, "RUNNING", false, ""},
        {"left by this runner after an error", "R", {"self", "", 0, 0, 0}, 1, "DONE", true, "lost track of it"},
    };
    clock_.Set("20240301120000");
    std::vector<std::string> jobs;
    for (const Case& c : cases) {
        JobShape shape;
        shape.kind = c.kind;
        // The recipient has message flag Y, so a FAILED outcome sends U01 a notice the case can
        // look for.
        shape.recipients = Variant(R"(<?xml version="1.0" encoding="GB2312"?><Root><R1 ID="U01" Name="" Msg="YNN"/></Root>)");
        const std::string job = Submit(shape);
        jobs.push_back(job);
        // The "vanished" holder is never written as a runner, so its claim has no runner record at
        // all.
        const std::string holder = c.holder.id.empty() ? "vanished" : c.holder.id == "self" ? runner_->Id() : c.holder.id;
        if (!c.holder.id.empty() && c.holder.id != "self") store.BeatRunner(c.holder);
        // Each job is claimed right after it is submitted, so it is the only unclaimed due job.
        // Releasing between claims lets the next claim count as another attempt; three attempts
        // use up the "attempts used up" case.
        for (int a = 0; a < c.attempts; ++a) {
            const auto claim = store.ClaimNext(holder, clock_.Moment(), "test");
            ASSERT_TRUE(claim && claim->jobNo == job) << c.what;
            if (a + 1 < c.attempts) {
                ASSERT_TRUE(store.ReleaseClaim(job, holder, "again"));
            }
        }
    }
    // Records this runner as alive before Recover judges the other claims.
    runner_->Beat();
    // Six claims are recovered: every case except the holder still within its lease.
    EXPECT_EQ(runner_->Recover(), 6);
    runner_->RunDue();
    Strings ran;
    for (const ModuleRun& r : Runs()) ran.push_back(r.jobNo);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Status(jobs[i]), c.expectStatus);
        EXPECT_EQ(std::count(ran.begin(), ran.end(), jobs[i]), c.moduleRuns ? 1 : 0);
        // Cases with an empty reason have no history text to check.
        if (!*c.reason) continue;
        std::string history;
        for (const auto& row : store.JobHistory(jobs[i])) history += row.status + ":" + row.messages + "\n";
        EXPECT_NE(history.find(c.reason), std::string::npos) << history;
        // A failed recovery must also reach the submitter's notices, with the same reason text.
        if (std::string(c.expectStatus) == "FAILED") {
            const auto notices = store.Notices("U01");
            const bool told = std::any_of(notices.begin(), notices.end(), [&](const NoticeRow& n) {
                return n.jobNo == jobs[i] && n.outcome == "FAILED" && n.text.find(c.reason) != std::string::npos;
            });
            EXPECT_TRUE(told) << "the submitter hears why";
        }
    }
    // The claim of the living runner stays its own: finishing it still works.
    EXPECT_TRUE(store.FinishRun(jobs[5], "alive", appserver::RunOutcome{"DONE", "", std::nullopt, 1, "", {}}));
    // A runner that was taken for dead cannot finish what it no longer holds.
    EXPECT_FALSE(store.FinishRun(jobs[0], "old", appserver::RunOutcome{"DONE", "", std::nullopt, 1, "", {}}));
}

TEST_P(JobRunnerOnEngines, EveryRecipientGetsOneNoticePerChosenChannel) {
    JobShape job;
    job.user = "U01";
    // The three Msg letters choose message, SMS and mail, in that order. R3 has no ID and gets
    // nothing, and R4 says N to all three.
    job.recipients = Variant(
        "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root>"
        "<R1 ID=\"U01\" Name=\"Ann\" Mail=\"ann@example.org\" Type=\"1\" Msg=\"YNY\"/>"
        "<R2 ID=\"P07\" Name=\"Bo\" Mob=\"0912345678\" Type=\"5\" Msg=\"NYN\"/>"
        "<R3 ID=\"\" Name=\"no id\" Msg=\"YYY\"/>"
        "<R4 ID=\"U09\" Name=\"none\" Msg=\"NNN\"/>"
        "<R5 ID=\"U10\" Name=\"all\" Mob=\"0900\" Mail=\"all@example.org\" Msg=\"YYY\"/></Root>");
    const std::string done = Submit(job);
    // Same recipients, but the fourth option value makes the module fail, so each recipient also
    // gets the FAILED outcome.
    job.values = OptionValues("fail");
    const std::string failed = Submit(job);
    EXPECT_EQ(runner_->RunDue(), 2);

    auto& store = server_->Store();
    struct Want {
        std::string recipient, channel, address, outcome;
    };
    // One row per notice as "job channel address outcome". The MSG channel's address is the
    // recipient's ID.
    const auto rowsOf = [&](const std::string& who) {
        std::vector<std::string> rows;
        for (const NoticeRow& n : store.Notices(who))
            rows.push_back(n.jobNo + " " + n.channel + " " + n.address + " " + n.outcome);
        return rows;
    };
    // Rows of the done job come before those of the failed job, and within a job the channels come
    // in MSG, SMS, MAIL order.
    EXPECT_EQ(rowsOf("U01"), (Strings{done + " MSG U01 DONE", done + " MAIL ann@example.org DONE",
                                      failed + " MSG U01 FAILED", failed + " MAIL ann@example.org FAILED"}));
    EXPECT_EQ(rowsOf("P07"), (Strings{done + " SMS 0912345678 DONE", failed + " SMS 0912345678 FAILED"}));
    EXPECT_EQ(rowsOf("U09"), Strings{});
    EXPECT_EQ(rowsOf("U10"), (Strings{done + " MSG U10 DONE", done + " SMS 0900 DONE", done + " MAIL all@example.org DONE",
                                      failed + " MSG U10 FAILED", failed + " SMS 0900 FAILED",
                                      failed + " MAIL all@example.org FAILED"}));
    // The failure's notice carries the module's reason.
    const auto p07 = store.Notices("P07");
    // The last P07 notice belongs to the failed job, so its text carries the module's failure
    // reason.
    EXPECT_NE(p07.back().text.find("the report cannot be made"), std::string::npos) << p07.back().text;

    // Read through the server object, as a host's notices view does.
    std::vector<Variant> args{Variant("U01")};
    // Each row is an array: column 0 the job, 1 the channel, 2 the outcome, 6 the program. U01 has
    // four rows, so row 2 is the failed job's MSG notice.
    const Variant list = server_->Invoke("GetNotices", InvokeKind::Method, args);
    ASSERT_EQ(list.ElementCount(), 4u);
    EXPECT_EQ(list[0][0].ToString(), done);
    EXPECT_EQ(list[0][1].ToString(), "MSG");
    EXPECT_EQ(list[0][2].ToString(), "DONE");
    EXPECT_EQ(list[2][2].ToString(), "FAILED");
    // Each row names its job's program, so a notice says what ran.
    EXPECT_EQ(list[0][6].ToString(), job.program);
    EXPECT_EQ(list[3][6].ToString(), job.program);
    std::vector<Variant> nobody{Variant("U99")};
    // An ID with no notices yields an empty list, not an error.
    EXPECT_EQ(server_->Invoke("GetNotices", InvokeKind::Method, nobody).ElementCount(), 0u);
}

TEST(JobRunnerRecipients, HostileOrOversizedListsAreRefusedOrReadLiterally) {
    using appserver::ReadRecipients;
    const std::string head = "<?xml version=\"1.0\"?>";
    std::string many = head + "<Root>";
    // 201 recipients, one more than the 200 allowed.
    for (int i = 1; i <= 201; ++i) many += "<R" + std::to_string(i) + " ID=\"U" + std::to_string(i) + "\" Msg=\"Y\"/>";
    many += "</Root>";
    // Nested entity definitions. The reader must keep "&c;" as literal name text rather than
    // expand it.
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE Root [<!ENTITY a \"aaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                               "<Root><R1 ID=\"U01\" Name=\"&c;\" Msg=\"YNN\"/></Root>";
    struct Case {
        const char* what;
        Variant entry;
        bool read;
        std::vector<std::string> ids;  // when read: ID:flags of each recipient
        const char* reason = "";
    };
    // "" and "N" both read as an empty list. An integer entry is an earlier edition's flag: 4
    // gives message and pager, 3 gives pager, 1 gives none, each for the submitter's ID.
    const std::vector<Case> cases = {
        {"none", Variant(""), true, {}},
        {"the dialog's no-recipient mark", Variant("N"), true, {}},
        {"not XML", Variant("<Root><R1 ID=\"U01\""), false, {}, "no XML"},
        {"too large", Variant(head + "<Root>" + std::string(70000, ' ') + "</Root>"), false, {}, "larger than"},
        {"too many", Variant(many), false, {}, "more than 200"},
        {"too long an ID", Variant(head + "<Root><R1 ID=\"" + std::string(300, 'x') + "\" Msg=\"Y\"/></Root>"), false,
         {}, "longer than"},
        {"entities are not expanded", Variant(laughs), true, {"U01:YNN:&c;"}},
        {"other elements and rows without ID are skipped",
         Variant(head + "<Root><X ID=\"U05\" Msg=\"Y\"/><R1 ID=\" \" Msg=\"Y\"/><R2 ID=\"U02\" Msg=\"NY\"/></Root>"),
         true, {"U02:NYN:"}},
        {"earlier edition: message and pager", Variant(std::int32_t{4}), true, {"SUB:YYN:"}},
        {"earlier edition: pager", Variant(std::int32_t{3}), true, {"SUB:NYN:"}},
        {"earlier edition: none", Variant(std::int32_t{1}), true, {}},
    };
    for (const Case& c : cases) {
        std::string why;
        // "SUB" is the ID the integer editions give their one recipient. why receives the reason
        // when the entry is refused.
        const auto read = ReadRecipients(c.entry, "SUB", &why);
        ASSERT_EQ(read.has_value(), c.read) << c.what << ": " << why;
        if (!read) {
            EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
            continue;
        }
        std::vector<std::string> ids;
        for (const auto& r : *read)
            ids.push_back(r.id + ":" + (r.message ? "Y" : "N") + (r.sms ? "Y" : "N") + (r.mail_ ? "Y" : "N") + ":" + r.name);
        EXPECT_EQ(ids, c.ids) << c.what;
    }
}

TEST_P(JobRunnerOnEngines, AFailingOrMissingModuleOrAnUnrunnableRequestFailsWithItsReason) {
    JobShape failing;
    failing.values = OptionValues("fail");
    const std::string fails = Submit(failing);
    JobShape missing;
    missing.program = "NOSUCH";
    // The module file's name is the program plus "S.so", so the lookup reports NOSUCHS.so missing
    // from both folders.
    const std::string absent = Submit(missing);
    JobShape badPeriod;
    badPeriod.kind = "r";
    badPeriod.mode = appserver::kModeTimed;
    // An hour of 25 cannot be read, so the job fails before any module is loaded.
    badPeriod.period = Period("25:00", Variant::ArrayOf({0, "1"}), Variant::ArrayOf({"20240101", 0}));
    const std::string unreadable = Submit(badPeriod);
    JobShape noRun = badPeriod;
    // The end day 2024-02-01 comes before the start 2024-03-01, so the range holds no run at all.
    noRun.period = Period("08:00", Variant::ArrayOf({0, "1"}), Variant::ArrayOf({"20240301", 2, "20240201"}));
    const std::string empty = Submit(noRun);

    // RunDue counts every job it settles, the three that fail without running any module included.
    EXPECT_EQ(runner_->RunDue(), 4);
    struct Want {
        std::string job;
        const char* reason;
    } wants[] = {{fails, "the report cannot be made"},
                 {absent, "NOSUCHS.so is in none of the module folders"},
                 {unreadable, "the period cannot be read"},
                 {empty, "the schedule has no run"}};
    for (const Want& w : wants) {
        EXPECT_EQ(Status(w.job), "FAILED") << w.reason;
        EXPECT_NE(LastMessages(w.job).find(w.reason), std::string::npos) << LastMessages(w.job);
    }
    // On failure, the module's closing text is kept in the history next to the reason.
    EXPECT_NE(LastMessages(fails).find("report finished"), std::string::npos) << "the module's closing text is kept";
    EXPECT_EQ(Runs().size(), 1u) << "only the failing module ran";
}

TEST_F(JobRunnerTest, JobsTheClientRunsItselfAreLeftAlone) {
    // Request1 records the computer "PC-07" with the job, and the runner never takes such jobs.
    server_->Request1(MakeRequest(JobShape{}), Variant("PC-07"));
    // Even at the end of 2099 the job stays untouched.
    clock_.Set("20991231000000");
    EXPECT_EQ(runner_->RunDue(), 0);
}

// Four runners on one store, each with its own connection, racing for the same
// 2,000 jobs: every job runs exactly once and the file stays sound.
TEST_P(JobRunnerOnEngines, FourRunnersOnOneStoreRunEachOfTwoThousandJobsOnce) {
    constexpr int kJobs = 2000;
    // All 2000 jobs are immediate reports, due at any moment the runners use.
    for (int i = 0; i < kJobs; ++i) Submit(JobShape{});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread opens its own store connection on the same setting and makes one pass, so
        // claims race across connections.
        threads.emplace_back([&] {
            appserver::TReportCounterStore store(DbPath());
            FakeClock clock;
            clock.Set("20240301000000");
            TJobRunner::Options options;
            options.moduleFolders = {ModuleFolder()};
            TJobRunner(store, clock, options).RunDue();
        });
    }
    for (auto& t : threads) t.join();
    std::map<std::string, int> count;
    for (const ModuleRun& r : Runs()) ++count[r.jobNo];
    EXPECT_EQ(count.size(), static_cast<std::size_t>(kJobs));
    int twice = 0;
    // Counts jobs that ran zero or several times; a job run twice would also leave a longer
    // history below.
    for (const auto& [job, n] : count) twice += n != 1 ? 1 : 0;
    EXPECT_EQ(twice, 0) << "jobs not run exactly once";
    for (const auto& [job, n] : count) {
        ASSERT_EQ(Status(job), "DONE") << job;
        ASSERT_EQ(Statuses(job), (Strings{"QUEUED", "RUNNING", "DONE"})) << job;
    }
    // After concurrent writes the store must still pass its own integrity check.
    EXPECT_EQ(server_->Store().IntegrityCheck(), "ok");
}

class JobRunnerOnPostgres : public JobRunnerTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        std::string why;
        db_ = test::StoreFor(test::Engine::PostgreSQL, dir_.path(), &why);
        if (db_.empty()) GTEST_SKIP() << why;
        JobRunnerTest::SetUp();
    }
};

// The database server goes away with jobs queued and a runner starting: the
// runner keeps trying, says why it cannot run, and once the server is back runs
// each job once.
TEST_F(JobRunnerOnPostgres, ARunnerWaitsOutAStoreThatRefusesConnections) {
    std::vector<std::string> jobs;
    for (int i = 0; i < 5; ++i) jobs.push_back(Submit(JobShape{}));
    // Stopping the shared cluster makes every new connection to the store fail.
    auto& cluster = test::PostgresCluster::Shared();
    ASSERT_TRUE(cluster.Stop());
    bool restarted = false;
    {
        TJobRunner::Options options;
        options.moduleFolders = {ModuleFolder()};
        // The runner thread keeps retrying its passes while the store refuses. LastError holds its
        // latest reason.
        appserver::TJobRunnerThread runner(DbPath(), options, 50);
        std::string refusal;
        // Polls for up to 400 × 25 ms, about 10 seconds, until the first refusal is reported.
        for (int i = 0; i < 400 && refusal.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            refusal = runner.LastError();
        }
        EXPECT_NE(refusal.find("cannot open the database"), std::string::npos) << refusal;
        EXPECT_EQ(refusal.find("appserver.sqlite"), std::string::npos);
        // Lets several passes fail before the server comes back, so the jobs survive repeated
        // refusals.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a few refused passes
        restarted = cluster.Start();
        ASSERT_TRUE(restarted);
        std::size_t done = 0;
        // Up to 1200 × 50 ms, about a minute, for the runner to finish all five jobs once
        // connections work again.
        for (int i = 0; i < 1200 && done < jobs.size(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            try {
                // Each poll opens a new connection. A server still starting throws EStoreError,
                // and the poll waits for the next try.
                appserver::TReportCounterStore store(DbPath());
                done = static_cast<std::size_t>(std::count_if(jobs.begin(), jobs.end(), [&](const std::string& job) {
                    return store.Job(job)->status == "DONE";
                }));
            } catch (const appserver::EStoreError&) {
                // not accepting connections yet
            }
        }
        EXPECT_EQ(done, jobs.size());
    }
    if (!restarted) cluster.Start();
    // The runner thread has been destroyed at the closing brace above, so these checks see a store
    // no runner is writing to.
    appserver::TReportCounterStore store(DbPath());
    std::map<std::string, int> count;
    for (const ModuleRun& r : Runs()) ++count[r.jobNo];
    for (const std::string& job : jobs) {
        EXPECT_EQ(count[job], 1) << job;
        Strings statuses;
        for (const auto& row : store.JobHistory(job)) statuses.push_back(row.status);
        EXPECT_EQ(statuses, (Strings{"QUEUED", "RUNNING", "DONE"})) << job;
    }
    EXPECT_EQ(store.IntegrityCheck(), "ok");
}

// The module folders and code page come from the server's configuration: the
// registry's ServerPath and its VornikS.ini.
TEST(JobRunnerSettings, ModuleFoldersComeFromTheServerConfiguration) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string server = dir.path().toStdString() + "/Server";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(server)));
    // ServerPath in the written registry file points to the Server folder, and KVN_REGISTRY makes
    // the settings reader use that file.
    const std::string reg = test::WriteFile(dir.path().toStdString() + "/registry.reg",
                                            test::RegistryFileText("HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik",
                                                                   {{"ServerPath", server}}));
    test::ScopedEnv env("KVN_REGISTRY", reg);
    struct Case {
        const char* what;
        const char* ini;  // nullptr: no VornikS.ini
        QStringList folders;
        const char* codePage;
    };
    const QString base = QString::fromStdString(server) + QStringLiteral("/");
    // Without a profile or [WorkDLLPath] lines, the one folder is S_PKG under the server path and
    // the code page is "936". Every folder ends in "/".
    const std::vector<Case> cases = {
        {"no profile", nullptr, {base + "S_PKG/"}, "936"},
        {"no module lines", "[CodePage]\nUICodePage=950\n", {base + "S_PKG/"}, "950"},
        {"absolute, under the server path, relative; in order",
         "[WorkDLLPath]\r\nA=/opt/mods\r\nB=\\sub\\dir\r\nC=rel\r\nD=\r\n[Other]\r\nE=/not/this\r\n",
         {"/opt/mods/", base + "sub/dir/", base + "rel/"}, "936"},
    };
    for (const Case& c : cases) {
        const std::string ini = server + "/VornikS.ini";
        // Removes the profile left by the previous case, so a case without one really has none.
        std::remove(ini.c_str());
        if (c.ini) test::WriteFile(ini, c.ini);
        const auto settings = appserver::ReadServerModuleSettings();
        EXPECT_EQ(settings.folders, c.folders) << c.what;
        EXPECT_EQ(settings.uiCodePage, c.codePage) << c.what;
    }
}

// Jobs queued in a file of an earlier layout, when nothing ran them yet, are
// planned when the file is taken over and then run as if just submitted.
TEST_F(JobRunnerTest, JobsQueuedBeforeTheUpgradeAreRunAfterIt) {
    const QString path = dir_.path() + QStringLiteral("/old.sqlite");
    JobShape timed;
    timed.mode = appserver::kModeTimed;
    timed.at = DateOf(2024, 3, 5, 14, 30);
    {
        // A named connection to the file, opened directly with SQLite, writing the older table
        // with no planning columns.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old-layout"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral(
            "CREATE TABLE jobs (id INTEGER PRIMARY KEY AUTOINCREMENT, job_no TEXT UNIQUE, user_id TEXT NOT NULL,"
            " program TEXT NOT NULL, kind TEXT NOT NULL, mode INTEGER NOT NULL, computer TEXT NOT NULL DEFAULT '',"
            " created TEXT NOT NULL, status TEXT NOT NULL, request BLOB NOT NULL)")));
        // Two QUEUED jobs, one timed for 2024-03-05 14:30 and one immediate, plus a REGISTERED
        // job, which must not run.
        const std::pair<const char*, Variant> rows[] = {{"QUEUED", MakeRequest(timed)},
                                                        {"QUEUED", MakeRequest(JobShape{})},
                                                        {"REGISTERED", MakeRequest(JobShape{})}};
        int id = 0;
        for (const auto& [status, request] : rows) {
            const std::string blob = wire::EncodeVariant(request);
            q.prepare(QStringLiteral("INSERT INTO jobs (job_no, user_id, program, kind, mode, created, status, request)"
                                     " VALUES (?, 'U01', 'TSTRUN', 'R', 0, '2024-01-01', ?, ?)"));
            // Job numbers are the row ids padded to eight digits, so 1 becomes "00000001".
            q.addBindValue(QStringLiteral("%1").arg(++id, 8, 10, QLatin1Char('0')));
            q.addBindValue(QString::fromLatin1(status));
            q.addBindValue(QByteArray(blob.data(), static_cast<qsizetype>(blob.size())));
            ASSERT_TRUE(q.exec());
        }
        // Marks the file with the earlier layout's version number, so opening it takes the upgrade
        // path.
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA user_version = 1")));
        db.close();
    }
    // The connection can be removed only once the QSqlDatabase in the block above has gone out of
    // scope.
    QSqlDatabase::removeDatabase(QStringLiteral("old-layout"));

    // Opening the server on the old file upgrades it and plans its queued jobs.
    TdmReportCounter old(path.toStdString());
    TJobRunner::Options options;
    options.moduleFolders = {ModuleFolder()};
    TJobRunner runner(old.Store(), clock_, options);
    // One second before the timed moment, only the immediate job 00000002 is due.
    clock_.Set("20240305142959");
    EXPECT_EQ(runner.RunDue(), 1);
    clock_.Set("20240305143000");
    // At 14:30 the timed job 00000001 runs, so the log shows job 2 before job 1.
    EXPECT_EQ(runner.RunDue(), 1);
    Strings ran;
    for (const ModuleRun& r : Runs()) ran.push_back(r.jobNo);
    EXPECT_EQ(ran, (Strings{"00000002", "00000001"}));
    // A REGISTERED job is not queued, so the upgrade leaves its status unchanged.
    EXPECT_EQ(old.Store().Job("00000003")->status, "REGISTERED");
}

}  // namespace
}  // namespace kv
