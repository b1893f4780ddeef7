// The spin edit: the classic value rules (range limited only when the bounds
// differ, text that is no number reads as MinValue), clamping when set and when
// left, the buttons and arrow keys, and what may be typed.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/Forms.h"
#include "platform/Spin.h"
#include "WidgetTestSupport.h"

namespace kv {
namespace {

using test::SendKey;
using test::TypeText;



// Each test gets a new form holding the spin edit and a second edit placed below it, which takes
// the focus when a test needs the spin edit to lose it; TearDown frees the form and both controls.
struct SpinFixture : ::testing::Test {
    void SetUp() override {
        form = TForm::Create<TForm>(nullptr);
        spin = CreateNamed<TSpinEdit>(form, "sp");
        spin->SetParent(form);
        other = CreateNamed<TEdit>(form, "other");
        other->SetParent(form);
        other->SetTop(40);
    }
    void TearDown() override { form->Free(); }
    TForm* form = nullptr;
    TSpinEdit* spin = nullptr;
    TEdit* other = nullptr;
};

TEST_F(SpinFixture, ValueReadsTheTextByTheClassicRules) {
    const struct {
        int Min, Max;
        const char* Text;
        int Value;
    } cases[] = {
        {0, 0, "42", 42},     {0, 0, "-7", -7},       {0, 0, "", 0},         {5, 5, "1234", 1234},  // equal bounds: no limit
        {1, 12, "", 1},       {1, 12, "abc", 1},      {1, 12, "13", 12},     {1, 12, "-3", 1},
        {1, 12, " 7 ", 7},    {-10, 10, "+4", 4},     {1, 12, "1.5", 1},     {0, 0, "99999999999", 0},
    };
    // One spin edit serves every case, and each case sets both bounds before the text, so no limit
    // from the previous case carries over.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " in " + std::to_string(c.Min) + ".." + std::to_string(c.Max));
        spin->SetMinValue(c.Min);
        spin->SetMaxValue(c.Max);
        // Worked cases: with bounds 1..12, "13" reads as 12 and "-3" as 1; "abc", "" and "1.5" are
        // no integers and read as MinValue 1; with bounds 0..0 there is no limit, and
        // "99999999999" does not fit an int, so it reads as MinValue 0.
        spin->SetTextValue(c.Text);
        EXPECT_EQ(spin->Value(), c.Value);
        // Value only interprets the text; the text itself keeps even an out-of-range or invalid
        // entry.
        EXPECT_EQ(spin->Text(), c.Text);  // reading changes nothing
    }
}

TEST_F(SpinFixture, SettingValueWritesTheClampedNumber) {
    const struct {
        int Min, Max, Set;
        const char* Text;
    } cases[] = {{0, 0, -5, "-5"}, {1, 12, 0, "1"}, {1, 12, 20, "12"}, {1, 12, 6, "6"}, {3, 3, 99, "99"}};
    int changes = 0;
    spin->OnChange = [&](TObject*) { ++changes; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Set);
        spin->SetMinValue(c.Min);
        spin->SetMaxValue(c.Max);
        // Set 0 in 1..12 writes "1" and 20 writes "12"; with bounds 0..0 or 3..3 there is no
        // limit, so -5 and 99 are written unchanged.
        spin->SetValue(c.Set);
        EXPECT_EQ(spin->Text(), c.Text);
    }
    // Each of the five cases writes a text different from the one before, and each write raises
    // OnChange once.
    EXPECT_EQ(changes, 5);
    // By name, as form resources and option strings set it.
    spin->setProperty("MinValue", 1);
    spin->setProperty("MaxValue", 12);
    // The properties apply in the order they are set, so 40 meets the range 1..12 and is stored as
    // 12.
    spin->setProperty("Value", 40);
    EXPECT_EQ(spin->property("Value").toInt(), 12);
    EXPECT_EQ(spin->property("Text").toString(), "12");
}

// Losing the focus clamps a number that lies outside the range but keeps blank text and text that
// is no number, as the cases show.
TEST_F(SpinFixture, LeavingRewritesANumberOutsideTheRangeButKeepsBlankText) {
    spin->SetMinValue(1);
    spin->SetMaxValue(12);
    form->Show();
    const struct {
        const char* Typed;
        const char* AfterExit;
    } cases[] = {{"30", "12"}, {"-4", "1"}, {"7", "7"}, {"", ""}, {"x", "x"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        spin->SetFocus();
        // The focus is given before the text is set, so moving the focus to the other edit is a
        // real exit from the spin edit.
        spin->SetTextValue(c.Typed);
        other->SetFocus();
        EXPECT_EQ(spin->Text(), c.AfterExit);
    }
}

TEST_F(SpinFixture, ButtonsAndArrowKeysStepByIncrementWithinTheRange) {
    spin->SetMinValue(0);
    spin->SetMaxValue(10);
    spin->SetIncrement(4);
    spin->SetValue(5);
    form->Show();
    spin->SetFocus();
    // Tracing with Increment 4 in 0..10: 5 becomes 9, Up gives 13 clamped to 10, Down gives 6, and
    // the two Down clicks give 2 and then -2 clamped to 0.
    test::WidgetOf<QToolButton>(spin, "UpButton")->click();
    EXPECT_EQ(spin->Value(), 9);
    SendKey(spin->Handle(), Qt::Key_Up);
    EXPECT_EQ(spin->Value(), 10);
    SendKey(spin->Handle(), Qt::Key_Down);
    test::WidgetOf<QToolButton>(spin, "DownButton")->click();
    test::WidgetOf<QToolButton>(spin, "DownButton")->click();
    EXPECT_EQ(spin->Text(), "0");
    // Blank text counts as MinValue when stepping.
    spin->SetTextValue("");
    // Blank text counts as MinValue 0, so one step up gives 4.
    spin->UpClick();
    EXPECT_EQ(spin->Text(), "4");
    spin->SetReadOnly(true);
    // While read-only, neither UpClick nor the Up key steps the value.
    spin->UpClick();
    SendKey(spin->Handle(), Qt::Key_Up);
    EXPECT_EQ(spin->Text(), "4");
    // Unlimited: no wrap-around at the end of the integers.
    spin->SetReadOnly(false);
    spin->SetMinValue(0);
    spin->SetMaxValue(0);
    spin->SetValue(INT_MAX - 1);
    // In unlimited mode, a step from INT_MAX - 1 stops at INT_MAX; the expected result shows that
    // no overflow wraps it to a negative number.
    spin->UpClick();
    EXPECT_EQ(spin->Value(), INT_MAX);
}

TEST_F(SpinFixture, OnlyDigitsSignsAndControlCharactersCanBeTyped) {
    form->Show();
    spin->SetFocus();
    spin->SetTextValue("");
    // Letters are dropped as they are typed, while digits and both signs are kept wherever they
    // fall.
    TypeText(spin->Handle(), "1a2-b+3");
    // Signs anywhere stay possible: a descendant may repair them on change.
    EXPECT_EQ(spin->Text(), "12-+3");
    // Backspace is a control character and passes the filter, deleting the last character.
    SendKey(spin->Handle(), Qt::Key_Backspace, "\b");
    EXPECT_EQ(spin->Text(), "12-+");
    // With the editor closed nothing can be typed or deleted; the buttons work.
    spin->SetTextValue("5");
    // With the editor disabled, the key presses below leave the text "5" alone, yet UpClick still
    // steps it to 6.
    spin->SetEditorEnabled(false);
    test::WidgetOf<QLineEdit>(spin)->setCursorPosition(1);
    TypeText(spin->Handle(), "9");
    SendKey(spin->Handle(), Qt::Key_Backspace, "\b");
    test::WidgetOf<QLineEdit>(spin)->setCursorPosition(0);
    SendKey(spin->Handle(), Qt::Key_Delete);
    EXPECT_EQ(spin->Text(), "5");
    spin->UpClick();
    EXPECT_EQ(spin->Text(), "6");
}

TEST_F(SpinFixture, EnterReachesTheFormsDefaultButton) {
    auto* ok = CreateNamed<TButton>(form, "ok");
    ok->SetParent(form);
    ok->SetTop(80);
    ok->SetDefault(true);
    int clicks = 0;
    ok->OnClick = [&](TObject*) { ++clicks; };
    form->Show();
    spin->SetFocus();
    // Enter is not consumed by the spin edit; it reaches the form, which clicks its default
    // button.
    SendKey(spin->Handle(), Qt::Key_Return, "\r");
    EXPECT_EQ(clicks, 1);
}

TEST_F(SpinFixture, PublishesItsPropertiesByName) {
    for (const char* name : {"Value", "MinValue", "MaxValue", "Increment", "EditorEnabled", "Text", "MaxLength",
                             "ReadOnly", "ImeName", "OnChange", "OnExit", "TabOrder"})
        EXPECT_GE(spin->metaObject()->indexOfProperty(name), 0) << name;
    spin->setProperty("MaxLength", 3);
    // MaxLength cuts text set by code as well: "12345" is stored as "123".
    spin->SetTextValue("12345");
    EXPECT_EQ(spin->Text(), "123");
    EXPECT_EQ(spin->property("Increment").toInt(), 1);
    EXPECT_TRUE(spin->property("EditorEnabled").toBool());
    // The check uses the class name, so code that tests for an edit class by name also finds the
    // spin edit.
    EXPECT_TRUE(spin->InheritsFrom("TCustomEdit"));
}

}  // namespace
}  // namespace kv
