// The payroll report laid out once and written in each output form: the PDF file
// (Qt's PDF writer), the same pages on a printer (a PDF file when the machine has
// no printer), the web page and the workbook (libxlsxwriter).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "PayrollData.h"
#include "PayrollJob.h"

namespace kv::payroll {

struct ReportRow {
    enum class Kind { CompanyHeading, DepartmentHeading, Line, Subtotal, CompanyTotal, GrandTotal, NoData };
    Kind kind = Kind::Line;
    QStringList texts;  // the text columns (a heading or the no-data row: its one text)
    Amounts amounts{};
    QString currency;  // of a company total or a grand total
};

struct ReportDocument {
    QString title;
    QStringList headerLines;    // company, pay month and period, print date
    QStringList textColumns;    // titles of the text columns
    QList<PayItem> amountItems;  // the amount columns, in order
    QStringList amountTitles;
    QList<ReportRow> rows;
    int employees = 0;
    QStringList footerLines, signOffLines;
    bool footerEveryPage = false, signOffEveryPage = false;
    bool landscape = false;
    QString fontFamily;  // a family with Chinese glyphs, "" when none is installed
};

// Brief layout: employee, name, department, gross, deductions, net; detailed: every
// pay item. Headings per company and department, a subtotal per department, a
// total per company and a grand total per currency (PALMA's, "" when a company
// has none); a "no data" row and a zero total when nothing matched. `today` (YYYYMMDD) stands
// in for an empty print date.
ReportDocument BuildDocument(const PayrollJob& job, const PayrollData& data, const std::string& today);

// Cents as "1,234.56" (a minus sign in front when negative).
QString FormatAmount(std::int64_t cents);

// Each writer writes beside the target and renames at the end, so a reader never
// sees half a file; std::runtime_error when the file cannot be written.
void WritePdf(const ReportDocument& doc, const QString& path);
void WriteHtml(const ReportDocument& doc, const QString& path);
void WriteWorkbook(const ReportDocument& doc, const QString& path);
// Sends the pages to the default printer; with no printer, writes them to
// `fallbackPdf`. Returns where they went ("printer NAME" or the file).
QString PrintReport(const ReportDocument& doc, const QString& fallbackPdf);

}  // namespace kv::payroll
