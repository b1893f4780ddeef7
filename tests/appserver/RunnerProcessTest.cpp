// The job runner where it really runs: inside the kvappserver daemon (started
// with --run-jobs, killed in the middle of a run and started again) and inside a
// process that creates the server in process with the runner setting. These wait
// for another thread or process, with a deadline; the runner's own timing is
// tested with a set clock in JobRunnerTest.
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sstream>

#include "AppServerTestSupport.h"
#include "PostgresTestSupport.h"
#include "ReportCounterStore.h"
#include "JobRunner.h"
#include "dmReportCounter.h"
#include "kv/Automation.h"

namespace kv {
namespace {

QString ModuleFolder() { return QString::fromStdString(test::BinDir()) + QStringLiteral("/appserver-modules"); }

// A queued job of the tests' program; `fourth` is its last option value ("slow"
// makes the module take its time).
Variant QueuedJob(const char* fourth) {
    Variant request = test::SampleRequest("U01");
    request[0][1] = Variant("TSTRUN");
    Variant values = Variant::Array(1, 2);
    values[1] = Variant("20240101");
    values[2] = Variant(fourth);
    request[2] = values;
    return request;
}

bool WaitUntil(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QThread::msleep(20);
    }
    return true;
}

int CountLines(const std::string& path, const std::string& prefix) {
    std::istringstream in(test::ReadFile(path));
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

std::string StatusOf(const std::string& db, const std::string& job) {
    appserver::TReportCounterStore store(db);
    const auto record = store.Job(job);
    return record ? record->status : "";
}

class RunnerProcessOnEngines : public ::testing::TestWithParam<test::Engine> {};

INSTANTIATE_TEST_SUITE_P(Engines, RunnerProcessOnEngines,
                         ::testing::Values(test::Engine::SQLite, test::Engine::PostgreSQL), test::EngineName);

TEST_P(RunnerProcessOnEngines, ADaemonKilledMidRunFinishesTheJobOnceAfterItsRestart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string why;
    const std::string db = test::StoreFor(GetParam(), dir.path(), &why);
    if (db.empty()) GTEST_SKIP() << why;
    const std::string log = (dir.path() + QStringLiteral("/module.log")).toStdString();
    test::ScopedEnv env("KV_TEST_RUNNER_LOG", log);
    env.Set("KV_TEST_RUNNER_SLOW_MS", "60000");
    std::string slow, quick;
    {
        appserver::TdmReportCounter server(db);
        slow = server.Request(QueuedJob("slow"));
        quick = server.Request(QueuedJob("quick"));
        ASSERT_NE(slow, "ERROR");
    }
    const QStringList args{QStringLiteral("--run-jobs"), QStringLiteral("--module-path"), ModuleFolder(),
                           QStringLiteral("--poll-ms"), QStringLiteral("50")};
    {
        test::DaemonProcess first(QString::fromStdString(db), args);
        ASSERT_NE(first.Port(), 0) << first.Errors().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return CountLines(log, "array|" + slow) == 1; })) << first.Errors().toStdString();
        ::kill(static_cast<pid_t>(first.Pid()), SIGKILL);
        first.Stop();
    }
    EXPECT_EQ(StatusOf(db, slow), "RUNNING") << "the claim outlives the killed server";

    env.Set("KV_TEST_RUNNER_SLOW_MS", "1");
    test::DaemonProcess second(QString::fromStdString(db), args);
    ASSERT_NE(second.Port(), 0) << second.Errors().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return StatusOf(db, slow) == "DONE" && StatusOf(db, quick) == "DONE"; }))
        << StatusOf(db, slow) << " " << second.Errors().toStdString();
    EXPECT_EQ(CountLines(log, "run|" + slow), 1) << "the killed run never finished; the resumed one did";
    EXPECT_EQ(CountLines(log, "run|" + quick), 1);
    appserver::TReportCounterStore store(db);
    std::string history;
    for (const auto& row : store.JobHistory(slow)) history += row.status + ":" + row.messages + "\n";
    EXPECT_NE(history.find("has ended"), std::string::npos) << history;
    EXPECT_NE(history.find("tried again"), std::string::npos) << history;
    EXPECT_EQ(store.IntegrityCheck(), "ok");
}

TEST(RunnerProcess, TheServerCreatedInProcessRunsJobsWhenAskedTo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string db = (dir.path() + QStringLiteral("/appserver.sqlite")).toStdString();
    const std::string log = (dir.path() + QStringLiteral("/module.log")).toStdString();
    const std::string reg = test::WriteFile(dir.path() + QStringLiteral("/registry.reg"),
                                            test::RegistryText(appserver::kReportCounterProgId, "ReportCounterS.so"));
    test::ScopedEnv env("KVN_REGISTRY", reg);
    env.Set("KVN_LIBRARY_PATH", test::BinDir());
    env.Set("KVN_APPSERVER_DB", db);
    env.Set("KVN_APPSERVER_RUN_JOBS", "1");
    env.Set("KVN_APPSERVER_MODULE_PATH", ModuleFolder().toStdString());
    env.Set("KV_TEST_RUNNER_LOG", log);
    Variant server = CreateOleObject(appserver::kReportCounterProgId);
    const std::string job = server.Call("Request", QueuedJob("quick")).ToString();
    ASSERT_NE(job, "ERROR");
    EXPECT_TRUE(WaitUntil([&] { return StatusOf(db, job) == "DONE"; })) << StatusOf(db, job);
    EXPECT_EQ(CountLines(log, "run|" + job), 1);
}

TEST(RunnerProcess, ADaemonWithoutModuleFoldersRefusesToRunJobs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string reg = test::WriteFile(dir.path() + QStringLiteral("/registry.reg"),
                                            test::RegistryText(appserver::kReportCounterProgId, "ReportCounterS.so"));
    test::ScopedEnv env("KVN_REGISTRY", reg);  // no ServerPath in it
    test::DaemonProcess daemon(dir.path() + QStringLiteral("/appserver.sqlite"), {QStringLiteral("--run-jobs")});
    EXPECT_EQ(daemon.Port(), 0);
    EXPECT_TRUE(daemon.Errors().contains(QStringLiteral("--module-path"))) << daemon.Errors().toStdString();
}

// A store that cannot be opened for a while (its folder is not there yet) stops
// no runner: it says why, tries again, and runs the jobs once the store is back.
TEST(RunnerProcess, ARunnerWaitsOutAStoreThatRefusesForAWhile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/later");
    const std::string db = (folder + QStringLiteral("/appserver.sqlite")).toStdString();
    const std::string log = (dir.path() + QStringLiteral("/module.log")).toStdString();
    test::ScopedEnv env("KV_TEST_RUNNER_LOG", log);
    appserver::TJobRunner::Options options;
    options.moduleFolders = {ModuleFolder()};
    appserver::TJobRunnerThread runner(db, options, 20);
    ASSERT_TRUE(WaitUntil([&] { return !runner.LastError().empty(); }));
    EXPECT_NE(runner.LastError().find("does not exist"), std::string::npos) << runner.LastError();

    ASSERT_TRUE(QDir().mkpath(folder));
    std::string job;
    {
        appserver::TdmReportCounter server(db);
        job = server.Request(QueuedJob("quick"));
    }
    EXPECT_TRUE(WaitUntil([&] { return StatusOf(db, job) == "DONE"; })) << runner.LastError();
    EXPECT_EQ(CountLines(log, "run|" + job), 1);
}

// On PostgreSQL a statement stuck behind another connection's lock fails its
// call after the store's statement timeout, with an error that says so, instead
// of holding the caller; the runner says why, and runs the job once the lock goes.
TEST(RunnerProcess, AStatementStuckBehindALockFailsByTheStatementTimeoutAndTheRunnerGoesOn) {
    std::string why;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string url = test::StoreFor(test::Engine::PostgreSQL, dir.path(), &why);
    if (url.empty()) GTEST_SKIP() << why;
    const std::string db = url + "?statement_timeout=300";
    const std::string log = (dir.path() + QStringLiteral("/module.log")).toStdString();
    test::ScopedEnv env("KV_TEST_RUNNER_LOG", log);
    appserver::TdmReportCounter server(db);
    const std::string first = server.Request(QueuedJob("quick"));
    ASSERT_NE(first, "ERROR") << server.ErrorDescript();

    // Another connection takes the jobs table and keeps it.
    const QString blockerName = QStringLiteral("kv-test-blocker");
    {
        const QUrl at(QString::fromStdString(url));
        QSqlDatabase blocker = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), blockerName);
        blocker.setHostName(at.host());
        blocker.setPort(at.port());
        blocker.setUserName(at.userName());
        blocker.setDatabaseName(at.path().mid(1));
        ASSERT_TRUE(blocker.open()) << blocker.lastError().text().toStdString();
        QSqlQuery lock(blocker);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(lock.exec(QStringLiteral("LOCK TABLE jobs IN ACCESS EXCLUSIVE MODE")));

        // A submission fails by the timeout and says so; nothing is stored.
        const std::string refused = server.Request(QueuedJob("quick"));
        EXPECT_EQ(refused, "ERROR");
        EXPECT_NE(server.ErrorDescript().find("statement timeout"), std::string::npos) << server.ErrorDescript();
        // So does a runner's claim, on its own store.
        appserver::TJobRunner::Options options;
        options.moduleFolders = {ModuleFolder()};
        appserver::TJobRunnerThread runner(db, options, 20);
        ASSERT_TRUE(WaitUntil([&] { return runner.LastError().find("statement timeout") != std::string::npos; }))
            << runner.LastError();
        EXPECT_EQ(CountLines(log, "run|"), 0);

        ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
        // The same server object and the same runner carry on.
        const std::string second = server.Request(QueuedJob("quick"));
        ASSERT_NE(second, "ERROR") << server.ErrorDescript();
        EXPECT_TRUE(WaitUntil([&] { return StatusOf(db, first) == "DONE" && StatusOf(db, second) == "DONE"; }))
            << runner.LastError();
        EXPECT_EQ(CountLines(log, "run|" + first), 1);
        EXPECT_EQ(CountLines(log, "run|" + second), 1);
        blocker.close();
    }
    QSqlDatabase::removeDatabase(blockerName);
    appserver::TReportCounterStore store(db);
    EXPECT_EQ(store.JobCount(), 2);
    EXPECT_EQ(store.IntegrityCheck(), "ok");
}

TEST(StoreSetting, AStatementTimeoutThatIsNoNumberOfMillisecondsIsRefused) {
    std::string why;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string url = test::StoreFor(test::Engine::PostgreSQL, dir.path(), &why);
    if (url.empty()) GTEST_SKIP() << why;
    for (const char* bad : {"abc", "-1", "30s", "86400001", ""}) {
        SCOPED_TRACE(bad);
        try {
            appserver::TReportCounterStore store(url + "?statement_timeout=" + bad);
            ADD_FAILURE() << "opened";
        } catch (const appserver::EStoreError& e) {
            EXPECT_NE(std::string(e.what()).find("statement_timeout"), std::string::npos) << e.what();
        }
    }
    // 0 turns it off; the largest allowed is taken.
    for (const char* good : {"0", "86400000"}) {
        appserver::TReportCounterStore store(url + "?statement_timeout=" + good);
        EXPECT_EQ(store.IntegrityCheck(), "ok") << good;
    }
}

}  // namespace
}  // namespace kv
