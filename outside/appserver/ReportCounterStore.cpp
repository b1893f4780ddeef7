#include "ReportCounterStore.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <array>
#include <map>
#include <optional>
#include <utility>
#include <sys/stat.h>
#include <memory>

#include "JobPlan.h"
#include "kv/Utf8.h"
#include "kv/Wire.h"

namespace kv::appserver {
namespace {

// 1: the first layout. 2: scheme names in one canonical form with their kind
// beside them; submission keys on jobs. 3: sign-in credentials. 4: the job
// runner: due moments and claims on jobs, runners, the notice outbox.
constexpr int kSchemaVersion = 4;
constexpr int kCredentialRounds = 20000;
constexpr int kBusyTimeoutMs = 10000;
// Job numbers have exactly eight characters: clients derive a report key from the
// first eight characters of a job number, so those must tell jobs apart.
constexpr long long kLastJobId = 99999999;

[[noreturn]] void Fail(const QString& what, const QSqlError& error) {
    // PostgreSQL cancels a statement that ran past statement_timeout (57014): say
    // so plainly, so the one reading the log looks for a held lock or a stuck query.
    if (error.nativeErrorCode() == QLatin1String("57014") && error.text().contains(QLatin1String("statement timeout")))
        throw EStoreError((what + QStringLiteral(": the database did not answer within the store's statement timeout"
                                                 " (statement_timeout of the database setting): ") +
                           error.text())
                              .toStdString());
    throw EStoreError((what + ": " + error.text()).toStdString());
}

QSqlQuery Prepare(const QSqlDatabase& db, const char* sql) {
    QSqlQuery q(db);
    if (!q.prepare(QString::fromLatin1(sql))) Fail(QStringLiteral("cannot prepare a statement"), q.lastError());
    return q;
}

void Exec(QSqlQuery& q) {
    if (!q.exec()) Fail(QStringLiteral("statement failed"), q.lastError());
}

void ExecDirect(const QSqlDatabase& db, const char* sql) {
    QSqlQuery q(db);
    if (!q.exec(QString::fromLatin1(sql))) Fail(QStringLiteral("statement failed"), q.lastError());
}

// Qt binds a null QString as SQL NULL; an empty text must stay an empty text.
QString NonNull(QString s) { return s.isNull() ? QStringLiteral("") : s; }
QString QText(const std::string& s) { return NonNull(QString::fromStdString(s)); }

// Texts are stored as sent: valid UTF-8 as TEXT, anything else as a BLOB of the
// same bytes. A QString would turn every invalid byte into U+FFFD, and two user
// IDs that differ only there would become one.
QVariant Q(const std::string& s) {
    if (!IsValidUtf8(s)) return QVariant(QByteArray(s.data(), static_cast<qsizetype>(s.size())));
    return QVariant(QText(s));
}
bool IsPg(const QSqlDriver* driver) { return driver && driver->dbmsType() == QSqlDriver::PostgreSQL; }
bool IsPg(const QSqlDatabase& db) { return IsPg(db.driver()); }

// On PostgreSQL every text a client sent is a bytea of its bytes: a text column
// there refuses bytes that are not valid UTF-8 (and NUL), so no value could keep
// its bytes. Equal bytes are one value on both engines.
void BindText(QSqlQuery& q, const std::string& s) {
    if (IsPg(q.driver()))
        q.addBindValue(QByteArray(s.data(), static_cast<qsizetype>(s.size())));
    else
        q.addBindValue(Q(s));
}

std::string S(const QVariant& v) {
    if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray raw = v.toByteArray();
        return std::string(raw.constData(), static_cast<std::size_t>(raw.size()));
    }
    return v.toString().toStdString();
}

// A scheme name is one name whatever kind it travelled as: the column holds its
// bytes in the canonical form of Q, the kind goes in a column of its own.
int NameKind(const Variant& name) { return name.Type() == VarType::Bytes ? 1 : 0; }
void BindName(QSqlQuery& q, const Variant& name) { BindText(q, name.ToString()); }
Variant NameFromColumns(const QVariant& name, const QVariant& kind) {
    std::string bytes = S(name);
    return kind.toInt() == 1 ? Variant::Bytes(std::move(bytes)) : Variant(std::move(bytes));
}

// Text keeps its kind in the database: Bytes as a BLOB, String as TEXT (or as a
// BLOB when it is not valid UTF-8, so no byte is lost on the way through QString).
QVariant ToColumn(const Variant& v) {
    const std::string bytes = v.ToString();
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (v.Type() == VarType::Bytes) return QVariant(raw);
    const QString text = QString::fromUtf8(raw);
    if (text.toUtf8() != raw) return QVariant(raw);
    return QVariant(NonNull(text));
}

// PostgreSQL keeps the kind ToColumn gives a value in a column of its own beside
// the bytes: 1 for what SQLite holds as a BLOB (and reads back as Bytes).
int ColumnKind(const Variant& v) { return ToColumn(v).typeId() == QMetaType::QByteArray ? 1 : 0; }
Variant FromColumns(const QVariant& bytes, const QVariant& kind) {
    std::string raw = S(bytes);
    return kind.toInt() == 1 ? Variant::Bytes(std::move(raw)) : Variant(std::move(raw));
}

Variant FromColumn(const QVariant& v) {
    if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray raw = v.toByteArray();
        return Variant::Bytes(std::string(raw.constData(), static_cast<std::size_t>(raw.size())));
    }
    return Variant(v.toString().toStdString());
}

QString NowUtc() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

bool IsUniqueViolation(const QSqlError& e) {
    // PostgreSQL's driver reports the SQLSTATE: 23505 is unique_violation.
    if (e.nativeErrorCode() == QLatin1String("23505")) return true;
    // SQLITE_CONSTRAINT_UNIQUE is 2067, SQLITE_CONSTRAINT_PRIMARYKEY 1555; a driver
    // that reports only the primary code (19, any constraint) is told by the text.
    const QString code = e.nativeErrorCode();
    if (code == QLatin1String("2067") || code == QLatin1String("1555")) return true;
    return code == QLatin1String("19") && e.databaseText().contains(QLatin1String("UNIQUE"));
}

// Unique in the process even when two copies of this code are loaded (a host that
// links the server and loads ReportCounterS.so too): the store's address is part
// of the name.
QString ConnectionNameFor(const void* store) {
    static std::atomic<unsigned long long> counter{0};
    return QStringLiteral("kv-appserver-%1-%2").arg(reinterpret_cast<quintptr>(store), 0, 16).arg(++counter);
}

// The identity of the file a connection opened: a file removed and made again
// at the same path is another database, even when it gets the old inode number
// back (its status-change time tells them apart; a file changed in place since
// is merely opened again).
using TFileId = std::array<std::uint64_t, 3>;

std::optional<TFileId> FileIdOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return TFileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::uint64_t>(st.st_ctim.tv_sec) * 1000000000ULL +
                       static_cast<std::uint64_t>(st.st_ctim.tv_nsec)};
}

void CloseConnection(const QString& name) {
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The SQLite connections this thread's stores let go of, one per file. Every
// server object opens a store, and opening one costs more than a dialog's worth of
// queries (opening the file, its settings, SQLite reading the schema again for the
// first statement); a store made later for the same file takes the connection the
// last one left. Nothing read is kept: SQLite reads the file again at each
// statement outside a transaction, so other connections' and processes' commits
// are seen as with a new connection. A connection belongs to the thread that
// opened it: each thread has its own pool, closed when the thread ends.
class TIdleConnections {
public:
    ~TIdleConnections() {
        for (const TEntry& e : entries_) CloseConnection(e.name);
    }
    // An idle connection to the file now at path, else none.
    std::optional<std::pair<QString, TFileId>> Take(const std::string& path) {
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const TEntry& e) { return e.path == path; });
        if (it == entries_.end()) return std::nullopt;
        const TEntry entry = *it;
        entries_.erase(it);
        if (FileIdOf(path) != entry.file) {
            CloseConnection(entry.name);
            return std::nullopt;
        }
        return std::make_pair(entry.name, entry.file);
    }
    // Keeps the connection for the next store of the file (closing the one kept
    // before, if any).
    void Put(const QString& name, const std::string& path, const TFileId& file) {
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const TEntry& e) { return e.path == path; });
        if (it != entries_.end()) {
            CloseConnection(it->name);
            entries_.erase(it);
        }
        if (entries_.size() >= kMaxFiles) {
            CloseConnection(entries_.front().name);
            entries_.erase(entries_.begin());
        }
        entries_.push_back({name, path, file});
    }

private:
    static constexpr std::size_t kMaxFiles = 4;
    struct TEntry {
        QString name;
        std::string path;
        TFileId file;
    };
    std::vector<TEntry> entries_;
};

TIdleConnections& IdleConnections() {
    thread_local TIdleConnections pool;
    return pool;
}

// Writers of one database file in this process queue here before they ask SQLite
// for its write lock. Left to SQLite's busy handler, each waiting session sleeps in
// growing steps (tens of milliseconds) instead of waking when the writer before it
// commits: with many sessions, a submission's p99 grew tenfold. Other processes
// sharing the file still wait through the busy timeout.
std::mutex& WriterMutexFor(const std::string& path) {
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<std::mutex>> writers;
    std::error_code ec;
    std::string key = std::filesystem::weakly_canonical(path, ec).string();
    if (ec || key.empty()) key = path;
    const std::lock_guard lock(guard);
    std::unique_ptr<std::mutex>& writer = writers[key];
    if (!writer) writer = std::make_unique<std::mutex>();
    return *writer;
}

}  // namespace

// One write transaction. BEGIN IMMEDIATE takes the write lock up front, so two
// writers never deadlock upgrading a read lock; writers of this process take
// turns on the file's mutex first, and the busy timeout makes one of another
// process wait.
class TReportCounterStore::Transaction {
public:
    // On PostgreSQL a plain BEGIN: rows are locked as statements reach them.
    Transaction(const QSqlDatabase& db, std::mutex& writer) : turn_(writer), db_(db) {
        ExecDirect(db_, IsPg(db_) ? "BEGIN" : "BEGIN IMMEDIATE");
    }
    ~Transaction() {
        if (!done_) {
            QSqlQuery q(db_);
            q.exec(QStringLiteral("ROLLBACK"));
        }
    }
    void Commit() {
        ExecDirect(db_, "COMMIT");
        done_ = true;
    }
    // Ends it now: PostgreSQL refuses every statement of a transaction after a
    // failed one, even a prepared statement's release.
    void Rollback() {
        QSqlQuery q(db_);
        q.exec(QStringLiteral("ROLLBACK"));
        done_ = true;
    }

private:
    // Declared first: held until the transaction has ended either way.
    std::unique_lock<std::mutex> turn_;
    QSqlDatabase db_;
    bool done_ = false;
};

TReportCounterStore::TReportCounterStore(const std::string& path) : path_(path), connection_(ConnectionNameFor(this)) {
    try {
        Open();
    } catch (...) {
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
        throw;
    }
}

TReportCounterStore::~TReportCounterStore() {
    // Every transaction of the store has ended (Transaction rolls back what it
    // did not commit) and its queries are gone: the connection holds no snapshot.
    const bool keep = fileId_ && db_.isOpen();
    if (keep) {
        // Closing would have moved the commits of the log into the file and synced
        // them; a connection kept open does that now, so nothing committed waits
        // in the log for the next checkpoint (a no-op when nothing was written).
        QSqlQuery checkpoint(db_);
        checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    }
    db_ = QSqlDatabase();
    if (keep) {
        IdleConnections().Put(connection_, path_, *fileId_);
        return;
    }
    CloseConnection(connection_);
}

std::string TReportCounterStore::DefaultPath() {
    const QByteArray env = qgetenv("KVN_APPSERVER_DB");
    if (!env.isEmpty()) return env.toStdString();
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString dir = base + QStringLiteral("/kvn");
    QDir().mkpath(dir);
    return (dir + QStringLiteral("/appserver.sqlite")).toStdString();
}

bool TReportCounterStore::IsServerUrl(const std::string& setting) {
    return setting.rfind("postgresql://", 0) == 0 || setting.rfind("postgres://", 0) == 0;
}

void TReportCounterStore::Open() {
    if (path_.empty()) throw EStoreError("no database file given");
    if (IsServerUrl(path_)) {
        OpenServer();
        return;
    }
    writer_ = &WriterMutexFor(path_);
    const QFileInfo info(QText(path_));
    if (!info.absoluteDir().exists())
        throw EStoreError("the folder of the database file does not exist: " + info.absolutePath().toStdString());
    if (auto idle = IdleConnections().Take(path_)) {
        // Set up as below already; the schema version is read again all the same.
        connection_ = idle->first;
        db_ = QSqlDatabase::database(connection_, false);
        CreateSchema();
        fileId_ = idle->second;
        return;
    }
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    if (!db_.isValid()) throw EStoreError("the Qt SQLite driver (QSQLITE) is not available");
    db_.setDatabaseName(QText(path_));
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db_.open()) Fail(QStringLiteral("cannot open the database ") + QText(path_), db_.lastError());
    ExecDirect(db_, "PRAGMA journal_mode=WAL");
    ExecDirect(db_, "PRAGMA synchronous=NORMAL");
    ExecDirect(db_, "PRAGMA foreign_keys=ON");
    CreateSchema();
    RememberFile();
}

void TReportCounterStore::RememberFile() {
    fileId_ = FileIdOf(path_);
}

// postgresql://[user[:password]@]host[:port]/dbname[?option=value&...]; the options
// go to libpq as they are (sslmode, connect_timeout, host=/socket/dir ...).
void TReportCounterStore::OpenServer() {
    const QUrl url(QText(path_), QUrl::StrictMode);
    shown_ = url.isValid() ? url.toString(QUrl::RemovePassword).toStdString() : "the PostgreSQL setting";
    const QString dbName = url.path().mid(1);
    if (!url.isValid() || dbName.isEmpty() || dbName.contains(QLatin1Char('/')))
        throw EStoreError("cannot read the PostgreSQL setting " + shown_ +
                          " (postgresql://user@host:port/dbname expected)");
    writer_ = &ownWriter_;
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection_);
    if (!db_.isValid()) throw EStoreError("the Qt PostgreSQL driver (QPSQL) is not available");
    db_.setHostName(url.host());
    db_.setPort(url.port(5432));
    db_.setDatabaseName(dbName);
    if (!url.userName().isEmpty()) db_.setUserName(url.userName());
    if (!url.password().isEmpty()) db_.setPassword(url.password());
    QStringList options;
    bool timeout = false;
    std::int64_t statementTimeoutMs = kDefaultStatementTimeoutMs;
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (key.contains(QLatin1Char(';')) || value.contains(QLatin1Char(';')))
            throw EStoreError("a PostgreSQL option of " + shown_ + " holds a ';'");
        // The server's own setting, not libpq's (which would refuse the name).
        if (key == QLatin1String("statement_timeout")) {
            bool ok = false;
            statementTimeoutMs = value.toLongLong(&ok);
            if (!ok || statementTimeoutMs < 0 || statementTimeoutMs > kMaxStatementTimeoutMs)
                throw EStoreError("statement_timeout of " + shown_ + " must be a number of milliseconds from 0 to " +
                                  std::to_string(kMaxStatementTimeoutMs) + ", not \"" + value.toStdString() + "\"");
            continue;
        }
        timeout = timeout || key == QLatin1String("connect_timeout");
        options << key + QLatin1Char('=') + value;
    }
    // A server that does not answer must not hold a runner for minutes.
    if (!timeout) options << QStringLiteral("connect_timeout=10");
    db_.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db_.open()) Fail(QStringLiteral("cannot open the database ") + QText(shown_), db_.lastError());
    ExecDirect(db_, "SET client_min_messages = warning");
    // Nor must a query stuck behind another connection's lock: it fails the call
    // instead, and the runner goes on with its next pass.
    const std::string setTimeout = "SET statement_timeout = " + std::to_string(statementTimeoutMs);
    ExecDirect(db_, setTimeout.c_str());
    CreateServerSchema();
}

// The PostgreSQL layout: client texts as bytea (BindText), the kind of a scheme's
// values beside them, the server's own moments as text. Its version is a row of
// kv_schema; stores opening a new database at once take turns on an advisory lock.
void TReportCounterStore::CreateServerSchema() {
    const auto version = [this]() -> int {
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("SELECT to_regclass('kv_schema') IS NOT NULL")) || !q.next())
            Fail(QStringLiteral("cannot read the schema version"), q.lastError());
        if (!q.value(0).toBool()) return 0;
        q.finish();
        if (!q.exec(QStringLiteral("SELECT max(version) FROM kv_schema")) || !q.next())
            Fail(QStringLiteral("cannot read the schema version"), q.lastError());
        return q.value(0).toInt();
    };
    if (version() == kSchemaVersion) return;
    Transaction t(db_, *writer_);
    ExecDirect(db_, "SELECT pg_advisory_xact_lock(7402191)");
    const int current = version();
    if (current > kSchemaVersion)
        throw EStoreError("the database " + shown_ + " was made by a newer application server (schema " +
                          std::to_string(current) + ")");
    if (current == kSchemaVersion) return;
    // Layouts before the current one never existed on this engine: later versions
    // add their steps here, after the first.
    const char* const tables[] = {
        "CREATE TABLE kv_schema (version INTEGER NOT NULL)",
        "CREATE TABLE schemes ("
        " id BIGSERIAL PRIMARY KEY,"
        " ncondition BYTEA NOT NULL,"
        " name_kind INTEGER NOT NULL DEFAULT 0,"
        " creator BYTEA NOT NULL,"
        " programme BYTEA NOT NULL,"
        " scondition BYTEA NOT NULL DEFAULT '',"
        " scondition_kind INTEGER NOT NULL DEFAULT 0,"
        " vcondition BYTEA NOT NULL DEFAULT '',"
        " vcondition_kind INTEGER NOT NULL DEFAULT 0,"
        " create_date BYTEA NOT NULL DEFAULT '',"
        " UNIQUE (creator, programme, ncondition))",
        "CREATE TABLE rights ("
        " user_id BYTEA NOT NULL,"
        " program BYTEA NOT NULL,"
        " power BYTEA NOT NULL,"
        " extra1 BYTEA NOT NULL DEFAULT '',"
        " extra2 BYTEA NOT NULL DEFAULT '',"
        " limit_prefix BYTEA NOT NULL DEFAULT '',"
        " limit_items BYTEA,"
        " PRIMARY KEY (user_id, program))",
        "CREATE TABLE jobs ("
        " id BIGSERIAL PRIMARY KEY,"
        " job_no BYTEA UNIQUE,"
        " user_id BYTEA NOT NULL,"
        " program BYTEA NOT NULL,"
        " kind BYTEA NOT NULL,"
        " mode INTEGER NOT NULL,"
        " computer BYTEA NOT NULL DEFAULT '',"
        " created TEXT NOT NULL,"
        " status BYTEA NOT NULL,"
        " request BYTEA NOT NULL,"
        " submit_key BYTEA UNIQUE,"
        " due TEXT,"
        " plan_error TEXT NOT NULL DEFAULT '',"
        " runs INTEGER NOT NULL DEFAULT 0,"
        " attempt INTEGER NOT NULL DEFAULT 0,"
        " claimed_by BYTEA,"
        " claimed_at TEXT)",
        "CREATE INDEX jobs_due ON jobs (due) WHERE claimed_by IS NULL",
        "CREATE INDEX jobs_claimed ON jobs (claimed_by)",
        "CREATE TABLE job_status ("
        " id BIGSERIAL PRIMARY KEY,"
        " job_no BYTEA NOT NULL REFERENCES jobs (job_no),"
        " status BYTEA NOT NULL,"
        " messages BYTEA NOT NULL,"
        " client_time DOUBLE PRECISION,"
        " recorded TEXT NOT NULL)",
        "CREATE INDEX job_status_job ON job_status (job_no)",
        "CREATE TABLE credentials ("
        " user_id BYTEA PRIMARY KEY,"
        " salt BYTEA NOT NULL,"
        " hash BYTEA NOT NULL)",
        "CREATE TABLE runners ("
        " runner_id BYTEA PRIMARY KEY,"
        " host BYTEA NOT NULL,"
        " pid BIGINT NOT NULL,"
        " heartbeat_ms BIGINT NOT NULL,"
        " lease_ms BIGINT NOT NULL)",
        "CREATE TABLE outbox ("
        " id BIGSERIAL PRIMARY KEY,"
        " job_no BYTEA NOT NULL REFERENCES jobs (job_no),"
        " recipient BYTEA NOT NULL,"
        " name BYTEA NOT NULL DEFAULT '',"
        " channel BYTEA NOT NULL,"
        " address BYTEA NOT NULL DEFAULT '',"
        " outcome BYTEA NOT NULL,"
        " text BYTEA NOT NULL,"
        " created TEXT NOT NULL,"
        " delivered TEXT)",
        "CREATE INDEX outbox_recipient ON outbox (recipient)",
    };
    for (const char* sql : tables) ExecDirect(db_, sql);
    QSqlQuery mark = Prepare(db_, "INSERT INTO kv_schema (version) VALUES (?)");
    mark.addBindValue(kSchemaVersion);
    Exec(mark);
    t.Commit();
}

int TReportCounterStore::SchemaVersion() {
    QSqlQuery version(db_);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
        Fail(QStringLiteral("cannot read the schema version"), version.lastError());
    const int current = version.value(0).toInt();
    version.finish();
    return current;
}

void TReportCounterStore::CreateSchema() {
    // A file already in the current layout needs no write: opening it must not
    // wait for another process's write lock.
    if (SchemaVersion() == kSchemaVersion) return;
    Transaction t(db_, *writer_);
    const int current = SchemaVersion();
    if (current > kSchemaVersion)
        throw EStoreError("the database " + path_ + " was made by a newer application server (schema " +
                          std::to_string(current) + ")");
    ExecDirect(db_,
               "CREATE TABLE IF NOT EXISTS schemes ("
               " id INTEGER PRIMARY KEY,"
               " ncondition TEXT NOT NULL,"
               " creator TEXT NOT NULL,"
               " programme TEXT NOT NULL,"
               " scondition TEXT NOT NULL DEFAULT '',"
               " vcondition TEXT NOT NULL DEFAULT '',"
               " create_date TEXT NOT NULL DEFAULT '',"
               " UNIQUE (creator, programme, ncondition))");
    ExecDirect(db_,
               "CREATE TABLE IF NOT EXISTS rights ("
               " user_id TEXT NOT NULL,"
               " program TEXT NOT NULL,"
               " power TEXT NOT NULL,"
               " extra1 TEXT NOT NULL DEFAULT '',"
               " extra2 TEXT NOT NULL DEFAULT '',"
               " limit_prefix TEXT NOT NULL DEFAULT '',"
               " limit_items BLOB,"
               " PRIMARY KEY (user_id, program))");
    ExecDirect(db_,
               "CREATE TABLE IF NOT EXISTS jobs ("
               " id INTEGER PRIMARY KEY AUTOINCREMENT,"
               " job_no TEXT UNIQUE,"
               " user_id TEXT NOT NULL,"
               " program TEXT NOT NULL,"
               " kind TEXT NOT NULL,"
               " mode INTEGER NOT NULL,"
               " computer TEXT NOT NULL DEFAULT '',"
               " created TEXT NOT NULL,"
               " status TEXT NOT NULL,"
               " request BLOB NOT NULL)");
    ExecDirect(db_,
               "CREATE TABLE IF NOT EXISTS job_status ("
               " id INTEGER PRIMARY KEY AUTOINCREMENT,"
               " job_no TEXT NOT NULL REFERENCES jobs (job_no),"
               " status TEXT NOT NULL,"
               " messages TEXT NOT NULL,"
               " client_time REAL,"
               " recorded TEXT NOT NULL)");
    ExecDirect(db_, "CREATE INDEX IF NOT EXISTS job_status_job ON job_status (job_no)");
    if (current < 2) {
        ExecDirect(db_, "ALTER TABLE schemes ADD COLUMN name_kind INTEGER NOT NULL DEFAULT 0");
        ExecDirect(db_, "ALTER TABLE jobs ADD COLUMN submit_key TEXT");
        ExecDirect(db_, "CREATE UNIQUE INDEX IF NOT EXISTS jobs_submit_key ON jobs (submit_key)");
        CanonicalizeNames();
    }
    if (current < 3) {
        ExecDirect(db_,
                   "CREATE TABLE IF NOT EXISTS credentials ("
                   " user_id TEXT PRIMARY KEY,"
                   " salt BLOB NOT NULL,"
                   " hash BLOB NOT NULL)");
    }
    if (current < 4) {
        ExecDirect(db_, "ALTER TABLE jobs ADD COLUMN due TEXT");
        ExecDirect(db_, "ALTER TABLE jobs ADD COLUMN plan_error TEXT NOT NULL DEFAULT ''");
        ExecDirect(db_, "ALTER TABLE jobs ADD COLUMN runs INTEGER NOT NULL DEFAULT 0");
        ExecDirect(db_, "ALTER TABLE jobs ADD COLUMN attempt INTEGER NOT NULL DEFAULT 0");
        ExecDirect(db_, "ALTER TABLE jobs ADD COLUMN claimed_by TEXT");
        ExecDirect(db_, "ALTER TABLE jobs ADD COLUMN claimed_at TEXT");
        ExecDirect(db_, "CREATE INDEX IF NOT EXISTS jobs_due ON jobs (due)");
        ExecDirect(db_, "CREATE INDEX IF NOT EXISTS jobs_claimed ON jobs (claimed_by)");
        ExecDirect(db_,
                   "CREATE TABLE IF NOT EXISTS runners ("
                   " runner_id TEXT PRIMARY KEY,"
                   " host TEXT NOT NULL,"
                   " pid INTEGER NOT NULL,"
                   " heartbeat_ms INTEGER NOT NULL,"
                   " lease_ms INTEGER NOT NULL)");
        ExecDirect(db_,
                   "CREATE TABLE IF NOT EXISTS outbox ("
                   " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                   " job_no TEXT NOT NULL REFERENCES jobs (job_no),"
                   " recipient TEXT NOT NULL,"
                   " name TEXT NOT NULL DEFAULT '',"
                   " channel TEXT NOT NULL,"
                   " address TEXT NOT NULL DEFAULT '',"
                   " outcome TEXT NOT NULL,"
                   " text TEXT NOT NULL,"
                   " created TEXT NOT NULL,"
                   " delivered TEXT)");
        ExecDirect(db_, "CREATE INDEX IF NOT EXISTS outbox_recipient ON outbox (recipient)");
        PlanQueuedJobs();
    }
    if (current < kSchemaVersion) ExecDirect(db_, "PRAGMA user_version = 4");
    t.Commit();
}

// Jobs queued before the store knew runners were never run: they are planned now
// as a new submission would be, so the runner takes them up.
void TReportCounterStore::PlanQueuedJobs() {
    QSqlQuery queued(db_);
    if (!queued.exec(QStringLiteral("SELECT id, request FROM jobs WHERE status = 'QUEUED'")))
        Fail(QStringLiteral("cannot read the queued jobs"), queued.lastError());
    std::vector<std::pair<qlonglong, JobPlan>> plans;
    while (queued.next()) {
        const QByteArray blob = queued.value(1).toByteArray();
        JobPlan plan;
        try {
            plan = PlanJob(wire::DecodeVariant(std::string_view(blob.constData(), static_cast<std::size_t>(blob.size()))));
        } catch (const std::exception& e) {
            plan.error = std::string("the stored request cannot be read: ") + e.what();
        }
        plans.emplace_back(queued.value(0).toLongLong(), std::move(plan));
    }
    queued.finish();
    for (const auto& [id, plan] : plans) {
        QSqlQuery update = Prepare(db_, "UPDATE jobs SET due = ?, plan_error = ? WHERE id = ?");
        update.addBindValue(QText(plan.due));
        update.addBindValue(QText(plan.error));
        update.addBindValue(id);
        Exec(update);
    }
}

// Names stored by the first layout as BLOBs because they arrived as Bytes, though
// they are valid UTF-8, take the canonical form. One that would collide with a
// name already stored in that form stays as it is: nothing is dropped.
void TReportCounterStore::CanonicalizeNames() {
    QSqlQuery blobs(db_);
    if (!blobs.exec(QStringLiteral("SELECT id, ncondition FROM schemes WHERE typeof(ncondition) = 'blob'")))
        Fail(QStringLiteral("cannot read the scheme names"), blobs.lastError());
    std::vector<std::pair<qlonglong, std::string>> names;
    while (blobs.next()) names.emplace_back(blobs.value(0).toLongLong(), S(blobs.value(1)));
    blobs.finish();
    for (const auto& [id, name] : names) {
        if (!IsValidUtf8(name)) continue;
        QSqlQuery update = Prepare(db_, "UPDATE OR IGNORE schemes SET ncondition = ?, name_kind = 1 WHERE id = ?");
        BindText(update, name);
        update.addBindValue(id);
        Exec(update);
    }
    QSqlQuery kinds(db_);
    if (!kinds.exec(QStringLiteral("UPDATE schemes SET name_kind = 1 WHERE typeof(ncondition) = 'blob'")))
        Fail(QStringLiteral("cannot mark the scheme names"), kinds.lastError());
}

// ---- schemes --------------------------------------------------------------------------

std::vector<SchemeRow> TReportCounterStore::LoadSchemes(const std::string& creator, const std::string& programme) {
    const bool pg = IsPg(db_);
    QSqlQuery q = Prepare(db_, pg ? "SELECT ncondition, creator, programme, scondition, vcondition, create_date, name_kind,"
                                    " scondition_kind, vcondition_kind"
                                    " FROM schemes WHERE creator = ? AND programme = ? ORDER BY ncondition, id"
                                  : "SELECT ncondition, creator, programme, scondition, vcondition, create_date, name_kind"
                                    " FROM schemes WHERE creator = ? AND programme = ? ORDER BY ncondition, id");
    BindText(q, creator);
    BindText(q, programme);
    Exec(q);
    std::vector<SchemeRow> rows;
    while (q.next()) {
        rows.push_back(SchemeRow{NameFromColumns(q.value(0), q.value(6)), S(q.value(1)), S(q.value(2)),
                                 pg ? FromColumns(q.value(3), q.value(7)) : FromColumn(q.value(3)),
                                 pg ? FromColumns(q.value(4), q.value(8)) : FromColumn(q.value(4)), S(q.value(5))});
    }
    // SQLite orders names that are text before those held as BLOBs (not valid
    // UTF-8), each by their bytes; PostgreSQL's bytea order gives the same once
    // the two groups are apart.
    if (pg) {
        std::stable_sort(rows.begin(), rows.end(), [](const SchemeRow& a, const SchemeRow& b) {
            const std::string x = a.name.ToString(), y = b.name.ToString();
            const bool xBlob = !IsValidUtf8(x), yBlob = !IsValidUtf8(y);
            return xBlob != yBlob ? yBlob : x < y;
        });
    }
    return rows;
}

TReportCounterStore::SaveResult TReportCounterStore::SaveScheme(const SchemeRow& row, bool replace) {
    if (IsPg(db_)) return SaveServerScheme(row, replace);
    Transaction t(db_, *writer_);
    QSqlQuery update = Prepare(db_,
                               "UPDATE schemes SET scondition = ?, vcondition = ?, create_date = ?"
                               " WHERE creator = ? AND programme = ? AND ncondition = ?");
    QSqlQuery insert = Prepare(db_,
                               "INSERT INTO schemes (ncondition, creator, programme, scondition, vcondition, create_date,"
                               " name_kind) VALUES (?, ?, ?, ?, ?, ?, ?)");
    BindName(insert, row.name);
    BindText(insert, row.creator);
    BindText(insert, row.programme);
    insert.addBindValue(ToColumn(row.fieldList));
    insert.addBindValue(ToColumn(row.valueText));
    BindText(insert, row.createDate);
    insert.addBindValue(NameKind(row.name));
    if (insert.exec()) {
        t.Commit();
        return SaveResult::Inserted;
    }
    if (!IsUniqueViolation(insert.lastError())) Fail(QStringLiteral("cannot save the scheme"), insert.lastError());
    if (!replace) return SaveResult::NameTaken;
    update.addBindValue(ToColumn(row.fieldList));
    update.addBindValue(ToColumn(row.valueText));
    BindText(update, row.createDate);
    BindText(update, row.creator);
    BindText(update, row.programme);
    BindName(update, row.name);
    Exec(update);
    t.Commit();
    return SaveResult::Replaced;
}

// On PostgreSQL a failed statement ends the transaction's use, so a taken name is
// found by ON CONFLICT rather than by the error SQLite's path relies on.
TReportCounterStore::SaveResult TReportCounterStore::SaveServerScheme(const SchemeRow& row, bool replace) {
    const auto bindValues = [&row](QSqlQuery& q) {
        BindText(q, row.fieldList.ToString());
        q.addBindValue(ColumnKind(row.fieldList));
        BindText(q, row.valueText.ToString());
        q.addBindValue(ColumnKind(row.valueText));
        BindText(q, row.createDate);
    };
    Transaction t(db_, *writer_);
    QSqlQuery insert = Prepare(db_,
                               "INSERT INTO schemes (ncondition, name_kind, creator, programme, scondition, scondition_kind,"
                               " vcondition, vcondition_kind, create_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"
                               " ON CONFLICT (creator, programme, ncondition) DO NOTHING");
    BindName(insert, row.name);
    insert.addBindValue(NameKind(row.name));
    BindText(insert, row.creator);
    BindText(insert, row.programme);
    bindValues(insert);
    Exec(insert);
    if (insert.numRowsAffected() == 1) {
        t.Commit();
        return SaveResult::Inserted;
    }
    if (!replace) return SaveResult::NameTaken;
    QSqlQuery update = Prepare(db_,
                               "UPDATE schemes SET scondition = ?, scondition_kind = ?, vcondition = ?, vcondition_kind = ?,"
                               " create_date = ? WHERE creator = ? AND programme = ? AND ncondition = ?");
    bindValues(update);
    BindText(update, row.creator);
    BindText(update, row.programme);
    BindName(update, row.name);
    Exec(update);
    t.Commit();
    return SaveResult::Replaced;
}

bool TReportCounterStore::DeleteScheme(const SchemeKey& key) {
    Transaction t(db_, *writer_);
    QSqlQuery q = Prepare(db_, "DELETE FROM schemes WHERE creator = ? AND programme = ? AND ncondition = ?");
    BindText(q, key.creator);
    BindText(q, key.programme);
    BindName(q, key.name);
    Exec(q);
    const bool removed = q.numRowsAffected() > 0;
    t.Commit();
    return removed;
}

TReportCounterStore::RenameResult TReportCounterStore::RenameScheme(const SchemeKey& from, const SchemeKey& to) {
    Transaction t(db_, *writer_);
    QSqlQuery q = Prepare(db_,
                          "UPDATE schemes SET ncondition = ?, name_kind = ?, creator = ?, programme = ?"
                          " WHERE creator = ? AND programme = ? AND ncondition = ?");
    BindName(q, to.name);
    q.addBindValue(NameKind(to.name));
    BindText(q, to.creator);
    BindText(q, to.programme);
    BindText(q, from.creator);
    BindText(q, from.programme);
    BindName(q, from.name);
    if (!q.exec()) {
        if (IsUniqueViolation(q.lastError())) {
            t.Rollback();
            return RenameResult::NameTaken;
        }
        Fail(QStringLiteral("cannot rename the scheme"), q.lastError());
    }
    if (q.numRowsAffected() == 0) return RenameResult::NotFound;
    t.Commit();
    return RenameResult::Renamed;
}

// ---- rights ---------------------------------------------------------------------------

std::optional<RightsRow> TReportCounterStore::Rights(const std::string& user, const std::string& program) {
    QSqlQuery q = Prepare(db_,
                          "SELECT power, extra1, extra2, limit_prefix, limit_items FROM rights"
                          " WHERE user_id = ? AND program = ?");
    BindText(q, user);
    BindText(q, program);
    Exec(q);
    if (!q.next()) return std::nullopt;
    RightsRow r{S(q.value(0)), S(q.value(1)), S(q.value(2)), S(q.value(3)), {}};
    const QByteArray items = q.value(4).toByteArray();
    if (!items.isEmpty()) {
        try {
            const Variant list = wire::DecodeVariant(std::string_view(items.constData(), static_cast<std::size_t>(items.size())));
            for (const Variant& item : list.Elements()) r.limitItems.push_back(item.ToString());
        } catch (const std::exception& e) {
            throw EStoreError(std::string("the stored limitation list is damaged: ") + e.what());
        }
    }
    return r;
}

void TReportCounterStore::SetRights(const std::string& user, const std::string& program, const RightsRow& rights) {
    std::vector<Variant> items;
    for (const std::string& item : rights.limitItems) items.emplace_back(item);
    const std::string blob = wire::EncodeVariant(Variant::ArrayOf(std::move(items)));
    Transaction t(db_, *writer_);
    QSqlQuery q = Prepare(db_, IsPg(db_)
                                   ? "INSERT INTO rights (user_id, program, power, extra1, extra2, limit_prefix, limit_items)"
                                     " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (user_id, program) DO UPDATE SET"
                                     " power = EXCLUDED.power, extra1 = EXCLUDED.extra1, extra2 = EXCLUDED.extra2,"
                                     " limit_prefix = EXCLUDED.limit_prefix, limit_items = EXCLUDED.limit_items"
                                   : "INSERT OR REPLACE INTO rights (user_id, program, power, extra1, extra2, limit_prefix,"
                                     " limit_items) VALUES (?, ?, ?, ?, ?, ?, ?)");
    BindText(q, user);
    BindText(q, program);
    BindText(q, rights.power);
    BindText(q, rights.extra1);
    BindText(q, rights.extra2);
    BindText(q, rights.limitPrefix);
    q.addBindValue(QByteArray(blob.data(), static_cast<qsizetype>(blob.size())));
    Exec(q);
    t.Commit();
}

// ---- credentials ----------------------------------------------------------------------

namespace {

QByteArray CredentialHash(const QByteArray& salt, const std::string& secret) {
    QByteArray h = salt + QByteArray(secret.data(), static_cast<qsizetype>(secret.size()));
    for (int i = 0; i < kCredentialRounds; ++i)
        h = QCryptographicHash::hash(salt + h, QCryptographicHash::Sha256);
    return h;
}

// Compares without stopping at the first difference.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

void TReportCounterStore::SetCredential(const std::string& user, const std::string& secret) {
    Transaction t(db_, *writer_);
    if (secret.empty()) {
        QSqlQuery q = Prepare(db_, "DELETE FROM credentials WHERE user_id = ?");
        BindText(q, user);
        Exec(q);
    } else {
        QByteArray salt(16, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
        QSqlQuery q = Prepare(db_, IsPg(db_) ? "INSERT INTO credentials (user_id, salt, hash) VALUES (?, ?, ?)"
                                               " ON CONFLICT (user_id) DO UPDATE SET salt = EXCLUDED.salt,"
                                               " hash = EXCLUDED.hash"
                                             : "INSERT OR REPLACE INTO credentials (user_id, salt, hash) VALUES (?, ?, ?)");
        BindText(q, user);
        q.addBindValue(salt);
        q.addBindValue(CredentialHash(salt, secret));
        Exec(q);
    }
    t.Commit();
}

bool TReportCounterStore::CheckCredential(const std::string& user, const std::string& secret) {
    QSqlQuery q = Prepare(db_, "SELECT salt, hash FROM credentials WHERE user_id = ?");
    BindText(q, user);
    Exec(q);
    if (!q.next()) return false;
    return !secret.empty() && SameBytes(CredentialHash(q.value(0).toByteArray(), secret), q.value(1).toByteArray());
}

// ---- jobs -----------------------------------------------------------------------------

namespace {

// One row of a job's status history; recorded now unless the caller has the moment.
void AddHistory(const QSqlDatabase& db, const std::string& jobNo, const std::string& status,
                const std::string& messages, std::optional<double> clientTime = std::nullopt,
                const QString& recorded = NowUtc()) {
    QSqlQuery history = Prepare(db,
                                "INSERT INTO job_status (job_no, status, messages, client_time, recorded)"
                                " VALUES (?, ?, ?, ?, ?)");
    BindText(history, jobNo);
    BindText(history, status);
    BindText(history, messages);
    history.addBindValue(clientTime ? QVariant(*clientTime) : QVariant(QMetaType(QMetaType::Double)));
    history.addBindValue(recorded);
    Exec(history);
}

}  // namespace

std::string TReportCounterStore::AddJob(const NewJob& job) {
    Transaction t(db_, *writer_);
    if (!job.submitKey.empty()) {
        // Inside the write transaction: a retry racing its own first attempt still
        // sees one job.
        QSqlQuery seen = Prepare(db_, "SELECT job_no, user_id FROM jobs WHERE submit_key = ?");
        BindText(seen, job.submitKey);
        Exec(seen);
        if (seen.next()) {
            if (S(seen.value(1)) != job.user) throw EStoreError("the submission key is another user's");
            return S(seen.value(0));
        }
    }
    const QString now = NowUtc();
    const bool pg = IsPg(db_);
    // On PostgreSQL a retry racing its first attempt waits at the key's index
    // until that commits, and then finds its job instead of failing.
    QSqlQuery insert = Prepare(db_, pg ? "INSERT INTO jobs (user_id, program, kind, mode, computer, created, status,"
                                         " request, submit_key, due, plan_error) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                         " ON CONFLICT (submit_key) DO NOTHING RETURNING id"
                                       : "INSERT INTO jobs (user_id, program, kind, mode, computer, created, status,"
                                         " request, submit_key, due, plan_error) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    BindText(insert, job.user);
    BindText(insert, job.program);
    BindText(insert, job.kind);
    insert.addBindValue(job.mode);
    BindText(insert, job.computer);
    insert.addBindValue(now);
    BindText(insert, job.status);
    insert.addBindValue(QByteArray(job.request.data(), static_cast<qsizetype>(job.request.size())));
    if (job.submitKey.empty())
        insert.addBindValue(QVariant(QMetaType(QMetaType::QByteArray)));
    else
        BindText(insert, job.submitKey);
    insert.addBindValue(job.due ? QVariant(QText(*job.due)) : QVariant(QMetaType(QMetaType::QString)));
    insert.addBindValue(QText(job.planError));
    Exec(insert);
    long long id = 0;
    if (pg) {
        if (!insert.next()) {
            insert.finish();
            QSqlQuery seen = Prepare(db_, "SELECT job_no, user_id FROM jobs WHERE submit_key = ?");
            BindText(seen, job.submitKey);
            Exec(seen);
            if (!seen.next()) throw EStoreError("the job was not stored");
            if (S(seen.value(1)) != job.user) throw EStoreError("the submission key is another user's");
            return S(seen.value(0));
        }
        id = insert.value(0).toLongLong();
        insert.finish();
    } else {
        id = insert.lastInsertId().toLongLong();
    }
    if (id <= 0 || id > kLastJobId) throw EStoreError("the job queue has run out of job numbers");
    char number[16];
    std::snprintf(number, sizeof number, "%08lld", id);

    QSqlQuery name = Prepare(db_, "UPDATE jobs SET job_no = ? WHERE id = ?");
    BindText(name, number);
    name.addBindValue(id);
    Exec(name);
    AddHistory(db_, number, job.status, "", std::nullopt, now);
    t.Commit();
    return number;
}

bool TReportCounterStore::AppendJobStatus(const std::string& jobNo, const std::string& status,
                                          const std::string& messages, std::optional<double> clientTime) {
    Transaction t(db_, *writer_);
    QSqlQuery update = Prepare(db_, "UPDATE jobs SET status = ? WHERE job_no = ?");
    BindText(update, status);
    BindText(update, jobNo);
    Exec(update);
    if (update.numRowsAffected() == 0) return false;
    AddHistory(db_, jobNo, status, messages, clientTime);
    t.Commit();
    return true;
}

std::optional<JobRecord> TReportCounterStore::Job(const std::string& jobNo) {
    QSqlQuery q = Prepare(db_,
                          "SELECT job_no, user_id, program, kind, mode, computer, created, status, request"
                          " FROM jobs WHERE job_no = ?");
    BindText(q, jobNo);
    Exec(q);
    if (!q.next()) return std::nullopt;
    const QByteArray request = q.value(8).toByteArray();
    return JobRecord{S(q.value(0)), S(q.value(1)), S(q.value(2)), S(q.value(3)), q.value(4).toInt(),
                     S(q.value(5)), S(q.value(6)), S(q.value(7)),
                     std::string(request.constData(), static_cast<std::size_t>(request.size()))};
}

std::vector<JobStatusRow> TReportCounterStore::JobHistory(const std::string& jobNo) {
    QSqlQuery q = Prepare(db_,
                          "SELECT status, messages, client_time, recorded FROM job_status"
                          " WHERE job_no = ? ORDER BY id");
    BindText(q, jobNo);
    Exec(q);
    std::vector<JobStatusRow> rows;
    while (q.next()) {
        std::optional<double> clientTime;
        if (!q.value(2).isNull()) clientTime = q.value(2).toDouble();
        rows.push_back(JobStatusRow{S(q.value(0)), S(q.value(1)), clientTime, S(q.value(3))});
    }
    return rows;
}

std::int64_t TReportCounterStore::JobCount() {
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM jobs")) || !q.next())
        Fail(QStringLiteral("cannot count the jobs"), q.lastError());
    return q.value(0).toLongLong();
}

// ---- the job runner's side ------------------------------------------------------------

namespace {

constexpr const char* kStatusRunning = "RUNNING";
constexpr const char* kStatusWaiting = "WAITING";

constexpr const char* kClaimColumns =
    "job_no, user_id, program, kind, mode, request, due, plan_error, runs, attempt, claimed_by";

ClaimedJob ClaimedFrom(const QSqlQuery& q) {
    const QByteArray request = q.value(5).toByteArray();
    return ClaimedJob{S(q.value(0)), S(q.value(1)), S(q.value(2)), S(q.value(3)), q.value(4).toInt(),
                      std::string(request.constData(), static_cast<std::size_t>(request.size())),
                      S(q.value(6)), S(q.value(7)), q.value(8).toInt(), q.value(9).toInt(), S(q.value(10))};
}

}  // namespace

void TReportCounterStore::BeatRunner(const RunnerRow& runner) {
    Transaction t(db_, *writer_);
    QSqlQuery q = Prepare(db_, IsPg(db_) ? "INSERT INTO runners (runner_id, host, pid, heartbeat_ms, lease_ms)"
                                           " VALUES (?, ?, ?, ?, ?) ON CONFLICT (runner_id) DO UPDATE SET"
                                           " host = EXCLUDED.host, pid = EXCLUDED.pid,"
                                           " heartbeat_ms = EXCLUDED.heartbeat_ms, lease_ms = EXCLUDED.lease_ms"
                                         : "INSERT OR REPLACE INTO runners (runner_id, host, pid, heartbeat_ms, lease_ms)"
                                           " VALUES (?, ?, ?, ?, ?)");
    BindText(q, runner.id);
    BindText(q, runner.host);
    q.addBindValue(static_cast<qlonglong>(runner.pid));
    q.addBindValue(static_cast<qlonglong>(runner.heartbeatMs));
    q.addBindValue(static_cast<qlonglong>(runner.leaseMs));
    Exec(q);
    t.Commit();
}

void TReportCounterStore::RemoveRunner(const std::string& runnerId) {
    Transaction t(db_, *writer_);
    QSqlQuery q = Prepare(db_, "DELETE FROM runners WHERE runner_id = ?");
    BindText(q, runnerId);
    Exec(q);
    t.Commit();
}

std::optional<ClaimedJob> TReportCounterStore::ClaimNext(const std::string& runnerId, const std::string& nowMoment,
                                                         const std::string& note) {
    Transaction t(db_, *writer_);
    QSqlQuery pick = Prepare(db_,
                             IsPg(db_)
                                 // Rows another runner has locked are passed over, not waited for:
                                 // runners on other machines never take the same job.
                                 ? "SELECT id FROM jobs WHERE due IS NOT NULL AND due <= ? AND claimed_by IS NULL"
                                   " ORDER BY CASE mode WHEN 1 THEN 0 ELSE 1 END, due, id LIMIT 1"
                                   " FOR UPDATE SKIP LOCKED"
                                 : "SELECT id FROM jobs WHERE due IS NOT NULL AND due <= ? AND claimed_by IS NULL"
                                   " ORDER BY CASE mode WHEN 1 THEN 0 ELSE 1 END, due, id LIMIT 1");
    pick.addBindValue(QText(nowMoment));
    Exec(pick);
    if (!pick.next()) return std::nullopt;
    const qlonglong id = pick.value(0).toLongLong();
    pick.finish();
    QSqlQuery claim = Prepare(db_,
                              "UPDATE jobs SET claimed_by = ?, claimed_at = ?, attempt = attempt + 1, status = ?"
                              " WHERE id = ? AND claimed_by IS NULL");
    BindText(claim, runnerId);
    claim.addBindValue(NowUtc());
    BindText(claim, kStatusRunning);
    claim.addBindValue(id);
    Exec(claim);
    if (claim.numRowsAffected() != 1) return std::nullopt;
    QSqlQuery read(db_);
    if (!read.prepare(QStringLiteral("SELECT %1 FROM jobs WHERE id = ?").arg(QLatin1String(kClaimColumns))))
        Fail(QStringLiteral("cannot prepare a statement"), read.lastError());
    read.addBindValue(id);
    Exec(read);
    if (!read.next()) Fail(QStringLiteral("the claimed job vanished"), read.lastError());
    ClaimedJob job = ClaimedFrom(read);
    read.finish();
    AddHistory(db_, job.jobNo, kStatusRunning, note);
    t.Commit();
    return job;
}

std::vector<ClaimRow> TReportCounterStore::Claims() {
    QSqlQuery q(db_);
    const QString sql = QStringLiteral(
                            "SELECT %1, r.runner_id, r.host, r.pid, r.heartbeat_ms, r.lease_ms FROM jobs j"
                            " LEFT JOIN runners r ON r.runner_id = j.claimed_by WHERE j.claimed_by IS NOT NULL"
                            " ORDER BY j.id")
                            .arg(QStringLiteral("j.job_no, j.user_id, j.program, j.kind, j.mode, j.request, j.due,"
                                                " j.plan_error, j.runs, j.attempt, j.claimed_by"));
    if (!q.exec(sql)) Fail(QStringLiteral("cannot read the claims"), q.lastError());
    std::vector<ClaimRow> rows;
    while (q.next()) {
        ClaimRow row{ClaimedFrom(q), std::nullopt};
        if (!q.value(11).isNull())
            row.runner = RunnerRow{S(q.value(11)), S(q.value(12)), q.value(13).toLongLong(), q.value(14).toLongLong(),
                                   q.value(15).toLongLong()};
        rows.push_back(std::move(row));
    }
    return rows;
}

bool TReportCounterStore::FinishRun(const std::string& jobNo, const std::string& claimedBy, const RunOutcome& outcome) {
    Transaction t(db_, *writer_);
    const std::string status = outcome.nextDue ? kStatusWaiting : outcome.status;
    QSqlQuery update = Prepare(db_,
                               "UPDATE jobs SET claimed_by = NULL, claimed_at = NULL, status = ?, due = ?, runs = ?,"
                               " attempt = 0 WHERE job_no = ? AND claimed_by = ?");
    BindText(update, status);
    update.addBindValue(outcome.nextDue ? QVariant(QText(*outcome.nextDue)) : QVariant(QMetaType(QMetaType::QString)));
    update.addBindValue(outcome.runs);
    BindText(update, jobNo);
    BindText(update, claimedBy);
    Exec(update);
    if (update.numRowsAffected() != 1) return false;
    AddHistory(db_, jobNo, outcome.status, outcome.messages);
    if (outcome.nextDue) AddHistory(db_, jobNo, kStatusWaiting, outcome.waitingMessage);
    const QString now = NowUtc();
    for (const NoticeRow& n : outcome.notices) {
        QSqlQuery insert = Prepare(db_,
                                   "INSERT INTO outbox (job_no, recipient, name, channel, address, outcome, text, created)"
                                   " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        BindText(insert, jobNo);
        BindText(insert, n.recipient);
        BindText(insert, n.name);
        BindText(insert, n.channel);
        BindText(insert, n.address);
        BindText(insert, n.outcome);
        BindText(insert, n.text);
        insert.addBindValue(now);
        Exec(insert);
    }
    t.Commit();
    return true;
}

bool TReportCounterStore::ReleaseClaim(const std::string& jobNo, const std::string& claimedBy, const std::string& why) {
    Transaction t(db_, *writer_);
    QSqlQuery update = Prepare(db_,
                               "UPDATE jobs SET claimed_by = NULL, claimed_at = NULL, status = ?"
                               " WHERE job_no = ? AND claimed_by = ?");
    BindText(update, kStatusWaiting);
    BindText(update, jobNo);
    BindText(update, claimedBy);
    Exec(update);
    if (update.numRowsAffected() != 1) return false;
    AddHistory(db_, jobNo, kStatusWaiting, why);
    t.Commit();
    return true;
}

std::vector<NoticeRow> TReportCounterStore::Notices(const std::string& recipient) {
    QSqlQuery q = Prepare(db_,
                          "SELECT o.job_no, o.recipient, o.name, o.channel, o.address, o.outcome, o.text, o.created,"
                          " j.program FROM outbox o LEFT JOIN jobs j ON j.job_no = o.job_no"
                          " WHERE o.recipient = ? ORDER BY o.id");
    BindText(q, recipient);
    Exec(q);
    std::vector<NoticeRow> rows;
    while (q.next())
        rows.push_back(NoticeRow{S(q.value(0)), S(q.value(1)), S(q.value(2)), S(q.value(3)), S(q.value(4)),
                                 S(q.value(5)), S(q.value(6)), S(q.value(7)), S(q.value(8))});
    return rows;
}

std::string TReportCounterStore::IntegrityCheck() {
    if (IsPg(db_)) return ServerIntegrityCheck();
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) Fail(QStringLiteral("cannot check the database"), q.lastError());
    std::string out;
    while (q.next()) out += (out.empty() ? "" : "\n") + S(q.value(0));
    return out;
}

// PostgreSQL guards its own pages; what is checked here is the store's own
// consistency: every job numbered, and history and notices of existing jobs only.
std::string TReportCounterStore::ServerIntegrityCheck() {
    const struct {
        const char* what;
        const char* sql;
    } checks[] = {
        {"jobs without a number", "SELECT count(*) FROM jobs WHERE job_no IS NULL"},
        {"history rows of no job",
         "SELECT count(*) FROM job_status s WHERE NOT EXISTS (SELECT 1 FROM jobs j WHERE j.job_no = s.job_no)"},
        {"notices of no job",
         "SELECT count(*) FROM outbox o WHERE NOT EXISTS (SELECT 1 FROM jobs j WHERE j.job_no = o.job_no)"},
    };
    std::string out;
    for (const auto& check : checks) {
        QSqlQuery q(db_);
        if (!q.exec(QString::fromLatin1(check.sql)) || !q.next())
            Fail(QStringLiteral("cannot check the database"), q.lastError());
        if (const qlonglong n = q.value(0).toLongLong(); n != 0)
            out += (out.empty() ? "" : "\n") + std::to_string(n) + " " + check.what;
    }
    return out.empty() ? "ok" : out;
}

}  // namespace kv::appserver
