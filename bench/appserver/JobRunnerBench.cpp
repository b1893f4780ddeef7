// Jobs per second that job runners claim, run and finish on one store: J queued
// jobs of a light server module (the runner tests' TSTRUNS.so, which does
// nothing but answer), run by 1, 2 and 4 runners (threads, each with its own
// store connection, as separate daemons would be), each count on a fresh
// database in the same run so the figures compare under the same machine load;
// on SQLite (a file) and on PostgreSQL (a throw-away loopback cluster made for
// the run, synchronous_commit=off, as close as PostgreSQL comes to SQLite's
// WAL with synchronous=NORMAL: a crash may lose the last commits, never corrupt).
//
//   kv_jobrunner_bench [--jobs J] [--module-dir DIR] [--sqlite-only]
//
// Prints per engine and runner count: jobs/s, whether every job ran exactly once
// (status DONE, one RUNNING row), the throughput over that of one runner on the
// same engine, and PostgreSQL's over SQLite's for the same runner count.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "JobRunner.h"
#include "PostgresCluster.h"
#include "ReportCounterStore.h"
#include "dmReportCounter.h"
#include "kv/Library.h"

namespace {

using namespace kv;
using namespace kv::appserver;

Variant LightJob() {
    Variant env = Variant::Array(1, 12);
    const char* texts[] = {"TSTRUN", "", "", "C01", "U01", "SDTest60"};
    for (int i = 1; i <= 6; ++i) env[i] = Variant(texts[i - 1]);
    env[7] = Variant::Date(45383.5);
    env[8] = Variant("TSTRUNS.Class1");
    env[9] = Variant("R");
    env[10] = Variant(std::int32_t{0});
    env[11] = Variant::Date(45383.5);
    env[12] = Variant("");
    Variant values = Variant::Array(1, 1);
    values[1] = Variant("20240101");
    return Variant::ArrayOf({env, Variant::ArrayOf({Variant("x")}), values});
}

struct Round {
    double jobsPerSecond = 0;
    bool exactlyOnce = false;
};

// db: a fresh store setting (a new file or database).
Round RunRound(const std::string& db, int runners, int jobs, const QString& moduleDir) {
    {
        TdmReportCounter server(db);
        for (int i = 0; i < jobs; ++i) server.Request(LightJob());
    }
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> threads;
    for (int r = 0; r < runners; ++r) {
        threads.emplace_back([&] {
            TReportCounterStore store(db);
            TSystemClock clock;
            TJobRunner::Options options;
            options.moduleFolders = {moduleDir};
            TJobRunner(store, clock, options).RunDue();
        });
    }
    for (auto& t : threads) t.join();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    Round round;
    round.jobsPerSecond = jobs / seconds;
    TReportCounterStore store(db);
    round.exactlyOnce = true;
    for (int i = 1; i <= jobs && round.exactlyOnce; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%08d", i);
        const auto job = store.Job(number);
        int running = 0;
        for (const auto& row : store.JobHistory(number)) running += row.status == "RUNNING" ? 1 : 0;
        round.exactlyOnce = job && job->status == "DONE" && running == 1;
    }
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int jobs = 2000;
    bool sqliteOnly = false;
    QString moduleDir = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-modules");
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--jobs") && i + 1 < argc) {
            jobs = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--module-dir") && i + 1 < argc) {
            moduleDir = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--sqlite-only")) {
            sqliteOnly = true;
        } else {
            std::fprintf(stderr, "usage: kv_jobrunner_bench [--jobs J] [--module-dir DIR] [--sqlite-only]\n");
            return 2;
        }
    }
    if (jobs < 1) return 2;
    QTemporaryDir dir;
    std::optional<test::PostgresCluster> cluster;
    if (!sqliteOnly) cluster.emplace(QStringLiteral("-c synchronous_commit=off"));
    std::printf("engine      runners  jobs  jobs/s    exactly-once  x_one_runner  x_sqlite\n");
    const int counts[] = {1, 2, 4};
    double sqlite[3] = {0, 0, 0};
    bool allOnce = true;
    for (const bool pg : {false, true}) {
        if (pg && !cluster) break;
        if (pg && !cluster->Running()) {
            std::printf("postgresql  skipped: %s\n", cluster->Reason().c_str());
            break;
        }
        double one = 0;
        for (int i = 0; i < 3; ++i) {
            const std::string db =
                pg ? cluster->NewDatabase()
                   : (dir.path() + QStringLiteral("/bench%1.sqlite").arg(counts[i])).toStdString();
            if (db.empty()) {
                std::printf("postgresql  no database: %s\n", cluster->Reason().c_str());
                return 1;
            }
            const Round r = RunRound(db, counts[i], jobs, moduleDir);
            if (i == 0) one = r.jobsPerSecond;
            if (!pg) sqlite[i] = r.jobsPerSecond;
            allOnce = allOnce && r.exactlyOnce;
            std::printf("%-10s  %7d  %4d  %8.1f  %-12s  %-12.2f  %s\n", pg ? "postgresql" : "sqlite", counts[i], jobs,
                        r.jobsPerSecond, r.exactlyOnce ? "yes" : "NO", r.jobsPerSecond / one,
                        pg ? QByteArray::number(r.jobsPerSecond / sqlite[i], 'f', 2).constData() : "-");
            std::fflush(stdout);
        }
    }
    return allOnce ? 0 : 1;
}
