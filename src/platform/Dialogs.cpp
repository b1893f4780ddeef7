/*
 * Builds and runs the classic message dialog. CreateMessageDialog makes an unowned TMessageForm,
 * and Build gives it an icon (except for mtCustom), a word-wrapped label and one button per
 * requested TMsgDlgBtn. ArrangeControls then sizes everything in dialog units taken from the
 * form's font, and FontChanged runs that layout again. MessageDlgPos shows the form modally and
 * frees it whether ShowModal returns or throws. With KeyPreview on, Ctrl+C copies the dialog's
 * text to the clipboard.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QStyle>

#include <algorithm>

#include "platform/ExtCtrls.h"
#include "platform/StdCtrls.h"
#include "qt/StdWidgets.h"

namespace kv {

namespace {

// Name becomes the button's component name, Caption its text with "&" access keys, and Result the
// modal result the button closes the dialog with.
struct ButtonInfo {
    const char* Name;
    const char* Caption;
    TModalResult Result;
};

// In TMsgDlgBtn order, which is also the order the buttons stand in.
constexpr ButtonInfo kButtons[] = {
    {"Yes", "&Yes", mrYes},          {"No", "&No", mrNo},
    {"OK", "OK", mrOk},              {"Cancel", "Cancel", mrCancel},
    {"Abort", "&Abort", mrAbort},    {"Retry", "&Retry", mrRetry},
    {"Ignore", "&Ignore", mrIgnore}, {"All", "&All", mrAll},
    {"NoToAll", "N&o to All", mrNoToAll}, {"YesToAll", "Yes to &All", mrYesToAll},
    {"Help", "&Help", mrNone},
};

// mtCustom yields nullptr, so Build falls back to the application's display name for the caption.
const char* TypeCaption(TMsgDlgType type) {
    switch (type) {
        case mtWarning: return "Warning";
        case mtError: return "Error";
        case mtInformation: return "Information";
        case mtConfirmation: return "Confirm";
        case mtCustom: break;
    }
    return nullptr;
}

// Build asks for an icon only when the type is not mtCustom, so in practice the default branch
// serves mtConfirmation.
QStyle::StandardPixmap TypeIcon(TMsgDlgType type) {
    switch (type) {
        case mtWarning: return QStyle::SP_MessageBoxWarning;
        case mtError: return QStyle::SP_MessageBoxCritical;
        case mtInformation: return QStyle::SP_MessageBoxInformation;
        default: return QStyle::SP_MessageBoxQuestion;
    }
}

// Classic dialog units in pixels, from the average width of the letters and the
// height of a line of the font.
QSize DialogUnits(const QFont& font) {
    // The width of all 52 letters divided by 52 gives the average letter width: an advance of 312
    // pixels gives 6.
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QSize(metrics.horizontalAdvance(letters) / 52, metrics.height());
}

int MulDiv(int value, int numerator, int denominator) {
    // Rounds to the nearest integer by adding half the denominator before dividing, with the
    // product taken in long long: MulDiv(8, 6, 4) = (48 + 2) / 4 = 12.
    return static_cast<int>((static_cast<long long>(value) * numerator + denominator / 2) / denominator);
}

// The layout constants of the classic dialog, in dialog units.
constexpr int kHorzMargin = 8;
constexpr int kVertMargin = 8;
constexpr int kHorzSpacing = 10;
constexpr int kVertSpacing = 10;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonSpacing = 4;
constexpr int kIconSize = 32;

bool HasButton(TMsgDlgButtons buttons, TMsgDlgBtn b) { return buttons.Contains(b); }

}  // namespace

// These three index kButtons by the enum value, so b must lie between mbYes and mbHelp.
QString MsgDlgButtonName(TMsgDlgBtn b) { return QString::fromLatin1(kButtons[b].Name); }
QString MsgDlgButtonCaption(TMsgDlgBtn b) { return QString::fromLatin1(kButtons[b].Caption); }
TModalResult MsgDlgButtonResult(TMsgDlgBtn b) { return kButtons[b].Result; }

// ---- TMessageForm -------------------------------------------------------------------

TMessageForm::TMessageForm(TComponent* AOwner) : TForm(AOwner) {
    // KeyPreview lets the form's OnKeyDown see keys before the focused button does, which is what
    // CustomKeyDown needs for Ctrl+C.
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetKeyPreview(true);
    OnKeyDown = Handler(this, &TMessageForm::CustomKeyDown);
}

// Gives nullptr for a button that was not requested.
TButton* TMessageForm::Button(TMsgDlgBtn b) const { return FButtons[b]; }

void TMessageForm::Build(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    FDialogType = type;
    const char* caption = TypeCaption(type);
    SetCaption(caption ? QString::fromLatin1(caption) : QGuiApplication::applicationDisplayName());
    if (type != mtCustom) {
        FImage = CreateNamed<TImage>(this, "Image");
        FImage->SetParent(this);
        const QIcon icon = QApplication::style()->standardIcon(TypeIcon(type));
        FImage->Picture()->Bitmap()->FromQImage(icon.pixmap(kIconSize, kIconSize).toImage());
    }
    FMessage = CreateNamed<TLabel>(this, "Message");
    FMessage->SetParent(this);
    // The text is shown as it is: an "&" in a message is no access key.
    FMessage->SetShowAccelChar(false);
    FMessage->SetAutoSize(false);
    FMessage->SetWordWrap(true);
    FMessage->SetCaption(text);

    // OK is the default button, else Yes, else Retry; Retry takes that role only if it was
    // requested. Cancel is the cancel button, else No, else OK. For mbYes and mbNo, Yes is the
    // default and No is the cancel button; for mbOK alone, OK is both.
    const bool hasDefault = HasButton(buttons, mbOK) || HasButton(buttons, mbYes);
    const TMsgDlgBtn defaultButton = HasButton(buttons, mbOK) ? mbOK : hasDefault ? mbYes : mbRetry;
    const TMsgDlgBtn cancelButton = HasButton(buttons, mbCancel) ? mbCancel
                                    : HasButton(buttons, mbNo)   ? mbNo
                                                                 : mbOK;
    // Buttons are made in enum order, and ArrangeControls walks FButtons in the same order, so
    // this also fixes their left-to-right order.
    for (int i = mbYes; i <= mbHelp; ++i) {
        const auto b = static_cast<TMsgDlgBtn>(i);
        if (!HasButton(buttons, b)) continue;
        auto* button = CreateNamed<TButton>(this, MsgDlgButtonName(b));
        button->SetParent(this);
        button->SetCaption(MsgDlgButtonCaption(b));
        button->SetModalResult(MsgDlgButtonResult(b));
        if (b == defaultButton) button->SetDefault(true);
        if (b == cancelButton) button->SetCancel(true);
        FButtons[b] = button;
    }
    // FBuilt is set only after every control exists, so a FontChanged that arrives earlier leaves
    // ArrangeControls doing nothing.
    FBuilt = true;
    ArrangeControls();
}

void TMessageForm::ArrangeControls() {
    if (!FBuilt) return;
    // Horizontal values are in quarters of the average letter width and vertical ones in eighths
    // of the line height. With 6x16 units: horzMargin 12, vertMargin 16, buttonHeight 28,
    // buttonWidth 75.
    const QSize du = DialogUnits(Font()->ToQFont());
    const int horzMargin = MulDiv(kHorzMargin, du.width(), 4);
    const int vertMargin = MulDiv(kVertMargin, du.height(), 8);
    const int horzSpacing = MulDiv(kHorzSpacing, du.width(), 4);
    const int vertSpacing = MulDiv(kVertSpacing, du.height(), 8);
    const int buttonHeight = MulDiv(kButtonHeight, du.height(), 8);
    const int buttonSpacing = MulDiv(kButtonSpacing, du.width(), 4);

    // Every button is as wide as the widest caption needs, at least the classic width.
    int buttonWidth = MulDiv(kButtonWidth, du.width(), 4);
    int buttonCount = 0;
    for (TButton* button : FButtons) {
        if (!button) continue;
        ++buttonCount;
        const QFontMetrics metrics(button->Font()->ToQFont());
        // TextShowMnemonic measures the caption without its "&" access-key markers.
        const int textWidth = metrics.boundingRect(QRect(), Qt::TextShowMnemonic, button->Caption()).width();
        // The platform's button frame may need more than the classic 8 pixels.
        buttonWidth = std::max({buttonWidth, textWidth + 8, PushButton(button)->sizeHint().width()});
    }

    // The text wraps at half the screen's width.
    FMessage->SetWidth(std::max(1, Screen()->Width() / 2));
    // TextExtent is read after the width is set, so the text is measured at that wrap width.
    const QSize text = FMessage->TextExtent();
    int iconTextWidth = text.width();
    int iconTextHeight = text.height();
    // Icon and text stand side by side: their width adds the icon and a spacing, and their height
    // is the taller of the two.
    if (FImage) {
        iconTextWidth += kIconSize + horzSpacing;
        iconTextHeight = std::max(iconTextHeight, kIconSize);
    }
    // Three 75-pixel buttons with 6-pixel gaps give a group width of 225 + 12 = 237.
    const int groupWidth = buttonWidth * buttonCount + buttonSpacing * std::max(0, buttonCount - 1);
    SetClientWidth(std::max(iconTextWidth, groupWidth) + horzMargin * 2);
    SetClientHeight(iconTextHeight + buttonHeight + vertSpacing + vertMargin * 2);

    if (FImage) FImage->SetBounds(horzMargin, vertMargin, kIconSize, kIconSize);
    // The label starts after the icon and its spacing, or at the margin when there is no icon.
    FMessage->SetBounds(iconTextWidth - text.width() + horzMargin, vertMargin, text.width(), text.height());
    // The buttons are centred on the client width, one vertical spacing below the icon and text.
    int x = (ClientWidth() - groupWidth) / 2;
    for (TButton* button : FButtons) {
        if (!button) continue;
        button->SetBounds(x, iconTextHeight + vertMargin + vertSpacing, buttonWidth, buttonHeight);
        x += buttonWidth + buttonSpacing;
    }
}

void TMessageForm::FontChanged() {
    TForm::FontChanged();
    // The text and the captions take another size in another font.
    ArrangeControls();
}

QString TMessageForm::GetFormText() const {
    // The text is built from dashed dividers and CRLF line breaks around the caption, the message
    // and the button captions. Buttons are taken in component (creation) order, three spaces
    // apart, with "&" removed.
    const QString divider = QString(27, QLatin1Char('-')) + QStringLiteral("\r\n");
    QString captions;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* button = qobject_cast<TButton*>(Components(i))) captions += button->Caption() + QStringLiteral("   ");
    captions.remove(QLatin1Char('&'));
    return divider + Caption() + QStringLiteral("\r\n") + divider + (FMessage ? FMessage->Caption() : QString()) +
           QStringLiteral("\r\n") + divider + captions + QStringLiteral("\r\n") + divider;
}

void TMessageForm::CustomKeyDown(TObject*, std::uint16_t& key, TShiftState shift) {
    // Only Ctrl alone counts, not Ctrl with Shift or Alt. Zeroing key consumes it, so the focused
    // control does not act on it.
    if (shift == TShiftState(ssCtrl) && key == 'C') {
        QGuiApplication::clipboard()->setText(GetFormText());
        key = 0;
    }
}

// ---- functions ----------------------------------------------------------------------

TForm* CreateMessageDialog(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    // The form has no owner, so the caller must free it, as MessageDlgPos does.
    auto* form = TForm::Create<TMessageForm>(nullptr);
    form->Build(text, type, buttons);
    return form;
}

TModalResult MessageDlgPos(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext, int x,
                           int y) {
    TForm* form = CreateMessageDialog(text, type, buttons);
    // ShowModal may run code that destroys the form, so it is freed only while the QPointer still
    // sees it.
    QPointer<TForm> alive(form);
    form->HelpContext = helpContext;
    // A negative coordinate means that axis is not given. If either one is given, the
    // screen-centre position is dropped and only the given axes are set: x = 100, y = -1 sets Left
    // alone.
    if (x >= 0 || y >= 0) {
        form->SetPosition(poDesigned);
        if (x >= 0) form->SetLeft(x);
        if (y >= 0) form->SetTop(y);
    }
    TModalResult result = mrCancel;
    try {
        result = form->ShowModal();
    } catch (...) {
        if (alive) form->Free();
        throw;
    }
    if (alive) form->Free();
    return result;
}

TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
    return MessageDlgPos(text, type, buttons, helpContext, -1, -1);
}

// With mtCustom there is no icon and the caption is the application's name; the one OK button is
// both default and cancel.
void ShowMessage(const QString& text) { MessageDlg(text, mtCustom, MsgDlgButton(mbOK), 0); }

}  // namespace kv
