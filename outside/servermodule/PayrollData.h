// The payroll report's rows: the pay rows (PALTB) of the sample company database
// for a job's conditions, one line per employee, with the names the report shows.
#pragma once

#include <QList>
#include <QString>

#include <array>
#include <cstdint>

#include "PayrollJob.h"

namespace kv::payroll {

// Pay items in the order of PALTB's amount columns TB006..TB015.
enum PayItem { kBase, kPosition, kMeal, kOvertime, kGross, kSocial, kHousing, kTax, kDeductions, kNet, kPayItemCount };
using Amounts = std::array<std::int64_t, kPayItemCount>;  // cents

struct PayLine {
    QString company, companyName, department, departmentName, employee, employeeName;
    QString currency;  // the company's pay currency (PALMA), "" when not set
    Amounts amounts{};
};

struct PayrollData {
    QString companyName;  // of the job's CompanyID, "" when unknown
    QList<PayLine> lines;  // by company, department, employee
};

// The database file for the job's DbName:
//  - DbName empty: $KVN_SAMPLE_DB, else <data folder>/FenmorSample.sqlite;
//  - $KVN_SAMPLE_DB set and its base name (without extension) equal to DbName: that file;
//  - otherwise <folder>/<DbName>.sqlite, the folder being $KVN_SAMPLE_DB's when set,
//    else the data folder ($XDG_DATA_HOME or ~/.local/share, + "/kvn").
// A DbName of other characters than letters, digits, '-' and '_' (64 at most)
// raises: it must not lead to another folder.
QString DatabasePathFor(const std::string& dbName);

// Reads the rows (read-only connection, bound parameters only): the pay
// year-month, the period (1 or 2 that half-month only, 3 every period of the
// month), the three panel filters on company, department and employee. Rows of
// one employee in the selection are added up. std::runtime_error when the file
// is missing or the query fails.
PayrollData QueryPayroll(const PayrollJob& job, const QString& databasePath);

}  // namespace kv::payroll
