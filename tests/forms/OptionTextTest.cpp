// The scheme option text over a form's controls (capture and restore), the dated
// values of dynamic-date entries, the scheme save request and the selection
// panels' entries in the request.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FormTestSupport.h"
#include "QtTestSupport.h"
#include "TestSupport.h"
#include "components/SelectPnl.h"
#include "forms/OptionText.h"
#include "kv/Automation.h"
#include "platform/Forms.h"
#include "platform/Mask.h"
#include "platform/StdCtrls.h"

namespace kv {
namespace {

using test::Place;

// F separates the fields of one value line and of one dynamic-date entry; a range panel's line is
// its style name, then F, then the begin and end texts, as in "sp_Range" F "C01" F "C09".
const QString F(QChar(0x03));
// R ends every row of a list panel's value, the last row included, so rows {"A","x"} and {"B",""}
// are written as "A" S "x" R "B" S R.
const QString R(QChar(0x04));
// S separates the cells inside one list row; a row read back with fewer cells than the list has
// columns gets empty cells, so "B" R restores as {"B",""}.
const QString S(QChar(0x01));

// Builds one dynamic-date entry by joining its fields with F. Entries here have eight fields when
// the first is "1" (one input) and thirteen when it is "0" (a panel), where a second group of a
// flag and four numbers stands for the end date.
QString Entry(const QStringList& fields) { return fields.join(F); }

// Properties of kinds the controls of the platform do not publish.
class TGauge : public TComponent {
    Q_OBJECT
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(QChar Mark MEMBER Mark)
    Q_PROPERTY(qlonglong Total MEMBER Total)
public:
    // Owned and named like the form's controls, so an item such as "gauge.ratio" finds it through
    // the form, although it is no visual control.
    explicit TGauge(TComponent* owner) : TComponent(owner) {}
    // A double property; 12.5 is written as "12.5" and "0.25" reads back exactly.
    double Ratio = 0;
    // A character property is written as its character code: 'A' gives "65", and restoring "66"
    // sets 'B'.
    QChar Mark = QLatin1Char('-');
    // A 64-bit property; 5000000000 does not fit 32 bits and is still written whole, and "-7"
    // restores a negative value.
    qlonglong Total = 0;
};

// A small option form: an edit, a masked date edit, a masked year-month edit, a
// combo box with and one without a published ItemIndex, a check box, and
// selection panels in range, list, user-choice and date-range use.
class OptionForm : public TForm {
public:
    // Names every control as the field lists do, since items find controls by name. sp01 and sp04
    // keep the panel's default style, which captures as sp_Range; sp02 is set to list use and sp03
    // to user choice.
    explicit OptionForm(TComponent* owner = nullptr) : TForm(owner) {
        SetBounds(0, 0, 760, 520);
        edEmp = Place<TEdit>(this, "edEmp", 8, 8, 120, 21);
        edOther = Place<TEdit>(this, "edOther", 140, 8, 120, 21);
        meDate = Place<TMaskEdit>(this, "meDate", 8, 36, 120, 21);
        meMonth = Place<TMaskEdit>(this, "meMonth", 140, 36, 120, 21);
        cbo06 = Place<TComboBox>(this, "cbo06", 8, 64, 120, 21);
        // Three items, so the item indices 0 to 2 used by Fill and Scramble all exist.
        cbo06->Items()->SetStrings({"简要", "明细", "汇总"});
        // This combo box type does not publish ItemIndex; the tests show that any property named
        // on it captures and restores its item index instead.
        cboPlain = Place<TCustomComboBox>(this, "cboPlain", 140, 64, 120, 21);
        cboPlain->Items()->SetStrings({"A", "B", "C"});
        chkA = Place<TCheckBox>(this, "chkA", 8, 92, 120, 21);
        sp01 = Place<TSelectPanel>(this, "sp01", 8, 120, 353, 45);
        sp02 = Place<TSelectPanel>(this, "sp02", 380, 120, 353, 45);
        sp02->SetStyle(TSelectPanel::sp_Discrete);
        sp03 = Place<TSelectPanel>(this, "sp03", 8, 240, 353, 45);
        sp03->SetStyle(TSelectPanel::sp_UserChoice);
        sp04 = Place<TSelectPanel>(this, "sp04", 380, 240, 353, 45);
        gauge = CreateNamed<TGauge>(this, "gauge");
    }
    // Owned by the form; a pointer stays valid while the fixture lives unless a restore callback
    // frees the control.
    TEdit* edEmp;
    TEdit* edOther;
    TMaskEdit* meDate;
    TMaskEdit* meMonth;
    TComboBox* cbo06;
    TCustomComboBox* cboPlain;
    TCheckBox* chkA;
    TSelectPanel* sp01;
    TSelectPanel* sp02;
    TSelectPanel* sp03;
    TSelectPanel* sp04;
    TGauge* gauge;
};

// The cell texts of each row in the panel's list, used to compare restored rows.
std::vector<QStringList> Rows(TSelectPanel* panel) { return panel->ListView()->RowTexts(); }

// Splitting "a\r\nb\r\n" on CR LF gives "a", "b" and a trailing empty piece, which removeLast
// drops; an empty text gives one empty piece and so no lines.
QStringList LinesOf(const QString& text) {
    QStringList lines = text.split(QStringLiteral("\r\n"));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n"))) << "every line ends with CR LF";
    lines.removeLast();
    return lines;
}

// Each test gets a new form and a new context, so values set in one test never reach another.
class OptionTextTest : public ::testing::Test {
protected:
    // The context ties capture and restore to this form: the root to search, which inputs hold
    // dates or year-months, the date style they show, and the dynamic-date entries.
    OptionTextTest() {
        context.Root = form.get();
        // A comma-separated list matched by whole name with blanks around the names ignored, as
        // the date-list test checks.
        context.DateFields = QStringLiteral("meDate, sp04");
        context.YearMonthFields = QStringLiteral("meMonth");
        // Date type 4 with "/"; per the dates test it shows 2004-03-15 as "93/03/15".
        context.DateStyle = {4, QStringLiteral("/")};
        // As the scheme dialog makes them: unshifted.
        context.DynamicDateEntries = {
            Entry({"1", "meDate", "N", "0", "0", "0", "0", "D"}),
            Entry({"0", "sp04", "N", "0", "0", "0", "0", "N", "0", "0", "0", "0", "D"}),
        };
    }

    // Every kind of input filled, dates in date type 4.
    void Fill() {
        // Non-ASCII text checks that edit texts pass through capture and restore unchanged.
        form->edEmp->SetTextValue("E01 张三");
        // Masks follow the context's date style, so the restore check can expect the same masks
        // back.
        form->meDate->SetEditMask(DateMask(context.DateStyle));
        form->meDate->SetTextValue("93/03/15");
        form->meMonth->SetEditMask(YearMonthMask(context.DateStyle));
        form->meMonth->SetTextValue("93/02");
        // Captures as "2"; Scramble moves it to 0 so a restore that skips it is noticed.
        form->cbo06->SetItemIndex(2);
        form->cboPlain->SetItemIndex(1);
        form->chkA->SetChecked(true);
        // In range use the begin and end edits become the two parts after the style name.
        form->sp01->BeginEdit()->SetTextValue("C01");
        form->sp01->EndEdit()->SetTextValue("C09");
        // The second row has one cell; the captured line still gives it an empty second cell ("B"
        // S R).
        form->sp02->ListView()->AddRow({"A", "x"});
        form->sp02->ListView()->AddRow({"B"});
        // User choice on puts the panel in range mode, so its line carries "True" and then the
        // range.
        form->sp03->SetUserChoice(true);
        form->sp03->BeginEdit()->SetTextValue("001");
        form->sp03->EndEdit()->SetTextValue("099");
        // sp04 is in DateFields, so its range is stored as eight-digit dates rather than the shown
        // "93/01/01".
        form->sp04->SetEditMask(DateMask(context.DateStyle));
        form->sp04->BeginEdit()->SetTextValue("93/01/01");
        form->sp04->EndEdit()->SetTextValue("93/12/31");
    }

    // Other values everywhere.
    void Scramble() {
        // Every value differs from Fill's, so a restore that misses any item fails a check.
        form->edEmp->SetTextValue("zzz");
        // The masks are cleared so the test can see restore put the date masks back.
        form->meDate->SetEditMask(QString());
        form->meDate->SetTextValue("junk");
        form->meMonth->SetEditMask(QString());
        form->meMonth->SetTextValue("junk");
        form->cbo06->SetItemIndex(0);
        form->cboPlain->SetItemIndex(2);
        form->chkA->SetChecked(false);
        form->sp01->BeginEdit()->SetTextValue("X");
        form->sp01->EndEdit()->SetTextValue("Y");
        // A stale row that restoring must replace, not add to.
        form->sp02->ListView()->ClearRows();
        form->sp02->ListView()->AddRow({"stale"});
        // User choice off, so restoring "True" has to switch the panel back to range mode.
        form->sp03->SetUserChoice(false);
        form->sp03->BeginEdit()->SetTextValue("");
        form->sp03->EndEdit()->SetTextValue("");
        form->sp04->BeginEdit()->SetTextValue("");
        form->sp04->EndEdit()->SetTextValue("");
    }

    test::FormFixture<OptionForm> form;
    // Shared by capture and restore, and by the callbacks the tests hang on it.
    TOptionContext context;
};

// Each ';'-ended item is "control.property" and gives one value line, in list order; a panel's
// "style" item stands for its whole value.
const QString kFieldList = QStringLiteral(
    "edEmp.text;meDate.text;meMonth.text;cbo06.itemindex;cboPlain.itemindex;chkA.checked;"
    "sp01.style;sp02.style;sp03.style;sp04.style;");

TEST_F(OptionTextTest, CapturedInputsComeBackFromTheValueText) {
    Fill();
    // One CR LF-ended line per item; dates and year-months go in the stored form whatever the
    // shown type.
    const QString text = SchemeValueText(context, kFieldList);
    EXPECT_EQ(LinesOf(text), (QStringList{
                                 "E01 张三",
                                 "20040315",  // date type 4 stored as YYYYMMDD
                                 "200402",
                                 "2",
                                 "1",  // the combo without a published ItemIndex
                                 "True",
                                 "sp_Range" + F + "C01" + F + "C09",
                                 "sp_Discrete" + F + "A" + S + "x" + R + "B" + S + R,
                                 "sp_UserChoice" + F + "True" + F + "001" + F + "099",
                                 "sp_Range" + F + "20040101" + F + "20041231",
                             }));

    // Restores into scrambled controls; the callbacks record which controls are told, and in which
    // order.
    Scramble();
    std::vector<QString> before, after;
    context.BeforeRestoreValue = [&before](TComponent* c, const QString&) { before.push_back(c->Name()); };
    context.AfterRestoreValue = [&after](TComponent* c, const QString&) { after.push_back(c->Name()); };
    // True when every line was read.
    ASSERT_TRUE(RestoreOptions(context, kFieldList, text));

    EXPECT_EQ(form->edEmp->Text(), "E01 张三");
    // Restore gives date inputs the mask of the current style, then the text in that style.
    EXPECT_EQ(form->meDate->EditMask(), DateMask(context.DateStyle));
    EXPECT_EQ(form->meDate->Text(), "93/03/15");
    EXPECT_EQ(form->meMonth->EditMask(), YearMonthMask(context.DateStyle));
    EXPECT_EQ(form->meMonth->Text(), "93/02");
    EXPECT_EQ(form->cbo06->ItemIndex(), 2);
    EXPECT_EQ(form->cboPlain->ItemIndex(), 1);
    EXPECT_TRUE(form->chkA->Checked());
    EXPECT_EQ(form->sp01->BeginEdit()->Text(), "C01");
    EXPECT_EQ(form->sp01->EndEdit()->Text(), "C09");
    // The one-cell row comes back padded to two cells.
    EXPECT_EQ(Rows(form->sp02), (std::vector<QStringList>{{"A", "x"}, {"B", ""}}));
    EXPECT_TRUE(form->sp03->UserChoice());
    EXPECT_EQ(form->sp03->BeginEdit()->Text(), "001");
    EXPECT_EQ(form->sp03->EndEdit()->Text(), "099");
    EXPECT_EQ(form->sp04->EditMask(), DateMask(context.DateStyle));
    EXPECT_EQ(form->sp04->BeginEdit()->Text(), "93/01/01");
    EXPECT_EQ(form->sp04->EndEdit()->Text(), "93/12/31");
    // Every control is told before; panels are not told after.
    EXPECT_EQ(before, (std::vector<QString>{"edEmp", "meDate", "meMonth", "cbo06", "cboPlain", "chkA", "sp01", "sp02",
                                            "sp03", "sp04"}));
    // The after-callback reaches only the non-panel controls, in field-list order.
    EXPECT_EQ(after, (std::vector<QString>{"edEmp", "meDate", "meMonth", "cbo06", "cboPlain", "chkA"}));

    // The same text under another date type shows the same days in that type.
    context.DateStyle = {2, QStringLiteral(".")};
    // Restores the same text under date type 2 with ".": 20040315 shows as "03.15.2004".
    Scramble();
    ASSERT_TRUE(RestoreOptions(context, kFieldList, text));
    EXPECT_EQ(form->meDate->Text(), "03.15.2004");
    EXPECT_EQ(form->meMonth->Text(), "02.2004");
    EXPECT_EQ(form->sp04->BeginEdit()->Text(), "01.01.2004");
    EXPECT_EQ(form->sp04->EndEdit()->Text(), "12.31.2004");
}

TEST_F(OptionTextTest, ValueLinesFollowTheItemAndThePropertyKind) {
    Fill();
    form->gauge->Ratio = 12.5;
    form->gauge->Mark = QLatin1Char('A');
    form->gauge->Total = 5000000000LL;
    // List mode: the line carries "False" and the rows, where a range would stand in range mode.
    form->sp03->SetUserChoice(false);
    form->sp03->ListView()->AddRow({"E01", "张三"});
    // A panel's hint word is read as a plain property, not as a panel value.
    form->sp01->SetHintWord("公司");
    struct Case {
        const char* item;
        QString line;
    } cases[] = {
        {"edEmp", ""},            // no property
        {".text", ""},            // no control name
        {"edEmp. ", ""},          // no property name
        {"edNone.text", ""},      // no such control
        {"edEmp.nosuch", ""},     // no such property, not a combo box
        {" EDEMP . TEXT ", "E01 张三"},  // trimmed, letter case ignored
        {"edEmp.maxlength", "0"},
        {"cbo06.ItemIndex", "2"},
        {"cboPlain.nosuch", "1"},  // a combo box without the property: its item index
        {"chkA.checked", "True"},
        {"edEmp.enabled", "True"},
        {"gauge.ratio", "12.5"},
        {"gauge.mark", "65"},
        {"gauge.total", "5000000000"},
        {"edEmp.font", ""},      // an object
        {"edEmp.onchange", ""},  // an event
        {"sp03.style", "sp_UserChoice" + F + "False" + F + "E01" + S + "张三" + R},
        {"sp01.hintword", "公司"},  // a panel's other properties carry no saved value
        {"meMonth.text", "200402"},
    };
    // Each item alone, closed by ';', gives exactly one CR LF-ended line, empty when it has no
    // readable value.
    for (const Case& c : cases) {
        const QString text = SchemeValueText(context, QString::fromUtf8(c.item) + ";");
        EXPECT_EQ(text, c.line + "\r\n") << c.item;
    }
    // An empty item between two ';' gives an empty line; the list needs no final ';'.
    EXPECT_EQ(SchemeValueText(context, "chkA.checked;;cbo06.itemindex"), "True\r\n\r\n2\r\n");
    // An empty field list yields no lines at all.
    EXPECT_EQ(SchemeValueText(context, ""), "");

    // A year-month or date input that holds no whole value is stored empty, not garbled.
    form->meMonth->SetEditMask(QString());
    // Neither "93/ab" nor month 13 is a whole value, so both lines are empty rather than partly
    // converted.
    form->meMonth->SetTextValue("93/ab");
    form->meDate->SetEditMask(QString());
    form->meDate->SetTextValue("93/13/01");
    EXPECT_EQ(SchemeValueText(context, "meMonth.text;meDate.text;"), "\r\n\r\n");
}

TEST_F(OptionTextTest, OnlyWholeNamesInTheDateListAreDateInputs) {
    // A plain edit, not masked, still counts as a date input because its whole name is in
    // DateFields.
    auto* edDate = Place<TEdit>(form.get(), "edDate", 8, 300, 120, 21);
    auto* date = Place<TEdit>(form.get(), "Date", 140, 300, 120, 21);
    context.DateStyle = {1, QStringLiteral("/")};
    context.DateFields = QStringLiteral("edDate,meStartDate,meEndDate,edPrintDate");
    context.DynamicDateEntries = {Entry({"1", "edDate", "N", "0", "0", "0", "0", "D"})};
    edDate->SetTextValue("2004/03/15");
    date->SetTextValue("hello");
    // "Date" occurs inside "edDate" but is no date input: its text is kept as it is.
    EXPECT_EQ(SchemeValueText(context, "edDate.text;Date.text;"), "20040315\r\nhello\r\n");

    date->SetTextValue("");
    // Stored 20040101 is shown in type 1 as "2004/01/01"; "Date" gets its line unchanged.
    ASSERT_TRUE(RestoreOptions(context, "edDate.text;Date.text;", "20040101\r\nback\r\n"));
    EXPECT_EQ(edDate->Text(), "2004/01/01");
    EXPECT_EQ(date->Text(), "back");

    // Blanks around list names are trimmed and letter case is ignored.
    EXPECT_TRUE(NameInList("edDate", " meStartDate , EDDATE"));
    EXPECT_FALSE(NameInList("Date", "edDate,meStartDate"));
    // An empty name matches nothing, even where the list has an empty item between commas.
    EXPECT_FALSE(NameInList("", "edDate,,x"));
}

TEST_F(OptionTextTest, DynamicDateEntriesMoveTheStoredDates) {
    // Type 1, and every case starts from 2004/03/15, whose week ends on Saturday the 20th.
    context.DateStyle = {1, QStringLiteral("/")};
    form->meDate->SetTextValue("2004/03/15");
    form->sp04->BeginEdit()->SetTextValue("2004/03/15");
    form->sp04->EndEdit()->SetTextValue("2004/03/20");
    struct Case {
        const char* what;
        QStringList entries;
        const char* control;
        QString value;
    } cases[] = {
        {"no entry", {}, "meDate", ""},
        {"an entry of another input", {Entry({"1", "meOther", "Y", "1", "1", "0", "0", "D"})}, "meDate", ""},
        {"not shifted", {Entry({"1", "meDate", "N", "1", "1", "2", "0", "D"})}, "meDate", "20040315"},
        {"Y with N1, mode and N2 all 0", {Entry({"1", "meDate", "Y", "0", "1", "0", "0", "D"})}, "meDate", "20040315"},
        {"last day of the month", {Entry({"1", "meDate", "Y", "0", "1", "2", "0", "D"})}, "meDate", "20040331"},
        {"first day of last month", {Entry({"1", "meDate", "Y", "-1", "1", "1", "0", "D"})}, "meDate", "20040201"},
        {"a week on less two days", {Entry({"1", "meDate", "Y", "1", "0", "0", "-2", "D"})}, "meDate", "20040320"},
        {"the first entry of the input counts",
         {Entry({"1", "meDate", "N", "0", "0", "0", "0", "D"}), Entry({"1", "meDate", "Y", "0", "1", "2", "0", "D"})},
         "meDate", "20040315"},
        {"panel, begin to the first of last month",
         {Entry({"0", "sp04", "Y", "-1", "1", "1", "0", "N", "0", "0", "0", "0", "D"})}, "sp04", "20040201" + F + "20040320"},
        {"panel, end to the Saturday of its week",
         {Entry({"0", "sp04", "N", "0", "0", "0", "0", "Y", "0", "0", "2", "0", "D"})}, "sp04", "20040315" + F + "20040320"},
        {"panel, end to the last of the month",
         {Entry({"0", "sp04", "N", "0", "0", "0", "0", "Y", "0", "1", "2", "0", "D"})}, "sp04", "20040315" + F + "20040331"},
        {"panel entry on an edit", {Entry({"0", "meDate", "Y", "0", "1", "2", "0", "N", "0", "0", "0", "0", "D"})},
         "meDate", ""},
    };
    // SchemeDateValue gives a value only when an entry names the input: with none, meDate yields
    // "" although it holds a date. Only the first entry for an input counts, and a panel entry
    // ("0") on an edit gives "". In "a week on less two days" the date moves one week to the 22nd,
    // then -2 days, giving 20040320.
    for (const Case& c : cases) {
        context.DynamicDateEntries = c.entries;
        EXPECT_EQ(SchemeDateValue(context, context.Root->FindComponent(c.control)), c.value) << c.what;
    }

    // Blank or unreadable dates are stored empty and are not shifted into a day.
    context.DynamicDateEntries = {Entry({"1", "meDate", "Y", "0", "1", "2", "0", "D"}),
                                  Entry({"0", "sp04", "Y", "0", "1", "2", "0", "Y", "0", "1", "2", "0", "D"})};
    // Month 13 is no date, so the value is empty instead of being shifted into a day.
    form->meDate->SetTextValue("2004/13/01");
    EXPECT_EQ(SchemeDateValue(context, form->meDate), "");
    // An empty begin stays empty while the end is still shifted: F then 20040331.
    form->sp04->BeginEdit()->SetTextValue("");
    EXPECT_EQ(SchemeDateValue(context, form->sp04), F + "20040331");
    // No component gives an empty value.
    EXPECT_EQ(SchemeDateValue(context, nullptr), "");
}

TEST_F(OptionTextTest, UserChoiceLinesSwitchThePanelBetweenRangeAndList) {
    // "True" switches the panel to range mode and reads the begin and end edits from the two next
    // fields.
    ASSERT_TRUE(RestoreOptions(context, "sp03.style;", "sp_UserChoice" + F + "True" + F + "001" + F + "099\r\n"));
    EXPECT_TRUE(form->sp03->UserChoice());
    EXPECT_TRUE(form->sp03->IsRangeMode());
    EXPECT_EQ(form->sp03->BeginEdit()->Text(), "001");
    EXPECT_EQ(form->sp03->EndEdit()->Text(), "099");

    // "False" switches to list mode and reads rows; "B" R fills to {"B",""}.
    ASSERT_TRUE(RestoreOptions(context, "sp03.style;",
                               "sp_UserChoice" + F + "False" + F + "A" + S + "x" + R + "B" + R + "\r\n"));
    EXPECT_FALSE(form->sp03->UserChoice());
    EXPECT_FALSE(form->sp03->IsRangeMode());
    EXPECT_EQ(Rows(form->sp03), (std::vector<QStringList>{{"A", "x"}, {"B", ""}}));
}

TEST_F(OptionTextTest, AnUnreadableLineStopsTheWalkAndKeepsWhatWasSet) {
    struct Case {
        const char* what;
        QString fieldList;
        QString values;
        bool panelTouched;
    } cases[] = {
        {"abc for an item index", "edEmp.text;cbo06.itemindex;edOther.text;", "first\r\nabc\r\nlast\r\n", false},
        {"abc for a combo box's item index", "edEmp.text;cboPlain.x;edOther.text;", "first\r\nabc\r\nlast\r\n", false},
        {"an unknown value name", "edEmp.text;chkA.checked;edOther.text;", "first\r\nMaybe\r\nlast\r\n", false},
        {"a missing line for a number", "edEmp.text;cbo06.itemindex;edOther.text;", "first\r\n", false},
        {"damaged list rows", "edEmp.text;sp02.style;edOther.text;",
         "first\r\nsp_Discrete" + F + "A" + R + F + "junk\r\nlast\r\n", true},
        {"list rows missing", "edEmp.text;sp02.style;edOther.text;", "first\r\nsp_Discrete\r\nlast\r\n", true},
        {"user-choice rows missing", "edEmp.text;sp03.style;edOther.text;",
         "first\r\nsp_UserChoice" + F + "False\r\nlast\r\n", false},
    };
    // Resets the controls before each case so every case starts from the same values.
    for (const Case& c : cases) {
        form->edEmp->SetTextValue("old");
        form->edOther->SetTextValue("untouched");
        form->cbo06->SetItemIndex(1);
        form->chkA->SetChecked(false);
        form->sp02->ListView()->ClearRows();
        form->sp02->ListView()->AddRow({"stale"});
        // False when a line cannot be read for its item's kind: "abc" for a number, "Maybe" for a
        // boolean, or no line left.
        EXPECT_FALSE(RestoreOptions(context, c.fieldList, c.values)) << c.what;
        // Items before the bad line have already been set and are not undone.
        EXPECT_EQ(form->edEmp->Text(), "first") << c.what << ": earlier items keep their values";
        // The walk stops at the bad line, so later items keep their values.
        EXPECT_EQ(form->edOther->Text(), "untouched") << c.what << ": later items are not reached";
        EXPECT_EQ(form->cbo06->ItemIndex(), 1) << c.what;
        EXPECT_FALSE(form->chkA->Checked()) << c.what;
        // The list is cleared before its rows are read, so a damaged value never leaves the old
        // rows.
        if (c.panelTouched) {  // the old rows never pass for the scheme's
            for (const QStringList& row : Rows(form->sp02)) EXPECT_NE(row.value(0), "stale") << c.what;
        }
    }
    // The readable rows of a damaged value are in the list, the stale ones gone.
    form->sp02->ListView()->ClearRows();
    form->sp02->ListView()->AddRow({"stale"});
    // "A" R is read as a row, then F "junk" stops the read; row A stays in the list.
    EXPECT_FALSE(RestoreOptions(context, "sp02.style;", "sp_Discrete" + F + "A" + R + F + "junk\r\n"));
    EXPECT_EQ(Rows(form->sp02), (std::vector<QStringList>{{"A"}}));
}

TEST_F(OptionTextTest, ItemsOfUnknownKindsOrControlsAreSkippedAndTheWalkGoesOn) {
    form->gauge->Ratio = 1;
    // Each skipped item still uses up one value line: the object, the missing control, the item
    // without a property, the empty item and the event take "font line" through "handler", so
    // edEmp.text gets "reached".
    const QString fieldList = QStringLiteral(
        "edEmp.font;nothere.text;edEmp;;edEmp.onchange;edEmp.text;gauge.ratio;gauge.mark;gauge.total;cboPlain.x;");
    const QString values = QStringLiteral("font line\r\nx\r\ny\r\n\r\nhandler\r\nreached\r\n0.25\r\n66\r\n-7\r\n2\r\n");
    // Skipped items do not count as failures; the walk goes on and returns true.
    ASSERT_TRUE(RestoreOptions(context, fieldList, values));
    EXPECT_EQ(form->edEmp->Text(), "reached");
    EXPECT_EQ(form->gauge->Ratio, 0.25);
    EXPECT_EQ(form->gauge->Mark, QLatin1Char('B'));
    EXPECT_EQ(form->gauge->Total, -7);
    EXPECT_EQ(form->cboPlain->ItemIndex(), 2);

    // A callback may free the control it is told about: the item is passed over.
    auto* doomed = Place<TEdit>(form.get(), "edDoomed", 8, 300, 120, 21);
    // The callback frees the control it is told about; restore then passes over that item and goes
    // on to edEmp.
    context.BeforeRestoreValue = [doomed](TComponent* c, const QString&) {
        if (c == doomed) delete doomed;
    };
    ASSERT_TRUE(RestoreOptions(context, "edDoomed.text;edEmp.text;", "gone\r\nafter\r\n"));
    EXPECT_EQ(form->FindComponent("edDoomed"), nullptr);
    EXPECT_EQ(form->edEmp->Text(), "after");

    // Without a root no control can be found, and restore returns false.
    context.Root = nullptr;
    EXPECT_FALSE(RestoreOptions(context, "edEmp.text;", "x\r\n"));
}

TEST_F(OptionTextTest, PanelValuesAreRangeTriplesOrRowLists) {
    Fill();
    // An array indexed 1 to 4; GetPanelValues stores one panel's value at the given index.
    Variant values = Variant::Array(1, 4);
    ASSERT_TRUE(GetPanelValues(form->sp01, values, 1));
    ASSERT_TRUE(GetPanelValues(form->sp02, values, 2));
    ASSERT_TRUE(GetPanelValues(form->sp03, values, 3));
    // A range value is a marker, then begin and end; a list value is a different marker, then one
    // array per row.
    EXPECT_EQ(values[1], Variant::ArrayOf({Variant("\x04"), Variant("C01"), Variant("C09")}));
    EXPECT_EQ(values[2], Variant::ArrayOf({Variant("\x05"), Variant::ArrayOf({Variant("A"), Variant("x")}),
                                           Variant::ArrayOf({Variant("B"), Variant("")})}));
    // Row arrays start at 0, unlike the 1-based outer array.
    EXPECT_EQ(values[2].LowBound(), 0);
    EXPECT_EQ(values[3], Variant::ArrayOf({Variant("\x04"), Variant("001"), Variant("099")}));
    // Index 4 was never written and stays empty.
    EXPECT_TRUE(values[4].IsEmpty());

    // Texts as the edits show them, not stored dates.
    EXPECT_EQ(PanelValue(form->sp04), Variant::ArrayOf({Variant("\x04"), Variant("93/01/01"), Variant("93/12/31")}));
    // A user-choice panel in list mode; an empty list is the marker alone.
    form->sp03->SetUserChoice(false);
    form->sp03->ListView()->ClearRows();
    EXPECT_EQ(PanelValue(form->sp03), Variant::ArrayOf({Variant("\x05")}));

    // Outside the array nothing is stored and the other values stay.
    const Variant kept = values;
    // Indices 0, -1 and 5 lie outside 1 to 4: nothing is stored and false is returned.
    EXPECT_FALSE(GetPanelValues(form->sp01, values, 0));
    EXPECT_FALSE(GetPanelValues(form->sp01, values, -1));
    EXPECT_FALSE(GetPanelValues(form->sp01, values, 5));
    EXPECT_EQ(values, kept);
    // A value that is not an array is left as it is, and false is returned.
    Variant scalar("x");
    EXPECT_FALSE(GetPanelValues(form->sp01, scalar, 0));
    EXPECT_EQ(scalar, Variant("x"));
}

// ---- saving ------------------------------------------------------------------------

TEST(SchemeSave, NamesAreCheckedInTheBytesTheServerStores) {
    const TSchemeOwner owner{"U01", "HRWR07"};
    struct Case {
        QString name;
        TSchemeNameError error;
        int bytes;
    } cases[] = {
        {"Monthly", TSchemeNameError::None, 7},
        {QString(20, QLatin1Char('a')), TSchemeNameError::None, 20},
        {QString(21, QLatin1Char('a')), TSchemeNameError::TooLong, 21},
        {"一二三四五六七八九十", TSchemeNameError::None, 20},  // ten GB characters
        {"一二三四五六七八九十一", TSchemeNameError::TooLong, 22},
        {"一二三四五六七八九1", TSchemeNameError::None, 19},
        {"   ", TSchemeNameError::Empty, 0},
        {"", TSchemeNameError::Empty, 0},
        {"月报😀", TSchemeNameError::NotStorable, 0},
    };
    // The name is measured in the bytes the server stores: one per ASCII letter, two per Han
    // character here. Twenty bytes pass and twenty-one do not; ten Han characters are 20, eleven
    // are 22, nine plus a digit are 19. Blank names are Empty, a character that cannot be stored
    // is NotStorable, both with 0 bytes. Args is an array only when there is no error.
    for (const Case& c : cases) {
        const TSchemeSaveArgs save = SchemeSaveArgs(c.name, owner, "20040315", "edEmp.text;", "E01\r\n", false, nullptr);
        EXPECT_EQ(save.Error, c.error) << c.name.toStdString();
        EXPECT_EQ(save.NameBytes, c.bytes) << c.name.toStdString();
        EXPECT_EQ(save.Args.IsArray(), c.error == TSchemeNameError::None) << c.name.toStdString();
    }

    // The name goes into the request as given, blanks included; arguments run name, user, date,
    // form, field list, values, then the flag passed in.
    const TSchemeSaveArgs save = SchemeSaveArgs(" 月报 ", owner, "20040315", "edEmp.text;", "E01 张三\r\n", true, nullptr);
    ASSERT_EQ(save.Error, TSchemeNameError::None);
    EXPECT_EQ(save.Args, Variant::ArrayOf({Variant(" 月报 "), Variant("U01"), Variant("20040315"), Variant("HRWR07"),
                                           Variant("edEmp.text;"), Variant("E01 张三\r\n"), Variant(true)}));
}

// The request goes to the reference application server in process and comes back
// from its scheme table unchanged.
TEST(SchemeSave, TheArgumentsAreWhatTheConditionServerStores) {
    // Holds the registry file and the server's database for this test only.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string progId = "ReportCounterS.dmReportCounter";
    // The registry text maps the ProgID to the server library, found through KVN_LIBRARY_PATH.
    const std::string reg =
        test::WriteFile(dir.path() + QStringLiteral("/registry.reg"), test::RegistryText(progId, "ReportCounterS.so"));
    test::ScopedEnv registry("KVN_REGISTRY", reg);
    test::ScopedEnv libraries("KVN_LIBRARY_PATH", test::BinDir());
    test::ScopedEnv database("KVN_APPSERVER_DB", (dir.path() + QStringLiteral("/appserver.sqlite")).toStdString());
    // The server is created in process from the settings set just above.
    const Variant server = CreateOleObject(progId);

    const TSchemeOwner owner{"U01", "HRWR07"};
    const QString values = "sp_Range" + F + "C01" + F + "C09\r\n";
    const TSchemeSaveArgs save = SchemeSaveArgs("月报", owner, "20040315", "sp01.style;", values, false, nullptr);
    ASSERT_EQ(save.Error, TSchemeNameError::None);
    Variant args = save.Args;
    // InsertConTable answers with an empty string when the scheme is stored.
    ASSERT_EQ(server.Call("InsertConTable", args).ToString(), "");

    server.Call("LoadTable", Variant::ArrayOf({Variant("U01"), Variant("HRWR07")}));
    const Variant rows = server.Call("GetProviderRows", Variant("pvdConSave"));
    ASSERT_TRUE(rows.IsArray());
    // The first dimension holds a header row and the one scheme saved.
    ASSERT_EQ(rows.HighBound(1) - rows.LowBound(1), 1) << DebugString(rows);  // header row and one scheme
    const int row = rows.HighBound(1);
    // Columns count from the low bound and come in another order than the request: name, user,
    // form, field list, values, date.
    const int col = rows.LowBound(2);
    EXPECT_EQ(rows.At(row, col), Variant("月报"));
    EXPECT_EQ(rows.At(row, col + 1), Variant("U01"));
    EXPECT_EQ(rows.At(row, col + 2), Variant("HRWR07"));
    EXPECT_EQ(rows.At(row, col + 3), Variant("sp01.style;"));
    EXPECT_EQ(rows.At(row, col + 4), Variant(values.toStdString()));
    EXPECT_EQ(rows.At(row, col + 5), Variant("20040315"));
}

}  // namespace
}  // namespace kv

#include "OptionTextTest.moc"
