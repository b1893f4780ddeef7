/*
 * Base for dialog forms: a fixed dialog border, key preview, and Enter moving focus to the next
 * control. F2, F3 and F4 reach the DoF2Key to DoF4Key hooks in two ways: as real key presses aimed
 * at the active control, or as user messages that carry their target control in LParam. By default
 * each hook focuses its control if that control can take focus.
 */
#include "forms/KVDialogCF.h"

#include "platform/Grids.h"
#include "platform/StdCtrls.h"
#include "localize/CodeConverter.h"

namespace kv {

TfrmKVDialog::TfrmKVDialog(TComponent* AOwner) : TKVForm(AOwner) {
    SetBorderStyle(bsDialog);
    SetClientWidth(394);
    SetClientHeight(322);
    SetKeyPreview(true);
    Font()->SetName(QStringLiteral("宋体"));
    Font()->SetHeight(-13);
}

void TfrmKVDialog::FormCreate(TObject* Sender) {
    TKVForm::FormCreate(Sender);
    KvConverter->ConvertForm(this);
    // This runs after ConvertForm, so an owning form's caption replaces whatever caption the
    // conversion gave the dialog.
    if (auto* owner = qobject_cast<TForm*>(Owner())) SetCaption(owner->Caption());
}

void TfrmKVDialog::FocusIfPossible(TWinControl* control) {
    if (control && control->CanFocus()) control->SetFocus();
}

void TfrmKVDialog::DoF2Key(std::uint16_t&, TWinControl* Control) { FocusIfPossible(Control); }
void TfrmKVDialog::DoF3Key(std::uint16_t&, TWinControl* Control) { FocusIfPossible(Control); }
void TfrmKVDialog::DoF4Key(std::uint16_t&, TWinControl* Control) { FocusIfPossible(Control); }

// WM_USER + 10 to + 12 act as F2 to F4 aimed at the LParam control. They return without reaching
// the base WndProc.
void TfrmKVDialog::WndProc(TMessage& message) {
    std::uint16_t key = 0;
    auto* control = ParamControl<TWinControl>(message.LParam);
    switch (message.Msg) {
        case WM_USER + 10:
            key = VK_F2;
            DoF2Key(key, control);
            return;
        case WM_USER + 11:
            key = VK_F3;
            DoF3Key(key, control);
            return;
        case WM_USER + 12:
            key = VK_F4;
            DoF4Key(key, control);
            return;
        default: TKVForm::WndProc(message);
    }
}

// The base handler runs first and may change key before the F-key checks see it.
void TfrmKVDialog::KeyDown(std::uint16_t& key, TShiftState shift) {
    TKVForm::KeyDown(key, shift);
    if (key == VK_F2)
        DoF2Key(key, ActiveControl());
    else if (key == VK_F3)
        DoF3Key(key, ActiveControl());
    else if (key == VK_F4)
        DoF4Key(key, ActiveControl());
}

void TfrmKVDialog::KeyPress(QChar& key) {
    TKVForm::KeyPress(key);
    if (key != QChar(13)) return;
    TWinControl* active = ActiveControl();
    // Multi-line edits and grids keep their Enter.
    if (qobject_cast<TCustomMemo*>(active) || qobject_cast<TCustomGrid*>(active)) return;
    // Clearing the key keeps the Enter from reaching the focused control.
    key = QChar();
    SelectNext(active, true, true);
}

}  // namespace kv
