/*
 * Labelled edits whose label, and for the lookup edit also a button, are owned sibling controls
 * placed next to the edit rather than inside it. Each override that moves, re-parents, enables or
 * shows the edit passes the same change to its companion and then places the companion again.
 * Notification clears the companion reference once that control is freed, so later calls skip it.
 * The label subclass places itself again after its own size changes, and the button subclass hands
 * its click to ButtonClick, which either calls OnDialog or focuses the edit and sends a lookup
 * request.
 */
#include "components/KvnEdit.h"

#include "components/F2Button.h"
#include "platform/Forms.h"

namespace kv {

// ---- TKvEdit ------------------------------------------------------------------------

// The owned label. It stays a TLabel to everyone else; a new caption or font
// resizes it, after which it goes back to its place beside the edit.
class TKvEdit::TEditLabel : public TLabel {
public:
    explicit TEditLabel(TKvEdit* edit) : TLabel(edit) {}

protected:
    void AdjustBounds() override {
        // The base class sizes the label to its text first, so the placement below uses the new
        // width and height.
        TLabel::AdjustBounds();
        // Null while the edit itself is being torn down.
        if (auto* edit = qobject_cast<TKvEdit*>(Owner())) edit->PlaceLabel();
    }
};

TKvEdit::TKvEdit(TComponent* AOwner) : TEdit(AOwner) {
    auto* label = new TEditLabel(this);
    label->SetName(QStringLiteral("EditLabel"));
    label->SetCaption(QString());
    label->SetFocusControl(this);
    FEditLabel = label;
    // With the defaults this puts the label left of the edit with 4 px between them.
    PlaceLabel();
}

// Empty once the label has been freed.
QString TKvEdit::Caption() const { return FEditLabel ? FEditLabel->Caption() : QString(); }

void TKvEdit::SetCaption(const QString& caption) {
    if (!FEditLabel) return;
    FEditLabel->SetCaption(caption);
    // A new caption changes the label's width, which the left position depends on.
    PlaceLabel();
}

void TKvEdit::SetLabelPosition(TLabelPosition position) {
    FLabelPosition = position;
    PlaceLabel();
}

void TKvEdit::SetLabelSpacing(int spacing) {
    // A negative spacing is ignored and the old value is kept.
    if (spacing < 0) return;
    FLabelSpacing = spacing;
    PlaceLabel();
}

void TKvEdit::PlaceLabel() {
    if (!FEditLabel) return;
    TLabel* label = FEditLabel;
    // Left and right positions centre the label on the edit's height: edit Top 10, Height 24 and
    // label Height 16 give top 14.
    const int centredTop = Top() + (Height() - label->Height()) / 2;
    int left = Left();
    int top = centredTop;
    switch (FLabelPosition) {
        case lpAbove: top = Top() - label->Height() - FLabelSpacing; break;
        case lpBelow: top = Top() + Height() + FLabelSpacing; break;
        // The label's right edge sits spacing px left of the edit: Left 100, label width 40 and
        // spacing 4 give left 56.
        case lpLeft: left = Left() - label->Width() - FLabelSpacing; break;
        case lpRight: left = Left() + Width() + FLabelSpacing; break;
    }
    // Only the position changes; the label keeps its own size.
    label->SetBounds(left, top, label->Width(), label->Height());
}

void TKvEdit::SetBounds(int left, int top, int width, int height) {
    TEdit::SetBounds(left, top, width, height);
    PlaceLabel();
}

void TKvEdit::SetParent(TWinControl* parent) {
    TEdit::SetParent(parent);
    // The label is a sibling, not a child, so it must share the edit's parent.
    if (FEditLabel) FEditLabel->SetParent(parent);
}

void TKvEdit::SetEnabled(bool on) {
    TEdit::SetEnabled(on);
    if (FEditLabel) FEditLabel->SetEnabled(on);
}

void TKvEdit::SetVisible(bool on) {
    TEdit::SetVisible(on);
    if (FEditLabel) FEditLabel->SetVisible(on);
}

void TKvEdit::Notification(TComponent* component, TOperation operation) {
    TEdit::Notification(component, operation);
    // Clears the reference when the owned label is freed, so every later call skips the label.
    if (operation == opRemove && FEditLabel.Is(component)) FEditLabel = nullptr;
}

// ---- TKvDBEdit ----------------------------------------------------------------------

void TKvDBEdit::SetDataField(const QString& field) {
    FDataField = field;
    // Only at design time and with a label; FieldDisplayLabelOf fills the caption and reports
    // whether a field was found.
    if (!ComponentState().testFlag(csDesigning) || !EditLabel()) return;
    QString caption;
    if (FieldDisplayLabelOf(this, caption)) SetCaption(caption);
}

// ---- TKvBtnDBEdit -------------------------------------------------------------------

// The owned button. It stays a TGSpeedButton to everyone else; after its own
// click (OnClick) it lets the edit act.
class TKvBtnDBEdit::TLookupButton : public TGSpeedButton {
public:
    explicit TLookupButton(TKvBtnDBEdit* edit) : TGSpeedButton(edit) {}

    void Click() override {
        QPointer<TLookupButton> alive(this);
        TGSpeedButton::Click();
        // The button's own click handler may have freed it; the edit is asked to act only when the
        // button survived.
        if (!alive) return;
        // The cast gives null when the owner is not a TKvBtnDBEdit, and then nothing more happens.
        if (auto* edit = qobject_cast<TKvBtnDBEdit*>(Owner())) edit->ButtonClick();
    }
};

TKvBtnDBEdit::TKvBtnDBEdit(TComponent* AOwner) : TKvDBEdit(AOwner) {
    auto* button = new TLookupButton(this);
    button->SetName(QStringLiteral("F2Button"));
    button->SetFlat(true);
    button->SetGlyphIndex(FGlyphIndex);
    FButton = button;
    PlaceButton();
}

void TKvBtnDBEdit::SetButtonSpacing(int spacing) {
    FButtonSpacing = spacing;
    PlaceButton();
}

void TKvBtnDBEdit::SetGlyphIndex(int index) {
    FGlyphIndex = index;
    if (FButton) FButton->SetGlyphIndex(index);
}

void TKvBtnDBEdit::SetButtonHint(const QString& hint) {
    FButtonHint = hint;
    if (FButton) FButton->SetHint(hint);
}

void TKvBtnDBEdit::PlaceButton() {
    if (!FButton) return;
    // A square as high as the edit: edit Left 100, Width 120 and Height 24 with spacing 2 give a
    // 24×24 button at 222.
    FButton->SetBounds(Left() + Width() + FButtonSpacing, Top(), Height(), Height());
}

void TKvBtnDBEdit::ButtonClick() {
    // An assigned OnDialog replaces the whole lookup, focus change included.
    if (OnDialog) {
        OnDialog(this);
        return;
    }
    // Focusing runs the exit check of the control left, which may keep the focus
    // there or free things: only an edit that got the focus is looked up.
    QPointer<TKvBtnDBEdit> alive(this);
    // SetFocus can run handlers that free this edit, hence the check of alive right after.
    if (CanFocus()) SetFocus();
    if (!alive || !Focused()) return;
    if (TControl* receiver = LookupReceiver(this)) receiver->Perform(WM_LOOKUPREQUEST, 0, ControlParam(this));
}

void TKvBtnDBEdit::SetBounds(int left, int top, int width, int height) {
    TKvDBEdit::SetBounds(left, top, width, height);
    PlaceButton();
}

void TKvBtnDBEdit::SetParent(TWinControl* parent) {
    TKvDBEdit::SetParent(parent);
    // Like the label, the button is a sibling and follows the edit's parent.
    if (FButton) FButton->SetParent(parent);
}

void TKvBtnDBEdit::SetEnabled(bool on) {
    TKvDBEdit::SetEnabled(on);
    if (FButton) FButton->SetEnabled(on);
}

void TKvBtnDBEdit::SetVisible(bool on) {
    TKvDBEdit::SetVisible(on);
    if (FButton) FButton->SetVisible(on);
}

void TKvBtnDBEdit::Notification(TComponent* component, TOperation operation) {
    TKvDBEdit::Notification(component, operation);
    // Clears the reference when the owned button is freed, so later calls skip it.
    if (operation == opRemove && FButton.Is(component)) FButton = nullptr;
}

}  // namespace kv
