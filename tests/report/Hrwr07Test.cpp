// The payroll form: its six conditions, the report variant, the payroll setting
// that opens the half-month period, the lookups of its panels and its version.
#include "ReportFixture.h"

#include "FormTestSupport.h"
#include "WidgetTestSupport.h"

#include "components/ExtPage.h"
#include "components/KvRadioGroup.h"
#include "platform/PageControl.h"
#include "components/SelectPnl.h"

#include "LookupDialogs.h"

#include <QLineEdit>
#include <QSqlQuery>

#include <cmath>
#include <filesystem>

namespace kv {
namespace {

using test::MessageBoxRecorder;
using namespace reporttest;

class Hrwr07Test : public ReportFixture {};

TEST_F(Hrwr07Test, VersionCodeAndCounts) {
    MessageBoxRecorder boxes;
    TfrmHRWR07T* form = Payroll();
    EXPECT_EQ(form->ProgramVersion(), u"881013-0.00.01"_s);
    EXPECT_EQ(form->ProgramCode(), u"HRWR07"_s);
    EXPECT_EQ(form->OptionCount(), 10);
    EXPECT_EQ(form->sp03->BeginEdit()->MaxLength(), 10);
    EXPECT_EQ(form->sp03->EndEdit()->MaxLength(), 10);
    Drain();
}

TEST_F(Hrwr07Test, LayoutGivesVariantAndConditions) {
    MessageBoxRecorder boxes;
    struct Case {
        int layout;
        const char* ext;
        const char* text;
    };
    for (const Case c : {Case{0, "A", "简要"}, Case{1, "B", "明细"}}) {
        SCOPED_TRACE(c.ext);
        TfrmHRWR07T* form = Payroll();
        form->rg04->SetItemIndex(c.layout);
        ASSERT_TRUE(form->BuildRequest()) << S(form->Messages().MessageCodes());
        const Variant& values = form->Request()[2];
        const Variant& captions = form->Request()[1];
        EXPECT_EQ(form->ExtName(), QString::fromLatin1(c.ext));
        EXPECT_EQ(form->Request()[0][14], Variant(c.ext));
        EXPECT_EQ(values[4], Variant::ArrayOf({Variant(std::int32_t{c.layout + 1}), Variant(c.text)}));
        EXPECT_EQ(values[5], Variant("202403"));
        EXPECT_EQ(values[6], Variant::ArrayOf({Variant(std::int32_t{3}), Variant("全月")}));
        const char* names[] = {"sp01", "sp02", "sp03", "rg04", "me05", "cbo06"};
        for (int i = 1; i <= 6; ++i) EXPECT_EQ(captions[i][1], Variant(names[i - 1])) << i;
        EXPECT_EQ(captions[5][0], Variant("输入发薪年月 "));
        Drain();
    }
}

TEST_F(Hrwr07Test, PayrollSettingOpensThePeriod) {
    MessageBoxRecorder boxes;
    // The database's own payroll setting pays twice a month; then monthly.
    for (const bool half : {true, false}) {
        SCOPED_TRACE(half);
        if (!half) SampleSql(u"UPDATE PALMA SET MA004 = 'N' WHERE MA001 = ''"_s);
        TfrmHRWR07T* form = Payroll();
        EXPECT_EQ(form->cbo06->Enabled(), half);
        EXPECT_EQ(form->cbo06->ItemIndex(), 2);
        const auto& ends = form->PageEndControls();
        auto has = [&](TWinControl* w) {
            for (const auto& p : ends)
                if (p == w) return true;
            return false;
        };
        EXPECT_EQ(has(form->cbo06), half);
        EXPECT_EQ(has(form->me05), !half);
        Drain();
    }
}

TEST_F(Hrwr07Test, EmptyPayMonthIsRefusedBeforeARun) {
    MessageBoxRecorder boxes;
    TfrmHRWR07T* form = Payroll();
    auto fake = std::make_shared<TFakeReportServer>();
    form->UseServer(Variant(DispatchPtr(fake)));
    form->me05->SetTextValue(QString());
    form->btnDesign->Click();
    form->btnOk->Click();
    EXPECT_EQ(fake->Requests, 0);
    EXPECT_TRUE(form->Messages().MessageCodes().contains(u"E;000037"_s)) << S(form->Messages().MessageCodes());
    Drain();
}

TEST_F(Hrwr07Test, EmployeeLookupFiltersByTypedText) {
    MessageBoxRecorder boxes;
    TfrmHRWR07T* form = Payroll();
    // The host's lookup window opens with the typed text as its filter; its
    // first row is chosen.
    QString filter;
    answer = [&](QDialog& dialog) {
        if (auto* lookup = dynamic_cast<workcenter::TLookupDialog*>(&dialog)) filter = lookup->FilterText();
        return static_cast<int>(QDialog::Accepted);
    };
    form->sp03->BeginEdit()->SetTextValue(u"E001"_s);
    form->LookupControl(113, form->sp03->BeginEdit());
    EXPECT_EQ(hostDialogs, 1);
    EXPECT_EQ(filter, u"E001"_s);
    // The first row of the filtered list: an employee whose number starts so.
    EXPECT_TRUE(form->sp03->BeginEdit()->Text().startsWith(u"E001"_s)) << S(form->sp03->BeginEdit()->Text());
    Drain();
}

// A direct query for a company list, an employee range, a month and the whole
// month: the web page's grand total is what the sample database holds for those
// conditions.
TEST_F(Hrwr07Test, DirectQueryTotalsMatchTheSampleData) {
    MessageBoxRecorder boxes;
    // The form opens the sample database; its pay months follow the calendar:
    // the latest one is asked for.
    TfrmHRWR07T* form = Payroll("C01");
    const QString month = LatestPayMonth();
    ASSERT_EQ(month.size(), 6);
    form->me05->SetTextValue(StoredYearMonthText(month, form->DateStyle()));
    form->SetWantLog(false);
    form->sp01->ListView()->AddRow({u"C01"_s, u"芬摩科技"_s});
    ASSERT_TRUE(form->sp03->UserChoice());
    form->sp03->BeginEdit()->SetTextValue(u"E0002"_s);
    form->sp03->EndEdit()->SetTextValue(u"E0008"_s);
    form->chkHTML->Click();
    form->btnQuery->Click();
    EXPECT_TRUE(boxes.Texts().empty()) << S(boxes.Texts().empty() ? QString() : boxes.Texts()[0]);
    const std::string html = ReadFile(ReportPath("HRWR070001A", ReportFileKind::Html));
    ASSERT_FALSE(html.empty()) << S(form->Messages().MessageTexts());

    // The test's own reading of the same rows.
    std::int64_t rows = 0;
    double gross = 0, deductions = 0, net = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"totals"_s);
        db.setDatabaseName(Q(Root() + "/FenmorSample.sqlite"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(u"SELECT COUNT(DISTINCT TB002), SUM(TB010), SUM(TB014), SUM(TB015) FROM PALTB WHERE TB001 = 'C01' "
                              u"AND TB003 = ? AND TB002 BETWEEN 'E0002' AND 'E0008'"_s));
        q.addBindValue(month);
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(q.next());
        rows = q.value(0).toLongLong();
        gross = q.value(1).toDouble();
        deductions = q.value(2).toDouble();
        net = q.value(3).toDouble();
    }
    QSqlDatabase::removeDatabase(u"totals"_s);
    ASSERT_GT(rows, 0);
    auto money = [](double amount) {
        const std::int64_t cents = std::llround(amount * 100);
        QString whole = QString::number(cents / 100);
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3) whole.insert(at, QLatin1Char(','));
        return whole + QLatin1Char('.') + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    };
    // One grand total per currency: C01 pays in CNY.
    const QString expected = u"总计 CNY（%1 人）</td><td class=\"n\">%2</td><td class=\"n\">%3</td><td class=\"n\">%4</td>"_s
                                 .arg(rows)
                                 .arg(money(gross), money(deductions), money(net));
    EXPECT_NE(QString::fromStdString(html).indexOf(expected), -1) << S(expected) << "\n" << html;
    // Nobody outside the range, nobody of another company.
    EXPECT_EQ(html.find("E0001"), std::string::npos);
    EXPECT_EQ(html.find("E0101"), std::string::npos);
    EXPECT_NE(html.find("E0002"), std::string::npos);
    Drain();
}

// The dialog's two pages for a person to look at.
TEST_F(Hrwr07Test, ScreenshotsOfBothPages) {
    MessageBoxRecorder boxes;
    QPointer<TfrmHRWR07T> form = Payroll();
    form->Show();
    QApplication::processEvents();
    EXPECT_TRUE(test::SaveScreenshot(form->TWinControl::Handle()->grab().toImage(), u"hrwr07-conditions.png"_s));
    form->pgOption->SetActivePage(form->tsOption2);
    QApplication::processEvents();
    EXPECT_GE(form->Width(), 585);
    EXPECT_GE(form->Height(), 460);
    EXPECT_TRUE(test::SaveScreenshot(form->TWinControl::Handle()->grab().toImage(), u"hrwr07-system.png"_s));
    form->Destroy();
    Drain();
}

}  // namespace
}  // namespace kv
