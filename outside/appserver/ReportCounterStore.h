// The application server's storage: condition schemes, user rights and the job
// queue, through Qt SQL in one SQLite file (the default) or in a PostgreSQL
// database that several servers, on several machines, share.
//
// The connection setting (--db, $KVN_APPSERVER_DB) is a file path, or for
// PostgreSQL a URL: postgresql://[user[:password]@]host[:port]/dbname[?key=value&...]
// whose options go to libpq as they are (e.g. sslmode=require, host=/run/postgresql
// for a socket folder, connect_timeout, 10 seconds unless given), except
// statement_timeout: the store's own limit in milliseconds on any one statement
// (kDefaultStatementTimeoutMs unless given, 0 for none), after which the call
// fails with EStoreError saying so rather than waiting on, e.g., a lock another
// connection holds. The server
// creates and upgrades the layout on both engines. On PostgreSQL every client text
// is kept as bytea and the kind of a scheme's values in a column beside it, so
// every value comes back byte for byte and of the kind it was stored as.
//
// Each store owns its own database connection (a unique connection name), usable
// only on the thread that created the store. Several stores, in several threads
// or processes, may share one file: it runs in WAL mode with a busy timeout, and
// every write is one transaction that takes the write lock at its start.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QSqlDatabase>
#include <QString>

#include "kv/Variant.h"

namespace kv::appserver {

// On PostgreSQL, the longest any one statement may take unless the setting's
// statement_timeout says otherwise; the largest it may say (a day).
inline constexpr std::int64_t kDefaultStatementTimeoutMs = 30 * 1000;
inline constexpr std::int64_t kMaxStatementTimeoutMs = 24 * 60 * 60 * 1000;

// The database cannot be opened, or a statement failed.
class EStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One condition scheme. Name, field list and value text keep their kind: text that
// arrives as Bytes (a code-page encoding) is stored and returned as Bytes. Every
// text comes back byte for byte as it was sent. A name is one name whether it
// travels as Bytes or as String: the kind does not make a second scheme.
struct SchemeRow {
    Variant name;         // NCONDITION
    std::string creator;  // CREATOR
    std::string programme;  // PROGRAMME
    Variant fieldList;    // SCONDITION
    Variant valueText;    // VCONDITION
    std::string createDate;  // CREATE_DATE, YYYYMMDD
};

struct SchemeKey {
    Variant name;
    std::string creator;
    std::string programme;
};

// What GetPower answers for one user and program.
struct RightsRow {
    std::string power;  // "text,Y,Y,rights,text,text"
    std::string extra1;
    std::string extra2;
    std::string limitPrefix;
    std::vector<std::string> limitItems;
};

struct NewJob {
    std::string user;
    std::string program;
    std::string kind;
    std::int32_t mode = 0;
    std::string computer;
    std::string status;
    std::string request;  // the whole request, as kv_wire CBOR
    // The client's key for this submission; "" for none. A second AddJob with the
    // same key (and user) returns the first one's number and stores nothing.
    std::string submitKey;
    // When the job runner takes it up (JobPlan.h): a moment, "" at once; nullopt
    // for a job the runner leaves alone (one the client runs itself).
    std::optional<std::string> due;
    // Why the request cannot run; the runner fails the job with it.
    std::string planError;
};

// A job a runner holds: it alone runs it until it finishes it or its claim is
// taken over as that of a dead runner.
struct ClaimedJob {
    std::string jobNo;
    std::string user;
    std::string program;
    std::string kind;
    std::int32_t mode = 0;
    std::string request;    // kv_wire CBOR
    std::string due;        // the moment the run was due ("" at once)
    std::string planError;
    std::int32_t runs = 0;  // runs of the schedule already past (run or skipped)
    std::int32_t attempt = 0;  // attempts at the current run, this one included
    std::string claimedBy;
};

// A runner's record: its heartbeat says it is alive until heartbeatMs + leaseMs.
struct RunnerRow {
    std::string id;
    std::string host;
    std::int64_t pid = 0;
    std::int64_t heartbeatMs = 0;  // the runner's clock, ms since the epoch
    std::int64_t leaseMs = 0;
};

// A claim as another runner sees it, with the record of the runner that holds it
// (nullopt when that runner has none any more).
struct ClaimRow {
    ClaimedJob job;
    std::optional<RunnerRow> runner;
};

// Notice channels: the three flags of a recipient (message, SMS, mail).
inline constexpr const char* kChannelMessage = "MSG";
inline constexpr const char* kChannelSms = "SMS";
inline constexpr const char* kChannelMail = "MAIL";

struct NoticeRow {
    std::string jobNo;
    std::string recipient;   // the recipient's ID
    std::string name;
    std::string channel;     // kChannel...
    std::string address;     // ID, mobile number or mail address; "" when the recipient gave none
    std::string outcome;     // the run's status (DONE or FAILED)
    std::string text;
    std::string created;     // UTC, ISO 8601 (filled by the store)
    std::string program;     // the job's program (read back from the job, not stored twice)
};

// What a runner writes when it ends its claim, in one transaction.
struct RunOutcome {
    std::string status;              // DONE or FAILED
    std::string messages;            // the module's messages or the reason
    std::optional<std::string> nextDue;  // the next run of a periodic job; nullopt: no more runs
    std::int32_t runs = 0;           // runs of the schedule past after this one
    std::string waitingMessage;      // the WAITING row's text when there is a next run
    std::vector<NoticeRow> notices;
};

struct JobRecord {
    std::string jobNo;
    std::string user;
    std::string program;
    std::string kind;
    std::int32_t mode = 0;
    std::string computer;
    std::string created;  // UTC, ISO 8601
    std::string status;
    std::string request;
};

struct JobStatusRow {
    std::string status;
    std::string messages;
    std::optional<double> clientTime;  // the client's date-time value, when it sent one
    std::string recorded;              // server time, UTC, ISO 8601
};

class TReportCounterStore {
public:
    // Opens (and on first use creates) the database file, or connects to the
    // PostgreSQL database and creates its tables when it has none.
    explicit TReportCounterStore(const std::string& path);
    ~TReportCounterStore();
    TReportCounterStore(const TReportCounterStore&) = delete;
    TReportCounterStore& operator=(const TReportCounterStore&) = delete;

    // $KVN_APPSERVER_DB, else <user data dir>/kvn/appserver.sqlite (the folder is
    // created when missing).
    static std::string DefaultPath();

    const std::string& Path() const noexcept { return path_; }
    // True for a PostgreSQL URL (postgresql:// or postgres://).
    static bool IsServerUrl(const std::string& setting);

    // Schemes of one user and program, ordered by name.
    std::vector<SchemeRow> LoadSchemes(const std::string& creator, const std::string& programme);
    enum class SaveResult { Inserted, Replaced, NameTaken };
    SaveResult SaveScheme(const SchemeRow& row, bool replace);
    // True when a scheme was removed.
    bool DeleteScheme(const SchemeKey& key);
    enum class RenameResult { Renamed, NotFound, NameTaken };
    RenameResult RenameScheme(const SchemeKey& from, const SchemeKey& to);

    std::optional<RightsRow> Rights(const std::string& user, const std::string& program);
    // A user's sign-in credential, kept as a salted, iterated hash; "" removes it.
    void SetCredential(const std::string& user, const std::string& secret);
    // True when the user has a credential and the secret matches it.
    bool CheckCredential(const std::string& user, const std::string& secret);
    void SetRights(const std::string& user, const std::string& program, const RightsRow& rights);

    // Stores the job and its first status row in one transaction and returns its
    // number: eight digits, unique. Raises EStoreError when the numbers run out.
    std::string AddJob(const NewJob& job);
    // Appends a status row and makes it the job's status; false for an unknown job.
    bool AppendJobStatus(const std::string& jobNo, const std::string& status, const std::string& messages,
                         std::optional<double> clientTime);
    std::optional<JobRecord> Job(const std::string& jobNo);
    std::vector<JobStatusRow> JobHistory(const std::string& jobNo);
    std::int64_t JobCount();

    // ---- the job runner's side (JobRunner.h) ----
    // Records (or refreshes) a runner's heartbeat.
    void BeatRunner(const RunnerRow& runner);
    void RemoveRunner(const std::string& runnerId);
    // In one transaction: the first job due at `nowMoment` that nobody holds (real
    // time before the rest, then by due moment, then in submission order) becomes
    // runnerId's, with its attempt counted and a RUNNING row saying `note`.
    std::optional<ClaimedJob> ClaimNext(const std::string& runnerId, const std::string& nowMoment,
                                        const std::string& note);
    // Every job some runner holds now.
    std::vector<ClaimRow> Claims();
    // Ends claimedBy's claim: status, history (DONE/FAILED, then WAITING when a
    // next run is due) and notices in one transaction. False, writing nothing,
    // when the job is not claimedBy's (another runner took the claim over).
    bool FinishRun(const std::string& jobNo, const std::string& claimedBy, const RunOutcome& outcome);
    // Gives claimedBy's claim back to the queue (status WAITING, `why` in the
    // history) so the run is tried again; false when the claim is not claimedBy's.
    bool ReleaseClaim(const std::string& jobNo, const std::string& claimedBy, const std::string& why);
    // The notices of one recipient, oldest first, each with its job's program.
    std::vector<NoticeRow> Notices(const std::string& recipient);
    // SQLite's integrity check: "ok" or its findings. On PostgreSQL, which checks
    // its own pages, the store's consistency (numbered jobs, no orphan rows).
    std::string IntegrityCheck();

private:
    class Transaction;
    void Open();
    // Notes which file the connection opened, so it can be handed to the next
    // store of this thread for the same file (SQLite files only).
    void RememberFile();
    void OpenServer();
    void CreateServerSchema();
    SaveResult SaveServerScheme(const SchemeRow& row, bool replace);
    std::string ServerIntegrityCheck();
    void CreateSchema();
    int SchemaVersion();
    void CanonicalizeNames();
    void PlanQueuedJobs();

    std::string path_;
    QString connection_;
    QSqlDatabase db_;
    // Writers of this file in this process take it before SQLite's write lock.
    std::mutex* writer_ = nullptr;
    // PostgreSQL orders writers itself: each store there queues on its own mutex only.
    std::mutex ownWriter_;
    std::string shown_;  // the setting without its password, for messages
    // The file the connection opened: device, inode, status-change time (ns).
    std::optional<std::array<std::uint64_t, 3>> fileId_;
};

}  // namespace kv::appserver
