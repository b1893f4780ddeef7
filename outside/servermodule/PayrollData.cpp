/*
 * Reads a payroll job's pay rows from a SQLite company database into one PayLine per company,
 * department and employee, with amounts summed in cents. DatabasePathFor picks the file;
 * QueryPayroll opens it read-only through a Connection of its own, looks up the company name, then
 * runs one ordered query. Range filters become bound SQL conditions, while list filters are
 * applied to each row with Accepts. Merging relies on the rows arriving sorted by company,
 * department and employee.
 */
#include "PayrollData.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <cmath>
#include <stdexcept>

namespace kv::payroll {

namespace {

// Whole cents from the stored value, e.g. 12.34 gives 1234; a NULL or non-numeric value gives 0.
std::int64_t Cents(const QVariant& value) { return std::llround(value.toDouble() * 100.0); }

// A connection of its own, removed when the query is done.
class Connection {
public:
    // A process-wide counter gives each connection its own name ("HRWR07S-0", "HRWR07S-1", …), so
    // concurrent queries never share or remove each other's connection.
    explicit Connection(const QString& path) {
        static QAtomicInteger<int> serial;
        name_ = QStringLiteral("HRWR07S-%1").arg(serial.fetchAndAddRelaxed(1));
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        if (!db_.isValid()) {
            // Dropped before throwing because the destructor does not run when the constructor
            // fails; otherwise the name would stay registered.
            Drop();
            throw std::runtime_error("the Qt SQLite driver (QSQLITE) is not available");
        }
        db_.setDatabaseName(path);
        // Read-only, and a locked database is waited on for up to 5 seconds before failing.
        db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db_.open()) {
            const QString error = db_.lastError().text();
            Drop();
            throw std::runtime_error(("cannot open the company database " + path + ": " + error).toStdString());
        }
    }
    ~Connection() { Drop(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    QSqlDatabase& Db() { return db_; }

private:
    // The handle is reset before removeDatabase, since Qt warns when a connection is removed while
    // still referenced.
    void Drop() {
        if (db_.isOpen()) db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QString name_;
    QSqlDatabase db_;
};

// Only Range filters add SQL, and an empty side stays open: begin "A01" with end "" adds only ">=
// ?". Bounds compare as text.
void AddRange(QString& sql, QVariantList& binds, const char* column, const PanelFilter& filter) {
    if (filter.kind != PanelFilter::Kind::Range) return;
    if (!filter.begin.empty()) {
        sql += QStringLiteral(" AND %1 >= ?").arg(QLatin1String(column));
        binds << QString::fromStdString(filter.begin);
    }
    if (!filter.end.empty()) {
        sql += QStringLiteral(" AND %1 <= ?").arg(QLatin1String(column));
        binds << QString::fromStdString(filter.end);
    }
}

}  // namespace

// No name gives KVN_SAMPLE_DB or the sample file under <data folder>/kvn. A name must be letters,
// digits, '-' or '_', at most 64; with KVN_SAMPLE_DB set, that file is used when its base name
// matches ignoring case, else <name>.sqlite beside it.
QString DatabasePathFor(const std::string& dbName) {
    const QString env = qEnvironmentVariable("KVN_SAMPLE_DB");
    QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty()) dataFolder = QDir::homePath() + QStringLiteral("/.local/share");
    dataFolder += QStringLiteral("/kvn");
    if (dbName.empty()) return env.isEmpty() ? dataFolder + QStringLiteral("/FenmorSample.sqlite") : env;
    const bool safe = dbName.size() <= 64 && std::all_of(dbName.begin(), dbName.end(), [](char c) {
                          return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                 c == '-' || c == '_';
                      });
    if (!safe) throw std::runtime_error("the database name \"" + dbName + "\" is not a plain name");
    const QString name = QString::fromStdString(dbName);
    if (!env.isEmpty()) {
        const QFileInfo info(env);
        if (info.completeBaseName().compare(name, Qt::CaseInsensitive) == 0) return env;
        return info.absolutePath() + QLatin1Char('/') + name + QStringLiteral(".sqlite");
    }
    return dataFolder + QLatin1Char('/') + name + QStringLiteral(".sqlite");
}

PayrollData QueryPayroll(const PayrollJob& job, const QString& databasePath) {
    // A missing file is reported as such before any connection is made.
    if (!QFileInfo(databasePath).isFile())
        throw std::runtime_error(("the company database " + databasePath + " does not exist").toStdString());
    Connection connection(databasePath);
    PayrollData data;

    QSqlQuery company(connection.Db());
    company.prepare(QStringLiteral("SELECT MA002 FROM TAXMA WHERE MA001 = ?"));
    company.addBindValue(QString::fromStdString(job.companyID));
    // A failed or empty lookup leaves the company name empty instead of failing the job.
    if (company.exec() && company.next()) data.companyName = company.value(0).toString();

    // Ranges narrow the query; lists are checked on each row, so a long list needs
    // no statement of its own size.
    QString sql = QStringLiteral(
        "SELECT P.TB001, COALESCE(A.MA002, ''), P.TB005, COALESCE(E.ME002, ''), P.TB002, COALESCE(V.MV002, ''),"
        " P.TB006, P.TB007, P.TB008, P.TB009, P.TB010, P.TB011, P.TB012, P.TB013, P.TB014, P.TB015,"
        " COALESCE(M.MA005, '')"
        " FROM PALTB P LEFT JOIN TAXMA A ON A.MA001 = P.TB001 LEFT JOIN CMSME E ON E.ME001 = P.TB005"
        " LEFT JOIN CMSMV V ON V.MV001 = P.TB002 LEFT JOIN PALMA M ON M.MA001 = P.TB001 WHERE P.TB003 = ?");
    // The year-month is bound as text; period 3 adds no TB004 condition, so rows of every period
    // are read.
    QVariantList binds{QString::number(job.yearMonth)};
    if (job.period != 3) {
        sql += QStringLiteral(" AND P.TB004 = ?");
        binds << job.period;
    }
    AddRange(sql, binds, "P.TB001", job.companies);
    AddRange(sql, binds, "P.TB005", job.departments);
    AddRange(sql, binds, "P.TB002", job.employees);
    // This order is what lets the loop below merge consecutive rows into one line.
    sql += QStringLiteral(" ORDER BY P.TB001, P.TB005, P.TB002, P.TB004");

    QSqlQuery q(connection.Db());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw std::runtime_error(("cannot read the pay rows: " + q.lastError().text()).toStdString());
    for (const QVariant& value : binds) q.addBindValue(value);
    if (!q.exec()) throw std::runtime_error(("cannot read the pay rows: " + q.lastError().text()).toStdString());
    while (q.next()) {
        const QString companyID = q.value(0).toString(), department = q.value(2).toString(),
                      employee = q.value(4).toString();
        // Rows outside a list filter are skipped here rather than in SQL.
        if (!job.companies.Accepts(companyID.toStdString()) || !job.departments.Accepts(department.toStdString()) ||
            !job.employees.Accepts(employee.toStdString()))
            continue;
        // Rows come sorted, so an employee's half-months are next to each other.
        if (data.lines.isEmpty() || data.lines.back().company != companyID ||
            data.lines.back().department != department || data.lines.back().employee != employee) {
            PayLine line;
            line.company = companyID;
            line.companyName = q.value(1).toString();
            line.department = department;
            line.departmentName = q.value(3).toString();
            line.employee = employee;
            line.employeeName = q.value(5).toString();
            line.currency = q.value(16).toString().trimmed();
            data.lines.push_back(line);
        }
        PayLine& line = data.lines.back();
        // Amounts come from columns 6 onward; the SELECT holds ten amount columns before the
        // currency at 16, so kPayItemCount must not exceed ten.
        for (int i = 0; i < kPayItemCount; ++i) line.amounts[static_cast<std::size_t>(i)] += Cents(q.value(6 + i));
    }
    // Releases the statement before the Connection's destructor removes its connection.
    q.finish();
    return data;
}

}  // namespace kv::payroll
