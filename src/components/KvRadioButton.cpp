#include "components/KvRadioButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <cstdint>

#include "platform/CreateControl.h"
#include "platform/Dispatch.h"
#include "platform/Graphics.h"
#include "platform/StdCtrls.h"

namespace kv {

// The native button: it draws the circle, and the control paints the caption
// over it. A click does not check the button by itself; the control decides, as
// it may refuse (a group that cannot be modified).
class TKvRadioWidget : public QRadioButton {
public:
    explicit TKvRadioWidget(QWidget* parent = nullptr) : QRadioButton(parent) { setAutoExclusive(false); }
    // Whether a press and release at p click the button (circle or caption).
    bool HitsButton(const QPoint& p) const { return hitButton(p); }
    // The button's paint site; null: the native look, caption included.
    void SetSite(IPaintSite* site) { FSite = site; }

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent* event) override {
        if (!FSite) {
            QRadioButton::paintEvent(event);
            return;
        }
        // The native look without its caption: the control draws the caption
        // itself, and where it takes its parent's colour nothing may show below.
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        painter.drawControl(QStyle::CE_RadioButton, option);
        FSite->SitePaint(painter);
    }

private:
    IPaintSite* FSite = nullptr;
};

namespace {
QRadioButton* NativeButtonOf(const TControl* control) { return static_cast<QRadioButton*>(control->Handle()); }
}  // namespace

int RadioCaptionOffset(int points) {
    struct Band {
        int From, To, Offset;
    };
    static constexpr Band kBands[] = {
        {1, 8, 17},   {9, 15, 19},  {16, 17, 20}, {18, 23, 21}, {24, 29, 23}, {30, 35, 25},
        {36, 41, 27}, {42, 43, 29}, {44, 60, 31}, {61, 80, 39},
    };
    for (const Band& b : kBands)
        if (points >= b.From && points <= b.To) return b.Offset;
    return 44;
}

TKvRadioButton::TKvRadioButton(TComponent* AOwner) : TWinControl(AOwner, NewChildWidget<TKvRadioWidget>(AOwner)) {
    static_cast<TKvRadioWidget*>(FHandle.data())->SetSite(this);
    FCanvas = new TCanvas(this);
    NativeButtonOf(this)->setFocusPolicy(Qt::StrongFocus);
    SetBounds(Left(), Top(), 113, 17);
    // A button shows on the colour of what it sits on, as the classic controls do.
    SetParentColor(true);
    SetTabStop(false);
    SyncNativeCheck();
    ApplyLayoutDirection();
    connect(NativeButtonOf(this), &QAbstractButton::clicked, this, Guarded(this, [this] { ButtonClicked(); }));
}

// The widget goes later, with the control: it paints natively from then on.
TKvRadioButton::~TKvRadioButton() {
    if (FHandle) static_cast<TKvRadioWidget*>(FHandle.data())->SetSite(nullptr);
}

void TKvRadioButton::SitePaint(QPainter& painter) {
    Dispatch(this, [&] { PaintCaption(painter); });
}

QString TKvRadioButton::GetText() const { return NativeButtonOf(this)->text(); }

void TKvRadioButton::SetText(const QString& text) {
    if (text == NativeButtonOf(this)->text()) return;
    NativeButtonOf(this)->setText(text);
    Perform(CM_TEXTCHANGED);
}

void TKvRadioButton::SetAlignment(TAlignment alignment) {
    if (alignment == FAlignment) return;
    FAlignment = alignment;
    ApplyLayoutDirection();
}

void TKvRadioButton::SetBiDiMode(TBiDiMode mode) {
    if (mode == FBiDiMode) return;
    FBiDiMode = mode;
    ApplyLayoutDirection();
}

bool TKvRadioButton::CaptionOnLeft() const { return (FAlignment == taLeftJustify) != UseRightToLeftAlignment(); }

void TKvRadioButton::ApplyLayoutDirection() {
    NativeButtonOf(this)->setLayoutDirection(CaptionOnLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    Invalidate();
}

void TKvRadioButton::SyncNativeCheck() {
    FSyncing = true;
    NativeButtonOf(this)->setChecked(FChecked);
    FSyncing = false;
}

void TKvRadioButton::SetChecked(bool on) {
    if (on == FChecked) return;
    FChecked = on;
    SetTabStop(on);
    SyncNativeCheck();
    if (!on) return;
    TurnSiblingsOff();
    Perform(CM_CHANGED, 0, ControlParam(this));
    // Buttons checked while a form is being built raise nothing.
    if (!IsLoading()) Click();
}

void TKvRadioButton::TurnSiblingsOff() {
    TWinControl* parent = Parent();
    if (!parent) return;
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* sibling = qobject_cast<TKvRadioButton*>(parent->Controls(i)); sibling && sibling != this)
            sibling->SetChecked(false);
}

void TKvRadioButton::ButtonClicked() { SetChecked(true); }

void TKvRadioButton::ButtonDblClicked() { DblClick(); }

void TKvRadioButton::WndProc(TMessage& message) {
    switch (message.Msg) {
        case CM_DIALOGCHAR:
            if (IsAccel(static_cast<std::uint16_t>(message.WParam), GetText()) && CanFocus()) {
                SetFocus();
                message.Result = 1;
                return;
            }
            break;
        case CM_ENABLEDCHANGED:
        case CM_TEXTCHANGED: Invalidate(); break;
        default: break;
    }
    TWinControl::WndProc(message);
}

bool TKvRadioButton::WidgetEvent(QWidget* widget, QEvent* event) {
    // The native button takes the second press of a double click as a press
    // (and so as a click); the double click itself is the notification.
    if (event->type() == QEvent::MouseButtonDblClick && widget == FHandle &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        QPointer<TKvRadioButton> alive(this);
        ButtonDblClicked();
        if (!alive) return true;
    }
    return TWinControl::WidgetEvent(widget, event);
}

void TKvRadioButton::ClickFromModel(TShiftState shift, int x, int y) {
    QPointer<TKvRadioButton> alive(this);
    TWinControl::ClickFromModel(shift, x, y);
    // A handler of the press or release may have freed the button.
    if (!alive || !FHandle) return;
    auto* native = static_cast<TKvRadioWidget*>(FHandle.data());
    // Emits clicked (the control checks itself in ButtonClicked); nothing when
    // disabled.
    if (native->HitsButton(QPoint(x, y))) native->click();
}

void TKvRadioButton::FontChanged() {
    TWinControl::FontChanged();
    Invalidate();
}

QRect TKvRadioButton::CaptionArea() const {
    const int offset = RadioCaptionOffset(Font()->Size());
    QRect r(0, 0, ClientWidth(), ClientHeight());
    if (CaptionOnLeft())
        r.setRight(r.right() - offset);
    else
        r.setLeft(r.left() + offset);
    return r;
}

void TKvRadioButton::PaintCaption(QPainter& painter) {
    const QRect area = CaptionArea();
    FCanvas->SetPainter(&painter);
    FCanvas->SetFont(Font());
    // With the parent's colour the parent's own painting shows through (a style
    // may paint a page lighter than the colour it has); a colour of its own is
    // filled in around the caption.
    if (!ParentColor()) {
        FCanvas->Brush()->SetColor(Color());
        FCanvas->Pen()->SetColor(Color());
        FCanvas->FillRect(area.adjusted(-4, -4, 4, 4));
    }
    const int align = UseRightToLeftAlignment() ? Qt::AlignRight : Qt::AlignLeft;
    FCanvas->DrawText(area, GetText(), align | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic);
    FCanvas->SetPainter(nullptr);
}

}  // namespace kv
