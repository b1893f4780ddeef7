/*
 * Implements the tool bar and its buttons on Qt widgets. Each TToolButton wraps a QToolButton
 * subclass that opens drop-down menus through the model and paints separators and dividers itself;
 * the button keeps its own Down, style and image state and pushes it into the widget through
 * UpdateLook. A TToolBar keeps its buttons in FButtons in the order they were parented to it, and
 * TToolButton::SetParent and the button's destructor keep that list current. Changes that can move
 * or resize a button end in LayoutButtons, which places buttons in rows and grows or restores the
 * bar's height.
 */
#include "platform/ToolBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "platform/CreateControl.h"
#include "platform/Dispatch.h"
#include "platform/Forms.h"
#include "platform/Menus.h"

namespace kv {

// ---- tool bar ---------------------------------------------------------------------

namespace {

// A tool button's widget: separators draw a gap, dividers a line.
class TToolButtonWidget : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // The arrow of a drop-down button opens its menu through the model, as a
    // right click opens a pop-up menu: OnPopup first, and no nested event loop.
    void mousePressEvent(QMouseEvent* event) override {
        // Only a left press on the arrow part of an enabled drop-down button that has a menu is
        // taken over; every other press goes to Qt's own handling.
        auto* button = qobject_cast<TToolButton*>(TControl::FromWidget(this));
        if (button && event->button() == Qt::LeftButton && button->Style() == tbsDropDown && button->DropdownMenu() &&
            button->Enabled()) {
            QStyleOptionToolButton option;
            initStyleOption(&option);
            const QRect arrow = style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, this);
            if (arrow.contains(event->position().toPoint())) {
                // Bottom-left corner of the button in screen coordinates, so the menu opens just
                // below it.
                const QPoint below = mapToGlobal(QPoint(0, height()));
                // The QPointer makes the lambda skip Popup if the menu has been destroyed by the
                // time it runs.
                QPointer<TPopupMenu> menu(button->DropdownMenu());
                Dispatch(button, [&] {
                    if (menu) menu->Popup(below.x(), below.y());
                });
                // Accepting and returning keeps QToolButton from handling the same press.
                event->accept();
                return;
            }
        }
        QToolButton::mousePressEvent(event);
    }

    void paintEvent(QPaintEvent* event) override {
        auto* button = qobject_cast<TToolButton*>(TControl::FromWidget(this));
        // Separators skip Qt's painting; a plain separator draws nothing and stays a gap.
        if (!button || !button->IsSeparator()) {
            QToolButton::paintEvent(event);
            return;
        }
        if (button->Style() == tbsDivider) {
            QPainter p(this);
            const int x = width() / 2;
            p.setPen(palette().color(QPalette::Mid));
            // Two adjacent lines, dark then light, inset from the top and bottom, draw the etched
            // divider.
            p.drawLine(x, 2, x, height() - 3);
            p.setPen(palette().color(QPalette::Light));
            p.drawLine(x + 1, 2, x + 1, height() - 3);
        }
    }
};

// Width a button gets when it becomes a separator or divider; LayoutButtons keeps a separator's
// own width.
constexpr int kSeparatorWidth = 8;

}  // namespace

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner, NewChildWidget<TToolButtonWidget>(AOwner)) {
    // The Qt button reports its own clicks (mouse and keyboard alike).
    SetClickOnRelease(false);
    auto* button = static_cast<QToolButton*>(FHandle.data());
    // Tool buttons never take keyboard focus.
    button->setFocusPolicy(Qt::NoFocus);
    // Qt's clicked signal is routed to Click, so check-button toggling and the click event come
    // from one place.
    connect(button, &QToolButton::clicked, this, Guarded(this, [this] { Click(); }));
    // Matches the bar's default button size of 23 by 22.
    SetBounds(0, 0, 23, 22);
}

TToolButton::~TToolButton() {
    // Leaves the bar's list so the bar holds no pointer to a destroyed button, and the remaining
    // buttons are laid out again.
    if (TToolBar* bar = ToolBar()) bar->RemoveButton(this);
}

TToolBar* TToolButton::ToolBar() const { return qobject_cast<TToolBar*>(Parent()); }

void TToolButton::SetParent(TWinControl* parent) {
    // Order matters: the old bar lets go before the base class moves the widget, and the new bar
    // adds the button only afterwards, because UpdateLook, called from AddButton, reads ToolBar()
    // from the new parent.
    TToolBar* old = ToolBar();
    if (old && old != parent) old->RemoveButton(this);
    TGraphicControl::SetParent(parent);
    // A move within the same bar adds nothing, so the button is never listed twice.
    if (auto* bar = qobject_cast<TToolBar*>(parent); bar && bar != old) bar->AddButton(this);
}

QString TToolButton::GetText() const { return static_cast<QToolButton*>(FHandle.data())->text(); }

void TToolButton::SetText(const QString& text) {
    static_cast<QToolButton*>(FHandle.data())->setText(text);
    TGraphicControl::SetText(text);
    // Captions can widen a button in LayoutButtons, so the bar lays out again.
    if (TToolBar* bar = ToolBar()) bar->LayoutButtons();
}

void TToolButton::SetImageIndex(int index) {
    FImageIndex = index;
    UpdateLook();
}

void TToolButton::SetStyle(TToolButtonStyle style) {
    if (style == FStyle) return;
    const bool wasSeparator = IsSeparator();
    FStyle = style;
    // Only a change into a separator sets the width; separator to divider keeps it, and a button
    // gets the bar's width back at the next layout.
    if (IsSeparator() && !wasSeparator) SetWidth(kSeparatorWidth);
    UpdateLook();
    if (TToolBar* bar = ToolBar()) bar->LayoutButtons();
}

void TToolButton::SetDown(bool on) {
    if (on == FDown) return;
    FDown = on;
    // Only going down affects the group; releasing a button never presses another.
    if (on) UpdateGroup();
    UpdateLook();
}

void TToolButton::UpdateGroup() {
    TToolBar* bar = ToolBar();
    // Acts only for a grouped check button that sits on a bar.
    if (!bar || !FGrouped || FStyle != tbsCheck) return;
    // A group is a run of adjacent grouped check buttons.
    auto& buttons = bar->FButtons;
    const auto self = std::find(buttons.begin(), buttons.end(), this);
    if (self == buttons.end()) return;
    auto inGroup = [](TToolButton* b) { return b->Grouped() && b->Style() == tbsCheck; };
    auto first = self;
    while (first != buttons.begin() && inGroup(*(first - 1))) --first;
    for (auto it = first; it != buttons.end() && inGroup(*it); ++it)
        if (*it != this) (*it)->SetDown(false);
}

void TToolButton::Click() {
    if (IsSeparator() || !Enabled()) return;
    if (FStyle == tbsCheck) {
        // An up button goes down; a down button goes up unless it is grouped without AllowAllUp,
        // so such a group keeps its pressed button down.
        if (!FDown)
            SetDown(true);
        else if (!FGrouped || FAllowAllUp)
            SetDown(false);
        // Qt has already toggled the checkable widget before emitting clicked; this puts it back
        // in line with FDown, for example for a grouped button that stayed down.
        UpdateLook();
    }
    // The click event fires after Down has changed, so handlers read the new state.
    TGraphicControl::Click();
}

void TToolButton::SetDropdownMenu(TPopupMenu* menu) {
    // Held in a QPointer, so it reads null once the menu is destroyed.
    FDropdownMenu = menu;
}

void TToolButton::UpdateLook() {
    auto* button = static_cast<QToolButton*>(FHandle.data());
    TToolBar* bar = ToolBar();
    button->setCheckable(FStyle == tbsCheck);
    // Check buttons show Down through Qt's checked state, other styles through the pressed look.
    button->setChecked(FStyle == tbsCheck && FDown);
    button->setDown(FStyle != tbsCheck && FDown);
    button->setAutoRaise(bar && bar->Flat());
    // Separators stay disabled so they never react to the mouse.
    button->setEnabled(Enabled() && !IsSeparator());
    // MenuButtonPopup gives drop-down buttons their separate arrow, which mousePressEvent handles.
    button->setPopupMode(FStyle == tbsDropDown ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    TCustomImageList* images = bar ? bar->Images() : nullptr;
    // An icon needs a bar with an image list and an index of 0 or more.
    if (images && FImageIndex >= 0 && !IsSeparator()) {
        button->setIcon(QIcon(images->Pixmap(FImageIndex)));
        button->setIconSize(QSize(images->Width(), images->Height()));
    } else {
        button->setIcon(QIcon());
    }
    // Without a bar, captions show; with one, the bar decides. A captioned button without an icon
    // shows its text only.
    const bool captions = bar ? bar->ShowCaptions() : true;
    button->setToolButtonStyle(IsSeparator() ? Qt::ToolButtonIconOnly
                               : captions    ? (button->icon().isNull() ? Qt::ToolButtonTextOnly
                                                                        : Qt::ToolButtonTextUnderIcon)
                                             : Qt::ToolButtonIconOnly);
    button->update();
}

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner, NewChildWidget<QWidget>(AOwner)) {
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
    // A new width may move buttons between rows.
    connect(this, &TControl::BoundsChanged, this, Guarded(this, [this] {
                if (FWrapable && Width() != FLaidOutWidth) LayoutButtons();
            }));
}

TToolBar::~TToolBar() {
    for (TToolButton* b : FButtons) b->SetParent(nullptr);
    FButtons.clear();
}

TToolButton* TToolBar::Buttons(int index) const {
    // Valid indices run from 0 to ButtonCount() - 1.
    if (index < 0 || index >= ButtonCount()) throw std::out_of_range("Button index out of bounds");
    return FButtons[static_cast<size_t>(index)];
}

void TToolBar::AddButton(TToolButton* button) {
    // Appending makes insertion order the layout order.
    FButtons.push_back(button);
    button->UpdateLook();
    LayoutButtons();
}

void TToolBar::RemoveButton(TToolButton* button) {
    FButtons.erase(std::remove(FButtons.begin(), FButtons.end(), button), FButtons.end());
    LayoutButtons();
}

void TToolBar::LayoutButtons() {
    // Stored before any SetHeight below, so a BoundsChanged raised by that call finds the width
    // unchanged and does not lay out again.
    FLaidOutWidth = Width();
    int x = FIndent;
    int y = 2;
    bool wrapped = false;
    for (TToolButton* b : FButtons) {
        if (!b->Visible()) continue;
        // Separators keep their own width; other buttons take the bar's ButtonWidth, widened to
        // fit the caption plus 12 px when captions show.
        int w = b->IsSeparator() ? b->Width() : FButtonWidth;
        if (!b->IsSeparator() && FShowCaptions)
            w = std::max(w, b->Handle()->fontMetrics().horizontalAdvance(b->Caption()) + 12);
        // x > FIndent keeps the first button of a row on that row even when it is wider than the
        // bar, so no empty rows appear. Trace: width 100 with five 23-px buttons places them at x
        // = 0, 23, 46 and 69; the fifth would end at 92 + 23 > 100, so it wraps to x 0, y 24.
        if (FWrapable && x > FIndent && x + w > FLaidOutWidth) {
            x = FIndent;
            y += FButtonHeight;
            wrapped = true;
        }
        b->SetBounds(x, y, w, FButtonHeight);
        x += w;
    }
    // Only a bar that needs more rows grows; once its buttons fit one row again it
    // goes back to the height it had.
    const int needed = y + FButtonHeight + 2;
    // Already grown: fit the current rows, but never go below the height the bar had before
    // wrapping.
    if (wrapped && FHeightBeforeWrap >= 0) {
        SetHeight(std::max(needed, FHeightBeforeWrap));
    } else if (wrapped && Height() < needed) {
        FHeightBeforeWrap = Height();
        SetHeight(needed);
    } else if (!wrapped && FHeightBeforeWrap >= 0) {
        // The buttons fit one row again: restore the remembered height and forget it.
        const int designed = FHeightBeforeWrap;
        FHeightBeforeWrap = -1;
        SetHeight(designed);
    }
}

void TToolBar::SetWrapable(bool on) {
    FWrapable = on;
    // Turning wrapping off puts every button in one row, which restores the height.
    LayoutButtons();
}

void TToolBar::SetImages(TCustomImageList* images) {
    // Drops the old list's connections to this bar so that list's changes no longer refresh these
    // buttons.
    if (FImages) disconnect(FImages, nullptr, this, nullptr);
    FImages = images;
    auto refresh = [this] {
        for (TToolButton* b : FButtons) b->UpdateLook();
        LayoutButtons();
    };
    if (images) connect(images, &TCustomImageList::Changed, this, Guarded(this, refresh));
    // Applied at once, as well as on each later change of the list.
    refresh();
}

void TToolBar::SetShowCaptions(bool on) {
    FShowCaptions = on;
    for (TToolButton* b : FButtons) b->UpdateLook();
    LayoutButtons();
}

void TToolBar::SetFlat(bool on) {
    FFlat = on;
    // Only the raised look changes, so no relayout is needed.
    for (TToolButton* b : FButtons) b->UpdateLook();
}

void TToolBar::SetButtonWidth(int width) {
    // Sizes and indent are clamped to 0 or more.
    FButtonWidth = std::max(0, width);
    LayoutButtons();
}

void TToolBar::SetButtonHeight(int height) {
    FButtonHeight = std::max(0, height);
    LayoutButtons();
}

void TToolBar::SetIndent(int indent) {
    FIndent = std::max(0, indent);
    LayoutButtons();
}

}  // namespace kv
