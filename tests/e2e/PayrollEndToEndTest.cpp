// The payroll report end to end: a host loads the edition's shipped HRWR07C.so by
// path (no test seam: its modal runs are answered through Qt's object tree),
// initialises it with the work center and the five host parameters, fills the
// payroll dialog's six conditions through the object tree and the host's lookup
// window, and runs it the ways a host can: the direct-query button, OK (a queued
// job), and the host requests with modes 3 and 4. The report files are read back
// (the workbook's cells, the PDF's text, the web page) and checked against the
// test's own query of the sample company database for the same conditions.
#include "E2EFixture.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>

#include <array>
#include <map>
#include <set>

#include "DaemonProcess.h"
#include "LookupDialogs.h"
#include "ReportCounterStore.h"
#include "ReportReaders.h"
#include "kv/ReportFiles.h"
#include "kv/Wire.h"

using namespace Qt::StringLiterals;

namespace kv::e2e {
namespace {

using workcenter::TLookupDialog;

// Cents of PALTB's amount columns TB006..TB015 (base pay .. net pay).
constexpr int kItems = 10;
using Amounts = std::array<long long, kItems>;

// What the host fills in.
struct Conditions {
    QStringList companies;    // picked in the lookup window; none: every company
    QStringList departments;  // likewise
    QString employeeBegin, employeeEnd;  // the employee range, unless employees is given
    QStringList employees;    // a list instead of the range
    int layout = 0;           // 0 brief, 1 detailed
    QString yearMonth;        // YYYYMM
    int period = 2;           // 0 first half-month, 1 second, 2 the whole month
    bool html = false;        // the web page besides the PDF and the workbook

    const char* Ext() const { return layout == 0 ? "A" : "B"; }
    // The amount columns the layout shows, as indices into Amounts.
    std::vector<int> Shown() const {
        if (layout == 0) return {4, 8, 9};  // gross, deductions, net
        std::vector<int> all;
        for (int i = 0; i < kItems; ++i) all.push_back(i);
        return all;
    }
};

struct PayLine {
    QString company, department, employee, currency;
    Amounts amounts{};
};

std::vector<long long> Pick(const Amounts& amounts, const std::vector<int>& items) {
    std::vector<long long> out;
    for (int i : items) out.push_back(amounts[static_cast<std::size_t>(i)]);
    return out;
}

void Add(Amounts& to, const Amounts& from) {
    for (std::size_t i = 0; i < to.size(); ++i) to[i] += from[i];
}

// The report as its workbook shows it: the employee lines under their company
// and department headings, the subtotals, the company totals and the grand
// totals by currency with their head counts.
struct SheetReport {
    std::vector<PayLine> lines;  // amounts: the shown columns, in Amounts' first places
    std::map<QString, std::vector<long long>> subtotals;      // "company/department"
    std::map<QString, std::vector<long long>> companyTotals;  // company
    std::map<QString, std::vector<long long>> grand;          // currency
    std::map<QString, int> grandHeads;                        // currency
};

// The code after a heading's or total's caption word: "部门: D02 财务部" -> "D02".
QString SecondWord(const QString& text) { return text.section(u' ', 1, 1, QString::SectionSkipEmpty); }

SheetReport ReadReport(const std::string& xlsx, const Conditions& c) {
    SheetReport out;
    const int textColumns = c.layout == 0 ? 3 : 2;
    QString company, department;
    for (const auto& [r, cells] : test::ReadFirstSheet(xlsx)) {
        if (!cells.count(0)) continue;
        const QString first = QString::fromStdString(cells.at(0).text).trimmed();
        std::vector<long long> amounts;
        for (const auto& [column, cell] : cells)
            if (column >= textColumns && cell.number) amounts.push_back(std::llround(cell.value * 100));
        if (first.startsWith(u"公司:"_s)) {
            company = SecondWord(first);
        } else if (first.startsWith(u"部门:"_s)) {
            department = SecondWord(first);
        } else if (first.startsWith(u"小计"_s)) {
            out.subtotals[company + u'/' + SecondWord(first)] = amounts;
        } else if (first.startsWith(u"合计"_s)) {
            out.companyTotals[SecondWord(first)] = amounts;
        } else if (first.startsWith(u"总计"_s)) {
            // "总计 CNY（12 人）", or "总计（0 人）" when nothing matched.
            const QString caption = first.mid(2);
            const QString currency = caption.section(u'（', 0, 0).trimmed();
            out.grand[currency] = amounts;
            out.grandHeads[currency] = caption.section(u'（', 1).section(u' ', 0, 0).toInt();
        } else if (!amounts.empty()) {
            PayLine line{company, department, first, {}, {}};
            for (std::size_t i = 0; i < amounts.size() && i < line.amounts.size(); ++i) line.amounts[i] = amounts[i];
            out.lines.push_back(line);
        }
    }
    return out;
}

class PayrollEndToEndTest : public HostTest {
protected:
    // The names a host request checks: the six conditions.
    static Variant Names() {
        return Variant::ArrayOf({Variant::ArrayOf({"选择公司", "sp01"}), Variant::ArrayOf({"选择部门编号", "sp02"}),
                                 Variant::ArrayOf({"选择员工编号", "sp03"}), Variant::ArrayOf({"选择打印", "rg04"}),
                                 Variant::ArrayOf({"输入发薪年月", "me05"}), Variant::ArrayOf({"选择期间", "cbo06"})});
    }

    // An initialised payroll dialog, shown; null (with a failure) when it is not.
    QObject* Open(TDLLBaseController& controller) {
        EXPECT_EQ(controller.Initialize(HostParameters()), 0);
        controller.SetVisible(WordTrue);
        QObject* form = FormOfHandle(controller.GetHandle());
        EXPECT_NE(form, nullptr);
        if (form) {
            EXPECT_EQ(form->objectName(), u"frmHRWR07"_s);
        }
        return form;
    }

    // Picks the rows of codes in the panel's lookup window, as a user would:
    // the list button opens the host's window, the rows are chosen there.
    void PickList(QObject& form, const char* panelName, const QStringList& codes) {
        if (codes.isEmpty()) return;
        QObject* panel = FindControl(&form, QString::fromLatin1(panelName));
        ASSERT_NE(panel, nullptr) << panelName;
        lookupAnswer_ = [codes](QDialog& dialog) {
            auto& lookup = dynamic_cast<TLookupDialog&>(dialog);
            const QAbstractItemModel* model = lookup.Table()->model();
            std::vector<int> rows;
            for (int r = 0; r < model->rowCount(); ++r)
                for (int col = 0; col < model->columnCount(); ++col)
                    if (codes.contains(model->index(r, col).data().toString())) {
                        rows.push_back(r);
                        break;
                    }
            EXPECT_EQ(rows.size(), static_cast<std::size_t>(codes.size())) << lookup.windowTitle().toStdString();
            EXPECT_TRUE(lookup.SelectVisibleRows(rows));
            return static_cast<int>(QDialog::Accepted);
        };
        const int before = hostDialogs_;
        ASSERT_TRUE(Click(FindControl(panel, u"ListButton"_s)));
        EXPECT_EQ(hostDialogs_, before + 1);
        lookupAnswer_ = nullptr;
        QStringList shown = RowsShown(FindControl(panel, u"ListView"_s)), wanted = codes;
        shown.sort();
        wanted.sort();
        EXPECT_EQ(shown, wanted) << panelName;
    }

    // Fills the six conditions and the output choice through the object tree.
    void Fill(QObject& form, const Conditions& c) {
        PickList(form, "sp01", c.companies);
        PickList(form, "sp02", c.departments);
        QObject* employees = FindControl(&form, u"sp03"_s);
        ASSERT_NE(employees, nullptr);
        ASSERT_TRUE(employees->property("UserChoice").toBool());  // the range, as the dialog opens
        if (!c.employees.isEmpty()) {
            // The panel's choice box switches it to the list.
            ASSERT_TRUE(Click(FindControl(employees, u"UserChoiceBox"_s)));
            ASSERT_FALSE(employees->property("UserChoice").toBool());
            PickList(form, "sp03", c.employees);
        } else {
            EXPECT_TRUE(FindControl(employees, u"BeginEdit"_s)->setProperty("Text", c.employeeBegin));
            EXPECT_TRUE(FindControl(employees, u"EndEdit"_s)->setProperty("Text", c.employeeEnd));
        }
        EXPECT_TRUE(FindControl(&form, u"rg04"_s)->setProperty("ItemIndex", c.layout));
        EXPECT_TRUE(FindControl(&form, u"me05"_s)->setProperty("Text", c.yearMonth.left(4) + u'/' + c.yearMonth.mid(4)));
        QObject* period = FindControl(&form, u"cbo06"_s);
        // The sample database pays twice a month: the period can be chosen.
        ASSERT_TRUE(period->property("Enabled").toBool());
        EXPECT_TRUE(period->setProperty("ItemIndex", c.period));
        if (c.html) {
            QObject* html = FindControl(&form, u"chkHTML"_s);
            ASSERT_TRUE(Click(html));
            EXPECT_TRUE(html->property("Checked").toBool());
        }
    }

    // The pay months the sample database holds, oldest first.
    std::vector<QString> PayMonths() {
        std::vector<QString> months;
        Sql(u"SELECT DISTINCT TB003 FROM PALTB ORDER BY TB003"_s, {}, [&](const QSqlQuery& q) { months.push_back(q.value(0).toString()); });
        return months;
    }

    // The test's own reading of the pay rows for c: per employee, the month's
    // rows of the period (every period for the whole month) added up, in the
    // order company, department, employee.
    std::vector<PayLine> Expected(const Conditions& c) {
        QString sql = u"SELECT P.TB001, P.TB005, P.TB002, COALESCE(M.MA005, '')"_s;
        for (int i = 6; i <= 15; ++i) sql += u", SUM(CAST(round(P.TB0%1 * 100) AS INTEGER))"_s.arg(i, 2, 10, QChar(u'0'));
        sql += u" FROM PALTB P LEFT JOIN PALMA M ON M.MA001 = P.TB001 WHERE P.TB003 = ?"_s;
        QVariantList binds{c.yearMonth};
        if (c.period != 2) {
            sql += u" AND P.TB004 = ?"_s;
            binds << c.period + 1;
        }
        auto in = [&](const char* column, const QStringList& keys) {
            if (keys.isEmpty()) return;
            sql += u" AND %1 IN (%2)"_s.arg(QLatin1String(column), QStringList(keys.size(), u"?"_s).join(u','));
            for (const QString& k : keys) binds << k;
        };
        in("P.TB001", c.companies);
        in("P.TB005", c.departments);
        if (c.employees.isEmpty()) {
            sql += u" AND P.TB002 BETWEEN ? AND ?"_s;
            binds << c.employeeBegin << c.employeeEnd;
        } else {
            in("P.TB002", c.employees);
        }
        sql += u" GROUP BY P.TB001, P.TB005, P.TB002 ORDER BY P.TB001, P.TB005, P.TB002"_s;
        std::vector<PayLine> lines;
        Sql(sql, binds, [&](const QSqlQuery& q) {
            PayLine line{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(), {}};
            for (int i = 0; i < kItems; ++i) line.amounts[static_cast<std::size_t>(i)] = q.value(4 + i).toLongLong();
            lines.push_back(line);
        });
        return lines;
    }

    void Sql(const QString& sql, const QVariantList& binds, const std::function<void(const QSqlQuery&)>& row) {
        const QString name = u"payroll-e2e"_s;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
            db.setDatabaseName(QString::fromStdString(install_->SampleDatabase()));
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery q(db);
            ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
            for (const QVariant& b : binds) q.addBindValue(b);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            while (q.next()) row(q);
        }
        QSqlDatabase::removeDatabase(name);
    }

    // The report runs in the report folder, by the stem of their PDF.
    std::set<std::string> Runs() const {
        std::set<std::string> stems;
        const QDir folder(QString::fromStdString(install_->ReportFolder()));
        for (const QString& file : folder.entryList({u"*.pdf"_s}, QDir::Files))
            if (!file.endsWith(u".print.pdf"_s)) stems.insert(file.chopped(4).toStdString());
        return stems;
    }
    // The one run that is not in before ("" with a failure otherwise).
    std::string NewRun(const std::set<std::string>& before) const {
        std::vector<std::string> added;
        for (const std::string& stem : Runs())
            if (!before.count(stem)) added.push_back(stem);
        EXPECT_EQ(added.size(), 1u);
        return added.size() == 1 ? added.front() : std::string();
    }
    std::string RunFile(const std::string& stem, ReportFileKind kind) const {
        return ReportStemPath(install_->ReportFolder(), stem, kind);
    }

    // The run's files against the test's own query: the workbook's lines in
    // order with their amounts, every subtotal and total, the PDF's text, and
    // the web page exactly when it was asked for.
    void ExpectReport(const std::string& stem, const Conditions& c) {
        ASSERT_FALSE(stem.empty());
        EXPECT_EQ(stem.substr(0, 6), "HRWR07");
        EXPECT_EQ(stem.back(), c.Ext()[0]) << stem;
        const std::vector<PayLine> expected = Expected(c);
        ASSERT_FALSE(expected.empty()) << "the conditions select no pay rows";
        const std::vector<int> shown = c.Shown();

        const SheetReport sheet = ReadReport(RunFile(stem, ReportFileKind::Workbook), c);
        ASSERT_EQ(sheet.lines.size(), expected.size());
        std::map<QString, Amounts> departments, companies, grand;
        std::map<QString, int> heads;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const PayLine& want = expected[i];
            const PayLine& got = sheet.lines[i];
            SCOPED_TRACE(want.employee.toStdString());
            EXPECT_EQ(got.employee, want.employee);
            EXPECT_EQ(got.department, want.department);
            EXPECT_EQ(got.company, want.company);
            const std::vector<long long> gotAmounts(got.amounts.begin(), got.amounts.begin() + static_cast<long>(shown.size()));
            EXPECT_EQ(gotAmounts, Pick(want.amounts, shown));
            Add(departments[want.company + u'/' + want.department], want.amounts);
            Add(companies[want.company], want.amounts);
            Add(grand[want.currency], want.amounts);
            ++heads[want.currency];
        }
        auto expectTotals = [&](const std::map<QString, Amounts>& want, const std::map<QString, std::vector<long long>>& got,
                                const char* what) {
            ASSERT_EQ(got.size(), want.size()) << what;
            for (const auto& [key, amounts] : want) {
                ASSERT_TRUE(got.count(key)) << what << " " << key.toStdString();
                EXPECT_EQ(got.at(key), Pick(amounts, shown)) << what << " " << key.toStdString();
            }
        };
        expectTotals(departments, sheet.subtotals, "subtotal");
        expectTotals(companies, sheet.companyTotals, "company total");
        expectTotals(grand, sheet.grand, "grand total");
        EXPECT_EQ(sheet.grandHeads, heads);

        const std::string pdf = RunFile(stem, ReportFileKind::Pdf);
        QFile file(QString::fromStdString(pdf));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(5), QByteArray("%PDF-"));
        const QStringList pages = test::PdfPages(pdf);
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_TRUE(pages.front().contains(expected.front().employee)) << pages.front().toStdString();
        EXPECT_TRUE(pages.back().contains(u"总计"_s)) << pages.back().toStdString();

        const QString html = QString::fromStdString(test::ReadFile(RunFile(stem, ReportFileKind::Html)));
        EXPECT_EQ(!html.isEmpty(), c.html);
        for (const PayLine& line : c.html ? expected : std::vector<PayLine>{})
            EXPECT_TRUE(html.contains(u"<td>"_s + line.employee + u"</td>"_s)) << line.employee.toStdString();
    }

    // The conditions as the request carries them (positions 1 to 6) and the
    // output choice and variant of its environment.
    static void ExpectRequestConditions(const Variant& request, const Conditions& c) {
        ASSERT_TRUE(request.IsArray());
        ASSERT_GE(request.ElementCount(), 3u);
        const Variant& env = request[0];
        EXPECT_EQ(env[1], Variant("HRWR07"));
        EXPECT_EQ(env[9], Variant("R"));
        EXPECT_EQ(env[13], Variant(std::int32_t{c.html ? 3 : 1}));
        EXPECT_EQ(env[14], Variant(c.Ext()));
        const Variant& values = request[2];
        auto listCodes = [](const Variant& list) {
            QStringList codes;
            if (!list.IsArray() || list.ElementCount() == 0 || list[0] != Variant("\x05")) return QStringList{u"<not a list>"_s};
            for (int i = 1; i <= list.HighBound(); ++i) codes << QString::fromStdString(list[i][0].ToString());
            codes.sort();
            return codes;
        };
        auto sorted = [](QStringList l) {
            l.sort();
            return l;
        };
        EXPECT_EQ(listCodes(values[1]), sorted(c.companies));
        EXPECT_EQ(listCodes(values[2]), sorted(c.departments));
        if (c.employees.isEmpty())
            EXPECT_EQ(values[3], Variant::ArrayOf({"\x04", c.employeeBegin.toStdString(), c.employeeEnd.toStdString()}));
        else
            EXPECT_EQ(listCodes(values[3]), sorted(c.employees));
        EXPECT_EQ(values[4], Variant::ArrayOf({Variant(std::int32_t{c.layout + 1}), Variant(c.layout == 0 ? "简要" : "明细")}));
        EXPECT_EQ(values[5], Variant(c.yearMonth.toStdString()));
        const char* periods[] = {"上半月", "下半月", "全月"};
        EXPECT_EQ(values[6], Variant::ArrayOf({Variant(std::int32_t{c.period + 1}), Variant(periods[c.period])}));
    }

    // Conditions that select some of the sample's rows: one company, three of
    // its departments, an employee range, the brief layout, a first half-month.
    Conditions Brief() {
        Conditions c;
        c.companies = {u"C01"_s};
        c.departments = {u"D02"_s, u"D04"_s, u"D05"_s};
        c.employeeBegin = u"E0003"_s;
        c.employeeEnd = u"E0010"_s;
        c.layout = 0;
        const std::vector<QString> months = PayMonths();
        c.yearMonth = months.size() > 1 ? months[months.size() - 2] : QString();
        c.period = 0;
        return c;
    }
    // Three companies in two currencies, every department, employees as a list,
    // the detailed layout, the whole month, with the web page.
    Conditions Detailed() {
        Conditions c;
        c.companies = {u"C01"_s, u"C02"_s, u"C03"_s};
        c.employees = {u"E0002"_s, u"E0009"_s, u"E0104"_s, u"E0202"_s};
        c.layout = 1;
        const std::vector<QString> months = PayMonths();
        c.yearMonth = months.empty() ? QString() : months.back();
        c.period = 2;
        c.html = true;
        return c;
    }
};

// The direct-query button in the dialog the host shows: the report files
// appear at once and hold what the sample database holds for the conditions.
TEST_F(PayrollEndToEndTest, DirectQueriesGiveTheSampleDatasRowsAndTotals) {
    TDLLBaseController& first = NewController();
    ModalScript script(Module());
    ASSERT_EQ(script.Using(), ModalScript::Driver::ObjectTree);  // the shipped module has no seam
    ASSERT_NE(Open(first), nullptr);
    first.CloseForm();  // the sample database exists once a dialog has opened it
    const std::vector<QString> months = PayMonths();
    ASSERT_GE(months.size(), 2u);

    for (const Conditions& c : {Brief(), Detailed()}) {
        SCOPED_TRACE(c.Ext());
        TDLLBaseController& controller = NewController();
        QObject* form = Open(controller);
        ASSERT_NE(form, nullptr);
        Fill(*form, c);
        const std::set<std::string> before = Runs();
        QObject* query = FindControl(form, u"btnQuery"_s);
        ASSERT_TRUE(query->property("Enabled").toBool());
        ASSERT_TRUE(Click(query));
        EXPECT_TRUE(script.Boxes.empty()) << script.Boxes.front().toStdString();
        ExpectReport(NewRun(before), c);
        // A direct query leaves the dialog open and hands the host no job.
        EXPECT_FALSE(controller.IsFormFreed());
        controller.CloseForm();
        EXPECT_NE(controller.ResultCode, 1);
    }
}

// OK queues the job: its number comes back in ResultData with ResultCode 1, the
// server's store holds it with the dialog's conditions, and nothing is produced
// in the dialog's process.
TEST_F(PayrollEndToEndTest, OkQueuesAJobWithTheDialogsConditions) {
    TDLLBaseController& controller = NewController();
    ModalScript script(Module());
    QObject* form = Open(controller);
    ASSERT_NE(form, nullptr);
    const Conditions c = Detailed();
    Fill(*form, c);
    const std::set<std::string> before = Runs();
    EXPECT_EQ(controller.Notify(5, 0, HostRequest(1, true, Names(), Variant())), 0);
    ASSERT_EQ(script.Boxes.size(), 1u);
    EXPECT_TRUE(script.Boxes[0].startsWith(u"作业已送出"_s)) << script.Boxes[0].toStdString();
    ASSERT_TRUE(LetFormGo(controller));
    ASSERT_EQ(controller.ResultCode, 1);
    const std::string jobNo = controller.ResultData.ToString();
    EXPECT_EQ(jobNo.size(), 8u) << jobNo;
    EXPECT_TRUE(script.Boxes[0].contains(QString::fromStdString(jobNo))) << script.Boxes[0].toStdString();
    EXPECT_EQ(Runs(), before);

    appserver::TReportCounterStore store(install_->Root() + "/appserver.sqlite");
    const std::optional<appserver::JobRecord> job = store.Job(jobNo);
    ASSERT_TRUE(job.has_value()) << jobNo;
    EXPECT_EQ(job->user, "DS");
    EXPECT_EQ(job->program, "HRWR07");
    ExpectRequestConditions(wire::DecodeVariant(job->request), c);
}

// Mode 4 while the dialog runs modally: the host's request runs the direct
// query with what the dialog shows, and the dialog closes.
TEST_F(PayrollEndToEndTest, Mode4RunsADirectQueryAndClosesTheDialog) {
    TDLLBaseController& controller = NewController();
    ModalScript script(Module());
    ASSERT_EQ(controller.Initialize(HostParameters()), 0);
    const Conditions c = Brief();
    std::set<std::string> before;
    std::int32_t requestResult = -9;
    script.OnForm = [&](QObject& form) {
        Fill(form, c);
        before = Runs();
        requestResult = controller.ApplyRequest(ApplyRequestParams(HostRequest(4, true, Names(), Variant())));
    };
    EXPECT_EQ(controller.ShowFormModal(), Variant(std::int32_t{2}));
    EXPECT_EQ(requestResult, 0);
    EXPECT_EQ(script.FormsRun, std::vector<QString>{u"frmHRWR07"_s});
    EXPECT_TRUE(script.Boxes.empty()) << script.Boxes.front().toStdString();
    ASSERT_TRUE(LetFormGo(controller));
    EXPECT_NE(controller.ResultCode, 1);
    ExpectReport(NewRun(before), c);
    // The program logs its runs: the direct query was registered with the server.
    appserver::TReportCounterStore store(install_->Root() + "/appserver.sqlite");
    EXPECT_EQ(store.JobCount(), 1);
}

// Mode 3: names the dialog lacks are refused with the host's warning and nothing
// runs; then the design run registers the job, produces the report, hands the
// host its number, opens the report in the queue manager and closes the dialog.
TEST_F(PayrollEndToEndTest, Mode3RunsTheDesignOpensTheViewerAndHandsTheJobOver) {
    TDLLBaseController& controller = NewController();
    ModalScript script(Module());
    QObject* form = Open(controller);
    ASSERT_NE(form, nullptr);
    const Conditions c = Detailed();
    Fill(*form, c);
    const std::set<std::string> before = Runs();

    const Variant unknown = Variant::ArrayOf({Variant::ArrayOf({"?", "edNoSuch"})});
    EXPECT_EQ(controller.ApplyRequest(ApplyRequestParams(HostRequest(3, true, unknown, Variant()))), 0);
    EXPECT_EQ(script.Boxes, std::vector<QString>{u"主程序指定的栏位无法设置值！"_s});
    EXPECT_FALSE(controller.IsFormFreed());
    EXPECT_EQ(Runs(), before);
    script.Boxes.clear();

    EXPECT_EQ(controller.ApplyRequest(ApplyRequestParams(HostRequest(3, true, Names(), Variant()))), 0);
    EXPECT_TRUE(script.Boxes.empty()) << script.Boxes.front().toStdString();
    ASSERT_TRUE(LetFormGo(controller));
    ASSERT_EQ(controller.ResultCode, 1);
    const std::string jobNo = controller.ResultData.ToString();
    ASSERT_EQ(jobNo.size(), 8u) << jobNo;
    const std::string stem = NewRun(before);
    EXPECT_EQ(stem, SafeReportName(ReportMainTable("HRWR07", jobNo, ReportKeyOf(jobNo), c.Ext())));
    ExpectReport(stem, c);

    appserver::TReportCounterStore store(install_->Root() + "/appserver.sqlite");
    const std::optional<appserver::JobRecord> job = store.Job(jobNo);
    ASSERT_TRUE(job.has_value()) << jobNo;
    EXPECT_EQ(job->program, "HRWR07");
    ExpectRequestConditions(wire::DecodeVariant(job->request), c);
    // Registered, then the run's status.
    EXPECT_GE(store.JobHistory(jobNo).size(), 2u);
    // The queue manager showed the run's PDF.
    const std::string viewerLog = test::ReadFile(install_->ReportFolder() + "/QueueManagerC.log");
    EXPECT_NE(viewerLog.find(RunFile(stem, ReportFileKind::Pdf)), std::string::npos) << viewerLog;
}

// A host command presses a button as a user would: one the dialog disabled
// does nothing, and the dialog still closes. The program's direct-query lock
// (edition 9) disables the direct query; a periodic job (the period button
// down) disables both runs.
TEST_F(PayrollEndToEndTest, HostCommandsDoNotPressADisabledButton) {
    struct Case {
        const char* name;
        int mode;
        const char* button;
        bool locked;  // the program's direct-query lock set
        bool periodic;
    };
    std::vector<Case> cases = {{"periodic job, mode 3", 3, "btnDesign", false, true},
                               {"periodic job, mode 4", 4, "btnQuery", false, true}};
#if KV_E2E_EDITION >= 9
    cases.push_back({"direct-query lock, mode 4", 4, "btnQuery", true, false});
#endif
    ModalScript script(Module());
    TDLLBaseController& opener = NewController();
    ASSERT_NE(Open(opener), nullptr);
    opener.CloseForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sql(u"UPDATE ADMMB SET MB009 = ? WHERE MB001 = 'HRWR07'"_s, {c.locked ? u"Y"_s : u"N"_s}, nullptr);
        TDLLBaseController& controller = NewController();
        QObject* form = Open(controller);
        ASSERT_NE(form, nullptr);
        Fill(*form, Brief());
        if (c.periodic) {
            QObject* period = FindControl(form, u"btnPeriod"_s);
            ASSERT_TRUE(Click(period));
            ASSERT_TRUE(period->property("Down").toBool());
        }
        EXPECT_FALSE(FindControl(form, QString::fromLatin1(c.button))->property("Enabled").toBool());
        const std::set<std::string> before = Runs();
        EXPECT_EQ(controller.ApplyRequest(ApplyRequestParams(HostRequest(c.mode, true, Names(), Variant()))), 0);
        ASSERT_TRUE(LetFormGo(controller));
        EXPECT_EQ(Runs(), before);
        EXPECT_NE(controller.ResultCode, 1);
    }
    EXPECT_TRUE(script.Boxes.empty()) << script.Boxes.front().toStdString();
    appserver::TReportCounterStore store(install_->Root() + "/appserver.sqlite");
    EXPECT_EQ(store.JobCount(), 0);
}

// The same dialog against the daemon over its socket: the run buttons that
// need the server in this process are off (so mode 4 produces nothing), and OK
// queues the job in the daemon's store with the dialog's conditions.
TEST_F(PayrollEndToEndTest, OverTcpOkQueuesTheJobInTheDaemonsStore) {
    test::DaemonProcess daemon(test::DaemonProcess::Program{QString::fromStdString(test::AppServerDaemon())},
                               QString::fromStdString(install_->Root() + "/daemon.sqlite"), {u"--no-report-page"_s});
    ASSERT_NE(daemon.Port(), 0) << daemon.Errors().toStdString();
    install_->UseServer("localhost", daemon.Port());
    ModalScript script(Module());
    Conditions c;
    {
        TDLLBaseController& controller = NewController();
        QObject* form = Open(controller);
        ASSERT_NE(form, nullptr);
        c = Brief();
        EXPECT_FALSE(FindControl(form, u"btnQuery"_s)->property("Enabled").toBool());
        EXPECT_FALSE(FindControl(form, u"btnDesign"_s)->property("Enabled").toBool());
        Fill(*form, c);
        const std::set<std::string> before = Runs();
        EXPECT_EQ(controller.ApplyRequest(ApplyRequestParams(HostRequest(4, true, Names(), Variant()))), 0);
        ASSERT_TRUE(LetFormGo(controller));
        EXPECT_EQ(Runs(), before);
    }
    TDLLBaseController& controller = NewController();
    QObject* form = Open(controller);
    ASSERT_NE(form, nullptr);
    Fill(*form, c);
    EXPECT_EQ(controller.Notify(5, 0, HostRequest(1, true, Names(), Variant())), 0);
    ASSERT_TRUE(LetFormGo(controller));
    ASSERT_EQ(controller.ResultCode, 1);
    const std::string jobNo = controller.ResultData.ToString();
    daemon.Stop();
    appserver::TReportCounterStore store(install_->Root() + "/daemon.sqlite");
    EXPECT_EQ(store.JobCount(), 1);
    const std::optional<appserver::JobRecord> job = store.Job(jobNo);
    ASSERT_TRUE(job.has_value()) << jobNo;
    EXPECT_EQ(job->program, "HRWR07");
    ExpectRequestConditions(wire::DecodeVariant(job->request), c);
}

}  // namespace
}  // namespace kv::e2e
