#include "SimpleSql.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlDriver>
#include <QSqlRecord>

#include <sqlite3.h>

#include <vector>

#include "SampleDatabase.h"
#include "WorkCenterText.h"
#include "kv/Automation.h"

namespace kv::workcenter {
namespace {

struct TStripped {
    QString Code;  // the statement with literals, quoted names and comments blanked
    QString Error;
};

// Blanks out what is not SQL code, so that words inside texts and names are not
// taken for statements.
TStripped StripLiterals(const QString& sql) {
    TStripped out;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            qsizetype j = i + 1;
            for (;; ++j) {
                if (j >= n) return {QString(), QStringLiteral("a text or a quoted name is not closed")};
                if (sql[j] == close) {
                    if (close != u']' && j + 1 < n && sql[j + 1] == close) {
                        ++j;  // a doubled quote stands for itself
                        continue;
                    }
                    break;
                }
            }
            out.Code += c == u'\'' ? QStringLiteral(" '' ") : QStringLiteral(" x ");
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n') ++i;
            out.Code += u' ';
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0) return {QString(), QStringLiteral("a comment is not closed")};
            out.Code += u' ';
            i = end + 2;
        } else {
            out.Code += c;
            ++i;
        }
    }
    return out;
}

}  // namespace

QString SimpleSqlRefusal(const QString& sql) {
    if (sql.trimmed().isEmpty()) return QStringLiteral("the statement is empty");
    if (sql.size() > kSimpleSqlMaxLength) return QStringLiteral("the statement is too long");
    const TStripped stripped = StripLiterals(sql);
    if (!stripped.Error.isEmpty()) return stripped.Error;
    QString code = stripped.Code.trimmed();
    if (code.endsWith(u';')) code.chop(1);
    if (code.contains(u';')) return QStringLiteral("only one statement may be given");

    // Only the statement's kind is judged here; what it may touch is judged by the
    // database itself while the statement is compiled (see TStatementGuard).
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_$]*"));
    const QRegularExpressionMatch first = word.match(code);
    if (!first.hasMatch()) return QStringLiteral("only a SELECT may be run");
    const QString w = first.captured().toUpper();
    if (w != QLatin1String("SELECT") && w != QLatin1String("WITH"))
        return QStringLiteral("only a SELECT may be run, not ") + first.captured();
    return {};
}

namespace {

// Functions a settings query may call: they compute from their arguments alone.
// Left out on purpose: functions that reach outside the database or the process
// (load_extension, fts3_tokenizer, readfile), change state, or make large values
// from small input (randomblob, zeroblob).
const QSet<QByteArray>& AllowedFunctions() {
    static const QSet<QByteArray> names = {
        "abs",        "avg",       "char",       "coalesce",    "count",      "date",       "datetime",
        "dense_rank", "format",    "glob",       "group_concat", "hex",       "ifnull",     "iif",
        "instr",      "julianday", "lag",        "lead",        "length",     "like",       "lower",
        "ltrim",      "max",       "min",        "nullif",      "printf",     "quote",      "rank",
        "replace",    "round",     "row_number", "rtrim",       "sign",       "strftime",   "string_agg",
        "substr",     "substring", "sum",        "time",        "total",      "trim",       "typeof",
        "unicode",    "unixepoch", "upper",
    };
    return names;
}

// While alive, the connection compiles only what reads, and stops a statement that
// runs past its time budget. Both are set on the database handle itself, so no
// spelling of the statement (quoted function names, a CTE that recurses without the
// word RECURSIVE) gets around them.
class TStatementGuard {
public:
    explicit TStatementGuard(QSqlDatabase& db) {
        const QVariant handle = db.driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            db_ = *static_cast<sqlite3* const*>(handle.constData());
        if (!db_) throw EOleError("SIMPLESQL: the database connection is not SQLite");
        sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kSimpleSqlMaxValueBytes);
        sqlite3_set_authorizer(db_, &TStatementGuard::Authorize, this);
        sqlite3_progress_handler(db_, kProgressSteps, &TStatementGuard::Progress, this);
        clock_.start();
    }
    ~TStatementGuard() {
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        sqlite3_set_authorizer(db_, nullptr, nullptr);
    }
    TStatementGuard(const TStatementGuard&) = delete;
    TStatementGuard& operator=(const TStatementGuard&) = delete;

    // Why the statement was refused or stopped; empty when it was not.
    const std::string& Refusal() const { return refusal_; }
    bool TimedOut() const { return timedOut_; }

private:
    static constexpr int kProgressSteps = 1000;  // virtual machine steps between clock checks

    static int Authorize(void* self, int action, const char* a, const char* b, const char*, const char*) {
        auto* guard = static_cast<TStatementGuard*>(self);
        switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
            return SQLITE_OK;
        case SQLITE_FUNCTION:
            if (b && AllowedFunctions().contains(QByteArray(b).toLower())) return SQLITE_OK;
            return guard->Deny("the function " + std::string(b ? b : "?") + " may not be called");
        case SQLITE_RECURSIVE:
            return guard->Deny("a recursive WITH may not be used");
        default:
            return guard->Deny("only reading is allowed (action " + std::to_string(action) +
                               (a ? std::string(" on ") + a : std::string()) + ")");
        }
    }

    static int Progress(void* self) {
        auto* guard = static_cast<TStatementGuard*>(self);
        if (guard->clock_.elapsed() <= kSimpleSqlTimeBudgetMs) return 0;
        guard->timedOut_ = true;
        return 1;  // interrupts the statement
    }

    int Deny(std::string why) {
        if (refusal_.empty()) refusal_ = std::move(why);
        return SQLITE_DENY;
    }

    sqlite3* db_ = nullptr;
    QElapsedTimer clock_;
    std::string refusal_;
    bool timedOut_ = false;
};

[[noreturn]] void ThrowStatementError(const TStatementGuard& guard, const QSqlQuery& q) {
    if (!guard.Refusal().empty()) throw EOleError("SIMPLESQL refused: " + guard.Refusal());
    if (guard.TimedOut())
        throw EOleError("SIMPLESQL stopped: the statement ran longer than " +
                        std::to_string(kSimpleSqlTimeBudgetMs) + " ms");
    throw EOleError("SIMPLESQL failed: " + Utf8(q.lastError().text()));
}

}  // namespace

Variant RunSimpleSql(const QString& databasePath, const QString& sql, const QString& column) {
    const QString refusal = SimpleSqlRefusal(sql);
    if (!refusal.isEmpty()) throw EOleError("SIMPLESQL refused: " + Utf8(refusal));
    EnsureSampleDatabase(databasePath);
    TReadOnlyConnection connection(databasePath);
    std::vector<Variant> rows;
    {
        TStatementGuard guard(connection.Db());
        QSqlQuery q(connection.Db());
        q.setForwardOnly(true);
        if (!q.exec(sql)) ThrowStatementError(guard, q);
        const QSqlRecord record = q.record();
        int pick = -1;
        if (!column.trimmed().isEmpty()) {
            for (int i = 0; i < record.count() && pick < 0; ++i)
                if (record.fieldName(i).compare(column.trimmed(), Qt::CaseInsensitive) == 0) pick = i;
            if (pick < 0) throw EOleError("SIMPLESQL: the statement has no column \"" + Utf8(column) + "\"");
        }
        while (q.next()) {
            if (static_cast<int>(rows.size()) >= kSimpleSqlMaxRows)
                throw EOleError("SIMPLESQL: the statement gives more than " + std::to_string(kSimpleSqlMaxRows) +
                                " rows");
            std::vector<Variant> row;
            if (pick >= 0) {
                row.push_back(FromSql(q.value(pick)));
            } else {
                for (int i = 0; i < record.count(); ++i) row.push_back(FromSql(q.value(i)));
            }
            rows.push_back(Variant::ArrayOf(std::move(row)));
        }
        // next() ends quietly on an error: an interrupted or failed step is told apart here.
        if (q.lastError().isValid()) ThrowStatementError(guard, q);
    }
    if (rows.empty()) return Variant();
    return Variant::ArrayOf(std::move(rows));
}

}  // namespace kv::workcenter
