#include "components/F2Button.h"

#include <algorithm>

#include "platform/Dialogs.h"
#include "platform/Forms.h"

namespace kv {

namespace {

const QString kSecondButtonError = QStringLiteral("不能同时有两个 F2Button 指到同一个 Edit.");

}  // namespace

TControl* LookupReceiver(TWinControl* control) {
    if (auto* owner = qobject_cast<TControl*>(control->Owner())) return owner;
    return GetParentForm(control);
}

TF2Button::TF2Button(TComponent* AOwner) : TGSpeedButton(AOwner) {
    SetGlyphIndex(8);
    SetFlat(true);
}

TF2Button::~TF2Button() { FLink.Unbind(); }

void TF2Button::SetAutoAlign(bool on) {
    FAutoAlign = on;
    AlignToControl();
}

void TF2Button::SetF2Control(TWinControl* control) {
    if (control) {
        if (control == FF2Control) return;
        if (OtherButtonBoundTo(control)) {
            MessageDlg(kSecondButtonError, mtError, MsgDlgButton(mbOK));
            return;
        }
    }
    FLink.Unbind();
    FF2Control = control;
    WatchControl();
    AlignToControl();
}

void TF2Button::SetGap(int gap) {
    gap = std::clamp(gap, 0, 255);
    if (gap == FGap) return;
    FGap = gap;
    AlignToControl();
}

void TF2Button::Click() {
    QPointer<TF2Button> alive(this);
    TGSpeedButton::Click();
    if (!alive) return;
    QPointer<TWinControl> control = FF2Control.data();
    if (!control || !control->Enabled()) return;
    // Focusing runs the exit handler of the control left, which may keep the
    // focus where it was or free things: only a control that got the focus is
    // looked up.
    if (control->CanFocus()) control->SetFocus();
    if (!control || !control->Focused()) return;
    if (TControl* receiver = LookupReceiver(control))
        receiver->Perform(WM_LOOKUPREQUEST, 0, ControlParam(control.data()));
}

void TF2Button::AlignToControl() {
    if (!FF2Control || !FAutoAlign) return;
    const int side = FF2Control->Height();
    SetBounds(FF2Control->Left() + FF2Control->Width() + FGap, FF2Control->Top(), side, side);
}

TF2Button* TF2Button::OtherButtonBoundTo(const TWinControl* control) const {
    const TWinControl* parent = Parent();
    if (!parent) return nullptr;
    auto boundOther = [&](QObject* candidate) -> TF2Button* {
        auto* button = qobject_cast<TF2Button*>(candidate);
        return button && button != this && button->F2Control() == control ? button : nullptr;
    };
    // The buttons placed on the parent, and those it owns (a parent built with
    // its own buttons, as a panel may be).
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (TF2Button* other = boundOther(parent->Controls(i))) return other;
    for (int i = 0; i < parent->ComponentCount(); ++i)
        if (TF2Button* other = boundOther(parent->Components(i))) return other;
    return nullptr;
}

void TF2Button::WatchControl() {
    // The button follows the control as it is moved or resized. Its visibility
    // stays the button's own: a form may hide a button on purpose, and showing
    // the control again must not bring it back.
    FLink.Bind(this, FF2Control, [this](TControlChange change) {
        if (change == TControlChange::Bounds)
            AlignToControl();
        else if (change == TControlChange::Gone)
            FF2Control = nullptr;
    });
}

}  // namespace kv
