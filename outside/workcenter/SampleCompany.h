// The schema and rows of the sample company: companies, departments, employees,
// payroll settings, programs, footers and sign-offs, report settings, users,
// phrases, system settings and pay rows, in the tables the plug-in's lookups name.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace kv::workcenter {

// Raised by one whenever the tables or rows change, so that older files are
// brought up to date.
int SampleSchemaVersion();

// Creates the tables and inserts the rows (bound parameters only) on an open
// connection inside the caller's transaction. EOleError on failure.
void CreateSampleCompany(QSqlDatabase& db);

// Pay rows live in PALTB, one row per company, employee, pay year-month and period:
//   TB001 company (TAXMA), TB002 employee (CMSMV), TB003 pay year-month "YYYYMM",
//   TB004 period: 1 first half-month, 2 second half-month, 3 whole month,
//   TB005 the employee's department (CMSME) when paid,
//   TB006 base pay, TB007 position allowance, TB008 meal allowance, TB009 overtime,
//   TB010 gross pay = TB006 + TB007 + TB008 + TB009,
//   TB011 social insurance, TB012 housing fund, TB013 income tax,
//   TB014 deductions = TB011 + TB012 + TB013, TB015 net pay = TB010 - TB014.
// Amounts are whole cents stored as REAL. A company whose payroll setting (PALMA
// MA004) is "Y" pays twice a month (periods 1 and 2), the others monthly (period 3).

// The pay year-months the sample company has rows for.
QList<int> SamplePayMonths();

// Inserts one employee's pay rows for the year-months (INSERT OR IGNORE, bound
// parameters), derived deterministically from `seed`; `scale` multiplies the pay
// scale (a currency of smaller units). Used for the sample and for generated
// large databases. EOleError on failure.
void InsertPayRows(QSqlDatabase& db, const QString& company, const QString& employee, const QString& department,
                   int seed, bool halfMonthly, const QList<int>& yearMonths, int scale = 1);

}  // namespace kv::workcenter
