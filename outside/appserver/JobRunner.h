// The job runner: runs the jobs of the application server's queue.
//
// What runs when (the request's environment entries 9 to 11, JobPlan.h): a queued
// job (mode 0) in submission order, a real-time job (mode 1) at once and before
// queued ones, a timed job (mode 2) at its set moment, a periodic job (kind letter
// in lower case) on each run of its period within its cycle range. Every run of a
// periodic job gets the option values recomputed for that run's day by
// kv::schedule::ApplyDynamicDates (hourly jobs: the run's day).
//
// A run loads "<Program>S.so" from the server's module folders and drives its
// controller as the dialog's own server-job run does (kv/ServerModule.h): RunJob
// with [JobNo, ExtName (entry 14, else ""), CompanyID, UserID, DbName, the option
// values, output flag (entry 13, else 1), kind letter in upper case, FileBase,
// ProductID, true, interface code page], or the 7-element array for kind "B";
// then Finish and Release. FileBase is the job number's first 8 characters and
// the run's number in four digits ("0001" for a job that runs once), so the runs
// of a periodic job do not overwrite each other's reports.
//
// History (job_status): RUNNING when claimed, then DONE or FAILED with the
// module's messages or the reason, then WAITING with the next run for a periodic
// job that has one. After each run one notice per recipient and channel of
// entry 12 goes to the outbox (TdmReportCounter's GetNotices reads them).
//
// Claims and restart safety: a job is claimed in the store in one transaction
// (claimed_by, claimed_at, attempt) before it runs, so two runners never run it
// both. Every runner keeps a heartbeat row; a claim whose runner has no row, whose
// lease (heartbeat + lease) has passed, or whose process on this host is gone, is
// a dead runner's; so is a claim of this runner's own when it is not running
// (an error of the store left it behind). Recover() takes such claims over: the run is tried again, or
// fails with the reason when the job's kind is "B" (it may change data, so it is
// not run twice) or it has had maxAttempts attempts. A periodic job that missed
// runs (the server was down) runs once, for the latest missed run, and its history
// names the runs it skipped; skipped runs count toward an "end after N runs".
//
// Threads: a TJobRunner belongs to the thread that made its store. Tests drive
// it with their own clock (RunOne, RunDue, Recover) and never wait; a process
// runs it on a thread of its own with TJobRunnerThread.
#pragma once

#include <QDateTime>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ReportCounterStore.h"
#include "kv/Variant.h"

namespace kv::appserver {

// The runner's notion of now: local wall-clock time. Tests replace it.
class IClock {
public:
    virtual ~IClock() = default;
    virtual QDateTime Now() const = 0;
};

class TSystemClock final : public IClock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

// YYYYMMDDHHMMSS of a local time.
std::string MomentText(const QDateTime& t);

// The server's module folders and interface code page as the server
// configuration gives them: the registry value "ServerPath" of
// HKLM\Software\KVN\Vornik, then its VornikS.ini: the [WorkDLLPath] lines' values
// (relative ones against ServerPath), else ServerPath + "S_PKG/"; [CodePage]
// UICodePage (default "936"). Empty folders when there is no ServerPath.
struct ServerModuleSettings {
    QStringList folders;
    std::string uiCodePage = "936";
};
ServerModuleSettings ReadServerModuleSettings();

// One recipient of entry 12.
struct Recipient {
    std::string id;
    std::string name;
    std::string mobile;
    std::string mail;
    bool message = false, sms = false, mail_ = false;
};

// Bounds on the recipient list: it comes from a client and is not trusted.
inline constexpr std::size_t kMaxRecipientXmlBytes = 64 * 1024;
inline constexpr std::size_t kMaxRecipients = 200;
inline constexpr std::size_t kMaxRecipientField = 256;

// Entry 12: the recipient XML (elements R1, R2, ... of the document element with
// ID, Name, Mob, Mail, Type and Msg "YNN"), "N" or "" for none; the earlier
// edition's integer (1 none, 2 message, 3 pager (SMS), 4 both) notifies the
// submitter. Recipients without an ID are skipped; nullopt with the reason when
// the text is too large, is no XML or holds too many recipients or too long a
// field.
std::optional<std::vector<Recipient>> ReadRecipients(const Variant& entry, const std::string& submitter,
                                                     std::string* why = nullptr);

class TJobRunner {
public:
    struct Options {
        QStringList moduleFolders;     // searched in order for <Program>S.so
        std::string uiCodePage = "936";
        std::int32_t productId = 0;    // ProductID handed to the modules
        std::int64_t leaseMs = 60 * 1000;
        int maxAttempts = 3;           // attempts at one run before it fails
        std::string id;                // "" : host:pid:random
        std::string host;              // "" : this machine's name
        std::int64_t pid = 0;          // 0 : this process
    };

    TJobRunner(TReportCounterStore& store, const IClock& clock, Options options);

    const std::string& Id() const noexcept { return options_.id; }
    // Writes this runner's heartbeat.
    void Beat();
    // Takes over the claims of dead runners; returns how many.
    int Recover();
    // Claims the next due job and runs it; false when none is due.
    bool RunOne();
    // RunOne until nothing is due (at most `limit` runs); returns the runs.
    int RunDue(int limit = 1 << 30);

private:
    struct RunResult {
        bool ok = false;
        std::string messages;
    };
    RunResult RunModule(const std::string& program, const std::string& kind, const Variant& job) const;
    RunOutcome Execute(const ClaimedJob& job);
    std::vector<NoticeRow> NoticesFor(const ClaimedJob& job, const Variant* request, const std::string& status,
                                      const std::string& text) const;
    bool Dead(const ClaimRow& claim, std::int64_t nowMs, std::string* why) const;

    TReportCounterStore& store_;
    const IClock& clock_;
    Options options_;
};

// A runner on a thread of its own with its own store connection and the system
// clock; a second thread keeps its heartbeat while a run takes long. It recovers
// dead runners' claims at start and every lease, and looks for due jobs every
// pollMs (or at once after Wake). Stops (finishing the run in progress) when
// destroyed.
class TJobRunnerThread {
public:
    // Wakes every runner thread of this process: a job was just submitted.
    static void WakeAll();

    TJobRunnerThread(std::string databasePath, TJobRunner::Options options, int pollMs = 1000);
    ~TJobRunnerThread();
    TJobRunnerThread(const TJobRunnerThread&) = delete;
    TJobRunnerThread& operator=(const TJobRunnerThread&) = delete;

    void Wake();
    const std::string& Id() const noexcept { return options_.id; }
    // The last error that stopped a pass (a store that cannot be opened, ...).
    std::string LastError() const;

private:
    void Loop();
    void BeatLoop();
    bool WaitFor(int ms);

    std::string path_;
    TJobRunner::Options options_;
    int pollMs_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool woken_ = false;
    std::string lastError_;
    std::thread runner_;
    std::thread beater_;
};

}  // namespace kv::appserver
