/*
 * Radio group that keeps one TKvGroupButton per line of its item list, shows the buttons in
 * columns inside an etched frame, and tracks the checked one in FItemIndex. Any change to FItems
 * ends in ItemsChanged, which runs UpdateButtons: SetButtonCount grows or shrinks the button
 * vector, captions are copied, the index is clamped, and ArrangeButtons places the buttons column
 * by column. Each button adds itself to FButtons when built and removes itself when destroyed, so
 * the vector always matches the live buttons. Button clicks come back through ButtonClick, which
 * sets FItemIndex from the clicked button's position and raises the change and click
 * notifications.
 */
#include "components/KvRadioGroup.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "platform/CreateControl.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"

namespace kv {

// ---- TKvGroupButton ----------------------------------------------------------------

TKvGroupButton::TKvGroupButton(TKvRadioGroup* group) : TKvRadioButton(group), FGroup(group) {
    // Adding here and removing in the destructor keeps FButtons equal to the set of live buttons;
    // SetButtonCount and the group's destructor depend on this to make their loops end.
    group->FButtons.push_back(this);
    // Hidden until ArrangeButtons gives it bounds and shows it, so a new button never appears at
    // its default place.
    SetVisible(false);
    SetEnabled(group->Enabled());
    SetParentShowHint(false);
    SetBiDiMode(group->BiDiMode());
    // Every click goes to the group, which works out the index from the sender's position in
    // FButtons.
    OnClick = [group](TObject* sender) { group->ButtonClick(sender); };
    SetParent(group);
}

TKvGroupButton::~TKvGroupButton() {
    // FGroup is null for a button that SetButtonCount has already taken out of the vector.
    if (!FGroup) return;
    auto& list = FGroup->FButtons;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

template <class F>
void TKvGroupButton::GuardedNotification(F&& notify) {
    // FInClick stops re-entry while a notification runs, and it also tells SetButtonCount not to
    // delete this button at once.
    if (FInClick) return;
    FInClick = true;
    // Watched so that the flag reset at the end only touches a button that still exists.
    QPointer<TKvGroupButton> alive(this);
    try {
        // Notifications pass only when the group's CanModify allows them; an exception from a
        // handler is shown in an error dialog instead of leaving the widget's event handling.
        if (FGroup && FGroup->CanModify()) notify();
    } catch (const std::exception& e) {
        MessageDlg(QString::fromUtf8(e.what()), mtError, MsgDlgButton(mbOK));
    }
    // A click handler may have freed this button (it changed the items).
    if (alive) FInClick = false;
}

void TKvGroupButton::ButtonClicked() {
    GuardedNotification([this] { TKvRadioButton::ButtonClicked(); });
}

void TKvGroupButton::ButtonDblClicked() {
    GuardedNotification([this] { TKvRadioButton::ButtonDblClicked(); });
}

void TKvGroupButton::KeyDown(std::uint16_t& key, TShiftState shift) {
    // Held as a QPointer so that a group freed during the button's own key handling is not called
    // afterwards; otherwise every key typed in a button also reaches the group.
    QPointer<TKvRadioGroup> group(FGroup);
    TKvRadioButton::KeyDown(key, shift);
    if (group) group->KeyDown(key, shift);
}

void TKvGroupButton::KeyPress(QChar& key) {
    QPointer<TKvRadioGroup> group(FGroup);
    TKvRadioButton::KeyPress(key);
    if (!group) return;
    // The group sees each key after the button, so key handlers on the group fire for keys typed
    // into any of its buttons.
    group->KeyPress(key);
    // Space would choose this button, backspace clear a data-aware choice.
    if ((key == QChar(8) || key == QLatin1Char(' ')) && !group->CanModify()) key = QChar();
}

// ---- TKvRadioGroup -----------------------------------------------------------------

namespace {

// The classic etched frame with the caption in a gap of its top line. The
// buttons paint their captions on the control's colour, so the frame must not
// tint the area inside it the way some desktop styles do.
class TKvRadioGroupWidget : public QGroupBox {
public:
    explicit TKvRadioGroupWidget(QWidget* parent = nullptr) : QGroupBox(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QFontMetrics metrics(font());
        // The frame's top edge runs through the middle of the caption line: a font height of 16
        // gives lineY 8.
        const int lineY = metrics.height() / 2;
        const QRect frame(0, lineY, width() - 1, height() - lineY - 1);
        p.setPen(palette().color(QPalette::Dark));
        // A dark rectangle and a light one offset by one pixel together draw the two-tone etched
        // line.
        p.drawRect(frame.adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::Light));
        p.drawRect(frame.adjusted(1, 1, 0, 0));
        const QString caption = title();
        if (caption.isEmpty()) return;
        // Mnemonic ampersands are not drawn, so they are removed before measuring; the gap is 4 px
        // wider than the text, 2 px on each side once centred.
        const int textWidth = metrics.horizontalAdvance(QString(caption).remove(QLatin1Char('&')));
        const QRect text(8, 0, textWidth + 4, metrics.height());
        // Fills the gap with the background so the frame line does not show through the caption.
        p.fillRect(text, palette().color(backgroundRole()));
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, caption);
    }
};

}  // namespace

TKvRadioGroup::TKvRadioGroup(TComponent* AOwner) : TCustomGroupBox(AOwner, NewChildWidget<TKvRadioGroupWidget>(AOwner)) {
    FItems = new TStringList(this);
    // Any change to the item list, including an Assign from SetItems, ends in ItemsChanged.
    connect(FItems, &TStrings::Changed, this, Guarded(this, [this] { ItemsChanged(); }));
}

TKvRadioGroup::~TKvRadioGroup() {
    // Marking destruction first makes ItemsChanged ignore item changes made during teardown.
    SetComponentStateFlag(csDestroying, true);
    // The buttons leave the list as they go; the list must outlive them.
    while (!FButtons.empty()) delete FButtons.back();
}

TKvGroupButton* TKvRadioGroup::Buttons(int index) const {
    if (index < 0 || index >= ButtonCount()) throw std::out_of_range("Radio group button index out of bounds");
    return FButtons[static_cast<size_t>(index)];
}

void TKvRadioGroup::SetColumns(int columns) {
    // Kept between 1 and 16: 0 becomes 1 and 20 becomes 16; an unchanged value causes no relayout.
    columns = std::clamp(columns, 1, 16);
    if (columns == FColumns) return;
    FColumns = columns;
    ArrangeButtons();
    Invalidate();
}

void TKvRadioGroup::SetItemIndex(int index) {
    // While the form is being read, the index is stored unchecked because the items may not be
    // there yet; UpdateButtons clamps it after loading.
    if (Reading()) {
        FItemIndex = index;
        return;
    }
    // Out-of-range values are clamped: with 3 buttons, 5 becomes 2 and -4 becomes -1, which means
    // no choice.
    if (index < -1) index = -1;
    if (index >= ButtonCount()) index = ButtonCount() - 1;
    if (index == FItemIndex) return;
    // Only an old index that still names a button is unchecked.
    if (FItemIndex >= 0 && FItemIndex < ButtonCount()) FButtons[static_cast<size_t>(FItemIndex)]->SetChecked(false);
    FItemIndex = index;
    if (FItemIndex >= 0) FButtons[static_cast<size_t>(FItemIndex)]->SetChecked(true);
}

void TKvRadioGroup::SetItems(TStrings* items) {
    // Copies the contents; null or the group's own list does nothing.
    if (items && items != FItems) FItems->Assign(items);
}

void TKvRadioGroup::SetBiDiMode(TBiDiMode mode) {
    if (mode == FBiDiMode) return;
    FBiDiMode = mode;
    for (TKvGroupButton* b : FButtons) b->SetBiDiMode(mode);
    // The column order depends on the bidi mode, so a new mode needs a relayout.
    ArrangeButtons();
}

void TKvRadioGroup::ButtonClick(TObject* sender) {
    // Clicks that arrive while UpdateButtons checks the chosen button itself are ignored.
    if (FUpdating) return;
    const auto it = std::find(FButtons.begin(), FButtons.end(), sender);
    // A sender that is not in FButtons gives -1.
    FItemIndex = it == FButtons.end() ? -1 : static_cast<int>(it - FButtons.begin());
    Perform(CM_CHANGED, 0, ControlParam(this));
    Click();
}

void TKvRadioGroup::ItemsChanged() {
    if (Reading() || IsDestroying()) return;
    // Shrinking the list below the choice moves it to the last item: index 4 with 3 items becomes
    // 2, and an empty list gives -1.
    if (FItemIndex >= FItems->Count()) FItemIndex = FItems->Count() - 1;
    UpdateButtons();
}

void TKvRadioGroup::UpdateButtons() {
    SetButtonCount(FItems->Count());
    for (int i = 0; i < ButtonCount(); ++i) FButtons[static_cast<size_t>(i)]->SetCaption(FItems->Strings(i));
    // An index read with the form may lie past the items it came with.
    FItemIndex = std::clamp(FItemIndex, -1, ButtonCount() - 1);
    if (FItemIndex >= 0) {
        // FUpdating lets ButtonClick tell this programmatic check apart from a user's click.
        FUpdating = true;
        FButtons[static_cast<size_t>(FItemIndex)]->SetChecked(true);
        FUpdating = false;
    }
    ArrangeButtons();
    Invalidate();
}

// Each new TKvGroupButton appends itself to FButtons in its constructor, which is what ends the
// growth loop.
void TKvRadioGroup::SetButtonCount(int count) {
    while (ButtonCount() < count) new TKvGroupButton(this);
    while (ButtonCount() > count) {
        TKvGroupButton* surplus = FButtons.back();
        if (!surplus->FInClick) {
            // The destructor takes the button out of FButtons, so the loop moves on to the next
            // surplus button.
            delete surplus;
            continue;
        }
        // The group's click handler dropped the very button being clicked: its
        // widget is still inside its own mouse handler, so it goes once that is
        // over.
        FButtons.pop_back();
        // With a null group, the destructor skips the vector and GuardedNotification skips the
        // call.
        surplus->FGroup = nullptr;
        surplus->SetParent(nullptr);
        surplus->deleteLater();
    }
}

void TKvRadioGroup::ArrangeButtons() {
    // Nothing to place yet; Loaded calls UpdateButtons once reading is over.
    if (FButtons.empty() || Reading()) return;
    const int charHeight = QFontMetrics(Font()->ToQFont()).height();
    const int count = ButtonCount();
    // Buttons fill the columns top to bottom: 7 buttons in 3 columns give 3 rows, so buttons 0–2
    // are column 0, 3–5 column 1 and 6 column 2.
    const int rows = (count + FColumns - 1) / FColumns;
    const int width = (Width() - 10) / FColumns;
    const int space = Height() - charHeight - 5;
    const int height = space / rows;
    // Leftover height is split half above the rows: Height 100, charHeight 15 and 4 rows give
    // space 80, row height 20 and topMargin 16.
    const int topMargin = charHeight + 1 + (space % rows) / 2;
    // Placed together, without a repaint for each move.
    DisableRedraw();
    for (int i = 0; i < count; ++i) {
        int left = (i / rows) * width + 8;
        // For right-to-left the column positions are mirrored across the client width.
        if (UseRightToLeftAlignment()) left = ClientWidth() - left - width;
        TKvGroupButton* button = FButtons[static_cast<size_t>(i)];
        button->SetBounds(left, (i % rows) * height + topMargin, width, height);
        button->SetVisible(true);
    }
    EnableRedraw();
}

void TKvRadioGroup::SetBounds(int left, int top, int width, int height) {
    const QSize before(Width(), Height());
    TCustomGroupBox::SetBounds(left, top, width, height);
    // A hidden widget hears of its new size only when shown; the buttons must
    // fit it now.
    if (QSize(Width(), Height()) != before) ArrangeButtons();
}

void TKvRadioGroup::SetEnabled(bool on) {
    TCustomGroupBox::SetEnabled(on);
    for (TKvGroupButton* b : FButtons) b->SetEnabled(on);
}

void TKvRadioGroup::SetName(const QString& name) {
    // In the designer a new group shows its name until it is given a caption.
    const bool captionIsName = ComponentState().testFlag(csDesigning) && GetText() == Name();
    TCustomGroupBox::SetName(name);
    if (captionIsName) SetText(name);
}

void TKvRadioGroup::Loaded() {
    TCustomGroupBox::Loaded();
    // Items and an index read with the form are applied together here.
    UpdateButtons();
}

void TKvRadioGroup::FontChanged() {
    TCustomGroupBox::FontChanged();
    ArrangeButtons();
}

bool TKvRadioGroup::WidgetEvent(QWidget* widget, QEvent* event) {
    const bool consumed = TCustomGroupBox::WidgetEvent(widget, event);
    if (widget != FHandle) return consumed;
    // Only events of the group's own widget matter: a resize places the buttons again, and a
    // double click raises DblClick.
    if (event->type() == QEvent::Resize) ArrangeButtons();
    if (event->type() == QEvent::MouseButtonDblClick) DblClick();
    return consumed;
}

}  // namespace kv
