// The selection panel: sizes and layouts per style, the range put in order when the
// panel is left, list order, duplicate removal and AddRow (against a plain
// reference computation), the saved-value text both ways and damaged ones, the
// children's events as the panel's, and the lookup request to the owning form.
#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "components/SelectPnl.h"
#include "platform/Forms.h"
#include "RowReference.h"
#include "WidgetTestSupport.h"

namespace kv {
namespace {

// Separates the fields of a saved-value text: the style name, the True/False choice flag, and then
// the range texts or the row list, as the expected strings in the saved-value tests are built.
const QChar kF(0x03);
// Ends each saved row. A missing end mark on the last row is still read, but an empty piece
// between two end marks is no row.
const QChar kR(0x04);
// Within a saved row, separates the caption from the first sub-item and each sub-item from the
// next. A row padded with an empty sub-item therefore ends with this mark and then kR.
const QChar kS(0x01);

// One lookup request as the form got it: the message's WParam and the control decoded from its
// LParam. The lookup-button test expects the begin edit, the end edit and the list, in click
// order.
struct LookupRequest {
    WPARAM WParam;
    TControl* Control;
};

// A form holding one panel and an edit to leave it for; it records the lookup
// requests it is sent.
class PanelForm : public TForm {
public:
    // Places the panel at (6, 6) at its default size and an edit well below it. A test can then
    // move the focus to that edit, out of the panel, and set off the panel's exit handling.
    explicit PanelForm(TComponent* owner = nullptr) : TForm(owner) {
        SetBounds(0, 0, 420, 260);
        panel = CreateNamed<TSelectPanel>(this, "sp01");
        panel->SetParent(this);
        panel->SetLeft(6);
        panel->SetTop(6);
        other = CreateNamed<TEdit>(this, "edOther");
        other->SetParent(this);
        other->SetBounds(6, 200, 100, 21);
    }
    TSelectPanel* panel;
    TEdit* other;
    // Appended by WndProc in the order the messages arrive; the tests read it only after clicking
    // the lookup buttons.
    std::vector<LookupRequest> requests;
    // Paste requests: the codes of each; answered (taken) when AnswerPastes.
    std::vector<QStringList> pastes;
    // Becomes the paste message's result. 1 tells the panel the owner took the codes, so it adds
    // no rows; 0 leaves the codes to the panel's own list rules.
    bool AnswerPastes = false;

protected:
    // Catches the two messages the panel sends to its owning form and records them without passing
    // them to TForm; every other message takes the normal TForm path.
    void WndProc(TMessage& m) override {
        // Lookup request: returning here keeps TForm from handling it, so the recorded list holds
        // exactly what the buttons sent.
        if (m.Msg == 1034) {
            requests.push_back({m.WParam, ParamControl<TControl>(m.LParam)});
            return;
        }
        // LParam carries a TPasteListRequest. The check confirms the request names this form's
        // panel before its codes are recorded.
        if (m.Msg == WM_PASTELIST) {
            auto* request = reinterpret_cast<TPasteListRequest*>(m.LParam);
            EXPECT_EQ(request->Panel, panel);
            pastes.push_back(request->Codes);
            m.Result = AnswerPastes ? 1 : 0;
            return;
        }
        TForm::WndProc(m);
    }
};

// Each test gets a fresh PanelForm and works on its panel; TearDown frees the form.
class SelectPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = TForm::Create<PanelForm>();
        panel = form->panel;
    }
    void TearDown() override { form->Free(); }

    // Types the two texts, enters the begin edit and leaves the panel.
    void LeaveWith(const QString& begin, const QString& end) {
        // The form is shown only on the first call, because SetFocus needs a visible form. Later
        // calls in the same test reuse it.
        if (!form->Visible()) form->Show();
        panel->BeginEdit()->SetTextValue(begin);
        panel->EndEdit()->SetTextValue(end);
        // Focusing the begin edit and then the other edit makes the focus leave the panel for a
        // control outside it. This is the moment the panel puts the range in order, as
        // ExitRuleTest checks.
        panel->BeginEdit()->SetFocus();
        form->other->SetFocus();
    }
    // Flattens a list item into caption followed by sub-items. This is the shape the expected rows
    // and the reference list compare against.
    static QStringList Row(const TListItem* item) {
        QStringList row{item->Caption()};
        row += item->SubItems()->ToStringList();
        return row;
    }
    // All rows in display order, so one vector comparison checks order, padding and duplicate
    // removal together.
    std::vector<QStringList> Rows() const {
        std::vector<QStringList> rows;
        for (int i = 0; i < panel->Items()->Count(); ++i) rows.push_back(Row(panel->Items()->Item(i)));
        return rows;
    }
    // Reads one width per panel column from the list view's own columns, for comparison with the
    // reference widths.
    std::vector<int> Widths() const {
        std::vector<int> widths;
        for (int i = 0; i < panel->Columns()->Count(); ++i) widths.push_back(panel->ListView()->Column(i)->Width());
        return widths;
    }

    PanelForm* form = nullptr;
    TSelectPanel* panel = nullptr;
};

QRect Bounds(const TControl* c) { return c->BoundsRect(); }
// The first x past the control. `Right(a) + 2` therefore means a two-pixel gap after a.
int Right(const TControl* c) { return c->Left() + c->Width(); }

// ---- creation and properties -------------------------------------------------------

TEST_F(SelectPanelTest, NewPanelHasTheDescribedStateAndSubControls) {
    // 353 by 45 is the range style's size. OtherWidth and OtherHeight hold 200 by 105 for the list
    // styles until a style change swaps the two.
    EXPECT_EQ(panel->Width(), 353);
    EXPECT_EQ(panel->Height(), 45);
    EXPECT_EQ(panel->Style(), sp_Range);
    EXPECT_EQ(panel->ValueType(), vt_String);
    EXPECT_EQ(panel->DateType(), dt_NoneCare);
    EXPECT_EQ(panel->CheckDuplicate(), cd_None);
    EXPECT_EQ(panel->BeginWords()->ToStringList(), (QStringList{"起", "起"}));
    EXPECT_EQ(panel->FinalWords()->ToStringList(), (QStringList{"止", "止"}));
    EXPECT_EQ(panel->HintWord(), "区间选择");
    EXPECT_EQ(panel->DateSign(), "/");
    EXPECT_EQ(panel->GlyphIndex(), 8);
    EXPECT_EQ(panel->OtherWidth(), 200);
    EXPECT_EQ(panel->OtherHeight(), 105);
    EXPECT_TRUE(panel->AutoChangeDateSite());
    EXPECT_TRUE(panel->ColumnsAutoSize());
    EXPECT_TRUE(panel->CanOpenWin());
    EXPECT_TRUE(panel->UserChoice());
    EXPECT_FALSE(panel->HideSelection());
    EXPECT_FALSE(panel->ShowColumnHeader());
    EXPECT_FALSE(panel->SortListBox());
    EXPECT_FALSE(panel->UseDiscard());
    EXPECT_FALSE(panel->UseVertical());
    EXPECT_TRUE(panel->EditMask().isEmpty());

    // UserChoice() reads true above while the box itself starts unchecked, so the flag and the
    // box's state are checked separately.
    EXPECT_FALSE(panel->UserChoiceBox()->Checked());  // run time
    EXPECT_EQ(panel->UserChoiceBox()->Caption(), "区间选择");
    EXPECT_EQ(panel->BeginEdit()->Height(), 24);
    EXPECT_EQ(panel->EndEdit()->Height(), 24);
    // The three lookup buttons take the panel's GlyphIndex of 8. The delete and clear buttons
    // carry their own glyphs, 47 and 4, which GlyphIndex leaves alone.
    for (TF2Button* b : {panel->BeginButton(), panel->EndButton(), panel->ListButton()}) {
        EXPECT_EQ(b->GlyphIndex(), 8);
        EXPECT_TRUE(b->Flat());
        EXPECT_EQ(b->Width(), 23);
        EXPECT_EQ(b->Height(), 23);
        EXPECT_EQ(b->NumGlyphs(), 1);
    }
    // Only the begin button aligns itself; the list button's place comes from the list layout.
    EXPECT_TRUE(panel->BeginButton()->AutoAlign());
    EXPECT_FALSE(panel->ListButton()->AutoAlign());
    EXPECT_EQ(panel->DeleteButton()->GlyphIndex(), 47);
    EXPECT_EQ(panel->ClearButton()->GlyphIndex(), 4);
    EXPECT_EQ(panel->ClearButton()->NumGlyphs(), 2);
    TMavListView* list = panel->ListView();
    EXPECT_EQ(list->ViewStyle(), vsReport);
    EXPECT_TRUE(list->MultiSelect());
    EXPECT_TRUE(list->RowSelect());
    EXPECT_TRUE(list->ReadOnly());
    EXPECT_EQ(list->SortType(), stNone);
    EXPECT_EQ(list->Cursor(), crHandPoint);
    EXPECT_EQ(list->Parent(), panel->ListPanel());
    EXPECT_EQ(panel->BeginEdit()->Parent(), panel->RangePanel());
    EXPECT_EQ(panel->RangePanel()->BevelOuter(), bvNone);

    // The hints follow ChildHints by position.
    const QStringList hints = panel->ChildHints()->ToStringList();
    // Nine hints, each going to one child by position: 0 to the check box and 1 to the begin edit,
    // as the Put below shows.
    ASSERT_EQ(hints.size(), 9);
    EXPECT_EQ(panel->UserChoiceBox()->Hint(), hints[0]);
    EXPECT_EQ(panel->EndButton()->Hint(), "区间选择-截止信息开窗");
    EXPECT_EQ(panel->ListView()->Hint(), "多选-己选择的信息");
    EXPECT_EQ(panel->ClearButton()->Hint(), "多选-删除己选信息");
    // Writing straight into the stored list reaches the child at once, with no setter call.
    panel->ChildHints()->Put(1, "begin");
    EXPECT_EQ(panel->BeginEdit()->Hint(), "begin");

    // Only the range inputs show.
    EXPECT_TRUE(panel->RangePanel()->Visible());
    // In sp_Range the list inputs and the choice box are hidden.
    EXPECT_FALSE(panel->ListPanel()->Visible());
    EXPECT_FALSE(panel->UserChoiceBox()->Visible());
}

TEST_F(SelectPanelTest, EnumerationsAndEventsWorkByName) {
    // Enumerations are read and written by their enumerator names as strings through Qt's property
    // system.
    EXPECT_EQ(panel->property("Style").toString(), "sp_Range");
    EXPECT_TRUE(panel->setProperty("Style", "sp_Discrete"));
    EXPECT_EQ(panel->Style(), sp_Discrete);
    EXPECT_TRUE(panel->setProperty("ValueType", "vt_Float"));
    EXPECT_EQ(panel->ValueType(), vt_Float);
    EXPECT_TRUE(panel->setProperty("CheckDuplicate", "cd_CaseInsensitive"));
    EXPECT_EQ(panel->CheckDuplicate(), cd_CaseInsensitive);
    // Choosing a duplicate rule turns SortListBox on as a side effect.
    EXPECT_TRUE(panel->SortListBox());
    EXPECT_EQ(panel->property("DateType").toString(), "dt_NoneCare");

    // A handler can be read, replaced and put back by name.
    int typeClicks = 0;
    panel->OnTypeClick = [&](TObject*) { ++typeClicks; };
    // The handler comes back as a QVariant, so it can be put back later exactly as it was.
    const QVariant saved = panel->property("OnTypeClick");
    ASSERT_TRUE(saved.isValid());
    // An empty TNotifyEvent silences the handler. The switch to the user choice below therefore
    // counts nothing, though it changes UserChoice.
    panel->setProperty("OnTypeClick", QVariant::fromValue(TNotifyEvent()));
    panel->SetStyle(sp_UserChoice);
    panel->SetUserChoice(true);
    EXPECT_EQ(typeClicks, 0);
    panel->setProperty("OnTypeClick", saved);
    panel->SetUserChoice(false);
    // With the saved handler back, turning the choice off counts one click.
    EXPECT_EQ(typeClicks, 1);
}

// ---- sizes and layouts ------------------------------------------------------------------

TEST_F(SelectPanelTest, StyleChangesToAndFromRangeExchangeTheSize) {
    // The style to set, the panel size expected after it, and the size then remembered in
    // OtherWidth/OtherHeight.
    struct Step {
        TSelectStyle style;
        QSize size;
        QSize other;
    };
    // Traced: sp_Range at 353x45 going to sp_Discrete swaps in 200x105 and stores 353x45. Moving
    // between the two list styles, or setting the style already in place, swaps nothing. Going
    // back to sp_Range swaps again.
    const Step steps[] = {
        {sp_Discrete, {200, 105}, {353, 45}},    {sp_UserChoice, {200, 105}, {353, 45}},
        {sp_Discrete, {200, 105}, {353, 45}},    {sp_Range, {353, 45}, {200, 105}},
        {sp_Range, {353, 45}, {200, 105}},       {sp_UserChoice, {200, 105}, {353, 45}},
        {sp_Range, {353, 45}, {200, 105}},
    };
    for (const Step& s : steps) {
        panel->SetStyle(s.style);
        // Names the style in any failure message of this step.
        SCOPED_TRACE(panel->property("Style").toString().toStdString());
        EXPECT_EQ(panel->Style(), s.style);
        EXPECT_EQ(QSize(panel->Width(), panel->Height()), s.size);
        EXPECT_EQ(QSize(panel->OtherWidth(), panel->OtherHeight()), s.other);
    }
}

TEST_F(SelectPanelTest, RefusedStyleChangeLeavesEverythingAndEventsSeeBothStyles) {
    std::vector<std::pair<TSelectStyle, TSelectStyle>> changes;
    TSelectStyle storedDuringChange = sp_UserChoice;
    // Refuses only the move from sp_Range to sp_Discrete; every other change is accepted.
    panel->OnStyleChanging = [&](TObject*, TSelectStyle now, TSelectStyle next, bool& accept) {
        accept = next != sp_Discrete || now != sp_Range;
    };
    panel->OnStyleChange = [&](TObject*, TSelectStyle old, TSelectStyle next) {
        changes.emplace_back(old, next);
        // Read while the event runs, to show the new style is stored only after OnStyleChange
        // returns.
        storedDuringChange = panel->Style();
    };
    // Kept to prove that the refused change moved nothing inside the panel.
    const QRect rangeBounds = Bounds(panel->RangePanel());
    panel->SetStyle(sp_Discrete);
    EXPECT_EQ(panel->Style(), sp_Range);
    EXPECT_EQ(panel->Width(), 353);
    EXPECT_EQ(Bounds(panel->RangePanel()), rangeBounds);
    EXPECT_TRUE(panel->RangePanel()->Visible());
    EXPECT_TRUE(changes.empty());
    panel->SetStyle(sp_UserChoice);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(sp_Range, sp_UserChoice));
    EXPECT_EQ(storedDuringChange, sp_Range);  // stored after the event
    EXPECT_EQ(panel->Style(), sp_UserChoice);
}

TEST_F(SelectPanelTest, UseVerticalOnlyInRangeStyleAndSwapsTheSize) {
    panel->SetStyle(sp_Discrete);
    // Ignored outside sp_Range: the flag stays false.
    panel->SetUseVertical(true);
    EXPECT_FALSE(panel->UseVertical());
    panel->SetStyle(sp_Range);
    panel->SetUseVertical(true);
    EXPECT_TRUE(panel->UseVertical());
    // Vertical range uses the list styles' 200x105 size in place of 353x45.
    EXPECT_EQ(QSize(panel->Width(), panel->Height()), QSize(200, 105));
    // Vertical range: the begin inputs above the end inputs, labels in line 1.
    EXPECT_LT(panel->BeginEdit()->Top(), panel->EndEdit()->Top());
    EXPECT_EQ(panel->BeginEdit()->Left(), panel->EndEdit()->Left());
    // Leaving sp_Range from the vertical layout keeps the size.
    panel->SetStyle(sp_Discrete);
    EXPECT_EQ(QSize(panel->Width(), panel->Height()), QSize(200, 105));
}

TEST_F(SelectPanelTest, HorizontalRangeLayoutInPixels) {
    // h is the caption's text height. The range panel sits h + 3 below the top, so the caption has
    // room above it.
    const int h = QFontMetrics(panel->Font()->ToQFont()).height();
    TPanel* p = panel->RangePanel();
    // Inset 2 on the left and 1 + 2 on the right and bottom. The width is 353 - 5 = 348; the
    // height is what is left under the caption.
    EXPECT_EQ(Bounds(p), QRect(2, h + 3, 353 - 2 - 1 - 2, 45 - (h + 3) - 1 - 2));
    EXPECT_EQ(Bounds(panel->ListPanel()), Bounds(p));
    const TLabel* bl = panel->BeginLabel();
    // Edits and buttons are centred on the 24-pixel edit height; the integer division drops an odd
    // leftover pixel.
    const int top = (p->Height() - 24) / 2;
    EXPECT_EQ(bl->Caption(), "起");
    EXPECT_EQ(QPoint(bl->Left(), bl->Top()), QPoint(2, top));
    // The two edits share what the 2-pixel margin, both labels, two 23-pixel buttons and 8 pixels
    // of gaps leave, less one. For example, 348 wide with 12-pixel labels gives
    // (348-2-12-23-12-23-8)/2 - 1 = 133.
    const int editWidth = (p->Width() - 2 - bl->Width() - 23 - panel->EndLabel()->Width() - 23 - 8) / 2 - 1;
    EXPECT_EQ(Bounds(panel->BeginEdit()), QRect(Right(bl) + 1, top, editWidth, 24));
    EXPECT_EQ(panel->BeginButton()->Left(), Right(panel->BeginEdit()) + 2);
    EXPECT_EQ(panel->EndLabel()->Left(), Right(panel->BeginButton()) + 2);
    EXPECT_EQ(Bounds(panel->EndEdit()), QRect(Right(panel->EndLabel()) + 2, top, editWidth, 24));
    EXPECT_EQ(panel->EndButton()->Left(), Right(panel->EndEdit()) + 2);
    EXPECT_EQ(panel->EndButton()->Top(), top);
    // Everything still fits inside the range panel.
    EXPECT_LE(Right(panel->EndButton()), p->Width());

    // Without lookups the edits share the room and the buttons go.
    panel->SetCanOpenWin(false);
    EXPECT_FALSE(panel->BeginButton()->Visible());
    EXPECT_FALSE(panel->ListButton()->Visible());
    // Same example: (348-2-12-12-4)/2 - 1 = 158 each.
    const int wider = (p->Width() - 2 - bl->Width() - panel->EndLabel()->Width() - 4) / 2 - 1;
    EXPECT_EQ(panel->BeginEdit()->Width(), wider);
    EXPECT_EQ(panel->EndLabel()->Left(), Right(panel->BeginEdit()) + 4);
    EXPECT_EQ(panel->EndEdit()->Width(), wider);
}

TEST_F(SelectPanelTest, UserChoiceAndListLayoutsInPixels) {
    panel->SetStyle(sp_UserChoice);
    const int h = QFontMetrics(panel->Font()->ToQFont()).height();
    const TMavCheckBox* box = panel->UserChoiceBox();
    const QFontMetrics boxMetrics(box->Font()->ToQFont());
    EXPECT_TRUE(box->Visible());
    // Below the caption, and below the frame line where the style draws it there.
    EXPECT_EQ(box->Left(), 16);
    EXPECT_GE(box->Top(), h + 1);
    EXPECT_LE(box->Top(), h + 8);
    // Width is the caption's advance plus 24 pixels, so HintWord changes resize the box (see the
    // word-list test).
    EXPECT_EQ(box->Width(), boxMetrics.horizontalAdvance("区间选择") + 24);
    EXPECT_EQ(box->Height(), boxMetrics.height() + 2);
    // The list panel starts 2 pixels under the box. For example, text height 16 and box top 18
    // give 36, and the height is 105 - 36 - 2 = 67.
    const int top = boxMetrics.height() + box->Top() + 2;
    EXPECT_EQ(Bounds(panel->ListPanel()), QRect(2, top, 200 - 2 - 2, 105 - top - 2));
    EXPECT_TRUE(panel->ListPanel()->Visible());
    EXPECT_FALSE(panel->RangePanel()->Visible());

    // List inputs: the list fills the panel but for the button column.
    const TPanel* l = panel->ListPanel();
    // The list fills the list panel but for a 23-pixel button column and 3 pixels of gaps.
    EXPECT_EQ(Bounds(panel->ListView()), QRect(0, 0, l->Width() - 23 - 3, l->Height()));
    EXPECT_EQ(QPoint(panel->ListButton()->Left(), panel->ListButton()->Top()), QPoint(panel->ListView()->Width() + 2, 0));
    // The list, delete and clear buttons stack at 0, 23 and 46: 23 pixels each with no gap.
    EXPECT_EQ(QPoint(panel->DeleteButton()->Left(), panel->DeleteButton()->Top()),
              QPoint(panel->ListButton()->Left(), 23));
    EXPECT_EQ(QPoint(panel->ClearButton()->Left(), panel->ClearButton()->Top()), QPoint(panel->ListButton()->Left(), 46));

    // Vertical range inputs, shown once the box is checked.
    panel->SetUserChoice(true);
    EXPECT_TRUE(panel->RangePanel()->Visible());
    EXPECT_FALSE(panel->ListPanel()->Visible());
    const TPanel* p = panel->RangePanel();
    // g splits the height the two 24-pixel rows leave into three equal gaps. For example, 67 gives
    // (67 - 48)/3 = 6, so the begin row sits at 6 and the end row at 6 + 6 + 24 = 36.
    const int g = (p->Height() - 24 - 24) / 3;
    const TLabel* bl = panel->BeginLabel();
    EXPECT_EQ(QPoint(bl->Left(), bl->Top()), QPoint(2, g));
    // The begin edit takes what the label, one 23-pixel button and 4 pixels of gaps leave.
    EXPECT_EQ(Bounds(panel->BeginEdit()), QRect(Right(bl) + 2, g, p->Width() - 2 - bl->Width() - 23 - 4, 24));
    // Here the button sits one pixel after the edit; in the horizontal layout it is two.
    EXPECT_EQ(panel->BeginButton()->Left(), Right(panel->BeginEdit()) + 1);
    EXPECT_EQ(panel->EndLabel()->Top(), g + g + 24);
    EXPECT_EQ(Bounds(panel->EndEdit()), QRect(panel->BeginEdit()->Left(), g + g + 24, panel->BeginEdit()->Width(), 24));
    EXPECT_EQ(QPoint(panel->EndButton()->Left(), panel->EndButton()->Top()), QPoint(panel->BeginButton()->Left(), g + g + 24));
}

TEST_F(SelectPanelTest, WordListsAndHintWordSetTheLabelsAndTheBox) {
    TStringList words;
    // Only the first two lines are kept; the third is dropped.
    words.SetStrings({"From", "Start", "ignored"});
    panel->SetBeginWords(&words);
    EXPECT_EQ(panel->BeginWords()->ToStringList(), (QStringList{"From", "Start"}));
    EXPECT_EQ(panel->BeginLabel()->Caption(), "From");  // horizontal range shows line 0
    words.SetStrings({"Only"});
    panel->SetFinalWords(&words);
    EXPECT_EQ(panel->FinalWords()->ToStringList(), QStringList{"Only"});
    EXPECT_EQ(panel->EndLabel()->Caption(), "Only");
    words.Clear();
    // An empty list is accepted and stored empty.
    panel->SetFinalWords(&words);
    EXPECT_EQ(panel->FinalWords()->Count(), 0);
    // Layouts that want a missing line show no text and do not fail.
    panel->SetStyle(sp_UserChoice);
    panel->SetUserChoice(true);
    EXPECT_EQ(panel->BeginLabel()->Caption(), "Start");
    EXPECT_EQ(panel->EndLabel()->Caption(), "");
    // A change of the stored list relayouts.
    panel->BeginWords()->Put(1, "Begin at");
    EXPECT_EQ(panel->BeginLabel()->Caption(), "Begin at");
    EXPECT_EQ(panel->BeginEdit()->Left(), Right(panel->BeginLabel()) + 2);

    panel->SetHintWord("Range input");
    // The box caption follows HintWord, and the box width follows the new caption.
    EXPECT_EQ(panel->UserChoiceBox()->Caption(), "Range input");
    EXPECT_EQ(panel->UserChoiceBox()->Width(),
              QFontMetrics(panel->UserChoiceBox()->Font()->ToQFont()).horizontalAdvance("Range input") + 24);
}

TEST_F(SelectPanelTest, GlyphIndexGoesToTheThreeLookupButtons) {
    // Reaches the three lookup buttons only; the delete button keeps 47.
    panel->SetGlyphIndex(39);
    EXPECT_EQ(panel->GlyphIndex(), 39);
    for (TF2Button* b : {panel->BeginButton(), panel->EndButton(), panel->ListButton()}) EXPECT_EQ(b->GlyphIndex(), 39);
    EXPECT_EQ(panel->DeleteButton()->GlyphIndex(), 47);
}

TEST_F(SelectPanelTest, EnabledReachesEveryControlInside) {
    // Disabling goes down to nested children, such as the edits inside the range panel, as well as
    // the direct ones.
    panel->SetEnabled(false);
    for (TControl* c : std::initializer_list<TControl*>{panel->BeginEdit(), panel->EndButton(), panel->ListView(),
                                                        panel->ClearButton(), panel->UserChoiceBox(), panel->RangePanel()})
        EXPECT_FALSE(c->Enabled()) << c->Name().toStdString();
    panel->SetEnabled(true);
    EXPECT_TRUE(panel->ListView()->Enabled());
    // Enabling again reaches the labels too.
    EXPECT_TRUE(panel->BeginLabel()->Enabled());
}

// ---- the range put in order when the panel is left ------------------------------------

struct ExitCase {
    const char* name;
    TValueType type;
    TDateType dateType;
    const char* begin;
    const char* end;
    // The texts the two edits must hold after the panel is left.
    const char* wantBegin;
    const char* wantEnd;
    // Defaults let most table rows leave out the mask, the discard switch, the discard text and
    // the date auto-change; positional initializers fill them in order.
    const char* mask = "";
    bool useDiscard = false;
    const char* discard = "";
    bool autoDate = true;
};

// Traced cases: numbers compare by value, so 20,3 swap and "x" counts 0, which is above -1.
// Strings compare as bytes, so "20" precedes "3" and "B" precedes "a". A date given as month only
// is the 1st, so 2004/05 follows 2004/01/15. An impossible begin stops any exchange, while an
// impossible end counts as earlier. Floats have their integer part rewritten: 007.5 becomes 7.5,
// -.5 becomes -0.5 and abc.5 becomes 0.5. Blank masked edits keep their literals.
const ExitCase kExitCases[] = {
    {"number compares values", vt_Number, dt_NoneCare, "20", "3", "3", "20"},
    {"number in order stays", vt_Number, dt_NoneCare, "3", "20", "3", "20"},
    {"number not a number counts 0", vt_Number, dt_NoneCare, "x", "-1", "-1", "x"},
    {"string byte order keeps 20 before 3", vt_String, dt_NoneCare, "20", "3", "20", "3"},
    {"string byte order exchanges 3 and 20", vt_String, dt_NoneCare, "3", "20", "20", "3"},
    {"string texts are trimmed", vt_String, dt_NoneCare, "  b ", " a", "a", "b"},
    {"string upper case before lower case", vt_String, dt_NoneCare, "a", "B", "B", "a"},
    {"string non-ASCII in UTF-8 byte order", vt_String, dt_NoneCare, "甲", "乙", "乙", "甲"},
    {"time compares as text", vt_Time, dt_NoneCare, "10:30", "09:15", "09:15", "10:30"},
    {"empty end: nothing", vt_String, dt_NoneCare, "b", "", "b", ""},
    {"discarded end keeps the pair", vt_String, dt_NoneCare, "b", "ZZZ", "b", "ZZZ", "", true, "ZZZ"},
    {"discard off: exchanged", vt_String, dt_NoneCare, "b", "ZZZ", "ZZZ", "b", "", false, "ZZZ"},
    {"date discard", vt_Date, dt_YYYYMMDD, "2004/05/01", "0", "2004/05/01", "0", "", true, "0"},
    {"date without care: text order", vt_Date, dt_NoneCare, "2004/05/01", "2004/01/15", "2004/01/15", "2004/05/01"},
    {"date auto change off", vt_Date, dt_YYYYMMDD, "2004/05/01", "2004/01/15", "2004/05/01", "2004/01/15", "", false,
     "", false},
    {"YYYYMMDD month only is the 1st", vt_Date, dt_YYYYMMDD, "2004/05", "2004/01/15", "2004/01/15", "2004/05"},
    {"YYYYMMDD in order", vt_Date, dt_YYYYMMDD, "2004/01/15", "2004/05/01", "2004/01/15", "2004/05/01"},
    {"MMDDYYYY by date not by text", vt_Date, dt_MMDDYYYY, "12/01/2003", "01/15/2004", "12/01/2003", "01/15/2004"},
    {"MMDDYYYY month and year only", vt_Date, dt_MMDDYYYY, "05/2004", "01/15/2004", "01/15/2004", "05/2004"},
    {"DDMMYYYY", vt_Date, dt_DDMMYYYY, "02/01/2004", "31/12/2003", "31/12/2003", "02/01/2004"},
    {"DDMMYYYY month and year only", vt_Date, dt_DDMMYYYY, "05/2004", "15/01/2004", "15/01/2004", "05/2004"},
    {"YYMMDD is the Minguo year", vt_Date, dt_YYMMDD, "93/01/01", "92/12/31", "92/12/31", "93/01/01"},
    {"YYYMMDD", vt_Date, dt_YYYMMDD, "093/02/01", "093/01/31", "093/01/31", "093/02/01"},
    {"an impossible begin is no date", vt_Date, dt_YYYYMMDD, "2004/13/01", "2004/01/01", "2004/13/01", "2004/01/01"},
    {"an impossible end is earlier", vt_Date, dt_YYYYMMDD, "2004/01/01", "2004/02/30", "2004/02/30", "2004/01/01"},
    {"float compares values", vt_Float, dt_NoneCare, "12.50", "3.25", "3.25", "12.50"},
    {"float keeps the sign of -0.5", vt_Float, dt_NoneCare, "-0.5", "-1.5", "-1.5", "-0.5"},
    {"float -.5 is -0.5", vt_Float, dt_NoneCare, "-.5", "-0.25", "-0.5", "-0.25"},
    {"float integer part rewritten", vt_Float, dt_NoneCare, "007.5", "8", "7.5", "8"},
    {"float not a number", vt_Float, dt_NoneCare, "abc.5", "1", "0.5", "1"},
    {"other mask never exchanged", vt_OtherMask, dt_NoneCare, "9", "1", "9", "1"},
    // Under a mask that keeps its literals an untouched edit shows them: no input.
    {"blank date end under a literal mask", vt_Date, dt_YYYYMMDD, "2004/05/01", "", "2004/05/01", "    /  /  ",
     "9999/99/99;1; "},
    {"blank date begin under a literal mask", vt_Date, dt_YYYYMMDD, "", "2004/05/01", "    /  /  ", "2004/05/01",
     "9999/99/99;1; "},
    {"blank string end under a literal mask", vt_String, dt_NoneCare, "2004/05/01", "", "2004/05/01", "    /  /  ",
     "9999/99/99;1; "},
    {"filled dates under a literal mask", vt_Date, dt_YYYYMMDD, "2004/05/01", "2004/01/15", "2004/01/15", "2004/05/01",
     "9999/99/99;1; "},
};

// Runs the fixture once per table entry; GetParam hands each run its case.
class ExitRuleTest : public SelectPanelTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitRuleTest, LeavingThePanelPutsTheRangeInOrder) {
    const ExitCase& c = GetParam();
    panel->SetValueType(c.type);
    panel->SetDateType(c.dateType);
    panel->SetUseDiscard(c.useDiscard);
    panel->SetDiscard(QString::fromUtf8(c.discard));
    panel->SetAutoChangeDateSite(c.autoDate);
    // All settings, the mask last, go in before any text is typed, so the typed texts go through
    // the final mask and the exit rule sees the final type.
    panel->SetEditMask(QString::fromUtf8(c.mask));
    int exits = 0;
    TObject* exitSender = nullptr;
    // Counts exits and keeps the sender. Leaving must give exactly one exit, reported with the
    // panel as sender, not the edit that lost focus.
    panel->OnExit = [&](TObject* s) {
        ++exits;
        exitSender = s;
    };
    LeaveWith(QString::fromUtf8(c.begin), QString::fromUtf8(c.end));
    EXPECT_EQ(panel->BeginEdit()->Text(), QString::fromUtf8(c.wantBegin));
    EXPECT_EQ(panel->EndEdit()->Text(), QString::fromUtf8(c.wantEnd));
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(exitSender, panel);
}

// Each test is named after its case. Every character that is not a letter or digit becomes '_',
// since gtest names allow only those.
INSTANTIATE_TEST_SUITE_P(ValueTypes, ExitRuleTest, ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST_F(SelectPanelTest, MovingInsideThePanelIsNoExit) {
    form->Show();
    int exits = 0;
    panel->OnExit = [&](TObject*) { ++exits; };
    panel->SetValueType(vt_Number);
    panel->BeginEdit()->SetTextValue("20");
    panel->EndEdit()->SetTextValue("3");
    panel->BeginEdit()->SetFocus();
    // Moving from the begin edit to the end edit stays inside the panel: no exit and no
    // reordering.
    panel->EndEdit()->SetFocus();
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(panel->BeginEdit()->Text(), "20");
    form->other->SetFocus();
    EXPECT_EQ(exits, 1);
    // Leaving for the other edit exits once and orders 20 and 3 as numbers.
    EXPECT_EQ(panel->BeginEdit()->Text(), "3");
}

TEST_F(SelectPanelTest, EditMaskRemembersTheBlankTextWithoutAChangeEvent) {
    int changes = 0;
    panel->BeginEdit()->OnChange = [&](TObject*) { ++changes; };
    panel->BeginEdit()->SetTextValue("20040501");
    changes = 0;
    // Reformats the text already there, 20040501 to 2004/05/01, and records EmptyMaskText, the
    // blank masked text, without firing OnChange.
    panel->SetEditMask("9999/99/99;1; ");
    // This blank text is what the exit cases under a literal mask expect in an untouched edit.
    EXPECT_EQ(panel->EmptyMaskText(), "    /  /  ");
    EXPECT_EQ(panel->BeginEdit()->Text(), "2004/05/01");
    // The mask reaches the end edit as well.
    EXPECT_EQ(panel->EndEdit()->EditMask(), "9999/99/99;1; ");
    EXPECT_EQ(changes, 0);
    panel->BeginEdit()->SetTextValue("2005/01/01");
    // Typing after the mask fires OnChange exactly once.
    EXPECT_EQ(changes, 1);
}

// ---- list order, duplicates and AddRow --------------------------------------------------

TEST_F(SelectPanelTest, AddRowCreatesColumnsAndPadsRows) {
    TMavListView* list = panel->ListView();
    // An empty row is refused and creates nothing.
    EXPECT_FALSE(list->AddRow({}));
    ASSERT_TRUE(list->AddRow({"A", "x", "y"}));
    // The first row creates one column per value, named Data1 to DataN.
    EXPECT_EQ(panel->ColumnCaptions()->ToStringList(), (QStringList{"Data1", "Data2", "Data3"}));
    ASSERT_TRUE(list->AddRow({"B"}));
    // Shorter rows are padded with empty sub-items up to the column count.
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{"A", "x", "y"}, {"B", "", ""}}));
    // More values later: the earlier rows are padded too.
    ASSERT_TRUE(list->AddRow({"C", "1", "2", "3"}));
    EXPECT_EQ(panel->Columns()->Count(), 4);
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{"A", "x", "y", ""}, {"B", "", "", ""}, {"C", "1", "2", "3"}}));
    // Widths: the letter W times the longest text, the caption included; a
    // character outside ASCII takes two cells.
    const int w = QFontMetrics(list->Font()->ToQFont()).horizontalAdvance('W');
    // Every text so far is at most 5 characters, the caption Data1 included, so each width is 5w.
    EXPECT_EQ(Widths(), (std::vector<int>{5 * w, 5 * w, 5 * w, 5 * w}));
    list->AddRow({"员工编号", "long text"});
    // 员工编号 is 4 characters of 2 cells each, giving 8w, and "long text" is 9 characters, giving 9w.
    EXPECT_EQ(Widths(), (std::vector<int>{8 * w, 9 * w, 5 * w, 5 * w}));
    // Existing columns keep their captions; ColumnCaptions replaces them.
    TStringList captions;
    captions.SetStrings({"Code", "Name"});
    // The caption list now holds two entries, though four columns exist.
    panel->SetColumnCaptions(&captions);
    EXPECT_EQ(panel->ColumnCaptions()->ToStringList(), (QStringList{"Code", "Name"}));
    list->AddRow({"D", "d", "e"});
    // A three-value row gives its third column the default name Data3, lengthening the caption
    // list to three.
    EXPECT_EQ(panel->ColumnCaptions()->ToStringList(), (QStringList{"Code", "Name", "Data3"}));
    // With auto size off, the widths stay as they were even for a longer text.
    panel->SetColumnsAutoSize(false);
    const std::vector<int> before = Widths();
    list->AddRow({"a much longer caption"});
    EXPECT_EQ(Widths(), before);
    list->ClearRows();
    EXPECT_EQ(panel->Items()->Count(), 0);
}

TEST_F(SelectPanelTest, SortColumnDecidesTheComparedColumns) {
    panel->SetSortListBox(true);
    TMavListView* list = panel->ListView();
    list->AddRow({"b", "1", "x"});
    list->AddRow({"a", "2", "x"});
    list->AddRow({"C", "0", "y"});
    list->AddRow({"a", "1", "x"});
    // Sorted by caption with C after b, so upper case does not put it first. Equal captions fall
    // back to the sub-items, placing a/1 before a/2.
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{"a", "1", "x"}, {"a", "2", "x"}, {"b", "1", "x"}, {"C", "0", "y"}}));
    // Sort column 2 (sub-item 1): equal there, by caption, then by sub-item 0.
    panel->SortByColumn(2);
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{"a", "1", "x"}, {"a", "2", "x"}, {"b", "1", "x"}, {"C", "0", "y"}}));
    // Column 1 compares sub-item 0: 0, 1, 1, 2. The two 1s tie and are ordered by caption, a
    // before b.
    panel->SortByColumn(1);
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{"C", "0", "y"}, {"a", "1", "x"}, {"b", "1", "x"}, {"a", "2", "x"}}));
    // A second click on the same column reverses.
    panel->SortByColumn(1);
    EXPECT_FALSE(panel->SortAscending());
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{"a", "2", "x"}, {"b", "1", "x"}, {"a", "1", "x"}, {"C", "0", "y"}}));
    // New rows take their place in the reversed order.
    list->AddRow({"d", "1", "z"});
    EXPECT_EQ(Rows()[1], (QStringList{"d", "1", "z"}));
}

TEST_F(SelectPanelTest, DuplicateCaptionsByCaseRule) {
    struct Case {
        TCheckDuplicate mode;
        int rows;
    };
    // Only cd_CaseInsensitive merges abc and ABC into one row; the other two rules keep both.
    for (const Case& c : {Case{cd_CaseInsensitive, 1}, Case{cd_CheckCase, 2}, Case{cd_None, 2}}) {
        panel->ListView()->ClearRows();
        panel->SetStyle(sp_Discrete);
        panel->SetCheckDuplicate(c.mode);
        panel->ListView()->AddRow({"abc", "1"});
        panel->ListView()->AddRow({"ABC", "2"});
        EXPECT_EQ(panel->Items()->Count(), c.rows) << c.mode;
        // Expected true in all three rounds: a duplicate rule turns sorting on, and choosing
        // cd_None afterwards does not turn it off.
        EXPECT_EQ(panel->SortListBox(), c.mode != cd_None || c.rows == 2);
    }
    // Switching the rule on removes the duplicates already there (list input).
    panel->SetCheckDuplicate(cd_CaseInsensitive);
    EXPECT_EQ(panel->Items()->Count(), 1);
}

TEST_F(SelectPanelTest, AddRowGivesTheRowsAndWidthsOfTheWholeListRule) {
    struct Mode {
        TCheckDuplicate dup;
        bool sorted;
        int sortColumn;  // -1: none clicked; a column clicked twice when >= 10 (minus 10)
    };
    const Mode modes[] = {{cd_CaseInsensitive, true, -1}, {cd_CheckCase, true, -1}, {cd_None, true, -1},
                          {cd_None, false, -1},           {cd_CaseInsensitive, true, 2}, {cd_CheckCase, true, 11},
                          {cd_CaseInsensitive, false, -1}};
    // Captions collide only by case (a/A, ab/Ab) and mix in non-ASCII. Sub-items include empty and
    // wide texts, so padding and two-cell widths are both exercised.
    const QStringList captions{"a", "A", "b", "B", "ab", "Ab", "c", "甲", "乙", "z"};
    const QStringList subs{"", "x", "X", "yy", "长文本", "q"};
    // Width of one cell, the unit ReferenceList::Widths counts in.
    const int cell = QFontMetrics(panel->ListView()->Font()->ToQFont()).horizontalAdvance('W');
    // Inside an update the rows wait and are put in place when it ends (or when
    // the panel itself needs them, as the delete button does): the result must be
    // that of adding them one by one.
    for (const bool inUpdate : {false, true}) {
        for (const Mode& mode : modes) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode.dup << " sorted " << mode.sorted << " column "
                                              << mode.sortColumn << " in update " << inUpdate);
            panel->ListView()->ClearRows();
            panel->Columns()->Clear();
            // cd_None first lets SortListBox take mode.sorted before a rule is set. A duplicate
            // rule can turn sorting on, so it is set again afterwards; this keeps, for example,
            // the unsorted case-insensitive mode unsorted.
            panel->SetCheckDuplicate(cd_None);
            panel->SetSortListBox(mode.sorted);
            panel->SetCheckDuplicate(mode.dup);
            panel->SetSortListBox(mode.sorted);
            ReferenceList ref;
            ref.sorted = mode.sorted;
            ref.mode = static_cast<TRowDuplicates>(mode.dup);
            // Decodes sortColumn: 10 and above means two clicks on column sortColumn - 10, which
            // leaves it descending.
            if (mode.sortColumn >= 10) {
                panel->SortByColumn(mode.sortColumn - 10);
                panel->SortByColumn(mode.sortColumn - 10);
            } else if (mode.sortColumn >= 0) {
                panel->SortByColumn(mode.sortColumn);
            }
            // The reference takes the sort state read back from the panel, after the clicks.
            ref.sortColumn = panel->SortColumn();
            ref.ascending = panel->SortAscending();
            // The seed depends on the mode, so each mode gets its own sequence, the same on every
            // run.
            std::mt19937 random(1234 + mode.sortColumn + static_cast<int>(mode.dup) * 7 + (mode.sorted ? 1 : 0));
            // An ASSERT inside a lambda returns from the lambda only, which is why each call is
            // wrapped in ASSERT_NO_FATAL_FAILURE.
            auto check = [&](int step) {
                ASSERT_EQ(Rows(), ref.rows) << "step " << step;
                ASSERT_EQ(Widths(), ref.Widths(panel->ColumnCaptions()->ToStringList(), cell)) << "step " << step;
            };
            int countAfterDelete = 0;
            // Inside an update AddRow leaves rows waiting, so the per-step checks below are
            // skipped.
            if (inUpdate) panel->Items()->BeginUpdate();
            for (int step = 0; step < 60; ++step) {
                // A random caption followed by zero to three random sub-items.
                QStringList values{captions[static_cast<int>(random() % captions.size())]};
                const int extra = static_cast<int>(random() % 4);
                for (int k = 0; k < extra; ++k) values.append(subs[static_cast<int>(random() % subs.size())]);
                if (step == 30) {
                    // Rows taken away from outside: the next row takes them all in again.
                    // (Items read during an update are in arrival order until put in place.)
                    if (inUpdate) panel->ListView()->PlaceWaitingRows();
                    panel->Items()->Item(0)->SetSelected(true);
                    panel->DeleteButton()->Click();
                    // The reference drops the same first row the delete button removed.
                    ref.rows.erase(ref.rows.begin());
                    ASSERT_NO_FATAL_FAILURE(check(step));
                }
                ASSERT_TRUE(panel->ListView()->AddRow(values));
                ref.Add(values);
                // Counted just after the row that follows the delete. Inside an update that row
                // takes the whole list in again, while later rows only wait.
                if (step == 30) countAfterDelete = panel->Items()->Count();
                if (!inUpdate) {
                    ASSERT_NO_FATAL_FAILURE(check(step));
                }
            }
            if (inUpdate) {
                // Until then the rows after the one that took the list in again wait
                // at the end, as they came.
                EXPECT_EQ(panel->Items()->Count(), countAfterDelete + 29);
                panel->Items()->EndUpdate();
                ASSERT_NO_FATAL_FAILURE(check(60));
                // The rows are in shape again: a row added afterwards goes in place.
                ASSERT_TRUE(panel->ListView()->AddRow({"ab", "x"}));
                ref.Add({"ab", "x"});
                ASSERT_NO_FATAL_FAILURE(check(61));
            }
        }
    }
}

TEST_F(SelectPanelTest, RowsAddedInAnUpdateEndAsTheyWouldOneByOne) {
    // A second panel takes the same rows one by one, outside any update.
    auto* otherForm = TForm::Create<PanelForm>();
    // The second panel gets every row outside any update, as the standard to compare against.
    TSelectPanel* oneByOne = otherForm->panel;
    for (TSelectPanel* p : {panel, oneByOne}) {
        p->SetStyle(sp_Discrete);
        p->SetCheckDuplicate(cd_CheckCase);
    }
    auto widthsOf = [](TSelectPanel* p) {
        std::vector<int> widths;
        for (int i = 0; i < p->Columns()->Count(); ++i) widths.push_back(p->ListView()->Column(i)->Width());
        return widths;
    };
    std::vector<QStringList> rows;
    for (int i = 0; i < 300; ++i) {
        // 300 rows over 40 keys. Every third caption is lowercased, so K and k forms of a key
        // differ only by case and both stay under cd_CheckCase. 0 to 6 'w's vary the widths, and
        // every eleventh row adds a non-ASCII third value.
        QString caption = QStringLiteral("K%1").arg(i % 40);
        if (i % 3 == 0) caption = caption.toLower();
        QStringList row{caption, QString(i % 7, QLatin1Char('w'))};
        if (i % 11 == 0) row.append(QStringLiteral("第%1").arg(i));
        rows.push_back(row);
    }
    // A fixed seed gives the same shuffled order on every run.
    std::shuffle(rows.begin(), rows.end(), std::mt19937(7));
    auto addBoth = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            // Both panels take each row, one inside the update and one outside it.
            ASSERT_TRUE(panel->ListView()->AddRow(rows[static_cast<size_t>(i)]));
            ASSERT_TRUE(oneByOne->ListView()->AddRow(rows[static_cast<size_t>(i)]));
        }
    };
    panel->Items()->BeginUpdate();
    // Nested updates: the first EndUpdate below closes only the inner one.
    panel->Items()->BeginUpdate();
    ASSERT_NO_FATAL_FAILURE(addBoth(0, 100));
    panel->Items()->EndUpdate();
    // Only the outermost end puts them in place.
    EXPECT_EQ(panel->Items()->Count(), 100);
    EXPECT_LT(oneByOne->Items()->Count(), 100);
    // The saved value read meanwhile is that of the rows in place.
    EXPECT_EQ(panel->SaveValue(), oneByOne->SaveValue());
    ASSERT_NO_FATAL_FAILURE(addBoth(100, 200));
    // Rows added without automatic widths leave the widths the earlier rows set.
    panel->SetColumnsAutoSize(false);
    oneByOne->SetColumnsAutoSize(false);
    ASSERT_NO_FATAL_FAILURE(addBoth(200, 300));
    // The outermost EndUpdate places the 300 waiting rows and must equal the one-by-one result.
    panel->Items()->EndUpdate();
    EXPECT_EQ(panel->SaveValue(), oneByOne->SaveValue());
    // Widths match too, including those frozen once auto size was turned off.
    EXPECT_EQ(widthsOf(panel), widthsOf(oneByOne));
    otherForm->Free();
}

TEST_F(SelectPanelTest, APastedListGoesToTheOwnerAndUnansweredBecomesRows) {
    form->Show();
    panel->SetStyle(sp_Discrete);
    panel->SetCheckDuplicate(cd_CaseInsensitive);
    panel->ListView()->SetFocus();
    // Line breaks and tabs both split the text, giving three codes: b, A and a.
    QApplication::clipboard()->setText(QStringLiteral("b\r\nA\ta"));
    // Ctrl+V on the focused list first offers the codes to the owning form.
    test::SendKey(test::WidgetOf<QWidget>(panel->ListView()), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(form->pastes.size(), 1u);
    EXPECT_EQ(form->pastes[0], (QStringList{"b", "A", "a"}));
    // Nobody took them: the list's own rules apply (sorted, one of A and a).
    ASSERT_EQ(Rows().size(), 2u);
    // Which of A and a survives is left open, hence toUpper.
    EXPECT_EQ(Rows()[0].first().toUpper(), QStringLiteral("A"));
    EXPECT_EQ(Rows()[1].first(), QStringLiteral("b"));

    // An owner that takes the codes adds what it wants; the panel adds nothing.
    form->AnswerPastes = true;
    // The owner answers 1: the request is recorded, but the panel adds no rows.
    panel->PasteList(QStringLiteral("c d"));
    EXPECT_EQ(form->pastes.size(), 2u);
    EXPECT_EQ(Rows().size(), 2u);
    // Nothing to paste, or a range input: no request at all.
    panel->PasteList(QStringLiteral(" \n "));
    panel->SetStyle(sp_Range);
    // In range style PasteList sends nothing either.
    panel->PasteList(QStringLiteral("e"));
    EXPECT_EQ(form->pastes.size(), 2u);
}

// ---- saved value -------------------------------------------------------------------------

TEST_F(SelectPanelTest, SavedValueOfARowListMatchesTheDescribedExample) {
    panel->SetStyle(sp_UserChoice);
    panel->SetUserChoice(false);
    panel->ListView()->AddRow({"A", "x"});
    panel->ListView()->AddRow({"B"});
    // B carries the empty sub-item AddRow padded it with.
    const QString written = panel->SaveValue();
    // Traced: the style name, kF, the choice flag False, kF, then each row as its caption and
    // kS-prefixed sub-items ended by kR. B gets a kS before its kR because AddRow padded it with
    // one empty sub-item.
    EXPECT_EQ(written, QString("sp_UserChoice") + kF + "False" + kF + "A" + kS + "x" + kR + "B" + kS + kR);
    // The form without the padded sub-item reads into the same list.
    panel->SetSaveValue(QString("sp_UserChoice") + kF + "False" + kF + "A" + kS + "x" + kR + "B" + kR);
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{"A", "x"}, {"B", ""}}));
    EXPECT_EQ(panel->SaveValue(), written);
    // The spSaveValue property returns the same text as SaveValue().
    EXPECT_EQ(panel->property("spSaveValue").toString(), written);
}

TEST_F(SelectPanelTest, SavedValueRoundTripsForEveryStyle) {
    struct Case {
        TSelectStyle style;
        bool choice;
        QString text;
    };
    // Range form is the style, begin and end; list form is the rows; user choice adds True or
    // False and then a range or rows. Empty edits, no rows and an empty caption must also survive
    // the round trip.
    const Case cases[] = {
        {sp_Range, true, QString("sp_Range") + kF + "001" + kF + "099"},
        {sp_Range, true, QString("sp_Range") + kF + kF},
        {sp_Discrete, true, QString("sp_Discrete") + kF + "A" + kS + "x" + kS + "" + kR + "B" + kS + "y" + kS + "z" + kR},
        {sp_Discrete, true, QString("sp_Discrete") + kF},
        {sp_Discrete, true, QString("sp_Discrete") + kF + kS + "empty caption" + kR},
        {sp_UserChoice, true, QString("sp_UserChoice") + kF + "True" + kF + "001" + kF + "099"},
        {sp_UserChoice, false, QString("sp_UserChoice") + kF + "False" + kF + "甲" + kR + "乙" + kR},
    };
    for (const Case& c : cases) {
        // A fresh panel per case, so no rows from an earlier case mix in. It is deleted before the
        // next round.
        auto* target = CreateNamed<TSelectPanel>(form, "target");
        target->SetStyle(c.style);
        target->SetSaveValue(c.text);
        EXPECT_EQ(target->UserChoice(), c.choice);
        EXPECT_EQ(target->SaveValue(), c.text) << c.text.toStdString();
        // And once more through a second panel.
        auto* copy = CreateNamed<TSelectPanel>(form, "copy");
        copy->SetStyle(c.style);
        copy->SetSaveValue(target->SaveValue());
        EXPECT_EQ(copy->SaveValue(), c.text);
        delete copy;
        delete target;
    }
    // A scheme line in range form puts the panel into range input.
    panel->SetStyle(sp_UserChoice);
    panel->SetSaveValue(QString("sp_UserChoice") + kF + "True" + kF + "001" + kF + "099");
    // The True flag in the text turns range input on and fills both edits.
    EXPECT_TRUE(panel->IsRangeMode());
    EXPECT_TRUE(panel->RangePanel()->Visible());
    EXPECT_EQ(panel->BeginEdit()->Text(), "001");
    EXPECT_EQ(panel->EndEdit()->Text(), "099");
    // Reading does not change the style.
    panel->SetSaveValue(QString("sp_Discrete") + kF + "A" + kR);
    EXPECT_EQ(panel->Style(), sp_UserChoice);
    EXPECT_EQ(panel->Items()->Count(), 1);
}

TEST_F(SelectPanelTest, DamagedSavedRowsClearTheListKeepWhatIsReadableAndAreReported) {
    struct Case {
        TSelectStyle style;
        QString text;
        std::vector<QStringList> rows;
        bool damaged;
    };
    const QString discrete = QString("sp_Discrete") + kF;
    const QString userList = QString("sp_UserChoice") + kF + "False" + kF;
    // rows is what remains after reading; damaged says whether ESaveValueError must be thrown.
    // Rows read before a stray kF stay, and a last row without kR is accepted.
    const Case cases[] = {
        {sp_Discrete, QString("sp_Discrete"), {}, true},                                  // rows field missing
        {sp_Discrete, discrete + "A" + kS + "x" + kR + "B", {{"A", "x"}, {"B", ""}}, false},  // last row without 0x04
        {sp_Discrete, discrete + "A" + kS + "x", {{"A", "x"}}, false},
        {sp_Discrete, discrete + "A" + kR + kF + "B" + kR, {{"A"}}, true},  // a stray field separator
        {sp_Discrete, discrete + kF, {}, true},
        {sp_UserChoice, QString("sp_UserChoice") + kF + "False", {}, true},
        {sp_UserChoice, userList + "A" + kS + "x", {{"A", "x"}}, false},
        {sp_UserChoice, userList + "A" + kR + kF + "B" + kR, {{"A"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        panel->SetStyle(c.style);
        panel->SetUserChoice(true);
        panel->ListView()->ClearRows();
        // The rows of the scheme shown before.
        panel->ListView()->AddRow({"other", "scheme"});
        if (c.damaged) {
            EXPECT_THROW(panel->SetSaveValue(c.text), ESaveValueError);
        } else {
            EXPECT_NO_THROW(panel->SetSaveValue(c.text));
        }
        EXPECT_EQ(Rows(), c.rows);
        // Reading list-form user-choice text leaves UserChoice off, damaged or not.
        if (c.style == sp_UserChoice) {
            EXPECT_FALSE(panel->UserChoice());
        }
    }
    try {
        // The exception carries a fixed message text.
        panel->SetSaveValue(QString("sp_Discrete"));
    } catch (const ESaveValueError& e) {
        EXPECT_STREQ(e.what(), "parse spSaveValue error");
    }
    // Empty pieces between rows are no rows.
    panel->SetStyle(sp_Discrete);
    // Empty pieces are skipped, leaving A and B.
    panel->SetSaveValue(discrete + kR + "A" + kR + kR + "B" + kR);
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{"A"}, {"B"}}));
    // Unknown or empty texts change nothing.
    for (const QString& text : {QString(), QString("garbage"), QString(kF) + kF,
                                QString("sp_UserChoice") + kF + "Maybe" + kF + "1"}) {
        EXPECT_NO_THROW(panel->SetSaveValue(text));
        EXPECT_EQ(Rows().size(), 2u);
    }
    // A truncated range keeps what is there.
    panel->SetStyle(sp_Range);
    // Only the begin text is there: it is read, and the end edit is left empty.
    panel->SetSaveValue(QString("sp_Range") + kF + "001");
    EXPECT_EQ(panel->BeginEdit()->Text(), "001");
    EXPECT_EQ(panel->EndEdit()->Text(), "");
}

// ---- child events, buttons and the lookup request ---------------------------------------

TEST_F(SelectPanelTest, ChildEventsArriveAsThePanelsOwn) {
    form->Show();
    std::vector<std::pair<TObject*, QPoint>> downs;
    std::vector<TObject*> clicks;
    std::vector<std::pair<TObject*, int>> keys;
    panel->OnMouseDown = [&](TObject* s, TMouseButton, TShiftState, int x, int y) { downs.emplace_back(s, QPoint(x, y)); };
    panel->OnClick = [&](TObject* s) { clicks.push_back(s); };
    panel->OnKeyDown = [&](TObject* s, std::uint16_t& key, TShiftState) { keys.emplace_back(s, key); };

    // A label reports the panel as sender, at the point in the panel.
    TLabel* label = panel->BeginLabel();
    // Press and release at (3, 4) inside the begin label, sent straight to its widget.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 4), label->Handle()->mapToGlobal(QPointF(3, 4)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label->Handle(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 4), label->Handle()->mapToGlobal(QPointF(3, 4)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(label->Handle(), &release);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].first, panel);
    // Translated into panel coordinates: range panel offset plus label offset plus (3, 4). With
    // the range panel at x 2 and the label at x 2, x is 7.
    EXPECT_EQ(downs[0].second, QPoint(panel->RangePanel()->Left() + label->Left() + 3,
                                      panel->RangePanel()->Top() + label->Top() + 4));
    // The label's press and release make one OnClick, with the panel as sender.
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], panel);
    // A press on the frame itself is the panel's own, once.
    QMouseEvent framePress(QEvent::MouseButtonPress, QPointF(1, 1), panel->Handle()->mapToGlobal(QPointF(1, 1)),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel->Handle(), &framePress);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[1], std::make_pair(static_cast<TObject*>(panel), QPoint(1, 1)));
    // Drops the frame press so the edit's press lands again at index 1.
    downs.erase(downs.begin() + 1);

    // An edit reports itself with its own coordinates.
    QMouseEvent editPress(QEvent::MouseButtonPress, QPointF(5, 6), panel->EndEdit()->Handle()->mapToGlobal(QPointF(5, 6)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel->EndEdit()->Handle(), &editPress);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[1].first, panel->EndEdit());
    // An edit is not translated: its own point (5, 6), with itself as sender.
    EXPECT_EQ(downs[1].second, QPoint(5, 6));

    panel->BeginEdit()->SetFocus();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(panel->BeginEdit()->Handle(), &key);
    ASSERT_EQ(keys.size(), 1u);
    // F2 reaches the panel's OnKeyDown with the begin edit as sender, the key arriving as 113.
    EXPECT_EQ(keys[0], std::make_pair(static_cast<TObject*>(panel->BeginEdit()), 113));
}

TEST_F(SelectPanelTest, ListEventsCarryTheRowIndexAndChangesCanBeRefused) {
    panel->SetStyle(sp_Discrete);
    panel->ListView()->AddRow({"a"});
    panel->ListView()->AddRow({"b"});
    std::vector<std::tuple<TObject*, int, bool>> selects;
    panel->OnItemSelect = [&](TObject* s, TListItem*, int index, bool on) { selects.emplace_back(s, index, on); };
    int changes = 0;
    panel->OnItemChange = [&](TObject*, TListItem*, TItemChange) { ++changes; };
    panel->Items()->Item(1)->SetSelected(true);
    ASSERT_EQ(selects.size(), 1u);
    // The sender is the list view, the index 1 names the second row, and true means selected.
    EXPECT_EQ(selects[0], std::make_tuple(static_cast<TObject*>(panel->ListView()), 1, true));
    EXPECT_GT(changes, 0);
    // Refuses text changes only, so the caption stays "a".
    panel->OnItemChanging = [](TObject*, TListItem*, TItemChange change, bool& allow) { allow = change != ctText; };
    panel->Items()->Item(0)->SetCaption("changed");
    EXPECT_EQ(panel->Items()->Item(0)->Caption(), "a");
}

TEST_F(SelectPanelTest, LookupButtonsSendTheRequestForTheirControl) {
    form->Show();
    std::vector<std::pair<TSelectPanel*, TObject*>> opened;
    panel->OnOpenWinClick = [&](TSelectPanel* p, TObject* c) { opened.emplace_back(p, c); };
    panel->BeginButton()->Click();
    panel->EndButton()->Click();
    // The list style shows the list, whose lookup request names ListView.
    panel->SetStyle(sp_Discrete);
    panel->ListButton()->Click();
    ASSERT_EQ(form->requests.size(), 3u);
    EXPECT_EQ(form->requests[0].Control, panel->BeginEdit());
    // The begin button's request carries WParam 0; the other two WParams are not checked.
    EXPECT_EQ(form->requests[0].WParam, 0u);
    EXPECT_EQ(form->requests[1].Control, panel->EndEdit());
    EXPECT_EQ(form->requests[2].Control, panel->ListView());
    // The list button also gives the list the focus.
    EXPECT_EQ(form->ActiveControl(), panel->ListView());
    ASSERT_EQ(opened.size(), 3u);
    // OnOpenWinClick gets the panel and the control the request is for, once per click.
    EXPECT_EQ(opened[0], std::make_pair(panel, static_cast<TObject*>(panel->BeginEdit())));
    EXPECT_EQ(opened[2].second, panel->ListView());
}

TEST_F(SelectPanelTest, DeleteAndClearButtons) {
    form->Show();
    panel->SetStyle(sp_Discrete);
    for (const char* c : {"a", "b", "c"}) panel->ListView()->AddRow({c});
    panel->Items()->Item(0)->SetSelected(true);
    panel->Items()->Item(2)->SetSelected(true);
    bool accept = false;
    TObject* deleteSender = nullptr;
    // The handler gets accept already true. Setting it false keeps all three rows; the sender is
    // the delete button.
    panel->OnDeleteClick = [&](TObject* s, bool& a) {
        deleteSender = s;
        EXPECT_TRUE(a);
        a = accept;
    };
    panel->DeleteButton()->Click();
    EXPECT_EQ(panel->Items()->Count(), 3);
    EXPECT_EQ(deleteSender, panel->DeleteButton());
    accept = true;
    panel->DeleteButton()->Click();
    // Rows 0 and 2 were selected, so only b remains.
    EXPECT_EQ(Rows(), std::vector<QStringList>{{"b"}});
    TObject* clearSender = nullptr;
    panel->OnClearClick = [&](TObject* s) { clearSender = s; };
    panel->ClearButton()->Click();
    EXPECT_EQ(panel->Items()->Count(), 0);
    EXPECT_EQ(clearSender, panel->ClearButton());
    // Clearing also gives the list the focus.
    EXPECT_EQ(form->ActiveControl(), panel->ListView());
}

TEST_F(SelectPanelTest, CheckBoxClickSwitchesTheInputs) {
    form->Show();
    panel->SetStyle(sp_UserChoice);
    int typeClicks = 0;
    panel->OnTypeClick = [&](TObject* s) {
        EXPECT_EQ(s, panel);
        ++typeClicks;
    };
    EXPECT_FALSE(panel->UserChoice());
    EXPECT_FALSE(panel->IsRangeMode());
    const TMavCheckBox* box = panel->UserChoiceBox();
    // A real left click at x 4, mid-height, checks the box, turns UserChoice on, shows the range
    // inputs and fires OnTypeClick once with the panel as sender.
    SimulateClick(panel->UserChoiceBox(), MK_LBUTTON, MakePointParam(4, box->Height() / 2));
    EXPECT_TRUE(box->Checked());
    EXPECT_TRUE(panel->UserChoice());
    EXPECT_TRUE(panel->IsRangeMode());
    EXPECT_TRUE(panel->RangePanel()->Visible());
    EXPECT_EQ(typeClicks, 1);
    // In other styles UserChoice is not stored.
    panel->SetStyle(sp_Discrete);
    panel->SetUserChoice(false);
    // Outside sp_UserChoice, SetUserChoice(false) is ignored and the flag keeps true.
    EXPECT_TRUE(panel->UserChoice());
    // Focusing a panel in list input focuses its list.
    panel->SetFocus();
    // In list input, focusing the panel hands the focus to its list.
    EXPECT_EQ(form->ActiveControl(), panel->ListView());
}

TEST_F(SelectPanelTest, ListTakesTheFocusBeforeItActsOnAPress) {
    form->Show();
    panel->SetStyle(sp_Discrete);
    panel->ListView()->AddRow({"a"});
    // Mouse events go to the item view's viewport, where presses on rows are handled.
    QWidget* viewport = test::WidgetOf<QAbstractItemView>(panel->ListView())->viewport();
    auto press = [&] {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
        QMouseEvent r(QEvent::MouseButtonRelease, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &r);
    };
    // An exit check elsewhere keeps the focus: the press does nothing.
    form->other->SetFocus();
    // The other edit's exit handler takes the focus back, so the focus cannot leave it.
    form->other->OnExit = [&](TObject*) { form->other->SetFocus(); };
    press();
    EXPECT_EQ(form->ActiveControl(), form->other);
    // While the list cannot get the focus, the press neither moves the focus nor selects the row.
    EXPECT_EQ(panel->ListView()->SelCount(), 0);
    form->other->OnExit = nullptr;
    press();
    EXPECT_EQ(form->ActiveControl(), panel->ListView());
    // Once the focus can move, one press both focuses the list and selects the row.
    EXPECT_EQ(panel->ListView()->SelCount(), 1);
}

TEST_F(SelectPanelTest, TextConversionReachesWordsColumnsAndRows) {
    panel->ListView()->AddRow({"甲", "乙"});
    // Wraps non-empty texts in angle brackets and keeps empty ones empty, so padded sub-items stay
    // empty.
    panel->ConvertTexts([](const QString& s) { return s.isEmpty() ? s : "<" + s + ">"; });
    EXPECT_EQ(panel->BeginWords()->ToStringList(), (QStringList{"<起>", "<起>"}));
    EXPECT_EQ(panel->FinalWords()->ToStringList(), (QStringList{"<止>", "<止>"}));
    EXPECT_EQ(panel->HintWord(), "<区间选择>");
    EXPECT_EQ(panel->UserChoiceBox()->Caption(), "<区间选择>");
    EXPECT_EQ(panel->BeginLabel()->Caption(), "<起>");
    // The default column captions are converted too.
    EXPECT_EQ(panel->ColumnCaptions()->ToStringList(), (QStringList{"<Data1>", "<Data2>"}));
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{"<甲>", "<乙>"}}));
    // The panel implements ITextConvertible.
    EXPECT_NE(dynamic_cast<ITextConvertible*>(panel), nullptr);
}

// Three panels on a form, saved for a look at how they are drawn.
TEST(SelectPanelPicture, RangeListAndUserChoicePanels) {
    auto* form = TForm::Create<TForm>(nullptr);
    form->SetBounds(0, 0, 560, 200);
    auto* range = CreateNamed<TSelectPanel>(form, "spRange");
    range->SetParent(form);
    range->SetCaption("选择公司");
    range->SetBounds(8, 8, 353, 45);
    range->BeginEdit()->SetTextValue("001");
    range->EndEdit()->SetTextValue("099");
    auto* list = CreateNamed<TSelectPanel>(form, "spList");
    list->SetParent(form);
    list->SetCaption("选择部门编号");
    list->SetStyle(sp_Discrete);
    list->SetBounds(8, 70, 200, 105);
    list->ListView()->AddRow({"D01", "总务部"});
    list->ListView()->AddRow({"D02", "财务部"});
    list->ListView()->AddRow({"D03", "人事部"});
    auto* choice = CreateNamed<TSelectPanel>(form, "spChoice");
    choice->SetParent(form);
    choice->SetCaption("选择员工编号");
    choice->SetStyle(sp_UserChoice);
    choice->SetBounds(370, 8, 180, 116);
    // The choice panel is drawn in range input, showing the box above the vertical inputs.
    choice->SetUserChoice(true);
    choice->BeginEdit()->SetTextValue("E0001");
    form->Show();
    QApplication::processEvents();
    // Renders the whole form into a pixmap after pending events have run.
    const QPixmap shot = form->Handle()->grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(test::SaveScreenshot(shot.toImage(), "selectpanel.png"));
    form->Free();
}

}  // namespace
}  // namespace kv
