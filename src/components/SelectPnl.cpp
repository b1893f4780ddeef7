/*
 * Selection panel that offers a range (begin and end edits), a discrete list of rows, or a user
 * choice between the two set by a check box. Construction builds the child controls, wires their
 * events so they come out as the panel's own events, and lays them out; the style, the vertical
 * flag and the user choice then decide which of two overlapping panels is in front and where
 * labels, edits and buttons sit. The list view passes rows through a row engine that can hold rows
 * back while the list is updating, so many operations call PlaceWaitingRows first. When focus
 * leaves, the range texts are trimmed and put in order by value type, and SaveValue/SetSaveValue
 * encode and decode what is shown.
 */
#include "components/SelectPnl.h"

#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "platform/CreateControl.h"
#include "platform/DateTime.h"
#include "platform/Dispatch.h"
#include "platform/FlagScope.h"
#include "platform/Forms.h"
#include "runtime/LibStrs.h"

namespace kv {

namespace {

// The text of column c of a row: the caption for 0, else sub-item c - 1 (empty
// when missing).
QString ItemText(const TListItem* item, int column) {
    // Column 0 is the caption.
    if (column == 0) return item->Caption();
    const TStrings* sub = item->SubItems();
    // A column past the last sub-item gives empty text, for example column 3 of a row with two
    // sub-items.
    return column - 1 < sub->Count() ? sub->Strings(column - 1) : QString();
}

// The window the lookup request goes to: the owner when it is a control (the
// form), else the form the control sits on.
TControl* LookupReceiverOf(const TComponent* owner, const TControl* control) {
    // The const_cast is needed only because qobject_cast takes a non-const pointer.
    if (auto* receiver = qobject_cast<TControl*>(const_cast<TComponent*>(owner))) return receiver;
    return GetParentForm(control);
}

// Byte order of the texts' UTF-8 form, the order the server compares stored texts in.
bool ByteWiseGreater(const QString& a, const QString& b) { return a.toUtf8() > b.toUtf8(); }

// Surrounding blanks are ignored and unreadable text counts as 0: " 12 " gives 12, "abc" gives 0.
int IntegerOrZero(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// The same rule for floats: " 1.5 " gives 1.5, an empty text 0.0.
double FloatOrZero(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

// The integer part of a decimal text in canonical form. A negative value whose
// integer part is zero ("-0.5", "-.5") keeps its sign.
QString CanonicalIntegerPart(const QString& part) {
    // Trimmed first, so " 007" gives "7".
    const QString trimmed = part.trimmed();
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    // "-00" gives "-0", "0" gives "0", "-12" gives "-12".
    if (ok) return value == 0 && trimmed.startsWith(QLatin1Char('-')) ? QStringLiteral("-0") : QString::number(value);
    // A lone minus is what is left of "-.5" once the fraction is split off.
    if (trimmed == QLatin1String("-")) return QStringLiteral("-0");
    // Any other unreadable part, including the empty part of ".5", becomes "0".
    return QStringLiteral("0");
}

// A float text rewritten as integer part, "." and the fraction part as typed.
QString CanonicalFloatText(const QString& text) {
    // Without a dot the whole text is an integer part; with one, the fraction is kept as typed
    // apart from trimming: "012.50" gives "12.50", "-.5" gives "-0.5".
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0) return CanonicalIntegerPart(text);
    return CanonicalIntegerPart(text.left(dot)) + QLatin1Char('.') + text.mid(dot + 1).trimmed();
}

}  // namespace

// ---- TMavMaskEdit -------------------------------------------------------------------

void TMavMaskEdit::Change() {
    if (!SuppressChange) {
        TMaskEdit::Change();
        return;
    }
    // The edit's own bookkeeping still runs; only the event is held back.
    TNotifyEvent handler = std::exchange(OnChange, TNotifyEvent());
    // OnChange is taken out for this call and put back afterwards, so the base bookkeeping runs
    // with no handler attached.
    TMaskEdit::Change();
    OnChange = std::move(handler);
}

// ---- TMavListView -------------------------------------------------------------------

// The list's items as the row engine's store.
class TMavListView::TItemStore : public TRowStore {
public:
    // Each call goes straight to the list's items, so row numbers are item indexes and nothing is
    // cached.
    explicit TItemStore(TMavListView* list) : FList(list) {}
    int RowCount() const override { return FList->Items()->Count(); }
    QString Text(int row, int column) const override { return ItemText(FList->Items()->Item(row), column); }
    int SubItemCount(int row) const override { return FList->Items()->Item(row)->SubItems()->Count(); }
    QStringList Row(int row) const override {
        const TListItem* item = FList->Items()->Item(row);
        return QStringList{item->Caption()} + item->SubItems()->ToStringList();
    }
    void InsertRow(int row, const QStringList& values) override {
        // A row at or past the end appends, any other row inserts in front of that index.
        TListItem* item = row >= RowCount() ? FList->Items()->Add() : FList->Items()->Insert(row);
        // The first value is the caption and an empty value list gives an empty caption; the rest
        // become sub-items.
        item->SetCaption(values.value(0));
        item->SubItems()->SetStrings(values.mid(1));
    }
    void AddEmptySubItems(int row, int count) override {
        TStrings* sub = FList->Items()->Item(row)->SubItems();
        // The update bracket groups the added sub-items into one change of the list.
        sub->BeginUpdate();
        for (int i = 0; i < count; ++i) sub->Add(QString());
        sub->EndUpdate();
    }
    void RemoveRow(int row) override { FList->Items()->Delete(row); }
    bool ArrangeRows(const std::vector<int>& order) override {
        std::vector<TListItem*> arranged;
        arranged.reserve(order.size());
        for (int row : order) {
            // Any out-of-range index stops the whole rearrangement before any item moves.
            if (row < 0 || row >= RowCount()) return false;
            arranged.push_back(FList->Items()->Item(row));
        }
        return FList->ArrangeItems(arranged);
    }
    void BeginChanges() override { FList->Items()->BeginUpdate(); }
    void EndChanges() override { FList->Items()->EndUpdate(); }

private:
    TMavListView* FList;
};

TMavListView::TMavListView(TComponent* AOwner, TViewStyle style) : TListView(AOwner, style) {}

void TMavListView::KeyDown(std::uint16_t& key, TShiftState shift) {
    TListView::KeyDown(key, shift);
    const TShiftState keys = shift & (ssShift | ssAlt | ssCtrl);
    // Only Ctrl+V or Shift+Insert with no other of Shift, Alt and Ctrl counts as paste; the base
    // handler has already seen the key.
    const bool paste = (key == 'V' && keys == TShiftState(ssCtrl)) || (key == VK_INSERT && keys == TShiftState(ssShift));
    if (!paste) return;
    // The key is consumed so nothing else handles it as well.
    key = 0;
    // The owning panel decides what the clipboard text becomes.
    if (auto* panel = qobject_cast<TSelectPanel*>(Owner())) panel->PasteList(QGuiApplication::clipboard()->text());
}

bool TMavListView::WidgetEvent(QWidget* widget, QEvent* event) {
    // Only left presses on widgets other than the list's own handle are checked here.
    if (event->type() == QEvent::MouseButtonPress && widget != Handle() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The press belongs to the list only once the list holds the focus (an exit
        // check elsewhere may keep it away).
        if (!Focused() && CanFocus()) SetFocus();
        // Returning true swallows the press when the focus could not be taken.
        if (!Focused()) return true;
    }
    return TListView::WidgetEvent(widget, event);
}

void TMavListView::Change(TListItem* item, TItemChange change) {
    // Only changes made outside the view's own row operations are reported to the engine.
    if (change == ctText && !FInRowOperation) FEngine.RowsChanged();
    TListView::Change(item, change);
}

void TMavListView::Insert(TListItem* item) {
    if (!FInRowOperation) FEngine.RowsChanged();
    TListView::Insert(item);
}

void TMavListView::Delete(TListItem* item) {
    if (!FInRowOperation) FEngine.RowsChanged();
    TListView::Delete(item);
}

void TMavListView::ItemsRearranged() {
    if (!FInRowOperation) FEngine.RowsChanged();
    TListView::ItemsRearranged();
}

void TMavListView::UpdateEnding() {
    TListView::UpdateEnding();
    // Rows held back during the update are placed as soon as it ends.
    PlaceWaitingRows();
}

bool TMavListView::AddRow(const QStringList& values) {
    // An empty row is refused outright.
    if (values.isEmpty()) return false;
    try {
        // The widths of the waiting rows follow the setting they came with.
        if (FEngine.WaitingRows() > 0 && FWaitingAutoSize != ColumnsAutoSize) PlaceWaitingRows();
        // FInRowOperation stays set for the rest of the block, so the item changes below are not
        // reported back to the engine.
        TFlagScope rowOperation(FInRowOperation);
        // Adds columns until every value has one, so a 3-value row on a one-column list adds two
        // columns.
        AddColumnsUpTo(static_cast<int>(values.size()));
        TItemStore store(this);
        // Updating() lets the engine hold the row back while the list is in an update.
        switch (FEngine.AddRow(store, values, Updating())) {
            case TRowEngine::arRefused: return false;
            // The autosize setting in force now is the one used when the waiting rows are placed
            // later.
            case TRowEngine::arWaiting: FWaitingAutoSize = ColumnsAutoSize; return true;
            case TRowEngine::arPlaced: break;
        }
        // Only rows placed at once size the columns here; waiting rows do it in PlaceWaitingRows.
        if (ColumnsAutoSize) SizeColumnsToTexts();
        return true;
    } catch (const std::exception&) {
        // After an exception the engine is told the rows changed, and the row counts as refused.
        FEngine.RowsChanged();
        return false;
    }
}

void TMavListView::ClearRows() {
    {
        TFlagScope rowOperation(FInRowOperation);
        // Clearing inside the scope keeps each deletion from being reported; the engine is then
        // reset as a whole.
        Items()->Clear();
    }
    FEngine.Reset();
}

void TMavListView::PlaceWaitingRows() {
    if (FEngine.WaitingRows() == 0) return;
    {
        TFlagScope rowOperation(FInRowOperation);
        TItemStore store(this);
        FEngine.PlaceWaitingRows(store);
    }
    // Uses the autosize setting recorded when the rows were held back, not the current one.
    if (FWaitingAutoSize) SizeColumnsToTexts();
}

void TMavListView::RemoveDuplicateRows() {
    TItemStore store(this);
    FEngine.RemoveDuplicateRows(store);
}

std::vector<QStringList> TMavListView::RowTexts() const {
    // The const_cast serves only the store's constructor; rows are only read here.
    const TItemStore store(const_cast<TMavListView*>(this));
    std::vector<QStringList> rows;
    rows.reserve(static_cast<size_t>(store.RowCount()));
    for (int i = 0; i < store.RowCount(); ++i) rows.push_back(store.Row(i));
    return rows;
}

void TMavListView::AddColumnsUpTo(int count) {
    // New columns are named "Data" followed by the column count.
    while (Columns()->Count() < count)
        Columns()->Add()->SetCaption(QStringLiteral("Data") + QString::number(Columns()->Count()));
}

void TMavListView::SizeColumnsToTexts() {
    // Widths are counted in cells of one 'W': each column gets the larger of its caption's cell
    // count and the engine's longest text for it, times that width.
    const int cell = QFontMetrics(Font()->ToQFont()).horizontalAdvance(QLatin1Char('W'));
    for (int c = 0; c < Columns()->Count(); ++c) {
        TListColumn* column = Column(c);
        column->SetWidth(cell * std::max(TextCells(column->Caption()), FEngine.LongestCells(c)));
    }
}

// ---- TSelectPanel: construction -------------------------------------------------------

TSelectPanel::TSelectPanel(TComponent* AOwner) : TGroupBox(AOwner) {
    FBeginWords = new TStringList(this);
    FFinalWords = new TStringList(this);
    FChildHints = new TStringList(this);
    FColumnCaptionList = new TStringList(this);
    FBeginWords->SetStrings({QStringLiteral("起"), QStringLiteral("起")});
    FFinalWords->SetStrings({QStringLiteral("止"), QStringLiteral("止")});
    FHintWord = QStringLiteral("区间选择");
    FGlyphIndex = 8;
    // Default size 353×45.
    SetBounds(Left(), Top(), 353, 45);
    // Children must exist before hints are applied, events attached and layout done.
    CreateSubControls();
    FChildHints->SetStrings({QStringLiteral("用户自定输入方式"), QStringLiteral("区间选择-起始信息"),
                             QStringLiteral("区间选择-起始信息开窗"), QStringLiteral("区间选择-截止信息"),
                             QStringLiteral("区间选择-截止信息开窗"), QStringLiteral("多选-己选择的信息"),
                             QStringLiteral("多选-信息开窗"), QStringLiteral("多选-删除一笔信息"),
                             QStringLiteral("多选-删除己选信息")});
    ApplyChildHints();
    connect(FChildHints, &TStrings::Changed, this, Guarded(this, [this] { ApplyChildHints(); }));
    auto relayoutWithTwoLines = [this](TStringList* words) {
        connect(words, &TStrings::Changed, this, Guarded(this, [this, words] {
            // A word list causes a relayout only once it has at least two lines.
            if (words->Count() >= 2) Relayout();
        }));
    };
    relayoutWithTwoLines(FBeginWords);
    relayoutWithTwoLines(FFinalWords);
    AttachChildEvents();
    // Visibility comes before the first layout, so the right panel is in front from the start.
    ApplyVisibility(FStyle);
    Relayout();
}

TSelectPanel::~TSelectPanel() {
    // The children go after this: their events must no longer reach the panel.
    SetComponentStateFlag(csDestroying, true);
}

void TSelectPanel::CreateSubControls() {
    FUserChoiceBox = CreateNamed<TMavCheckBox>(this, QStringLiteral("UserChoiceBox"));
    FUserChoiceBox->SetBounds(16, 17, FUserChoiceBox->Width(), FUserChoiceBox->Height());
    FUserChoiceBox->SetCaption(FHintWord);
    FUserChoiceBox->SetParent(this);
    // The box starts checked only in the designer.
    FUserChoiceBox->SetChecked(Designing());

    FRangePanel = CreateNamed<TPanel>(this, QStringLiteral("RangePanel"));
    FRangePanel->SetBevelOuter(bvNone);
    FRangePanel->SetCaption(QStringLiteral(" "));
    FRangePanel->SetParent(this);

    FBeginLabel = CreateNamed<TLabel>(this, QStringLiteral("BeginLabel"));
    FBeginLabel->SetAutoSize(true);
    FBeginLabel->SetCaption(Word(FBeginWords, 1));
    FBeginLabel->SetParent(FRangePanel);

    FBeginEdit = CreateNamed<TMavMaskEdit>(this, QStringLiteral("BeginEdit"));
    FBeginEdit->SetHeight(24);
    FBeginEdit->SetParent(FRangePanel);

    // Lookup buttons are 23×23, flat and use one glyph cell with the panel's glyph index.
    auto makeLookupButton = [this](const QString& name, bool autoAlign, TWinControl* parent) {
        auto* button = CreateNamed<TF2Button>(this, name);
        button->SetFlat(true);
        button->SetGlyphIndex(FGlyphIndex);
        button->SetBounds(button->Left(), button->Top(), 23, 23);
        button->SetNumGlyphs(1);
        button->SetAutoAlign(autoAlign);
        button->SetParent(parent);
        return button;
    };
    FBeginButton = makeLookupButton(QStringLiteral("BeginButton"), true, FRangePanel);

    FEndLabel = CreateNamed<TLabel>(this, QStringLiteral("EndLabel"));
    FEndLabel->SetAutoSize(true);
    FEndLabel->SetCaption(Word(FFinalWords, 1));
    FEndLabel->SetParent(FRangePanel);

    FEndEdit = CreateNamed<TMavMaskEdit>(this, QStringLiteral("EndEdit"));
    FEndEdit->SetHeight(FBeginEdit->Height());
    FEndEdit->SetParent(FRangePanel);

    FEndButton = makeLookupButton(QStringLiteral("EndButton"), true, FRangePanel);

    FListPanel = CreateNamed<TPanel>(this, QStringLiteral("ListPanel"));
    FListPanel->SetBevelOuter(bvNone);
    FListPanel->SetCaption(QStringLiteral(" "));
    FListPanel->SetParent(this);

    // The list button is the only lookup button that is not auto-aligned.
    FListButton = makeLookupButton(QStringLiteral("ListButton"), false, FListPanel);
    CreateListControls();
}

void TSelectPanel::CreateListControls() {
    auto makeGlyphButton = [this](const QString& name, int glyph, int cells) {
        auto* button = CreateNamed<TGSpeedButton>(this, name);
        button->SetFlat(true);
        button->SetGlyphIndex(glyph);
        button->SetBounds(button->Left(), button->Top(), 23, 23);
        button->SetNumGlyphs(cells);
        button->SetParent(FListPanel);
        return button;
    };
    FDeleteButton = makeGlyphButton(QStringLiteral("DeleteButton"), 47, 1);
    // The clear button's glyph has two cells, the delete button's one.
    FClearButton = makeGlyphButton(QStringLiteral("ClearButton"), 4, 2);

    {
        // Made in the panel it shows in, in the report style it keeps.
        TCreationParent place(FListPanel);
        FListView = new TMavListView(this, vsReport);
    }
    FListView->SetName(QStringLiteral("ListView"));
    // The list is as high as its panel from the start.
    FListView->SetBounds(FListView->Left(), FListView->Top(), FListView->Width(), FListPanel->Height());
    FListView->SetCursor(crHandPoint);
    // A read-only multi-select list with full-row selection and no headers; the selection stays
    // visible without focus.
    FListView->SetMultiSelect(true);
    FListView->SetRowSelect(true);
    FListView->SetShowColumnHeaders(false);
    FListView->SetReadOnly(true);
    FListView->SetHideSelection(false);
    FListView->SetParent(FListPanel);
}

// ---- forwarded child events --------------------------------------------------------

void TSelectPanel::AttachChildEvents() {
    FUserChoiceBox->OnClick = [this](TObject*) { UserChoiceBoxClicked(); };
    // Each lookup button asks for a lookup of the control it belongs to.
    FBeginButton->OnClick = [this](TObject*) { OpenLookupFor(FBeginEdit); };
    FEndButton->OnClick = [this](TObject*) { OpenLookupFor(FEndEdit); };
    FListButton->OnClick = [this](TObject*) { OpenLookupFor(FListView); };
    FDeleteButton->OnClick = [this](TObject*) { DeleteSelectedRows(); };
    FClearButton->OnClick = [this](TObject*) { ClearAllRows(); };
    FListView->OnColumnClick = [this](TObject*, TListColumn* column) {
        // A header click sorts by that column's index; a null column is ignored.
        if (column) SortByColumn(column->Index());
    };

    // Labels, inner panels and (below) the check box report pointer events as the panel, with
    // panel coordinates; the edits and the list report as themselves.
    for (TControl* child : std::initializer_list<TControl*>{FBeginLabel, FEndLabel, FRangePanel, FListPanel})
        ForwardPointerEvents(child, false);
    ForwardPointerEvents(FBeginEdit, true);
    ForwardPointerEvents(FEndEdit, true);
    ForwardPointerEvents(FListView, true);
    ForwardPointerEvents(FUserChoiceBox, false);
    // The focusable children also pass key events on, and each of their exits may end in range
    // normalisation.
    for (TWinControl* child : std::initializer_list<TWinControl*>{FBeginEdit, FEndEdit, FListView, FUserChoiceBox}) {
        ForwardKeyEvents(child);
        child->OnExit = [this](TObject*) { ChildExited(); };
    }
    ForwardListEvents();
}

void TSelectPanel::ForwardPointerEvents(TControl* child, bool asItself) {
    // The sender handed to the panel's handlers is either the child itself or the panel.
    TObject* sender = asItself ? static_cast<TObject*>(child) : static_cast<TObject*>(this);
    // The check box's click is the user-choice click, not the panel's.
    if (child != FUserChoiceBox)
        child->OnClick = [this, sender](TObject*) {
            // IsDestroying keeps events raised while the children die from reaching the panel's
            // handlers.
            if (!IsDestroying() && OnClick) OnClick(sender);
        };
    child->OnDblClick = [this, sender](TObject*) {
        if (!IsDestroying() && OnDblClick) OnDblClick(sender);
    };
    // Qt hands a press that a label or panel does not take on to the widgets
    // around it: only the innermost control reports it.
    child->OnMouseDown = [this, child, sender, asItself](TObject*, TMouseButton button, TShiftState shift, int x, int y) {
        if (IsDestroying() || !OnMouseDown || HitsInnerControl(child, x, y)) return;
        // Children reporting as themselves keep their own coordinates; the others are converted
        // into panel coordinates.
        const QPoint p = asItself ? QPoint(x, y) : ToPanelPoint(child, x, y);
        OnMouseDown(sender, button, shift, p.x(), p.y());
    };
    child->OnMouseUp = [this, child, sender, asItself](TObject*, TMouseButton button, TShiftState shift, int x, int y) {
        if (IsDestroying() || !OnMouseUp || HitsInnerControl(child, x, y)) return;
        const QPoint p = asItself ? QPoint(x, y) : ToPanelPoint(child, x, y);
        OnMouseUp(sender, button, shift, p.x(), p.y());
    };
    child->OnMouseMove = [this, child, sender, asItself](TObject*, TShiftState shift, int x, int y) {
        if (IsDestroying() || !OnMouseMove || HitsInnerControl(child, x, y)) return;
        const QPoint p = asItself ? QPoint(x, y) : ToPanelPoint(child, x, y);
        OnMouseMove(sender, shift, p.x(), p.y());
    };
}

void TSelectPanel::ForwardKeyEvents(TWinControl* child) {
    child->OnKeyDown = [this](TObject* sender, std::uint16_t& key, TShiftState shift) {
        if (!IsDestroying() && OnKeyDown) OnKeyDown(sender, key, shift);
    };
    child->OnKeyUp = [this](TObject* sender, std::uint16_t& key, TShiftState shift) {
        if (!IsDestroying() && OnKeyUp) OnKeyUp(sender, key, shift);
    };
    child->OnKeyPress = [this](TObject* sender, QChar& key) {
        if (!IsDestroying() && OnKeyPress) OnKeyPress(sender, key);
    };
}

void TSelectPanel::ForwardListEvents() {
    FListView->OnSelectItem = [this](TObject* sender, TListItem* item, bool selected) {
        // A null item gives index -1.
        if (!IsDestroying() && OnItemSelect) OnItemSelect(sender, item, item ? item->Index() : -1, selected);
    };
    FListView->OnChange = [this](TObject* sender, TListItem* item, TItemChange change) {
        if (!IsDestroying() && OnItemChange) OnItemChange(sender, item, change);
    };
    FListView->OnChanging = [this](TObject* sender, TListItem* item, TItemChange change, bool& allow) {
        if (!IsDestroying() && OnItemChanging) OnItemChanging(sender, item, change, allow);
    };
}

bool TSelectPanel::HitsInnerControl(const TControl* control, int x, int y) {
    // True only when the point lies on a control inside the given one, not on the control itself.
    const TControl* at = control->ControlAt(x, y);
    return at && at != control;
}

void TSelectPanel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // The panel's own mouse handling skips points over its children, which report those events
    // themselves.
    if (!HitsInnerControl(this, x, y)) TGroupBox::MouseDown(button, shift, x, y);
}

void TSelectPanel::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (!HitsInnerControl(this, x, y)) TGroupBox::MouseUp(button, shift, x, y);
}

void TSelectPanel::MouseMove(TShiftState shift, int x, int y) {
    if (!HitsInnerControl(this, x, y)) TGroupBox::MouseMove(shift, x, y);
}

QPoint TSelectPanel::ToPanelPoint(const TControl* child, int x, int y) const {
    // A path through the parents when the child is inside the panel, otherwise a round trip
    // through screen coordinates.
    if (ContainsControl(child)) return child->ClientToParent(QPoint(x, y), this);
    return ScreenToClient(child->ClientToScreen(QPoint(x, y)));
}

// ---- layout ---------------------------------------------------------------------------

void TSelectPanel::SetBounds(int left, int top, int width, int height) {
    TGroupBox::SetBounds(left, top, width, height);
    if (CanLayout()) Relayout();
}

bool TSelectPanel::WidgetEvent(QWidget* widget, QEvent* event) {
    const bool handled = TGroupBox::WidgetEvent(widget, event);
    // A parent's alignment sizes the widget directly.
    if (event->type() == QEvent::Resize && widget == Handle() && CanLayout()) Relayout();
    return handled;
}

void TSelectPanel::Loaded() {
    TGroupBox::Loaded();
    // The labels take their text's size only once loading is over.
    Relayout();
}

void TSelectPanel::FontChanged() {
    TGroupBox::FontChanged();
    if (CanLayout()) Relayout();
}

void TSelectPanel::Relayout() {
    if (!CanLayout()) return;
    SizeUserChoiceBox();
    LayoutFor(FStyle);
}

void TSelectPanel::SizeUserChoiceBox() {
    const QFontMetrics metrics(FUserChoiceBox->Font()->ToQFont());
    const QString caption = FUserChoiceBox->Caption();
    // The box is as wide as its caption plus 24 px and as high as its font plus 2 px.
    FUserChoiceBox->SetBounds(FUserChoiceBox->Left(), FUserChoiceBox->Top(), metrics.horizontalAdvance(caption) + 24,
                              metrics.height() + 2);
}

void TSelectPanel::LayoutFor(TSelectStyle style) {
    // Range style puts the range inputs in horizontal or vertical form; discrete places only the
    // list; user choice shows the box and places both sets, so either panel can come to the front.
    switch (style) {
        case sp_Range:
            FUserChoiceBox->Hide();
            PlaceRangeFrame();
            if (FUseVertical)
                PlaceVerticalRangeInputs();
            else
                PlaceHorizontalRangeInputs();
            break;
        case sp_Discrete:
            FUserChoiceBox->Hide();
            PlaceListFrame();
            PlaceListInputs();
            break;
        case sp_UserChoice:
            FUserChoiceBox->Show();
            PlaceUserChoiceFrame();
            PlaceVerticalRangeInputs();
            PlaceListInputs();
            break;
    }
}

void TSelectPanel::PlaceFrame(TPanel* front, TPanel* back, bool withBevel, int top) {
    // Both panels get the same rectangle; the z-order and visibility decide which one shows.
    front->BringToFront();
    back->SendToBack();
    const int bevel = withBevel ? front->BevelWidth() : 0;
    const int left = 2;
    // Width 353, Height 45, top 18 and bevel 1 give a 348×24 rectangle at (2, 18).
    const QRect bounds(left, top, Width() - left - bevel - 2, Height() - top - bevel - 2);
    front->SetBounds(bounds.left(), bounds.top(), bounds.width(), bounds.height());
    back->SetBounds(bounds.left(), bounds.top(), bounds.width(), bounds.height());
}

void TSelectPanel::PlaceRangeFrame() {
    // The frame starts 3 px below a line of the panel's font, under the group caption.
    PlaceFrame(FRangePanel, FListPanel, true, QFontMetrics(Font()->ToQFont()).height() + 3);
}

void TSelectPanel::PlaceListFrame() {
    PlaceFrame(FListPanel, FRangePanel, true, QFontMetrics(Font()->ToQFont()).height() + 3);
}

void TSelectPanel::PlaceUserChoiceFrame() {
    FUserChoiceBox->BringToFront();
    // Just below the caption, inside the frame: the classic frame line runs
    // through the caption, a style may draw it below; the box never sits on it.
    const int top = std::max(QFontMetrics(Font()->ToQFont()).height() + 1, ContentTop());
    FUserChoiceBox->SetBounds(16, top, FUserChoiceBox->Width(), FUserChoiceBox->Height());
    const int boxCaption = QFontMetrics(FUserChoiceBox->Font()->ToQFont()).height();
    // A checked box puts the range panel in front, an unchecked one the list panel; the frame
    // starts 2 px below the box's text line.
    TPanel* front = FUserChoice ? FRangePanel : FListPanel;
    TPanel* back = FUserChoice ? FListPanel : FRangePanel;
    PlaceFrame(front, back, false, boxCaption + FUserChoiceBox->Top() + 2);
    // The user-choice box sits above both panels.
    FUserChoiceBox->BringToFront();
}

void TSelectPanel::PlaceHorizontalRangeInputs() {
    const int panelWidth = FRangePanel->Width();
    FBeginLabel->SetCaption(Word(FBeginWords, 0));
    // The inputs are centred on the panel's height.
    const int top = (FRangePanel->Height() - FBeginEdit->Height()) / 2;
    FBeginLabel->SetBounds(2, top, FBeginLabel->Width(), FBeginLabel->Height());
    const int labelRight = FBeginLabel->Left() + FBeginLabel->Width();
    // The end label's width before it takes its new text.
    const int endLabelWidth = FEndLabel->Width();
    int editWidth = 0;
    // With buttons, the two edits share what is left after the label, both buttons, the end label
    // and 8 px of gaps, minus 1: panel 300, label at 2 with width 20, buttons 23 and end label 20
    // give (300−2−20−23−20−23−8)/2−1 = 101.
    if (FCanOpenWin)
        editWidth = (panelWidth - FBeginLabel->Left() - FBeginLabel->Width() - FBeginButton->Width() - endLabelWidth -
                     FEndButton->Width() - 8) / 2 - 1;
    else
        editWidth = (panelWidth - FBeginLabel->Left() - FBeginLabel->Width() - endLabelWidth - 4) / 2 - 1;
    FBeginEdit->SetBounds(labelRight + 1, top, editWidth, FBeginEdit->Height());
    const int beginEditRight = FBeginEdit->Left() + FBeginEdit->Width();
    if (FCanOpenWin) FBeginButton->SetBounds(beginEditRight + 2, top, FBeginButton->Width(), FBeginButton->Height());

    FEndLabel->SetCaption(Word(FFinalWords, 0));
    // The end label follows the begin button, or the begin edit when there are no buttons.
    const int endLabelLeft =
        FCanOpenWin ? FBeginButton->Left() + FBeginButton->Width() + 2 : beginEditRight + 4;
    FEndLabel->SetBounds(endLabelLeft, top, FEndLabel->Width(), FEndLabel->Height());
    // The end edit copies the begin edit's width, so both edits are equal.
    FEndEdit->SetBounds(FEndLabel->Left() + FEndLabel->Width() + 2, top, FBeginEdit->Width(), FEndEdit->Height());
    if (FCanOpenWin)
        FEndButton->SetBounds(FEndEdit->Left() + FEndEdit->Width() + 2, top, FEndButton->Width(), FEndButton->Height());
}

void TSelectPanel::PlaceVerticalRangeInputs() {
    const int panelWidth = FRangePanel->Width();
    FBeginLabel->SetCaption(Word(FBeginWords, 1));
    // The free height is split into three equal gaps, above, between and below the edits: panel 80
    // with two 24 px edits gives gap 10.
    const int gap = (FRangePanel->Height() - FBeginEdit->Height() - FEndEdit->Height()) / 3;
    FBeginLabel->SetBounds(2, gap, FBeginLabel->Width(), FBeginLabel->Height());
    const int labelRight = FBeginLabel->Left() + FBeginLabel->Width();
    const int editWidth = FCanOpenWin
                              ? panelWidth - FBeginLabel->Left() - FBeginLabel->Width() - FBeginButton->Width() - 4
                              : panelWidth - FBeginLabel->Left() - FBeginLabel->Width() - 2;
    FBeginEdit->SetBounds(labelRight + 2, gap, editWidth, FBeginEdit->Height());
    if (FCanOpenWin)
        FBeginButton->SetBounds(FBeginEdit->Left() + FBeginEdit->Width() + 1, gap, FBeginButton->Width(),
                                FBeginButton->Height());

    FEndLabel->SetCaption(Word(FFinalWords, 1));
    // The end row starts one gap below the begin edit: gap 10, begin top 10 and edit height 24
    // give 44.
    const int endTop = gap + FBeginLabel->Top() + FBeginEdit->Height();
    FEndLabel->SetBounds(FBeginLabel->Left(), endTop, FEndLabel->Width(), FEndLabel->Height());
    // The end edit and button line up under the begin ones.
    FEndEdit->SetBounds(FBeginEdit->Left(), endTop, FBeginEdit->Width(), FEndEdit->Height());
    if (FCanOpenWin) FEndButton->SetBounds(FBeginButton->Left(), endTop, FEndButton->Width(), FEndButton->Height());
}

void TSelectPanel::PlaceListInputs() {
    // The list takes the panel width less the button column and 3 px; the lookup, delete and clear
    // buttons stack down its right side.
    const int listWidth = FListPanel->Width() - FListView->Left() - FListButton->Width() - 3;
    FListView->SetBounds(FListView->Left(), 0, listWidth, FListPanel->Height());
    FListButton->SetBounds(FListView->Width() + 2, FListView->Top(), FListButton->Width(), FListButton->Height());
    FDeleteButton->SetBounds(FListButton->Left(), FListButton->Top() + FListButton->Height(), FDeleteButton->Width(),
                             FDeleteButton->Height());
    FClearButton->SetBounds(FDeleteButton->Left(), FDeleteButton->Top() + FDeleteButton->Height(),
                            FClearButton->Width(), FClearButton->Height());
}

void TSelectPanel::ApplyVisibility(TSelectStyle style) {
    // In the designer the visibility of the children is left alone.
    if (Designing()) return;
    FUserChoiceBox->SetVisible(style == sp_UserChoice);
    // The range side shows for range style, or for user choice with the box visible and checked;
    // the list panel shows exactly when the range panel does not.
    const bool range = style == sp_Range || (FUserChoiceBox->Visible() && FUserChoiceBox->Checked());
    FRangePanel->SetVisible(range);
    FListPanel->SetVisible(!range);
    if (ComponentState() != TComponentState()) Relayout();
}

QString TSelectPanel::Word(const TStrings* words, int line) const {
    // A missing line gives empty text.
    return line < words->Count() ? words->Strings(line) : QString();
}

// ---- style and its companions -----------------------------------------------------------

void TSelectPanel::SetStyle(TSelectStyle style) {
    bool accept = true;
    // Outside the designer OnStyleChanging can refuse the change by clearing accept.
    if (!Designing() && OnStyleChanging) OnStyleChanging(this, FStyle, style, accept);
    if (!accept) return;
    const TSelectStyle old = FStyle;
    // What the panel saves follows what the user sees: the box starts unchecked at
    // run time while the stored choice starts True.
    if (style == sp_UserChoice && !Designing()) FUserChoice = FUserChoiceBox->Checked();
    {
        // FLayoutLocked is held while visibility and size change; LayoutFor then runs once for the
        // new style.
        TFlagScope locked(FLayoutLocked);
        ApplyVisibility(style);
        // Range and list layouts keep separate sizes: a horizontal panel moving into or out of
        // range style, when not loading, swaps its size with the stored other one.
        if (style != old && (style == sp_Range || old == sp_Range) && !FUseVertical && !IsLoading()) SwapOtherSize();
    }
    LayoutFor(style);
    if (!Designing() && OnStyleChange) OnStyleChange(this, old, style);
    // FStyle changes last, so OnStyleChange handlers still find the old style in FStyle.
    FStyle = style;
}

bool TSelectPanel::ParentIsReading() const {
    const TWinControl* parent = Parent();
    if (!parent) return false;
    const TComponentState state = parent->ComponentState();
    // Only exactly loading plus reading, with or without designing, counts; any other flag makes
    // this false.
    return state == (TComponentState(csLoading) | csReading) ||
           state == (TComponentState(csLoading) | csReading | csDesigning);
}

void TSelectPanel::SwapOtherSize() {
    if (ParentIsReading()) return;
    const int width = Width();
    const int height = Height();
    // A 353×45 panel with a stored 353×90 becomes 353×90 and stores 353×45, so swapping twice
    // restores it.
    SetBounds(Left(), Top(), FOtherWidth, FOtherHeight);
    FOtherWidth = width;
    FOtherHeight = height;
}

void TSelectPanel::SetUseVertical(bool on) {
    // Only range style takes the flag; in other styles it is not stored.
    if (on == FUseVertical || FStyle != sp_Range) return;
    FUseVertical = on;
    if (!IsLoading()) {
        TFlagScope locked(FLayoutLocked);
        // Switching orientation swaps in the stored size for the other orientation.
        SwapOtherSize();
    }
    Relayout();
}

void TSelectPanel::SetUserChoice(bool on) {
    if (FStyle != sp_UserChoice) return;
    FUserChoiceBox->SetChecked(on);
    // Goes the same way as a click, so the stored choice, frame and visibility follow the box.
    UserChoiceBoxClicked();
}

void TSelectPanel::UserChoiceBoxClicked() {
    if (IsDestroying() || FStyle != sp_UserChoice) return;
    // The stored choice always follows the box.
    FUserChoice = FUserChoiceBox->Checked();
    PlaceUserChoiceFrame();
    ApplyVisibility(FStyle);
    if (!Designing() && OnTypeClick) OnTypeClick(this);
}

void TSelectPanel::SetHintWord(const QString& text) {
    FUserChoiceBox->SetCaption(text);
    // The box is resized to fit the new caption.
    SizeUserChoiceBox();
    FHintWord = text;
}

void TSelectPanel::SetWords(TStrings* target, const TStrings* source, TLabel* label) {
    target->BeginUpdate();
    target->Clear();
    // Only the first two source lines are kept; a null or empty source leaves the list empty and
    // causes no relayout.
    if (source && source->Count() > 0) {
        if (source->Count() == 1) {
            target->Add(source->Strings(0));
            label->SetCaption(source->Strings(0));
        } else {
            target->Add(source->Strings(0));
            target->Add(source->Strings(1));
            label->SetCaption(source->Strings(FStyle == sp_UserChoice ? 1 : 0));
        }
    }
    target->EndUpdate();
    if (target->Count() > 0) Relayout();
}

void TSelectPanel::SetBeginWords(TStrings* words) {
    if (words == FBeginWords) return;
    SetWords(FBeginWords, words, FBeginLabel);
}

void TSelectPanel::SetFinalWords(TStrings* words) {
    if (words == FFinalWords) return;
    SetWords(FFinalWords, words, FEndLabel);
}

void TSelectPanel::SetChildHints(TStrings* hints) {
    // Null or the panel's own list does nothing; the Assign ends in ApplyChildHints.
    if (!hints || hints == FChildHints) return;
    FChildHints->Assign(hints);
}

void TSelectPanel::ApplyChildHints() {
    TControl* const children[] = {FUserChoiceBox, FBeginEdit,    FBeginButton,  FEndEdit,    FEndButton,
                                  FListView,      FListButton,   FDeleteButton, FClearButton};
    // Hint lines map by position onto the nine children above; extra lines are ignored, and a
    // child without a line keeps its hint.
    const int lines = std::min(FChildHints->Count(), 9);
    for (int i = 0; i < lines; ++i) children[i]->SetHint(FChildHints->Strings(i));
}

void TSelectPanel::SetEditMask(const QString& mask) {
    FEditMask = mask;
    const QString kept = FBeginEdit->Text();
    // With change events held back, the begin edit is emptied under the new mask, so its text
    // shows what an empty input looks like.
    FBeginEdit->SuppressChange = true;
    FBeginEdit->SetTextValue(QString());
    FBeginEdit->SetEditMask(mask);
    FEndEdit->SetEditMask(mask);
    // This text is what IsBlankInput and ParseRangeDate treat as no input.
    FEmptyMaskText = FBeginEdit->Text();
    // The old text is put back under the new mask.
    FBeginEdit->SetTextValue(kept);
    FBeginEdit->SuppressChange = false;
}

void TSelectPanel::SetCanOpenWin(bool on) {
    if (on == FCanOpenWin) return;
    FCanOpenWin = on;
    FListButton->SetVisible(on);
    FBeginButton->SetVisible(on);
    FEndButton->SetVisible(on);
    Relayout();
}

void TSelectPanel::SetGlyphIndex(int index) {
    if (index == FGlyphIndex) return;
    try {
        FBeginButton->SetGlyphIndex(index);
        // The other two buttons take the glyph index the begin button ended up with.
        FEndButton->SetGlyphIndex(FBeginButton->GlyphIndex());
        FListButton->SetGlyphIndex(FBeginButton->GlyphIndex());
        FGlyphIndex = index;
    } catch (const std::exception&) {
        // If setting throws, all three buttons fall back to glyph 0 and FGlyphIndex keeps its old
        // value.
        for (TF2Button* button : {FBeginButton, FEndButton, FListButton}) button->SetGlyphIndex(0);
    }
}

void TSelectPanel::SetSortListBox(bool on) {
    // Waiting rows are placed first so the sort includes them.
    FListView->PlaceWaitingRows();
    FListView->RowRules().Sorted = on;
    if (on) {
        FListView->CustomSort([this](TListItem* a, TListItem* b) { return CompareRows(a, b); });
        FListView->RowsRearranged();
    }
}

void TSelectPanel::SetCheckDuplicate(TCheckDuplicate mode) {
    FListView->PlaceWaitingRows();
    // Any duplicate check also turns sorting on.
    if (mode != cd_None) SetSortListBox(true);
    FListView->RowRules().Duplicates = static_cast<TRowDuplicates>(mode);
    FListView->RowsRearranged();
    // Duplicates are removed at once only while the list side is shown.
    if (!IsRangeMode()) RemoveDuplicateRows();
}

void TSelectPanel::SetColumns(TListColumns* columns) {
    FListView->PlaceWaitingRows();
    FListView->SetColumns(columns);
    FListView->RowsRearranged();
}

void TSelectPanel::SetItems(TListItems* items) {
    FListView->PlaceWaitingRows();
    FListView->SetItems(items);
    FListView->RowsRearranged();
}

TStrings* TSelectPanel::ColumnCaptions() const {
    // Rebuilt on every call into one shared list that the panel owns.
    FColumnCaptionList->Clear();
    for (int i = 0; i < Columns()->Count(); ++i) FColumnCaptionList->Add(FListView->Column(i)->Caption());
    return FColumnCaptionList;
}

void TSelectPanel::SetColumnCaptions(TStrings* captions) {
    // The source may be the work list this panel hands out.
    const QStringList lines = captions ? captions->ToStringList() : QStringList();
    FListView->PlaceWaitingRows();
    Columns()->Clear();
    for (const QString& caption : lines) {
        TListColumn* column = FListView->Columns()->Add();
        column->SetCaption(caption);
        column->SetWidth(-1);
    }
}

// ---- list order and duplicates ------------------------------------------------------------

int TSelectPanel::CompareRows(TListItem* a, TListItem* b) const {
    // Each lambda gives a row's text for a column; missing sub-items read as empty.
    return FListView->RowRules().Compare([a](int c) { return ItemText(a, c); }, [b](int c) { return ItemText(b, c); });
}

int TSelectPanel::CompareRowWith(const QStringList& row, TListItem* item) const {
    // The row's values are indexed like ItemText: value 0 stands for the caption.
    return FListView->RowRules().Compare([&row](int c) { return row.value(c); },
                                         [item](int c) { return ItemText(item, c); });
}

bool TSelectPanel::SameCaptions(const QString& a, const QString& b) const {
    return FListView->RowRules().SameCaptions(a, b);
}

QString TSelectPanel::DuplicateKey(const QString& caption) const { return FListView->RowRules().DuplicateKey(caption); }

void TSelectPanel::RemoveDuplicateRows() { FListView->RemoveDuplicateRows(); }

void TSelectPanel::SortByColumn(int column) {
    FListView->PlaceWaitingRows();
    TRowRules& rules = FListView->RowRules();
    // Clicking the sorted column again flips the direction; another column starts ascending.
    if (column == rules.SortColumn) {
        rules.Ascending = !rules.Ascending;
    } else {
        rules.SortColumn = column;
        rules.Ascending = true;
    }
    FListView->CustomSort([this](TListItem* a, TListItem* b) { return CompareRows(a, b); });
    FListView->RowsRearranged();
}

// ---- focus, enabling, child actions --------------------------------------------------

bool TSelectPanel::IsRangeMode() const {
    return FStyle == sp_Range || (FStyle == sp_UserChoice && FUserChoiceBox->Checked());
}

void TSelectPanel::SetFocus() {
    TGroupBox::SetFocus();
    // In list mode the focus moves on to the list view.
    if (!IsRangeMode() && FListView->CanFocus()) FListView->SetFocus();
}

void TSelectPanel::SetEnabled(bool on) {
    TGroupBox::SetEnabled(on);
    FLastEnabled = on;
    // The whole child tree is walked with an explicit stack, so controls inside the inner panels
    // change too.
    std::vector<TWinControl*> pending{this};
    while (!pending.empty()) {
        TWinControl* parent = pending.back();
        pending.pop_back();
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* child = parent->Controls(i);
            child->SetEnabled(on);
            if (auto* win = qobject_cast<TWinControl*>(child)) pending.push_back(win);
        }
    }
}

void TSelectPanel::OpenLookupFor(TWinControl* target) {
    if (IsDestroying() || Designing()) return;
    QPointer<TSelectPanel> alive(this);
    // Focus comes first since it can run exit checks elsewhere; the request is sent only if the
    // panel survived.
    if (target->CanFocus()) target->SetFocus();
    if (!alive) return;
    if (TControl* receiver = LookupReceiverOf(Owner(), this))
        receiver->Perform(WM_LOOKUPREQUEST, 0, ControlParam(target));
    // OnOpenWinClick runs after the request and only if the panel still exists.
    if (alive && OnOpenWinClick) OnOpenWinClick(this, target);
}

QStringList SplitPastedCodes(const QString& text) {
    // Codes are split on whitespace, commas and U+3000; runs of separators count as one and empty
    // pieces are dropped, so "A1, A2\nA3" gives three codes.
    static const QRegularExpression separators(QStringLiteral("[\\s,\\x{3000}]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

void TSelectPanel::PasteList(const QString& text) {
    // Pasting applies only to the list side.
    if (IsDestroying() || Designing() || IsRangeMode()) return;
    TPasteListRequest request{this, SplitPastedCodes(text)};
    if (request.Codes.isEmpty()) return;
    QPointer<TSelectPanel> alive(this);
    if (TControl* receiver = LookupReceiverOf(Owner(), this))
        if (receiver->Perform(WM_PASTELIST, 0, ControlParam(&request)) != 0) return;
    if (!alive) return;
    TListItems* items = Items();
    items->BeginUpdate();
    // Each code becomes a one-column row; inside the update bracket rows may wait and are placed
    // together when it ends.
    for (const QString& code : request.Codes) FListView->AddRow({code});
    items->EndUpdate();
}

void TSelectPanel::DeleteSelectedRows() {
    if (IsDestroying()) return;
    FListView->PlaceWaitingRows();
    bool accept = true;
    // Outside the designer OnDeleteClick can refuse the deletion.
    if (!Designing() && OnDeleteClick) OnDeleteClick(FDeleteButton, accept);
    if (!accept) return;
    TListItems* items = Items();
    items->BeginUpdate();
    // Deleting from the end keeps the remaining indexes valid.
    for (int i = items->Count() - 1; i >= 0; --i)
        if (items->Item(i)->Selected()) items->Delete(i);
    items->EndUpdate();
}

void TSelectPanel::ClearAllRows() {
    if (IsDestroying()) return;
    FListView->ClearRows();
    // After clearing, the list takes the focus if it can.
    if (FListView->CanFocus()) FListView->SetFocus();
    if (!Designing() && OnClearClick) OnClearClick(FClearButton);
}

// ---- exit normalisation ----------------------------------------------------------------

bool TSelectPanel::FocusStaysInside() const {
    const TForm* form = GetParentForm(this);
    const TWinControl* active = form ? form->ActiveControl() : nullptr;
    // True when the form's active control is the panel or one of its children.
    return active && ContainsControl(active);
}

void TSelectPanel::ChildExited() {
    // Normalisation runs only when focus leaves the panel as a whole, not when it moves between
    // its children.
    if (!IsDestroying() && !FocusStaysInside()) NormaliseRangeOnExit();
}

void TSelectPanel::DoExit() {
    if (!IsDestroying() && !FocusStaysInside()) NormaliseRangeOnExit();
}

void TSelectPanel::NormaliseRangeOnExit() {
    QPointer<TSelectPanel> alive(this);
    // Texts are trimmed only when the mask does not start with '!'.
    if (!FBeginEdit->EditMask().startsWith(QLatin1Char('!'))) {
        for (TMavMaskEdit* edit : {FBeginEdit, FEndEdit}) {
            const QString trimmed = edit->Text().trimmed();
            if (trimmed != edit->Text()) edit->SetTextValue(trimmed);
        }
    }
    if (!alive) return;
    QString begin = FBeginEdit->Text();
    QString end = FEndEdit->Text();
    // ShouldExchange may rewrite both texts under the float rule, so the values written back are
    // the rewritten ones.
    if (ShouldExchange(begin, end)) {
        FBeginEdit->SetTextValue(end);
        // SetTextValue may run handlers that free the panel, hence the check of alive after each
        // step.
        if (alive) FEndEdit->SetTextValue(begin);
    } else {
        // The float rule rewrites the texts even when they stay where they are.
        if (FBeginEdit->Text() != begin) FBeginEdit->SetTextValue(begin);
        if (alive && FEndEdit->Text() != end) FEndEdit->SetTextValue(end);
    }
    if (alive && OnExit) OnExit(this);
}

bool TSelectPanel::IsBlankInput(const QString& text) const {
    // An edit under a mask that keeps its literals shows them even when nothing
    // was typed: that is no input either.
    const QString trimmed = text.trimmed();
    // Blank means only spaces, or the mask's empty form either as is or trimmed.
    return trimmed.isEmpty() || text == FEmptyMaskText || trimmed == FEmptyMaskText.trimmed();
}

bool TSelectPanel::IsDiscarded(const QString& text) const { return FUseDiscard && text.trimmed() == FDiscard; }

bool TSelectPanel::ShouldExchange(QString& begin, QString& end) const {
    // A blank side never causes a swap.
    if (IsBlankInput(begin) || IsBlankInput(end)) return false;
    switch (FValueType) {
        case vt_String:
        case vt_Time:
            if (IsDiscarded(begin) || IsDiscarded(end)) return false;
            // Compared by UTF-8 bytes: begin "9" and end "10" swap, because '9' sorts after '1'.
            return ByteWiseGreater(begin, end);
        // Compared as integers, with unreadable text as 0: "12" against "3" swaps.
        case vt_Number: return IntegerOrZero(begin) > IntegerOrZero(end);
        case vt_Date:
            // Dates swap only when FAutoChangeDateSite is set; with dt_NoneCare they compare as
            // text.
            if (!FAutoChangeDateSite || IsDiscarded(begin) || IsDiscarded(end)) return false;
            if (FDateType == dt_NoneCare) return ByteWiseGreater(begin, end);
            return DateBeginIsLater(begin, end);
        case vt_Float:
            // The canonical texts go back to the caller, who writes them even without a swap:
            // "007.5" becomes "7.5".
            begin = CanonicalFloatText(begin);
            end = CanonicalFloatText(end);
            return FloatOrZero(begin) > FloatOrZero(end);
        case vt_OtherMask: return false;
    }
    return false;
}

bool TSelectPanel::DateBeginIsLater(const QString& begin, const QString& end) const {
    double beginDate = 0;
    double endDate = 0;
    const bool hasBegin = ParseRangeDate(begin, beginDate);
    const bool hasEnd = ParseRangeDate(end, endDate);
    // No date comes before every date.
    if (!hasBegin) return false;
    // A readable begin against an unreadable end counts as later, so the two swap.
    return !hasEnd || beginDate > endDate;
}

bool TSelectPanel::ParseRangeDate(const QString& text, double& date) const {
    QString work = text.trimmed();
    // A blank text or the mask's empty form is no date.
    if (work.isEmpty() || work == FEmptyMaskText.trimmed()) return false;
    // One separator means the day is missing; it is filled with 01, so with sign "/" month-first
    // "12/2023" becomes "12/01/2023".
    const int separators = FieldCount(work, FDateSign) - 1;
    if (separators == 1) {
        switch (FDateType) {
            case dt_MMDDYYYY:
                work = work.left(2) + FDateSign + QStringLiteral("01") + work.mid(2, FDateSign.size() + 4);
                break;
            case dt_DDMMYYYY: work = QStringLiteral("01") + FDateSign + work; break;
            default: work = work + FDateSign + QStringLiteral("01"); break;
        }
    } else if (separators != 2) {
        // Anything but one or two separators is not a date.
        return false;
    }
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        parts[i] = FieldAt(work, FDateSign, i + 1).trimmed().toInt(&ok);
        // Each of the three fields must read as an integer.
        if (!ok || parts[i] == -1) return false;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    switch (FDateType) {
        case dt_YYYYMMDD: year = parts[0], month = parts[1], day = parts[2]; break;
        case dt_MMDDYYYY: month = parts[0], day = parts[1], year = parts[2]; break;
        case dt_DDMMYYYY: day = parts[0], month = parts[1], year = parts[2]; break;
        case dt_YYMMDD:
        // For these types the year read is added to 1911: 112 gives 2023.
        case dt_YYYMMDD: year = parts[0] + 1911, month = parts[1], day = parts[2]; break;
        default: return false;
    }
    // TryEncodeDate rejects impossible dates, such as month 13.
    return TryEncodeDate(year, month, day, date);
}

// ---- saved value -------------------------------------------------------------------------

QString TSelectPanel::SaveValue() const {
    // Waiting rows are placed first so the saved rows are complete.
    FListView->PlaceWaitingRows();
    TSelectValue value;
    switch (FStyle) {
        case sp_Range: value.Style = QStringLiteral("sp_Range"); break;
        case sp_Discrete: value.Style = QStringLiteral("sp_Discrete"); break;
        case sp_UserChoice:
            value.Style = QStringLiteral("sp_UserChoice");
            // Only user-choice values carry the choice.
            value.Choice = FUserChoice;
            break;
    }
    // The list side saves its rows; the range side saves the begin and end texts.
    if (FStyle == sp_Discrete || (FStyle == sp_UserChoice && !FUserChoice)) {
        value.HasRows = true;
        value.Rows = FListView->RowTexts();
    } else {
        value.Begin = FBeginEdit->Text();
        value.End = FEndEdit->Text();
    }
    return EncodeSelectValue(value);
}

void TSelectPanel::ReadRows(const TSelectValue& value) {
    // Even a damaged value replaces the rows: rows of the scheme shown before must
    // never pass for rows of this one.
    FListView->ClearRows();
    bool failed = value.RowsDamaged;
    for (const QStringList& row : value.Rows)
        if (!FListView->AddRow(row)) failed = true;
    // Every readable row is still added before the error is thrown.
    if (failed) throw ESaveValueError();
}

void TSelectPanel::SetSaveValue(const QString& text) {
    const TSelectValue value = DecodeSelectValue(text);
    // An unknown style, or a user-choice value without a choice, leaves the panel as it is.
    if (value.Style == QLatin1String("sp_Range")) {
        FBeginEdit->SetTextValue(value.Begin);
        FEndEdit->SetTextValue(value.End);
    } else if (value.Style == QLatin1String("sp_Discrete")) {
        ReadRows(value);
    } else if (value.Style == QLatin1String("sp_UserChoice") && value.Choice) {
        // The choice is applied first, so the matching side is showing when its data arrives.
        SetUserChoice(*value.Choice);
        if (*value.Choice) {
            FBeginEdit->SetTextValue(value.Begin);
            FEndEdit->SetTextValue(value.End);
        } else {
            ReadRows(value);
        }
    }
}

// ---- code-page conversion -------------------------------------------------------------

void TSelectPanel::ConvertTexts(const std::function<QString(const QString&)>& convert) {
    // Every stored text goes through convert: word lists, labels, hint word, column captions and
    // every row's cells.
    auto convertList = [&convert](TStrings* list) {
        QStringList lines = list->ToStringList();
        for (QString& line : lines) line = convert(line);
        list->SetStrings(lines);
    };
    convertList(FBeginWords);
    convertList(FFinalWords);
    FBeginLabel->SetCaption(convert(FBeginLabel->Caption()));
    FEndLabel->SetCaption(convert(FEndLabel->Caption()));
    SetHintWord(convert(FHintWord));
    for (int i = 0; i < Columns()->Count(); ++i) {
        TListColumn* column = FListView->Column(i);
        column->SetCaption(convert(column->Caption()));
    }
    // Waiting rows are placed first so they are converted as well.
    FListView->PlaceWaitingRows();
    TListItems* items = Items();
    items->BeginUpdate();
    for (int i = 0; i < items->Count(); ++i) {
        TListItem* item = items->Item(i);
        item->SetCaption(convert(item->Caption()));
        convertList(item->SubItems());
    }
    items->EndUpdate();
    // Converted texts may have new widths, so the layout runs again.
    Relayout();
}

}  // namespace kv
