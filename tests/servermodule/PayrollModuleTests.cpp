// The payroll report's server module, loaded by path and driven through its
// controller as the option dialog drives it, on a sample company database of the
// test's own. Every report is checked against a query the test makes itself.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPrinterInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "ReportReaders.h"
#include "SampleDatabase.h"
#include "TestSupport.h"
#include "kv/Library.h"
#include "kv/ReportFiles.h"
#include "kv/ServerModule.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Amounts = std::array<long long, 10>;  // cents: base .. net, as PALTB's TB006..TB015

// One employee's expected report line: the ten pay amounts summed over the selected rows, in whole
// cents, and the currency of the employee's company.
struct ExpectedLine {
    Amounts amounts{};
    std::string currency;  // the company's, from the payroll settings
};

// Builds a three-element range panel: a leading mark byte followed by the begin and end keys. An
// empty end leaves the range open, as the open-ended case relies on.
Variant Range(const char* begin, const char* end) { return Variant::ArrayOf({"\x04", begin, end}); }

// Builds a list panel. Element 0 holds the mark byte and elements 1..n each hold a key paired with
// a placeholder name, so three keys give an array indexed 0..3.
Variant List(const std::vector<std::string>& keys) {
    Variant list = Variant::Array(0, static_cast<int>(keys.size()));
    list[0] = "\x05";
    for (std::size_t i = 0; i < keys.size(); ++i) list[static_cast<int>(i) + 1] = Variant::ArrayOf({keys[i], "名称"});
    return list;
}

// A sign-off or footer condition: a caption, whether it prints on every page (otherwise once at
// the end), an ID and up to three text lines.
Variant Note(bool everyPage, const char* id, const char* l1, const char* l2, const char* l3) {
    return Variant::ArrayOf({"每页打印", everyPage, id, l1, l2, l3});
}

// The option dialog's ten conditions. Panels left as empty Variants select everything, as the
// "everything" case with its 1 = 1 selection shows. The defaults ask for the brief layout, the
// whole month of 202610 and print date 20261213.
struct Conditions {
    Variant companies, departments, employees;
    // 1 is the brief layout and 2 the detailed one. It also picks the extension letter A or B and
    // the workbook's number of text columns.
    int layout = 1;
    std::string yearMonth = "202610";
    // 1 is the first half-month, 2 the second and 3 the whole month; Expected treats 3 as every
    // period.
    int period = 3;
    Variant signOff = Note(false, "S01", "制表:", "审核:", "核准:");
    Variant footer = Note(false, "F01", "本报表仅供公司内部使用", "", "");
    int dateType = 1;
    std::string printDate = "20261213";

    // Lays the conditions out at indices 1..10, each choice as a value paired with its caption, in
    // the order the module reads them. The hostile test addresses the same indices through job[5].
    Variant ToVariant() const {
        Variant c = Variant::Array(1, 10);
        c[1] = companies;
        c[2] = departments;
        c[3] = employees;
        c[4] = Variant::ArrayOf({layout, layout == 1 ? "简要" : "明细"});
        c[5] = yearMonth;
        c[6] = Variant::ArrayOf({period, period == 1 ? "上半月" : period == 2 ? "下半月" : "全月"});
        c[7] = signOff;
        c[8] = footer;
        c[9] = Variant::ArrayOf({dateType, "公历 YYYYMMDD"});
        c[10] = printDate;
        return c;
    }
};

// The twelve-element job array. It holds the job number at 0, the extension letter at 1, the
// requesting company at 2 and the database name at 4. The conditions sit at 5, the output flag at
// 6, the job kind at 7, the report key at 8 and the code page at 11. Tests overwrite single
// elements of it.
Variant Job(const Conditions& c, const std::string& jobNo = "J0000001", int flag = 1, const char* jobKind = "R") {
    return Variant::ArrayOf({jobNo, c.layout == 1 ? "A" : "B", "C01", "DS", "Payroll", c.ToVariant(), flag, jobKind,
                             ReportKeyOf(jobNo), 9, true, "936"});
}

// The file stem joins HRWR07, the job number, its report key and the layout letter, so each job
// number and layout gets its own files.
std::string MainTable(const std::string& jobNo, int layout) {
    return ReportMainTable("HRWR07", jobNo, ReportKeyOf(jobNo), layout == 1 ? "A" : "B");
}

using test::Money;

// Each test gets a fresh temporary folder holding its own sample database and report folder. The
// module is pointed at both through environment variables that ScopedEnv restores afterwards.
class PayrollModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        database_ = dir_.File("Payroll.sqlite");
        // Deep enough that a name climbing out of it would still land in the
        // test's folder, where the test sees it.
        reports_ = dir_.File("deep/er/Report");
        // KV_TEST_KEEP_REPORTS=<folder>: the reports are written there and kept, to look at.
        if (const char* keep = std::getenv("KV_TEST_KEEP_REPORTS"); keep && *keep) reports_ = keep;
        // Set before any run, since the module finds its database and report folder through these
        // variables.
        env_.Set("KVN_SAMPLE_DB", database_);
        env_.Set("KVN_REPORT_DIR", reports_);
        // Creates the sample company database at that path, for the module and for the expected
        // queries to read.
        workcenter::EnsureSampleDatabase(QString::fromStdString(database_));
    }

    // ok is true only when RunJob returned without throwing. error holds the exception text, and
    // finish holds what Finish reported in either case.
    struct Outcome {
        bool ok = false;
        std::string error, finish;
    };

    // Loads the module once per process and caches its controller factory; later calls reuse it,
    // so a load failure is reported once. Run reports a null factory as a failure of its own.
    static GetSvrControllerFn Export() {
        static GetSvrControllerFn fn = [] {
            std::string error;
            void* lib = LoadLibraryByName(test::BinDir() + "/HRWR07S.so", &error);
            EXPECT_NE(lib, nullptr) << error;
            return reinterpret_cast<GetSvrControllerFn>(GetProcAddress(lib, kGetSvrControllerExport));
        }();
        return fn;
    }

    // As the dialog runs a module: RunJob, then Finish whatever happened, then Release.
    Outcome Run(const Variant& job) {
        Outcome out;
        GetSvrControllerFn get = Export();
        if (!get) {
            ADD_FAILURE() << "no GetSvrController";
            return out;
        }
        // Every run takes a new controller from the factory and releases it at the end.
        TSvrController* controller = get();
        if (!controller) {
            ADD_FAILURE() << "no controller";
            return out;
        }
        // Only std::exception is caught. Its message becomes the outcome's error, so tests can
        // match the module's wording.
        try {
            controller->RunJob(job);
            out.ok = true;
        } catch (const std::exception& e) {
            out.error = e.what();
        }
        // Finish runs after a failure too, as the dialog does, and the hostile test checks that
        // its text repeats the error.
        out.finish = controller->Finish();
        controller->Release();
        return out;
    }

    // The path where the run of that job number and layout wrote the file of the given kind,
    // inside the test's report folder.
    std::string File(const std::string& jobNo, int layout, ReportFileKind kind) const {
        return ReportFilePath(reports_, MainTable(jobNo, layout), kind);
    }

    // The test's own reading of the pay rows: per employee, the selected month's
    // rows (one period, or all of them for the whole month) added up.
    std::map<std::string, ExpectedLine> Expected(const std::string& where, const std::string& yearMonth, int period) {
        std::map<std::string, ExpectedLine> out;
        {
            // Uses a named connection of its own so it leaves the default one alone. The enclosing
            // block destroys db and q before removeDatabase, which Qt expects of a connection it
            // removes.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("expected"));
            db.setDatabaseName(QString::fromStdString(database_));
            EXPECT_TRUE(db.open());
            QString sql = QStringLiteral("SELECT TB002");
            // Each of TB006..TB015 is rounded to whole cents per row before summing, so totals
            // compare exactly with the workbook's cents. arg pads i to two digits, giving TB006
            // through TB015.
            for (int i = 6; i <= 15; ++i) sql += QStringLiteral(", SUM(CAST(round(TB0%1 * 100) AS INTEGER))").arg(i, 2, 10, QChar('0'));
            // The currency comes from PALMA.MA005 of the row's company, and grouping by TB002
            // gives one line per employee. The where text is spliced in as SQL, so each case
            // passes a condition written over PALTB's columns.
            sql += QStringLiteral(", (SELECT MA005 FROM PALMA WHERE MA001 = TB001) FROM PALTB"
                                  " WHERE TB003 = :ym AND (:period = 3 OR TB004 = :period) AND (%1) GROUP BY TB002")
                       .arg(QString::fromStdString(where));
            QSqlQuery q(db);
            EXPECT_TRUE(q.prepare(sql)) << sql.toStdString();
            q.bindValue(QStringLiteral(":ym"), QString::fromStdString(yearMonth));
            // Period 3 makes the OR true for every row, summing all periods of the month; 1 or 2
            // keeps only that period's rows.
            q.bindValue(QStringLiteral(":period"), period);
            EXPECT_TRUE(q.exec());
            while (q.next()) {
                ExpectedLine line;
                // Column 0 is the employee ID, so the ten sums sit in columns 1..10 and the
                // currency in column 11.
                for (int i = 0; i < 10; ++i) line.amounts[static_cast<std::size_t>(i)] = q.value(i + 1).toLongLong();
                line.currency = q.value(11).toString().toStdString();
                out[q.value(0).toString().toStdString()] = line;
            }
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("expected"));
        return out;
    }

    // Collects every employee with pay rows in 202610 across all periods. It is used to check that
    // the PDF mentions exactly the selected ones.
    std::set<std::string> AllEmployees() {
        std::set<std::string> ids;
        for (const auto& [id, line] : Expected("1 = 1", "202610", 3)) ids.insert(id);
        return ids;
    }

    test::TempDir dir_;
    test::ScopedEnv env_;
    std::string database_, reports_;
};

// The workbook's employee lines (ID -> the amounts shown) and its grand totals
// (by the currency their caption names).
struct WorkbookRows {
    std::map<std::string, std::vector<long long>> lines;
    std::map<std::string, std::vector<long long>> grand;
};

// Reads the first sheet row by row, keeping rows whose first cell exists. Numeric cells from
// column textColumns on become cents by rounding value times 100, so 1234.5 becomes 123450.
WorkbookRows ReadWorkbook(const std::string& path, int textColumns) {
    WorkbookRows out;
    for (const auto& [r, cells] : test::ReadFirstSheet(path)) {
        if (!cells.count(0)) continue;
        const std::string first = cells.at(0).text;
        std::vector<long long> amounts;
        for (const auto& [c, cell] : cells)
            if (c >= textColumns && cell.number) amounts.push_back(std::llround(cell.value * 100));
        // A grand-total caption starts with 总计, and its currency is the text after that up to the
        // full-width parenthesis, trimmed of blanks. A caption without a currency gives the empty
        // key, as the no-data report shows.
        if (first.rfind("总计", 0) == 0) {
            const std::string rest = first.substr(std::string("总计").size());
            std::string currency = rest.substr(0, rest.find("（"));
            currency.erase(0, currency.find_first_not_of(' '));
            currency.erase(currency.find_last_not_of(' ') + 1);
            out.grand[currency] = amounts;
        }
        else if (!first.empty() && first[0] == 'E' && !amounts.empty()) out.lines[first] = amounts;
    }
    return out;
}

struct ReportCase {
    const char* name;
    Conditions conditions;
    const char* where;  // the test's own selection of the same rows
};

// Runs one report per case and compares the workbook's employee lines and per-currency grand
// totals with the test's own query over the same rows. It also checks the PDF's employees and net
// totals, and Finish's employee count.
TEST_F(PayrollModuleTest, ReportRowsAndTotalsMatchTheTestsOwnQuery) {
    auto with = [](auto change) {
        Conditions c;
        change(c);
        return c;
    };
    const ReportCase cases[] = {
        {"one company as a range, brief, whole month", with([](Conditions& c) { c.companies = Range("C01", "C01"); }),
         "TB001 = 'C01'"},
        {"two companies as a list, detailed", with([](Conditions& c) {
             c.companies = List({"C02", "C03"});
             c.layout = 2;
         }),
         "TB001 IN ('C02', 'C03')"},
        {"employees as a range, first half-month", with([](Conditions& c) {
             c.employees = Range("E0003", "E0009");
             c.period = 1;
         }),
         "TB002 BETWEEN 'E0003' AND 'E0009'"},
        {"departments as a list, second half-month, detailed", with([](Conditions& c) {
             c.departments = List({"D04", "S01", "D02"});
             c.period = 2;
             c.layout = 2;
         }),
         "TB005 IN ('D04', 'S01', 'D02')"},
        {"a range open at its end, another month", with([](Conditions& c) {
             // An empty end leaves the range open, matching TB002 >= 'E0100'.
             c.employees = Range("E0100", "");
             c.yearMonth = "202609";
         }),
         "TB002 >= 'E0100'"},
        {"the panels' saved-value texts", with([](Conditions& c) {
             // Condition texts in the panels' saved-value form. The expected selection for this
             // case names only E0001 and E0101.
             c.companies = Variant("sp_UserChoice\x03True\x03" "C01\x03" "C02");
             c.employees = Variant("sp_UserChoice\x03" "False\x03" "E0001\x04" "E0101\x01" "x\x04" "E0202\x04");
         }),
         "TB002 IN ('E0001', 'E0101')"},
        {"everything", Conditions{}, "1 = 1"},
    };
    const std::set<std::string> everyone = AllEmployees();
    ASSERT_GT(everyone.size(), 10u);
    int n = 0;
    for (const ReportCase& rc : cases) {
        SCOPED_TRACE(rc.name);
        // Gives each case a distinct job number, J1000001 onwards, so each case's files stand
        // apart.
        const std::string jobNo = "J" + std::to_string(1000000 + ++n);
        const Outcome run = Run(Job(rc.conditions, jobNo));
        ASSERT_TRUE(run.ok) << run.error;
        const auto expected = Expected(rc.where, rc.conditions.yearMonth, rc.conditions.period);
        ASSERT_FALSE(expected.empty());

        const bool detailed = rc.conditions.layout == 2;
        // The brief workbook has three text columns before the amounts and the detailed one has
        // two.
        const WorkbookRows book = ReadWorkbook(File(jobNo, rc.conditions.layout, ReportFileKind::Workbook), detailed ? 2 : 3);
        // One grand total per currency: CNY and TWD amounts are never added up.
        std::map<std::string, std::vector<long long>> grand;
        std::set<std::string> shown;
        for (const auto& [id, amounts] : book.lines) shown.insert(id);
        std::set<std::string> wanted;
        for (const auto& [id, line] : expected) {
            wanted.insert(id);
            const Amounts& a = line.amounts;
            // The detailed layout shows all ten amounts, base through net. The brief one shows
            // only indices 4, 8 and 9, the last of these being net.
            const std::vector<long long> want =
                detailed ? std::vector<long long>(a.begin(), a.end()) : std::vector<long long>{a[4], a[8], a[9]};
            // A missing employee line compares as empty, so the failure names the ID instead of
            // throwing from at.
            EXPECT_EQ(book.lines.count(id) ? book.lines.at(id) : std::vector<long long>{}, want) << id;
            std::vector<long long>& total = grand[line.currency];
            // The first line of a currency sizes its total, and later lines of the same currency
            // add into it.
            total.resize(want.size());
            for (std::size_t i = 0; i < want.size(); ++i) total[i] += want[i];
        }
        EXPECT_EQ(shown, wanted);
        EXPECT_EQ(book.grand, grand);

        const QStringList pages = test::PdfPages(File(jobNo, rc.conditions.layout, ReportFileKind::Pdf));
        const std::string text = pages.join(QChar('\n')).toStdString();
        // Each known employee must appear in the PDF text exactly when the case selects them.
        for (const std::string& id : everyone)
            EXPECT_EQ(text.find(id) != std::string::npos, wanted.count(id) == 1) << id << " in the PDF";
        // The net amount of each currency's grand total, formatted by Money, must appear somewhere
        // in the PDF.
        for (const auto& [currency, total] : grand)
            EXPECT_NE(text.find(Money(total.back())), std::string::npos) << currency << " total net " << Money(total.back());
        // Finish must report the number of employees the report held, for example "7 employees".
        EXPECT_NE(run.finish.find(std::to_string(expected.size()) + " employees"), std::string::npos) << run.finish;
    }
}

// No employee falls in E9000..E9999, yet the run still succeeds and Finish says no data. The
// workbook has no lines and one all-zero grand total without a currency, and the PDF is a single
// titled page.
TEST_F(PayrollModuleTest, AnEmployeeRangeWithoutRowsGivesANoDataReport) {
    Conditions c;
    c.employees = Range("E9000", "E9999");
    const Outcome run = Run(Job(c, "J2000001"));
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_NE(run.finish.find("no data"), std::string::npos) << run.finish;
    const WorkbookRows book = ReadWorkbook(File("J2000001", 1, ReportFileKind::Workbook), 3);
    EXPECT_TRUE(book.lines.empty());
    EXPECT_EQ(book.grand, (std::map<std::string, std::vector<long long>>{{"", {0, 0, 0}}}));
    const QStringList pages = test::PdfPages(File("J2000001", 1, ReportFileKind::Pdf));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("no data"))) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("薪资明细表"))) << pages[0].toStdString();
}

TEST_F(PayrollModuleTest, HeaderShowsCompanyMonthPeriodAndPrintDateInTheDateStyle) {
    // Each date type must show the same print date, 20261213, in the style listed beside it.
    struct Style {
        int dateType;
        const char* shown;
    } styles[] = {{1, "2026/12/13"}, {2, "12/13/2026"}, {3, "13/12/2026"}, {4, "15/12/13"}, {5, "115/12/13"}};
    int n = 0;
    for (const Style& s : styles) {
        Conditions c;
        c.companies = List({"C02"});
        c.dateType = s.dateType;
        c.period = s.dateType == 3 ? 1 : 3;  // C02 pays monthly: its first half-month has no rows
        // Gives job numbers J3000001..J3000005, one per style.
        const std::string jobNo = "J300000" + std::to_string(++n);
        ASSERT_TRUE(Run(Job(c, jobNo)).ok);
        const QString page = test::PdfPages(File(jobNo, 1, ReportFileKind::Pdf)).value(0);
        EXPECT_TRUE(page.contains(QStringLiteral("打印日期: ") + QString::fromLatin1(s.shown))) << page.toStdString();
        // The company of the rows (C02), not the requesting one (C01); without rows, the requesting one.
        const QString company = s.dateType == 3 ? QStringLiteral("公司:C01芬摩科技股份有限公司\n")
                                                : QStringLiteral("公司:C02芬摩科技股份有限公司台灣分公司");
        // Blanks are removed before matching, since the PDF text may space the header out. The
        // newline after C01's name checks that nothing follows the name on that line.
        EXPECT_TRUE(QString(page).remove(QChar(' ')).contains(company)) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("2026/10"))) << "pay month";
        EXPECT_TRUE(page.contains(s.dateType == 3 ? QStringLiteral("上半月") : QStringLiteral("全月"))) << "period";
    }
}

// Sets the footer to print on every page and the sign-off only on the last. The page counter must
// read page i of n on each page. The roles are then swapped and checked again.
TEST_F(PayrollModuleTest, FootersAndSignOffsOnEveryPageOrAtTheEnd) {
    Conditions c;
    c.layout = 2;  // every company and department, landscape: more than one page
    c.footer = Note(true, "F02", "机密文件 请勿外传", "阅后请妥善保管", "");
    c.signOff = Note(false, "S02", "经办:", "主管:", "");
    ASSERT_TRUE(Run(Job(c, "J4000001")).ok);
    const QStringList pages = test::PdfPages(File("J4000001", 2, ReportFileKind::Pdf));
    ASSERT_GE(pages.size(), 2);
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(pages[i].contains(QStringLiteral("机密文件 请勿外传")));
        EXPECT_TRUE(pages[i].contains(QStringLiteral("阅后请妥善保管")));
        // 主管: belongs only to the sign-off, so its presence marks where the sign-off was printed.
        EXPECT_EQ(pages[i].contains(QStringLiteral("主管:")), i == pages.size() - 1);
        // pdftotext drops the narrow blanks around the numbers.
        EXPECT_TRUE(QString(pages[i]).remove(QChar(' ')).contains(QStringLiteral("第%1页/共%2页").arg(i + 1).arg(pages.size())));
    }

    // Swapped: the sign-off on every page, the footer once at the end.
    std::swap(c.footer, c.signOff);
    // These two assignments set the swapped roles: the footer once at the end and the sign-off on
    // every page.
    c.footer = Note(false, "F02", "机密文件 请勿外传", "", "");
    c.signOff = Note(true, "S02", "经办:", "主管:", "");
    ASSERT_TRUE(Run(Job(c, "J4000002")).ok);
    const QStringList again = test::PdfPages(File("J4000002", 2, ReportFileKind::Pdf));
    ASSERT_GE(again.size(), 2);
    for (int i = 0; i < again.size(); ++i) {
        EXPECT_TRUE(again[i].contains(QStringLiteral("主管:"))) << i;
        // Here 机密文件 belongs only to the footer, so it must appear on the last page alone.
        EXPECT_EQ(again[i].contains(QStringLiteral("机密文件")), i == again.size() - 1) << i;
    }
    // The workbook carries both once, after the totals.
    bool footer = false, signOff = false;
    // Scans every cell of the workbook for the footer's and the sign-off's exact texts.
    for (const auto& [r, cells] : test::ReadFirstSheet(File("J4000002", 2, ReportFileKind::Workbook)))
        for (const auto& [col, cell] : cells) {
            footer = footer || cell.text == "机密文件 请勿外传";
            signOff = signOff || cell.text == "主管:";
        }
    EXPECT_TRUE(footer);
    EXPECT_TRUE(signOff);
}

// The footer line is passed as raw bytes in the code page named at job[11], and both the workbook
// and the PDF must show it as the listed Unicode text.
TEST_F(PayrollModuleTest, CodePageTextsOfTheRequestReachTheReportAsTheirCharacters) {
    struct Case {
        const char* codePage;
        const char* bytes;
        const char* text;
    } cases[] = {{"936", "\xD2\xB3\xBD\xC5", "页脚"}, {"950", "\xAD\xB6\xB8\x7D", "頁腳"}};
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.codePage);
        Conditions c;
        c.companies = List({"C02"});
        // Variant::Bytes keeps the bytes as bytes, so turning them into text is left to the
        // module's code-page handling.
        c.footer = Variant::ArrayOf({"每页打印", false, "F09", Variant::Bytes(k.bytes), "", ""});
        const std::string jobNo = "J700000" + std::to_string(++n);
        Variant job = Job(c, jobNo);
        // Element 11 names the request's code page.
        job[11] = k.codePage;
        const Outcome run = Run(job);
        ASSERT_TRUE(run.ok) << run.error;
        bool found = false;
        for (const auto& [r, cells] : test::ReadFirstSheet(File(jobNo, 1, ReportFileKind::Workbook)))
            for (const auto& [col, cell] : cells) found = found || cell.text == k.text;
        EXPECT_TRUE(found) << "the footer line in the workbook";
        EXPECT_TRUE(test::PdfPages(File(jobNo, 1, ReportFileKind::Pdf)).join("").contains(QString::fromUtf8(k.text)));
    }
}

// Checks which files a run writes for each output flag and job kind. The PDF, workbook and
// messages file are always written. The web page and the print PDF appear only when the case asks
// for them.
TEST_F(PayrollModuleTest, OutputsFollowTheFlagAndTheWebJobKind) {
    struct Output {
        const char* name;
        int flag;
        const char* jobKind;
        bool html, print;
    } outputs[] = {
        {"report file only", 1, "R", false, false},
        {"no bits: the report file all the same", 0, "R", false, false},
        {"file and web page", 3, "R", true, false},
        {"web report job kind", 1, "CR", true, false},
        {"direct print", 5, "R", false, true},
        {"everything", 7, "R", true, true},
    };
    // With a default printer present, the direct-print cases would send the report to it, so the
    // test runs only on machines without one.
    if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a printer: print would use it";
    Conditions c;
    c.companies = List({"C03"});
    int n = 0;
    for (const Output& o : outputs) {
        SCOPED_TRACE(o.name);
        const std::string jobNo = "J500000" + std::to_string(++n);
        const Outcome run = Run(Job(c, jobNo, o.flag, o.jobKind));
        ASSERT_TRUE(run.ok) << run.error;
        EXPECT_TRUE(fs::is_regular_file(File(jobNo, 1, ReportFileKind::Pdf)));
        EXPECT_TRUE(fs::is_regular_file(File(jobNo, 1, ReportFileKind::Workbook)));
        // The web page appears for flags 3 and 7 and for job kind CR; flag 0 still writes the
        // report file.
        EXPECT_EQ(fs::exists(File(jobNo, 1, ReportFileKind::Html)), o.html);
        EXPECT_EQ(fs::exists(File(jobNo, 1, ReportFileKind::PrintPdf)), o.print);
        const std::string messages = test::ReadFile(File(jobNo, 1, ReportFileKind::Messages));
        EXPECT_NE(messages.find("report: "), std::string::npos) << messages;
        if (o.html) {
            const std::string html = test::ReadFile(File(jobNo, 1, ReportFileKind::Html));
            // The web page of C03's report must list employees E0201..E0203 and name the company.
            for (const char* id : {"E0201", "E0202", "E0203"}) EXPECT_NE(html.find(id), std::string::npos) << id;
            EXPECT_NE(html.find("苏州芬摩电子有限公司"), std::string::npos);
        }
        if (o.print) {
            // What would have been printed is the report itself.
            const QStringList printed = test::PdfPages(File(jobNo, 1, ReportFileKind::PrintPdf));
            const QStringList report = test::PdfPages(File(jobNo, 1, ReportFileKind::Pdf));
            // The print PDF must have the report's page count and the same employees.
            ASSERT_EQ(printed.size(), report.size());
            for (const char* id : {"E0201", "E0202", "E0203"}) EXPECT_TRUE(printed.join("").contains(id)) << id;
        }
    }
}

// Each malformed job must make RunJob throw a message containing the listed words, and Finish must
// repeat that message.
TEST_F(PayrollModuleTest, HostileJobArraysRaiseAClearMessage) {
    const Variant good = Job(Conditions{});
    // Copies the valid job with one top-level element replaced.
    auto changed = [&](int index, const Variant& value) {
        Variant job = good;
        job[index] = value;
        return job;
    };
    // Copies the valid job with one condition replaced, at its 1-based index inside element 5.
    auto condition = [&](int index, const Variant& value) {
        Variant job = good;
        job[5][index] = value;
        return job;
    };
    // An array with indices 1..9, one condition short of the ten required.
    Variant nine = Variant::Array(1, 9);
    struct Hostile {
        const char* name;
        Variant job;
        const char* message;
    } cases[] = {
        {"nothing", Variant(), "one-dimensional array"},
        {"a text", Variant("HRWR07"), "one-dimensional array"},
        {"a batch job's seven elements", Variant::ArrayOf({"J1", "C01", "DS", Variant(), "Payroll", "0001", 9}), "12 elements"},
        {"a two-dimensional array", Variant::Array2(0, 11, 0, 1), "one-dimensional array"},
        {"conditions a text", changed(5, "conditions"), "Conditions (element 5)"},
        {"nine conditions", changed(5, nine), "at least 10"},
        {"JobNo an array", changed(0, Variant::ArrayOf({"x"})), "JobNo"},
        {"a negative flag", changed(6, -1), "Flag"},
        {"a flag in words", changed(6, "all"), "Flag"},
        {"layout 3", condition(4, Variant::ArrayOf({3, "?"})), "condition 4"},
        {"layout empty", condition(4, Variant::Array(0, -1)), "condition 4"},
        {"a year-month with a dash", condition(5, "2026-10"), "YYYYMM"},
        {"month 13", condition(5, "202613"), "YYYYMM"},
        {"period 0", condition(6, Variant::ArrayOf({0, "?"})), "condition 6"},
        {"period a word", condition(6, Variant::ArrayOf({"first", "?"})), "condition 6"},
        {"date type 9", condition(9, Variant::ArrayOf({9, "?"})), "condition 9"},
        {"print date 13th month", condition(10, "20261332"), "YYYYMMDD"},
        {"print date 29 Feb of a common year", condition(10, "20270229"), "YYYYMMDD"},
        {"a panel of another mark", condition(1, Variant::ArrayOf({"\x07", "C01", "C02"})), "condition 1"},
        {"a range without an end", condition(2, Variant::ArrayOf({"\x04", "D01"})), "begin and an end"},
        {"a saved value of another style", condition(3, "sp_Other\x03x"), "condition 3"},
        {"a sign-off that is a text", condition(7, "S01"), "condition 7"},
        {"a footer's every-page flag a word", condition(8, Variant::ArrayOf({"c", "often", "F01"})), "condition 8"},
        {"a database name leading elsewhere", changed(4, "../../etc/passwd"), "not a plain name"},
        {"a database that is not there", changed(4, "NoSuchCompany"), "does not exist"},
    };
    // Every case runs on a fresh controller, so one failure cannot carry into the next.
    for (const Hostile& h : cases) {
        SCOPED_TRACE(h.name);
        const Outcome run = Run(h.job);
        EXPECT_FALSE(run.ok);
        EXPECT_NE(run.error.find(h.message), std::string::npos) << run.error;
        EXPECT_NE(run.finish.find(run.error), std::string::npos) << "Finish names the failure: " << run.finish;
    }
    // Shows the base job is valid, so each failure above comes from its single change.
    EXPECT_TRUE(Run(good).ok) << "the unchanged job runs";
}

// Job numbers that try to climb out, an extension name that does the same, and a 300-dot number
// must all still run. Each run may write only plain files straight into the report folder.
TEST_F(PayrollModuleTest, AHostileJobNumberStaysInTheReportFolder) {
    // Reset here because KV_TEST_KEEP_REPORTS may have pointed the folder elsewhere. The deep
    // folder lets an escaping name land inside the temporary folder, where the walk below would
    // find it.
    reports_ = dir_.File("deep/er/Report");
    test::ScopedEnv folder("KVN_REPORT_DIR", reports_);
    Conditions c;
    c.companies = List({"C03"});
    const std::vector<std::string> hostile = {"../../escaped", "../escaped", "/abs", "..", "a/../../b\\c",
                                              std::string(300, '.')};
    int n = 0;
    for (const std::string& jobNo : hostile) {
        SCOPED_TRACE(jobNo.substr(0, 40));
        Variant job = Job(c, jobNo, 3);
        job[1] = "/../x";  // the extension name too
        const Outcome run = Run(job);
        ASSERT_TRUE(run.ok) << run.error;
        ++n;
    }
    // Everything written is a plain file directly inside the report folder.
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.Path())) {
        const fs::path path = entry.path();
        // The folders leading to the report folder, and the folder itself, are prefixes of
        // reports_, so they are skipped along with the database.
        const bool onTheWayToTheFolder = reports_.rfind(path.string(), 0) == 0;
        if (path.filename() == "Payroll.sqlite" || onTheWayToTheFolder) continue;
        EXPECT_EQ(path.parent_path(), fs::path(reports_)) << path;
        EXPECT_TRUE(entry.is_regular_file()) << path;
        ++files;
    }
    // Flag 3 writes four files per job, so six job numbers give 24 files. Two names mapping to one
    // file would lower the count.
    EXPECT_EQ(files, n * 4);  // report, workbook, web page, messages
}

// Without KVN_REPORT_DIR the module writes under the registry's ServerPath plus Report. The
// database name picks a file in the folder that KVN_SAMPLE_DB points into.
TEST_F(PayrollModuleTest, DatabaseAndReportFolderWhereAnInstallationKeepsThem) {
    // As the demo installation sets up a process: no report folder of its own, the
    // registry's ServerPath, the sample database named by KVN_SAMPLE_DB.
    const std::string registry = dir_.Write(
        "registry.reg", test::RegistryFileText("HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik",
                                               {{"ServerPath", dir_.Path() + "/Server/"}}));
    const std::string sample = dir_.File("Data/FenmorSample.sqlite");
    fs::create_directories(dir_.File("Data"));
    workcenter::EnsureSampleDatabase(QString::fromStdString(sample));
    // Unsets KVN_REPORT_DIR for the rest of this test.
    test::ScopedEnv env("KVN_REPORT_DIR", std::nullopt);
    env.Set("KVN_REGISTRY", registry);
    env.Set("KVN_SAMPLE_DB", sample);
    const std::string folder = dir_.Path() + "/Server/Report";
    Conditions c;
    c.companies = List({"C03"});

    struct Case {
        const char* dbName;
        const char* jobNo;
        bool runs;
    } cases[] = {
        {"FenmorSample", "J6000001", true},  // the file KVN_SAMPLE_DB names
        {"", "J6000002", true},              // no name: the same file
        {"Other", "J6000003", true},         // another database beside it
        {"Missing", "J6000004", false},
    };
    // Creates the second database beside the sample one before the cases run.
    workcenter::EnsureSampleDatabase(QString::fromStdString(dir_.File("Data/Other.sqlite")));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dbName);
        Variant job = Job(c, k.jobNo);
        // Element 4 is the database name.
        job[4] = k.dbName;
        const Outcome run = Run(job);
        EXPECT_EQ(run.ok, k.runs) << run.error;
        EXPECT_EQ(fs::is_regular_file(ReportFilePath(folder, MainTable(k.jobNo, 1), ReportFileKind::Pdf)), k.runs);
        // A failed run still leaves its reason beside where the report would be.
        EXPECT_TRUE(fs::is_regular_file(ReportFilePath(folder, MainTable(k.jobNo, 1), ReportFileKind::Messages)));
    }
}

}  // namespace
}  // namespace kv
