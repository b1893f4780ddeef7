// The standard controls: published properties and events by name, combo and list
// selection across item and style changes, owner drawing, radio exclusivity, the
// check box's click rules, memo lines, labels (auto size, accelerators) and the
// form's Enter/Escape rule for default and cancel buttons.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/Spin.h"
#include "platform/StdCtrls.h"
#include "WidgetTestSupport.h"

namespace kv {
namespace {

using test::ClickRow;
using test::RowText;
using test::SendKey;
using test::WidgetOf;


// Sends each character as a key press with that character as its text. The Qt key code is the
// upper-case character's code, which matches Qt::Key for letters and digits.
void TypeText(QWidget* widget, const QString& text) {
    for (QChar ch : text) {
        const auto key = static_cast<Qt::Key>(ch.toUpper().unicode());
        SendKey(widget, key, QString(ch));
    }
}

// Creates a named control owned by the parent, makes the same control its parent, and moves it to
// left and top.
template <class T>
T* Place(TWinControl* parent, const QString& name, int left, int top) {
    auto* c = CreateNamed<T>(parent, name);
    c->SetParent(parent);
    c->SetLeft(left);
    c->SetTop(top);
    return c;
}

// Reads an enum property as its int value and gives back the enumerator's key name, so tests can
// compare against names such as "taCenter".
QString EnumKey(const QObject* object, const char* name) {
    const QMetaObject* meta = object->metaObject();
    const QMetaProperty prop = meta->property(meta->indexOfProperty(name));
    return QString::fromLatin1(prop.enumerator().valueToKey(prop.read(object).toInt()));
}

// Frees the form when a test ends, also after a failed assertion.
struct FormFixture : ::testing::Test {
    void SetUp() override {
        form = TForm::Create<TForm>(nullptr);
        form->SetBounds(0, 0, 420, 300);
    }
    // Clears any modal driver a test installed, so a later ShowModal does not run that test's
    // callback.
    void TearDown() override {
        SetModalDriver({});
        if (form) form->Free();
    }
    TForm* form = nullptr;
};

// ---- properties and events by name ----------------------------------------------

struct PropCase {
    // Class name passed to NewControl, which creates the control.
    const char* Control;
    const char* Property;
    // Value written with setProperty; enum properties are given their key name as a string.
    QVariant Value;
    const char* Expected;  // as text; enums by their value name
};

// Maps a class name to a new control owned and parented by the form; an unknown name gives
// nullptr, which the caller's ASSERT catches.
TControl* NewControl(TForm* form, const QString& kind) {
    TControl* c = nullptr;
    if (kind == "TLabel") c = new TLabel(form);
    if (kind == "TMemo") c = new TMemo(form);
    if (kind == "TComboBox") c = new TComboBox(form);
    if (kind == "TListBox") c = new TListBox(form);
    if (kind == "TCheckBox") c = new TCheckBox(form);
    if (kind == "TRadioButton") c = new TRadioButton(form);
    if (kind == "TGroupBox") c = new TGroupBox(form);
    if (kind == "TButton") c = new TButton(form);
    if (kind == "TSpinEdit") c = new TSpinEdit(form);
    if (c) c->SetParent(form);
    return c;
}

TEST_F(FormFixture, PublishedPropertiesReadAndWriteByName) {
    const PropCase cases[] = {
        {"TLabel", "Caption", QString("&Name"), "&Name"},
        {"TLabel", "Alignment", QString("taCenter"), "taCenter"},
        {"TLabel", "Layout", QString("tlBottom"), "tlBottom"},
        {"TLabel", "AutoSize", false, "false"},
        {"TLabel", "WordWrap", true, "true"},
        {"TLabel", "Transparent", true, "true"},
        {"TLabel", "ShowAccelChar", false, "false"},
        {"TMemo", "Text", QString("a\r\nb"), "a\r\nb"},
        {"TMemo", "WordWrap", false, "false"},
        {"TMemo", "ScrollBars", QString("ssBoth"), "ssBoth"},
        {"TMemo", "WantReturns", false, "false"},
        {"TMemo", "WantTabs", true, "true"},
        {"TMemo", "ReadOnly", true, "true"},
        {"TMemo", "MaxLength", 12, "12"},
        {"TMemo", "Alignment", QString("taRightJustify"), "taRightJustify"},
        {"TMemo", "ImeName", QString("Chinese"), "Chinese"},
        {"TComboBox", "Style", QString("csDropDownList"), "csDropDownList"},
        {"TComboBox", "DropDownCount", 12, "12"},
        {"TComboBox", "Sorted", true, "true"},
        {"TComboBox", "MaxLength", 5, "5"},
        {"TComboBox", "CharCase", QString("ecUpperCase"), "ecUpperCase"},
        {"TComboBox", "ItemHeight", 20, "20"},
        {"TComboBox", "Text", QString("typed"), "typed"},
        {"TComboBox", "ImeName", QString("Chinese"), "Chinese"},
        {"TListBox", "Style", QString("lbOwnerDrawFixed"), "lbOwnerDrawFixed"},
        {"TListBox", "MultiSelect", true, "true"},
        {"TListBox", "ExtendedSelect", false, "false"},
        {"TListBox", "Sorted", true, "true"},
        {"TListBox", "ItemHeight", 18, "18"},
        {"TCheckBox", "Caption", QString("&Keep"), "&Keep"},
        {"TCheckBox", "Checked", true, "true"},
        {"TCheckBox", "State", QString("cbGrayed"), "cbGrayed"},
        {"TCheckBox", "AllowGrayed", true, "true"},
        {"TCheckBox", "Alignment", QString("taLeftJustify"), "taLeftJustify"},
        {"TRadioButton", "Caption", QString("Brief"), "Brief"},
        {"TRadioButton", "Checked", true, "true"},
        {"TRadioButton", "Alignment", QString("taLeftJustify"), "taLeftJustify"},
        {"TGroupBox", "Caption", QString("选择打印"), "选择打印"},
        {"TButton", "Caption", QString("确定"), "确定"},
        {"TButton", "Default", true, "true"},
        {"TButton", "Cancel", true, "true"},
        {"TButton", "ModalResult", 2, "2"},
    };
    for (const PropCase& c : cases) {
        SCOPED_TRACE(std::string(c.Control) + "." + c.Property);
        // Every case creates a fresh control on the same form, so a property set in one case does
        // not affect the next.
        TControl* control = NewControl(form, c.Control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->ClassName(), c.Control);
        ASSERT_TRUE(control->setProperty(c.Property, c.Value));
        const QMetaObject* meta = control->metaObject();
        const QMetaProperty prop = meta->property(meta->indexOfProperty(c.Property));
        // Enum properties are compared by their key name, everything else through
        // QVariant::toString, which gives "true"/"false" for booleans and digits for ints.
        const QString actual = prop.isEnumType() ? EnumKey(control, c.Property) : control->property(c.Property).toString();
        EXPECT_EQ(actual, QString::fromUtf8(c.Expected));
    }
}

TEST_F(FormFixture, EventsAreAssignableByNameOnEveryKind) {
    struct EventCase {
        const char* Control;
        const char* Event;
        std::function<void(TControl*)> Trigger;
    };
    const EventCase cases[] = {
        {"TLabel", "OnClick", [](TControl* c) { c->Click(); }},
        {"TMemo", "OnChange", [](TControl* c) { static_cast<TMemo*>(c)->Lines()->Add("x"); }},
        {"TComboBox", "OnChange",
         [](TControl* c) {
             auto* combo = static_cast<TComboBox*>(c);
             combo->Items()->SetCommaText("a,b");
             SendKey(combo->Handle(), Qt::Key_Down);
         }},
        {"TComboBox", "OnSelect",
         [](TControl* c) {
             auto* combo = static_cast<TComboBox*>(c);
             combo->Items()->SetCommaText("a,b");
             SendKey(combo->Handle(), Qt::Key_Down);
         }},
        {"TComboBox", "OnDropDown", [](TControl* c) { test::WidgetOf<QComboBox>(static_cast<TComboBox*>(c))->showPopup(); }},
        {"TListBox", "OnClick",
         [](TControl* c) {
             auto* list = static_cast<TListBox*>(c);
             list->Items()->SetCommaText("a,b");
             ClickRow(WidgetOf<QAbstractItemView>(list), 1);
         }},
        {"TCheckBox", "OnClick", [](TControl* c) { test::WidgetOf<QCheckBox>(static_cast<TCheckBox*>(c))->click(); }},
        {"TRadioButton", "OnClick", [](TControl* c) { test::WidgetOf<QRadioButton>(static_cast<TRadioButton*>(c))->click(); }},
        {"TButton", "OnClick", [](TControl* c) { test::WidgetOf<QPushButton>(static_cast<TButton*>(c))->click(); }},
        {"TSpinEdit", "OnChange", [](TControl* c) { static_cast<TSpinEdit*>(c)->UpClick(); }},
    };
    form->Show();
    for (const EventCase& c : cases) {
        SCOPED_TRACE(std::string(c.Control) + "." + c.Event);
        TControl* control = NewControl(form, c.Control);
        int fired = 0;
        // The handler adds 1 when the sender is this control and 100 otherwise, so a result from 1
        // to 99 means the event fired at least once, and only from this control.
        ASSERT_TRUE(control->setProperty(c.Event, QVariant::fromValue(TNotifyEvent([&](TObject* s) {
            fired += s == control ? 1 : 100;
        }))));
        // Reading the property back must give a handler that is set, which proves the by-name
        // write stored it.
        ASSERT_TRUE(control->property(c.Event).value<TNotifyEvent>());
        c.Trigger(control);
        EXPECT_GE(fired, 1);
        EXPECT_LT(fired, 100);
        // The OnDropDown case leaves the popup open, so it is closed before the next case creates
        // its control.
        if (control->ClassName() == "TComboBox") test::WidgetOf<QComboBox>(static_cast<TComboBox*>(control))->hidePopup();
    }
}

TEST_F(FormFixture, StringListPropertiesAreClassTypedAndAssignCopies) {
    auto* combo = NewControl(form, "TComboBox");
    auto* memo = NewControl(form, "TMemo");
    TStringList source;
    source.SetCommaText("one,two");
    for (auto [control, name] : {std::pair{combo, "Items"}, std::pair{memo, "Lines"}}) {
        SCOPED_TRACE(name);
        // The property gives a pointer to the control's own list; writing another list fills that
        // list and does not replace the pointer.
        auto* own = control->property(name).value<TStrings*>();
        ASSERT_NE(own, nullptr);
        ASSERT_TRUE(control->setProperty(name, QVariant::fromValue<TStrings*>(&source)));
        EXPECT_EQ(control->property(name).value<TStrings*>(), own);  // the same list, now a copy
        EXPECT_EQ(own->ToStringList(), (QStringList{"one", "two"}));
    }
    source.Add("three");
    // The copy does not follow the source: adding "three" afterwards leaves the combo with two
    // items.
    EXPECT_EQ(static_cast<TComboBox*>(combo)->Items()->Count(), 2);
}

// ---- combo box ----------------------------------------------------------------------

TEST_F(FormFixture, ComboKeepsItsSelectionAcrossItemChanges) {
    // ExpectedIndex and ExpectedText are the selection after Change runs on the items, starting
    // from index 1 of "a,b,c".
    struct Case {
        const char* Name;
        TComboBoxStyle Style;
        std::function<void(TStrings*)> Change;
        int ExpectedIndex;
        const char* ExpectedText;
    };
    // Replacing the texts keeps index 1, so its text becomes the new second item; shrinking the
    // list to one item or clearing it drops the index to -1.
    const Case cases[] = {
        {"texts replaced", csDropDownList, [](TStrings* s) { s->SetText("上半月\r\n下半月\r\n全月"); }, 1, "下半月"},
        {"item added", csDropDown, [](TStrings* s) { s->Add("d"); }, 1, "b"},
        {"list shrinks below it", csDropDownList, [](TStrings* s) { s->SetCommaText("x"); }, -1, ""},
        {"cleared", csDropDown, [](TStrings* s) { s->Clear(); }, -1, ""},
        {"owner-drawn, replaced", csOwnerDrawFixed, [](TStrings* s) { s->SetCommaText("p,q,r"); }, 1, "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* combo = new TComboBox(form);
        combo->SetParent(form);
        combo->SetStyle(c.Style);
        combo->Items()->SetCommaText("a,b,c");
        int changes = 0;
        combo->OnChange = [&](TObject*) { ++changes; };
        combo->SetItemIndex(1);
        c.Change(combo->Items());
        EXPECT_EQ(combo->ItemIndex(), c.ExpectedIndex);
        EXPECT_EQ(combo->Text(), QString::fromUtf8(c.ExpectedText));
        // None of the item changes is a user action, so OnChange stays silent in every case.
        EXPECT_EQ(changes, 0);  // code changes raise no OnChange
    }
}

TEST_F(FormFixture, ComboStyleChangesKeepItemsAndSelection) {
    auto* combo = new TComboBox(form);
    combo->SetParent(form);
    combo->Items()->SetCommaText("简要,明细,全月");
    combo->SetItemIndex(2);
    // csDropDown appears twice, so the switch from csSimple back to an editable style is checked
    // as well.
    for (TComboBoxStyle style : {csOwnerDrawVariable, csDropDownList, csDropDown, csOwnerDrawFixed, csSimple, csDropDown}) {
        SCOPED_TRACE(static_cast<int>(style));
        combo->SetStyle(style);
        EXPECT_EQ(combo->Items()->Count(), 3);
        EXPECT_EQ(combo->ItemIndex(), 2);
        EXPECT_EQ(combo->Text(), "全月");
    }
    // Typed text that is no item: a list style cannot show it.
    combo->SetTextValue("other");
    // Typed text that matches no item drops the index to -1 while the style is editable.
    EXPECT_EQ(combo->ItemIndex(), -1);
    combo->SetStyle(csDropDownList);
    EXPECT_EQ(combo->ItemIndex(), -1);
    // A list style can only show an item, so the unmatched text is lost when the style changes.
    EXPECT_EQ(combo->Text(), "");
    // Typed text that names an item selects it when the style becomes a list.
    combo->SetStyle(csDropDown);
    combo->SetTextValue("明细");
    combo->SetStyle(csOwnerDrawFixed);
    EXPECT_EQ(combo->ItemIndex(), 1);
    // Text on a list style selects the item of that text (letter case ignored).
    combo->Items()->SetCommaText("Alpha,Beta");
    combo->SetStyle(csDropDownList);
    // Text given to a list-style combo selects the item whose text matches, ignoring letter case,
    // so "beta" picks "Beta".
    combo->SetTextValue("beta");
    EXPECT_EQ(combo->ItemIndex(), 1);
    // An index past the end selects nothing and gives -1; no exception is raised.
    combo->SetItemIndex(7);
    EXPECT_EQ(combo->ItemIndex(), -1);
}

TEST_F(FormFixture, ComboUserSelectionAndTypingRaiseEventsInOrder) {
    auto* combo = new TComboBox(form);
    combo->SetParent(form);
    combo->Items()->SetCommaText("apple,banana");
    form->Show();
    combo->SetFocus();
    std::vector<QString> log;
    combo->OnClick = [&](TObject*) { log.push_back("click " + combo->Text()); };
    combo->OnSelect = [&](TObject*) { log.push_back("select"); };
    combo->OnChange = [&](TObject*) { log.push_back("change " + combo->Text()); };
    // A user's selection with the Down key raises OnClick, then OnSelect, then OnChange, and Text
    // already holds the new item by the time OnClick runs.
    SendKey(combo->Handle(), Qt::Key_Down);
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(log, (std::vector<QString>{"click apple", "select", "change apple"}));
    log.clear();
    // Typing: OnChange only; the selection follows the text.
    combo->SetTextValue("");
    TypeText(combo->Handle(), "banana");
    EXPECT_EQ(log.back(), "change banana");
    // Each of the six letters of "banana" raises one OnChange and nothing else, giving six log
    // entries.
    EXPECT_EQ(log.size(), 6u);
    EXPECT_EQ(combo->ItemIndex(), 1);
    TypeText(combo->Handle(), "s");
    // The extra "s" makes the text match no item, so the selection drops to -1.
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "bananas");
    EXPECT_EQ(combo->Items()->Count(), 2);  // Enter does not add what was typed
    SendKey(combo->Handle(), Qt::Key_Return, "\r");
    EXPECT_EQ(combo->Items()->Count(), 2);
    // Upper-case combo and a length limit on what is typed.
    combo->SetCharCase(ecUpperCase);
    combo->SetMaxLength(4);
    combo->SetTextValue("");
    // With the upper-case setting and a limit of 4, "kiwis" is stored as "KIWI"; the fifth key is
    // refused.
    TypeText(combo->Handle(), "kiwis");
    EXPECT_EQ(combo->Text(), "KIWI");
}

// An editable combo box gets its edit part when it first shows or text is set;
// whatever was done to it before must be there when the user sees it.
TEST_F(FormFixture, ComboEditPartCarriesWhatWasSetBeforeItShows) {
    // Each case runs Before on a fresh editable combo while the form is hidden, then shows the
    // form and types into the edit part.
    struct Case {
        const char* Name;
        std::function<void(TComboBox*)> Before;  // done while the form is hidden
        const char* TextBefore;                  // Text() then
        const char* Typed;                       // typed once shown
        const char* Shown;                       // the edit's text at the end
    };
    // The length limit and letter case cases prove that settings made before the edit part existed
    // reach it: "kiwis" shows as "kiw" and "kiwi" as "KIWI".
    const Case cases[] = {
        {"text set", [](TComboBox* c) { c->SetTextValue("typed"); }, "typed", "", "typed"},
        {"item selected", [](TComboBox* c) { c->SetItemIndex(1); }, "b", "", "b"},
        {"nothing selected", [](TComboBox* c) { c->SetItemIndex(-1); }, "", "", ""},
        {"length limit", [](TComboBox* c) { c->SetMaxLength(3); c->SetItemIndex(-1); }, "", "kiwis", "kiw"},
        {"letter case", [](TComboBox* c) { c->SetItemIndex(-1); c->SetCharCase(ecUpperCase); }, "", "kiwi", "KIWI"},
        {"items replaced after a text", [](TComboBox* c) { c->SetTextValue("x"); c->Items()->SetCommaText("p,q"); },
         "x", "", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* combo = new TComboBox(form);
        combo->SetParent(form);
        combo->Items()->SetCommaText("a,b,c");
        // The combo is created while the form is hidden, and Before runs before the first Show.
        c.Before(combo);
        EXPECT_EQ(combo->Text(), QString::fromUtf8(c.TextBefore));
        form->Show();
        QComboBox* widget = WidgetOf<QComboBox>(combo);
        ASSERT_TRUE(widget->isEditable());
        ASSERT_NE(widget->lineEdit(), nullptr);
        combo->SetFocus();
        test::TypeText(combo->Handle(), QString::fromUtf8(c.Typed));
        EXPECT_EQ(widget->lineEdit()->text(), QString::fromUtf8(c.Shown));
        EXPECT_EQ(combo->Text(), QString::fromUtf8(c.Shown));
        form->Hide();
        // The form is hidden again and the combo deleted, so the next case starts before its own
        // first showing.
        delete combo;
    }
    // A combo box given a list style before it shows is a list when it does.
    auto* list = new TComboBox(form);
    list->SetParent(form);
    list->SetStyle(csDropDownList);
    list->Items()->SetCommaText("a,b");
    list->SetItemIndex(1);
    form->Show();
    // A combo given a list style before it first showed is not editable once shown, and its
    // selected item is shown as its text.
    EXPECT_FALSE(WidgetOf<QComboBox>(list)->isEditable());
    EXPECT_EQ(list->Text(), "b");
    // And one made editable again after showing gets its edit part at once.
    list->SetStyle(csDropDown);
    // Switching back to an editable style after showing creates the line edit at once, filled with
    // the selected item's text.
    ASSERT_NE(WidgetOf<QComboBox>(list)->lineEdit(), nullptr);
    EXPECT_EQ(WidgetOf<QComboBox>(list)->lineEdit()->text(), "b");
}

TEST_F(FormFixture, OwnerDrawnComboSelectsAndDrawsItsItems) {
    auto* combo = new TComboBox(form);
    combo->SetParent(form);
    combo->SetStyle(csOwnerDrawFixed);
    combo->SetItemHeight(22);
    combo->Items()->SetCommaText("上半月,下半月,全月");
    combo->SetItemIndex(2);
    form->Show();
    combo->SetFocus();
    int clicks = 0;
    combo->OnClick = [&](TObject*) { ++clicks; };
    // Up moves the selection from 2 to 1, raising exactly one OnClick.
    SendKey(combo->Handle(), Qt::Key_Up);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "下半月");
    EXPECT_EQ(clicks, 1);

    // Each call to OnDrawItem adds one Drawn entry recording its index and state, and whether a
    // canvas was set at that time.
    struct Drawn {
        int Index;
        TOwnerDrawState State;
        bool HadCanvas;
    };
    std::vector<Drawn> drawn;
    // HadCanvas holds only when the control has a canvas during the call, the sender is the combo
    // itself and the rect is valid.
    combo->OnDrawItem = [&](TWinControl* c, int index, const QRect& rect, TOwnerDrawState state) {
        drawn.push_back({index, state, combo->Canvas() != nullptr && c == combo && rect.isValid()});
        combo->Canvas()->fillRect(rect, Qt::red);
    };
    // The closed box draws the selected item as the edit part.
    combo->Handle()->grab();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().Index, 1);
    EXPECT_TRUE(drawn.back().State.testFlag(odComboBoxEdit));
    EXPECT_TRUE(drawn.back().HadCanvas);
    // The canvas exists only while an item is being drawn; afterwards Canvas gives nullptr.
    EXPECT_EQ(combo->Canvas(), nullptr);
    // The drop-down list draws its items through the control too, ItemHeight high.
    QImage image(100, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QStyleOptionViewItem option;
        // The rect is 22 high to match ItemHeight, and the red fill at (50, 10) falls inside it.
        option.rect = QRect(0, 0, 100, 22);
        option.state = QStyle::State_Enabled | QStyle::State_Selected;
        const QModelIndex index = test::WidgetOf<QComboBox>(combo)->model()->index(0, 0);
        // Painting through the combo's item delegate calls the same OnDrawItem handler, with index
        // 0 and the odSelected flag taken from the option state.
        test::WidgetOf<QComboBox>(combo)->itemDelegate()->paint(&painter, option, index);
        EXPECT_EQ(test::WidgetOf<QComboBox>(combo)->itemDelegate()->sizeHint(option, index).height(), 22);
    }
    EXPECT_EQ(drawn.back().Index, 0);
    EXPECT_TRUE(drawn.back().State.testFlag(odSelected));
    EXPECT_EQ(image.pixelColor(50, 10), QColor(Qt::red));
    // Without a handler the control draws the text itself, highlighted when selected.
    combo->OnDrawItem = nullptr;
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // With no handler, DrawItem paints the text itself, and a selected item gets the highlight
        // colour right up to the rect's edge at (98, 2).
        combo->DrawItem(0, QRect(0, 0, 100, 22), odSelected, &painter);
    }
    EXPECT_EQ(image.pixelColor(98, 2), ColorToQColor(clHighlight));
}

// ---- list box -----------------------------------------------------------------------

TEST_F(FormFixture, ListBoxSelectionRules) {
    auto* list = new TListBox(form);
    list->SetParent(form);
    list->Items()->SetCommaText("c,a,b");
    int clicks = 0;
    list->OnClick = [&](TObject*) { ++clicks; };
    // Index 2 of "c,a,b" is "b"; Put renames it to "bb" and keeps it selected.
    list->SetItemIndex(2);
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_TRUE(list->Selected(2));
    list->Items()->Put(2, "bb");
    EXPECT_EQ(list->ItemIndex(), 2);
    // Sorting reorders both the item list and the rows the view shows.
    list->SetSorted(true);
    EXPECT_EQ(list->Items()->ToStringList(), (QStringList{"a", "bb", "c"}));
    EXPECT_EQ(RowText(WidgetOf<QAbstractItemView>(list), 0), "a");
    list->Items()->Delete(2);
    list->Items()->Delete(1);
    // Deleting the last two rows leaves nothing selected, whichever row the selection moved to
    // when the list was sorted.
    EXPECT_EQ(list->ItemIndex(), -1);
    // Every change so far came from code, and none raised OnClick.
    EXPECT_EQ(clicks, 0);
    // The user's selection raises OnClick; a double click OnDblClick.
    list->Items()->SetCommaText("a,b,c");
    ClickRow(WidgetOf<QAbstractItemView>(list), 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(list->ItemIndex(), 1);
    int dbl = 0;
    list->OnDblClick = [&](TObject*) { ++dbl; };
    // The double click is sent to the viewport, where the view receives mouse input; (5, 5) lies
    // on the first row.
    QMouseEvent dblClick(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
    QApplication::sendEvent(WidgetOf<QAbstractItemView>(list)->viewport(), &dblClick);
    EXPECT_EQ(dbl, 1);
    // Several selected items.
    list->SetMultiSelect(true);
    list->SetSelected(0, true);
    list->SetSelected(2, true);
    EXPECT_TRUE(list->Selected(0));
    EXPECT_TRUE(list->Selected(2));
    list->SetSelected(1, false);
    EXPECT_FALSE(list->Selected(1));
    EXPECT_EQ(list->SelCount(), 2);
    // Selected checks its index: with three items, 3 is out of range and throws.
    EXPECT_THROW(list->Selected(3), std::out_of_range);
}

// The list box's selection is its own: code's changes show in the widget, the
// user's changes in the widget reach the model, and a longer list keeps both.
TEST_F(FormFixture, ListBoxSelectionIsTheModelsAndTheWidgetShowsIt) {
    auto* list = new TListBox(form);
    list->SetParent(form);
    form->Show();
    list->SetMultiSelect(true);
    list->Items()->SetCommaText("a,b,c,d");
    auto* view = WidgetOf<QAbstractItemView>(list);
    ASSERT_NE(view, nullptr);
    // Collects the rows the Qt selection model holds, sorted, so they can be compared with the
    // model's own selection.
    const auto shown = [&] {
        std::vector<int> rows;
        for (const QModelIndex& index : view->selectionModel()->selectedRows()) rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    list->SetSelected(1, true);
    list->SetSelected(3, true);
    EXPECT_EQ(shown(), (std::vector<int>{1, 3}));
    // The user adds a row with Ctrl held and clicks.
    int clicks = 0;
    list->OnClick = [&](TObject*) { ++clicks; };
    // setCurrentIndex with the Select flag adds row 0 to the existing selection as a Ctrl-click
    // would. The model takes it up, raises OnClick and makes row 0 the ItemIndex.
    view->selectionModel()->setCurrentIndex(view->model()->index(0, 0), QItemSelectionModel::Select);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(list->Selected(0));
    EXPECT_TRUE(list->Selected(1));
    EXPECT_EQ(list->SelCount(), 3);
    EXPECT_EQ(list->ItemIndex(), 0);
    // Single selection: a user's click replaces it, code's ItemIndex shows.
    list->SetMultiSelect(false);
    // Leaving multi-select and setting ItemIndex leaves only row 2 selected, and row 2 is also the
    // view's current row.
    list->SetItemIndex(2);
    EXPECT_EQ(shown(), (std::vector<int>{2}));
    EXPECT_EQ(view->currentIndex().row(), 2);
    ClickRow(view, 1);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_FALSE(list->Selected(2));
    // Lines added one by one show, and the selected one stays selected.
    for (int i = 0; i < 200; ++i) list->Items()->Add(QString("line %1").arg(i));
    EXPECT_EQ(view->model()->rowCount(), 204);
    EXPECT_EQ(RowText(view, 203), "line 199");
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(shown(), (std::vector<int>{1}));
    // Only user actions count: the Ctrl-select and the ClickRow, two in all.
    EXPECT_EQ(clicks, 2);
}

// ---- check box and radio buttons ---------------------------------------------------

TEST_F(FormFixture, CheckBoxRaisesOnClickForEveryStateChange) {
    struct Case {
        const char* Name;
        bool AllowGrayed;
        std::function<void(TCheckBox*)> Act;
        std::vector<TCheckBoxState> States;  // after each act, in order
        int Clicks;
    };
    // A click on the Qt check box, as the user would make.
    const auto userClick = [](TCheckBox* c) { test::WidgetOf<QCheckBox>(c)->click(); };
    // Without AllowGrayed a click toggles between checked and unchecked. With it, clicks cycle
    // from unchecked to grayed, to checked, and back to unchecked. Setting a state the box already
    // has raises no OnClick.
    const Case cases[] = {
        {"user clicks, two states", false, userClick, {cbChecked, cbUnchecked, cbChecked}, 3},
        {"user clicks, three states", true, userClick, {cbGrayed, cbChecked, cbUnchecked}, 3},
        {"code sets Checked", false, [](TCheckBox* c) { c->SetChecked(!c->Checked()); },
         {cbChecked, cbUnchecked, cbChecked}, 3},
        {"code sets the same state", false, [](TCheckBox* c) { c->SetState(cbUnchecked); },
         {cbUnchecked, cbUnchecked, cbUnchecked}, 0},
        {"Toggle", true, [](TCheckBox* c) { c->Toggle(); }, {cbGrayed, cbChecked, cbUnchecked}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* box = new TCheckBox(form);
        box->SetParent(form);
        box->SetAllowGrayed(c.AllowGrayed);
        int clicks = 0;
        box->OnClick = [&](TObject*) { ++clicks; };
        for (TCheckBoxState expected : c.States) {
            c.Act(box);
            EXPECT_EQ(box->State(), expected);
            // The widget's Qt check state mirrors the model's state after every act.
            EXPECT_EQ(test::WidgetOf<QCheckBox>(box)->checkState(), expected == cbChecked   ? Qt::Checked
                                                     : expected == cbGrayed ? Qt::PartiallyChecked
                                                                            : Qt::Unchecked);
        }
        EXPECT_EQ(clicks, c.Clicks);
    }
}

// A click made by the model (TControl::SimulateClick) does what the user's click
// does to each kind of button, and nothing outside it or while it (or its parent)
// is disabled.
TEST_F(FormFixture, ModelClicksActOnButtonsCheckBoxesAndRadioButtons) {
    // Five kinds of control are tested; ModalButton is a button with ModalResult set to mrOk.
    enum Kind { Button, ModalButton, CheckBox, GrayableCheckBox, Radio };
    struct Case {
        const char* Name;
        Kind What;
        int Clicks;  // model clicks made, each at At
        QPoint At;
        bool Enabled;
        bool ParentEnabled;
        int OnClicks;
        // The check state of the control after all clicks; a button has none and leaves it empty.
        const char* State;  // "" for a button
        TModalResult Result;
    };
    // Points such as (-2, 5) or (5, 50) lie outside the control; a disabled control or a disabled
    // parent panel ignores the click too.
    const Case cases[] = {
        {"button", Button, 1, {5, 5}, true, true, 1, "", mrNone},
        {"button with a modal result", ModalButton, 1, {5, 5}, true, true, 1, "", mrOk},
        {"button, outside", ModalButton, 1, {-2, 5}, true, true, 0, "", mrNone},
        {"button, disabled", ModalButton, 1, {5, 5}, false, true, 0, "", mrNone},
        {"button, parent disabled", ModalButton, 1, {5, 5}, true, false, 0, "", mrNone},
        {"check box", CheckBox, 1, {5, 5}, true, true, 1, "checked", mrNone},
        {"check box twice", CheckBox, 2, {5, 5}, true, true, 2, "unchecked", mrNone},
        {"check box, outside", CheckBox, 1, {5, 50}, true, true, 0, "unchecked", mrNone},
        {"check box, disabled", CheckBox, 1, {5, 5}, false, true, 0, "unchecked", mrNone},
        {"grayable check box", GrayableCheckBox, 1, {5, 5}, true, true, 1, "grayed", mrNone},
        {"grayable check box three times", GrayableCheckBox, 3, {5, 5}, true, true, 3, "unchecked", mrNone},
        {"radio", Radio, 1, {5, 5}, true, true, 1, "checked", mrNone},
        {"radio twice: no second click", Radio, 2, {5, 5}, true, true, 1, "checked", mrNone},
        {"radio, disabled", Radio, 1, {5, 5}, false, true, 0, "unchecked", mrNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* panel = Place<TPanel>(form, "panel", 0, 0);
        panel->SetBounds(0, 0, 300, 200);
        TWinControl* control = nullptr;
        // A checked radio button in the same panel, used to show that checking the tested radio
        // unchecks it.
        auto* sibling = Place<TRadioButton>(panel, "sibling", 10, 60);
        sibling->SetChecked(true);
        switch (c.What) {
            case Button:
            case ModalButton: {
                auto* b = Place<TButton>(panel, "b", 10, 10);
                if (c.What == ModalButton) b->SetModalResult(mrOk);
                control = b;
                break;
            }
            case CheckBox:
            case GrayableCheckBox: {
                auto* b = Place<TCheckBox>(panel, "b", 10, 10);
                b->SetAllowGrayed(c.What == GrayableCheckBox);
                control = b;
                break;
            }
            case Radio: control = Place<TRadioButton>(panel, "b", 10, 10); break;
        }
        int onClicks = 0;
        control->OnClick = [&](TObject*) { ++onClicks; };
        control->SetEnabled(c.Enabled);
        panel->SetEnabled(c.ParentEnabled);
        // Resetting the form's ModalResult first means only this case's click can set it to mrOk.
        form->SetModalResult(mrNone);
        form->Show();
        // The click point is given in the control's own coordinates.
        for (int i = 0; i < c.Clicks; ++i) control->SimulateClick(TShiftState(), c.At.x(), c.At.y());
        EXPECT_EQ(onClicks, c.OnClicks);
        EXPECT_EQ(form->ModalResult(), c.Result);
        QString state;
        if (auto* box = qobject_cast<TCheckBox*>(control)) {
            state = box->State() == cbChecked ? "checked" : box->State() == cbGrayed ? "grayed" : "unchecked";
            EXPECT_EQ(WidgetOf<QCheckBox>(box)->checkState(),
                      box->State() == cbChecked ? Qt::Checked : box->State() == cbGrayed ? Qt::PartiallyChecked
                                                                                         : Qt::Unchecked);
        } else if (auto* radio = qobject_cast<TRadioButton*>(control)) {
            state = radio->Checked() ? "checked" : "unchecked";
            EXPECT_EQ(WidgetOf<QRadioButton>(radio)->isChecked(), radio->Checked());
            EXPECT_EQ(sibling->Checked(), !radio->Checked()) << "checking one unchecks its sibling";
        }
        EXPECT_EQ(state, QString(c.State));
        form->Hide();
        // Deleting the panel frees the controls on it, so the next case can reuse the names
        // "panel", "b" and "sibling".
        delete panel;
    }
}

TEST_F(FormFixture, CheckBoxGrayedByCodeIsNotReachableByClicksWithoutAllowGrayed) {
    auto* box = new TCheckBox(form);
    box->SetParent(form);
    // Code can set cbGrayed even without AllowGrayed, but the clicks that follow only go checked,
    // unchecked and checked, and never reach grayed again.
    box->SetState(cbGrayed);
    for (TCheckBoxState expected : {cbChecked, cbUnchecked, cbChecked}) {
        test::WidgetOf<QCheckBox>(box)->click();
        EXPECT_EQ(box->State(), expected);
    }
}

TEST(StdCtrls, CheckBoxAndRadioRaiseNoClickWhileLoading) {
    // Created with new and without AfterConstruction, the form counts as still loading.
    auto* form = new TForm(nullptr);  // still loading, as while its resource is read
    auto* box = new TCheckBox(form);
    auto* radio = new TRadioButton(form);
    int clicks = 0;
    box->OnClick = radio->OnClick = [&](TObject*) { ++clicks; };
    box->SetChecked(true);
    radio->SetChecked(true);
    EXPECT_EQ(clicks, 0);
    // Loading ends here; the next state change is counted, and unchecking the box raises one
    // OnClick.
    form->AfterConstruction();
    box->SetChecked(false);
    EXPECT_EQ(clicks, 1);
    form->Free();
}

// A radio button of another class in the same parent (as a self-drawn radio of
// the option dialogs would be).
class TOtherRadio : public TWinControl {
public:
    // Wraps a plain QRadioButton in a TWinControl, so it shares the parent without being a
    // TRadioButton.
    explicit TOtherRadio(TComponent* owner) : TWinControl(owner, NewWidget<QRadioButton>()) {}
    QRadioButton* Radio() const { return static_cast<QRadioButton*>(Handle()); }
};

TEST_F(FormFixture, CheckingARadioButtonUnchecksItsSiblingsOnly) {
    auto* r1 = Place<TRadioButton>(form, "r1", 8, 8);
    auto* r2 = Place<TRadioButton>(form, "r2", 8, 28);
    auto* other = new TOtherRadio(form);
    other->SetParent(form);
    other->Radio()->setChecked(true);
    auto* group = Place<TGroupBox>(form, "gb", 150, 8);
    auto* inGroup = Place<TRadioButton>(group, "r3", 8, 20);
    inGroup->SetChecked(true);
    std::vector<QString> clicks;
    // r is captured by value, so each handler logs the name of its own button.
    for (TRadioButton* r : {r1, r2, inGroup}) r->OnClick = [&clicks, r](TObject*) { clicks.push_back(r->Name()); };

    // A code change to Checked raises OnClick, giving the first "r1" entry.
    r1->SetChecked(true);
    test::WidgetOf<QRadioButton>(r2)->click();  // the user
    EXPECT_FALSE(r1->Checked());
    EXPECT_FALSE(test::WidgetOf<QRadioButton>(r1)->isChecked());
    EXPECT_TRUE(r2->Checked());
    EXPECT_TRUE(inGroup->Checked());        // another parent
    EXPECT_TRUE(other->Radio()->isChecked());  // another class
    // Only the checked radio button of a parent is a tab stop.
    EXPECT_TRUE(r2->TabStop());
    EXPECT_FALSE(r1->TabStop());
    // Clicking the checked one again changes nothing and raises nothing.
    test::WidgetOf<QRadioButton>(r2)->click();
    EXPECT_TRUE(r2->Checked());
    // Unchecking by code raises no OnClick, and the second click on the checked r2 raised none
    // either, so the log keeps its two entries.
    r2->SetChecked(false);
    EXPECT_EQ(clicks, (std::vector<QString>{"r1", "r2"}));
}

// ---- group box ------------------------------------------------------------------------

TEST_F(FormFixture, GroupBoxChildrenArePlacedRelativeToTheBox) {
    auto* group = Place<TGroupBox>(form, "gb", 30, 40);
    auto* edit = Place<TEdit>(group, "ed", 10, 20);
    EXPECT_EQ(edit->Parent(), group);
    // The edit at (10, 20) inside the group at (30, 40) lies at (40, 60) in form coordinates.
    EXPECT_EQ(edit->Handle()->mapTo(form->Handle(), QPoint(0, 0)), QPoint(40, 60));
    // Children are placed directly on the group's widget, not on a separate client widget inside
    // it.
    EXPECT_EQ(group->ClientWidget(), group->Handle());
    // An aligned child fills the frame below the caption, not the caption.
    group->SetBounds(30, 40, 200, 120);
    auto* panel = Place<TGroupBox>(group, "inner", 0, 0);
    panel->SetAlign(alClient);
    EXPECT_GT(panel->Top(), 2);
    EXPECT_GE(panel->Left(), 2);
    // The aligned child stays inside the frame: below the caption at the top and at least 2 pixels
    // above the 120-pixel bottom edge.
    EXPECT_LE(panel->Top() + panel->Height(), 120 - 2);
    // The first row inside the frame lies below the caption and grows with its font.
    group->SetCaption("Caption");
    // ContentTop is the first y inside the frame that lies below the caption, and it is at least
    // one line of the group's font high.
    const int small = group->ContentTop();
    EXPECT_GE(small, QFontMetrics(group->Font()->ToQFont()).height());
    group->Font()->SetSize(group->Font()->Size() * 2);
    EXPECT_GT(group->ContentTop(), small);
}

// ---- memo ---------------------------------------------------------------------------

TEST_F(FormFixture, MemoLinesAndTextFollowEachOther) {
    auto* memo = Place<TMemo>(form, "me", 8, 8);
    int changes = 0;
    memo->OnChange = [&](TObject*) { ++changes; };
    memo->SetTextValue("a\r\nb\r\n");
    // A final line break ends the last line and adds no empty line after it, yet Lines' Text ends
    // with CRLF.
    EXPECT_EQ(memo->Lines()->ToStringList(), (QStringList{"a", "b"}));  // no empty last line
    EXPECT_EQ(memo->Lines()->Text(), "a\r\nb\r\n");
    memo->Lines()->Add("c");
    // Text joins the lines with CRLF and ends without one, while Lines' Text ends every line with
    // CRLF.
    EXPECT_EQ(memo->Text(), "a\r\nb\r\nc");
    memo->Lines()->Put(0, "第一行");
    EXPECT_EQ(memo->Text(), "第一行\r\nb\r\nc");
    memo->Lines()->Clear();
    EXPECT_EQ(memo->Text(), "");
    EXPECT_EQ(memo->Lines()->Count(), 0);
    // Four changes by code, each raising one OnChange: SetTextValue, Add, Put and Clear.
    EXPECT_EQ(changes, 4);

    // Typing: Enter breaks the line, Lines and the caret follow.
    form->Show();
    memo->SetFocus();
    TypeText(memo->Handle(), "ab");
    SendKey(memo->Handle(), Qt::Key_Return, "\r");
    TypeText(memo->Handle(), "c");
    EXPECT_EQ(memo->Text(), "ab\r\nc");
    EXPECT_EQ(memo->Lines()->ToStringList(), (QStringList{"ab", "c"}));
    // CaretPos is (column, line): after "c" on the second line it is (1, 1).
    EXPECT_EQ(memo->CaretPos(), QPoint(1, 1));
    EXPECT_TRUE(memo->Modified());
    // Positions count a line break as two characters.
    EXPECT_EQ(memo->SelStart(), 5);
    memo->SetSelStart(2);
    memo->SetSelLength(3);
    // The selection from 2 with a length of 3 covers CR, LF and 'c'.
    EXPECT_EQ(memo->SelText(), "\r\nc");
    memo->SetCaretPos(QPoint(0, 1));
    EXPECT_EQ(memo->SelStart(), 4);
}

TEST_F(FormFixture, MemoMaxLengthLimitsTypingNotCode) {
    auto* memo = Place<TMemo>(form, "me", 8, 8);
    memo->SetMaxLength(4);
    form->Show();
    memo->SetFocus();
    TypeText(memo->Handle(), "ab");
    // Enter adds CR LF, two characters, so "ab" plus the break reaches the limit of 4 and "cd" is
    // refused.
    SendKey(memo->Handle(), Qt::Key_Return, "\r");  // two characters: CR LF
    TypeText(memo->Handle(), "cd");
    EXPECT_EQ(memo->Text(), "ab\r\n");
    // The limit applies to typing only; text set by code can be longer.
    memo->SetTextValue("longer than four");
    EXPECT_EQ(memo->Text(), "longer than four");
}

// ---- labels ------------------------------------------------------------------------

TEST(StdCtrls, AcceleratorOfACaption) {
    const struct {
        const char* Caption;
        // 0 means the caption has no accelerator.
        char16_t Accel;  // 0: none
    } cases[] = {
        {"&Name", u'N'}, {"Na&me", u'm'}, {"Tom && Jerry", 0}, {"&&Save &As", u'A'}, {"End&", 0}, {"保存(&S)", u'S'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Caption);
        EXPECT_EQ(AccelChar(QString::fromUtf8(c.Caption)), QChar(c.Accel));
        if (c.Accel) {
            // IsAccel takes the key code, the upper-case character, and still matches "Na&me"'s
            // lower-case 'm'.
            EXPECT_TRUE(IsAccel(QChar(c.Accel).toUpper().unicode(), QString::fromUtf8(c.Caption)));
        }
    }
    EXPECT_FALSE(IsAccel('X', "&Name"));
}

TEST_F(FormFixture, LabelAutoSizeFollowsCaptionFontAndAlignment) {
    auto* label = Place<TLabel>(form, "lbl", 100, 10);
    // The accelerator's "&" takes no room; "&&" is one ampersand.
    label->SetCaption("Name");
    const QSize plain(label->Width(), label->Height());
    label->SetCaption("&Name");
    // A single "&" marks the accelerator and takes no width, so "&Name" is as big as "Name".
    EXPECT_EQ(QSize(label->Width(), label->Height()), plain);
    EXPECT_GT(plain.width(), QFontMetrics(label->Font()->ToQFont()).horizontalAdvance("Nam"));
    label->SetCaption("Tom && Jerry");
    const int doubled = label->Width();
    label->SetShowAccelChar(false);
    // With ShowAccelChar off, "&&" is drawn as two ampersands, and the label grows.
    EXPECT_GT(label->Width(), doubled);  // now both ampersands show
    label->SetCaption("Tom & Jerry");
    // "Tom & Jerry" without the accelerator setting is as wide as "Tom && Jerry" with it.
    EXPECT_EQ(label->Width(), doubled);
    label->SetShowAccelChar(true);
    label->SetCaption("&Name");
    const int shortWidth = label->Width();
    label->SetCaption("输入发薪年月 ");
    EXPECT_GT(label->Width(), shortWidth);
    // A larger font makes it taller.
    const int height = label->Height();
    label->Font()->SetHeight(-24);
    EXPECT_GT(label->Height(), height);
    // Right-justified labels keep their right edge.
    label->SetAlignment(taRightJustify);
    const int right = label->Left() + label->Width();
    label->SetCaption("x");
    // With right alignment, auto size moves Left so that Left + Width stays at the old right edge.
    EXPECT_EQ(label->Left() + label->Width(), right);
    // Without AutoSize the bounds stay.
    label->SetAutoSize(false);
    label->SetBounds(0, 0, 160, 13);
    label->SetCaption("a much longer caption than before");
    EXPECT_EQ(label->Width(), 160);
    EXPECT_EQ(label->Height(), 13);
    // Wrapping keeps the width as the limit and grows the height.
    label->SetWordWrap(true);
    label->SetAutoSize(true);
    EXPECT_LE(label->Width(), 160);
    // With word wrap, auto size keeps the 160-pixel width as its limit and grows the height to at
    // least two lines.
    EXPECT_GE(label->Height(), 2 * QFontMetrics(label->Font()->ToQFont()).height());
}

TEST(StdCtrls, LabelSizesOnlyOnceLoadingEnds) {
    auto* form = new TForm(nullptr);
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetCaption("a caption long enough to be wider");
    // While the form is loading, auto size does nothing and the width stays 65.
    EXPECT_EQ(label->Width(), 65);
    // Once loading ends, the label is sized to its caption and gets wider.
    form->AfterConstruction();
    EXPECT_GT(label->Width(), 65);
    form->Free();
}

TEST_F(FormFixture, LabelAcceleratorFocusesItsControl) {
    auto* first = Place<TEdit>(form, "first", 100, 8);
    auto* label = Place<TLabel>(form, "lbl", 8, 40);
    auto* target = Place<TEdit>(form, "target", 100, 40);
    label->SetCaption("&Target");
    label->SetFocusControl(target);
    form->Show();
    first->SetFocus();
    // Alt+T matches the label's accelerator and moves the focus to its FocusControl.
    SendKey(first->Handle(), Qt::Key_T, "t", Qt::AltModifier);
    EXPECT_EQ(form->ActiveControl(), target);
    // The key press that fired the accelerator does not reach the focused edit.
    EXPECT_EQ(first->Text(), "");  // the key was the accelerator's, not typed
    // Without ShowAccelChar, or for another letter, nothing happens.
    first->SetFocus();
    label->SetShowAccelChar(false);
    // With ShowAccelChar off the caption has no accelerator, so Alt+T does nothing.
    SendKey(first->Handle(), Qt::Key_T, "t", Qt::AltModifier);
    EXPECT_EQ(form->ActiveControl(), first);
    label->SetShowAccelChar(true);
    SendKey(first->Handle(), Qt::Key_X, "x", Qt::AltModifier);
    EXPECT_EQ(form->ActiveControl(), first);
    // A label forgets a freed control.
    delete target;
    EXPECT_EQ(label->FocusControl(), nullptr);
    SendKey(first->Handle(), Qt::Key_T, "t", Qt::AltModifier);
    EXPECT_EQ(form->ActiveControl(), first);
}

// ---- Enter and Escape: default and cancel buttons ----------------------------------

struct DialogKeyForm : FormFixture {
    void SetUp() override {
        FormFixture::SetUp();
        edit = Place<TEdit>(form, "edit", 8, 8);
        memo = Place<TMemo>(form, "memo", 8, 40);
        plainMemo = Place<TMemo>(form, "plainMemo", 200, 40);
        // plainMemo does not take plain Enter, so the key goes on to the form's default button.
        plainMemo->SetWantReturns(false);
        check = Place<TCheckBox>(form, "check", 8, 140);
        combo = Place<TComboBox>(form, "combo", 8, 170);
        spin = Place<TSpinEdit>(form, "spin", 200, 170);
        ok = Place<TButton>(form, "ok", 100, 250);
        ok->SetDefault(true);
        ok->SetModalResult(mrOk);
        cancel = Place<TButton>(form, "cancel", 200, 250);
        cancel->SetCancel(true);
        other = Place<TButton>(form, "other", 300, 250);
        // Each button logs its name when clicked; the tests compare this log.
        for (TButton* b : {ok, cancel, other}) b->OnClick = [this, b](TObject*) { clicks.push_back(b->Name()); };
        form->Show();
    }
    TEdit* edit;
    TMemo* memo;
    TMemo* plainMemo;
    TCheckBox* check;
    TComboBox* combo;
    TSpinEdit* spin;
    TButton* ok;
    TButton* cancel;
    TButton* other;
    std::vector<QString> clicks;
};

TEST_F(DialogKeyForm, EnterClicksTheDefaultButtonUnlessTheFocusedControlTakesIt) {
    struct Case {
        const char* Focused;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        const char* Clicked;  // "" for none
    };
    // Enter clicks the default button unless the focused control uses it. A memo that wants
    // returns breaks the line, a focused button clicks itself, and Shift+Enter or Ctrl+Enter click
    // nothing. Escape always clicks the cancel button.
    const Case cases[] = {
        {"edit", Qt::Key_Return, Qt::NoModifier, "ok"},
        {"edit", Qt::Key_Enter, Qt::KeypadModifier, "ok"},
        {"check", Qt::Key_Return, Qt::NoModifier, "ok"},
        {"combo", Qt::Key_Return, Qt::NoModifier, "ok"},
        {"spin", Qt::Key_Return, Qt::NoModifier, "ok"},
        {"plainMemo", Qt::Key_Return, Qt::NoModifier, "ok"},
        {"memo", Qt::Key_Return, Qt::NoModifier, ""},       // a line break instead
        {"plainMemo", Qt::Key_Return, Qt::ControlModifier, ""},
        {"edit", Qt::Key_Return, Qt::ShiftModifier, ""},
        {"other", Qt::Key_Return, Qt::NoModifier, "other"},  // a focused button clicks itself
        {"cancel", Qt::Key_Return, Qt::NoModifier, "cancel"},
        {"edit", Qt::Key_Escape, Qt::NoModifier, "cancel"},
        {"memo", Qt::Key_Escape, Qt::NoModifier, "cancel"},
        {"other", Qt::Key_Escape, Qt::NoModifier, "cancel"},
        {"combo", Qt::Key_Escape, Qt::NoModifier, "cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Focused) + " key " + std::to_string(c.Key) + " mods " +
                     std::to_string(c.Modifiers.toInt()));
        auto* focused = qobject_cast<TWinControl*>(form->FindComponent(c.Focused));
        ASSERT_NE(focused, nullptr);
        focused->SetFocus();
        clicks.clear();
        form->SetModalResult(mrNone);
        // Enter is sent with the text "\r" and Escape with "\x1b", as the key events carry.
        const QString text = c.Key == Qt::Key_Escape ? "\x1b" : "\r";
        SendKey(focused->Handle(), c.Key, text, c.Modifiers);
        const std::vector<QString> expected =
            *c.Clicked ? std::vector<QString>{c.Clicked} : std::vector<QString>{};
        EXPECT_EQ(clicks, expected);
        // Only "ok" has a modal result (mrOk); the cancel and other buttons leave mrNone.
        EXPECT_EQ(form->ModalResult(), std::string(c.Clicked) == "ok" ? mrOk : mrNone);
    }
    // Only the memo's plain Enter case put a line break into memo.
    EXPECT_EQ(memo->Lines()->Count(), 1);  // the memo got its line break
    EXPECT_EQ(memo->Text(), "\r\n");
    // The Ctrl+Enter case broke the line in plainMemo even though its WantReturns is off.
    EXPECT_EQ(plainMemo->Text(), "\r\n");  // Ctrl+Enter still breaks the line
}

TEST_F(DialogKeyForm, DefaultAndCancelNeedAnEnabledButtonAndAnUnswallowedKey) {
    edit->SetFocus();
    // A disabled default button is not clicked.
    ok->SetEnabled(false);
    SendKey(edit->Handle(), Qt::Key_Return, "\r");
    EXPECT_TRUE(clicks.empty());
    ok->SetEnabled(true);
    // The key preview takes Enter (moving on, as the option dialogs do): no click.
    form->SetKeyPreview(true);
    // The key preview sets the key to the null character to swallow Enter and moves the focus on,
    // so the default button is not clicked.
    form->OnKeyPress = [&](TObject*, QChar& key) {
        if (key == QLatin1Char('\r')) {
            key = QChar();
            form->SelectNext(form->ActiveControl(), true, true);
        }
    };
    SendKey(edit->Handle(), Qt::Key_Return, "\r");
    EXPECT_TRUE(clicks.empty());
    // SelectNext moved the focus from edit to memo, the next control in tab order.
    EXPECT_EQ(form->ActiveControl(), memo);
    // The key preview sees Escape once, then the cancel button answers it.
    int escapes = 0;
    // Counts Escape key presses in the key preview; exactly one shows that the form sees the key
    // once before the cancel button handles it.
    form->OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState) { escapes += key == VK_ESCAPE; };
    edit->SetFocus();
    SendKey(edit->Handle(), Qt::Key_Escape, "\x1b");
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(clicks, (std::vector<QString>{"cancel"}));
}

TEST_F(DialogKeyForm, KeysTheFocusedWidgetLeavesReachTheKeyPreviewOnce) {
    form->SetKeyPreview(true);
    std::vector<std::uint16_t> keys;
    form->OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState) { keys.push_back(key); };
    edit->SetFocus();
    SendKey(edit->Handle(), Qt::Key_F2);
    SendKey(edit->Handle(), Qt::Key_Return, "\r");
    // The edit does not use F2 or Return, and each reaches the key preview exactly once.
    EXPECT_EQ(keys, (std::vector<std::uint16_t>{VK_F2, VK_RETURN}));
    // A key sent to the form itself (nothing focused takes it) is the form's.
    keys.clear();
    // A key sent to the form's own widget goes to the key preview too.
    SendKey(form->Handle(), Qt::Key_F3);
    EXPECT_EQ(keys, (std::vector<std::uint16_t>{VK_F3}));
}

TEST_F(DialogKeyForm, EscapeEndsAModalRunThroughTheCancelButton) {
    form->Hide();
    cancel->SetModalResult(mrCancel);
    // The driver runs inside ShowModal in place of a user: Escape clicks cancel, whose mrCancel
    // sets the form's ModalResult, and CheckModalEnd then ends the run.
    SetModalDriver([this](TForm& f) {
        edit->SetFocus();
        SendKey(edit->Handle(), Qt::Key_Escape, "\x1b");
        EXPECT_TRUE(f.CheckModalEnd());
    });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    // Enter clicks the default button, whose mrOk ends the second run.
    SetModalDriver([this](TForm& f) {
        edit->SetFocus();
        SendKey(edit->Handle(), Qt::Key_Return, "\r");
        EXPECT_TRUE(f.CheckModalEnd());
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    // The ended run leaves no modal window behind (a freed form would otherwise
    // stay in Qt's list of modal windows).
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
}

// ---- a look at all of them ----------------------------------------------------------

TEST_F(FormFixture, ScreenshotOfEveryControl) {
    form->SetCaption("Standard controls");
    form->SetBounds(0, 0, 460, 330);
    // Builds a form holding every standard control, sets each one to a typical state, shows the
    // form and saves an image of it; the test only checks that the image exists and was saved.
    auto* label = Place<TLabel>(form, "lbl", 10, 12);
    label->SetCaption("输入发薪年月 (&Y)");
    auto* edit = Place<TEdit>(form, "ed", 130, 8);
    edit->SetTextValue("2004/12");
    label->SetFocusControl(edit);
    auto* combo = Place<TComboBox>(form, "cbo", 270, 8);
    combo->SetStyle(csDropDownList);
    combo->Items()->SetText("上半月\r\n下半月\r\n全月");
    combo->SetItemIndex(2);
    auto* memo = Place<TMemo>(form, "me", 10, 40);
    memo->Lines()->SetText("第一行\r\nsecond line\r\nthird");
    memo->SetScrollBars(ssVertical);
    auto* list = Place<TListBox>(form, "lb", 205, 40);
    list->Items()->SetCommaText("公司,部门,员工");
    list->SetItemIndex(1);
    auto* group = Place<TGroupBox>(form, "gb", 335, 40);
    group->SetCaption("选择打印");
    group->SetBounds(335, 40, 110, 97);
    auto* brief = Place<TRadioButton>(group, "rb1", 10, 22);
    brief->SetCaption("简要");
    brief->SetChecked(true);
    auto* detail = Place<TRadioButton>(group, "rb2", 10, 45);
    detail->SetCaption("明细");
    auto* check = Place<TCheckBox>(form, "chk", 10, 145);
    check->SetCaption("&Keep");
    check->SetChecked(true);
    auto* gray = Place<TCheckBox>(form, "chk2", 110, 145);
    gray->SetCaption("Grayed");
    gray->SetAllowGrayed(true);
    gray->SetState(cbGrayed);
    auto* drawn = Place<TComboBox>(form, "cbo2", 210, 145);
    drawn->SetStyle(csOwnerDrawFixed);
    drawn->Items()->SetCommaText("owner,drawn");
    drawn->SetItemIndex(1);
    auto* spin = Place<TSpinEdit>(form, "sp", 10, 175);
    spin->SetMinValue(1);
    spin->SetMaxValue(12);
    spin->SetValue(6);
    auto* right = Place<TLabel>(form, "lblR", 150, 180);
    right->SetAutoSize(false);
    right->SetBounds(150, 180, 150, 17);
    right->SetAlignment(taRightJustify);
    right->SetCaption("right aligned");
    auto* ok = Place<TButton>(form, "ok", 280, 280);
    ok->SetCaption("确定");
    ok->SetDefault(true);
    auto* cancel = Place<TButton>(form, "cancel", 365, 280);
    cancel->SetCaption("取消");
    form->Show();
    // Pending events are processed so that layout and painting finish before grab.
    QApplication::processEvents();
    const QImage shot = form->Handle()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(test::SaveScreenshot(shot, "stdctrls.png"));
}

}  // namespace
}  // namespace kv
