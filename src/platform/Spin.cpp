/*
 * Implements the spin edit: an integer line edit with two auto-repeating arrow buttons laid over
 * its right edge. Init makes the buttons children of the line edit, keeps typed text out from
 * under them and sends their clicks to UpClick and DownClick. WidgetEvent places the buttons again
 * whenever the line edit is resized. Value, SetValue, the clicks and DoExit all pass numbers
 * through CheckValue, so MinValue and MaxValue apply the same way everywhere. Typing is filtered
 * twice: KeyDown handles the arrow keys and blocks Delete, cut and paste while the editor is
 * closed, and KeyPress drops every character IsValidChar refuses.
 */
#include "platform/Spin.h"

#include <QEvent>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include "platform/CreateControl.h"
#include "platform/Dispatch.h"
#include "qt/StdWidgets.h"

namespace kv {

namespace {

constexpr int kButtonWidth = 15;

// Parses in base 10 after trimming whitespace. It returns false for empty text, for text that is
// not a number and for numbers outside int, so callers check the result before using value.
bool ParseInteger(const QString& text, int& value) {
    bool ok = false;
    value = text.trimmed().toInt(&ok, 10);
    return ok;
}

// With auto-repeat, holding a button keeps stepping. NoFocus leaves the focus and the caret in the
// line edit when a button is clicked.
QToolButton* NewSpinButton(QWidget* parent, Qt::ArrowType arrow) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    return button;
}

}  // namespace

// Hands a new QLineEdit child to the protected constructor; a subclass can pass its own line edit
// instead.
TSpinEdit::TSpinEdit(TComponent* AOwner) : TSpinEdit(AOwner, NewChildWidget<QLineEdit>(AOwner)) {}

TSpinEdit::TSpinEdit(TComponent* AOwner, QLineEdit* handle) : TCustomEdit(AOwner, handle) { Init(); }

void TSpinEdit::Init() {
    FUpButton = NewSpinButton(LineEdit(this), Qt::UpArrow);
    FDownButton = NewSpinButton(LineEdit(this), Qt::DownArrow);
    // Named, so a test can find them in the widget tree.
    FUpButton->setObjectName(QStringLiteral("UpButton"));
    FDownButton->setObjectName(QStringLiteral("DownButton"));
    // A right margin as wide as the buttons keeps the text from running under them.
    LineEdit(this)->setTextMargins(0, 0, kButtonWidth, 0);
    connect(FUpButton, &QToolButton::clicked, this, Guarded(this, [this] { UpClick(); }));
    connect(FDownButton, &QToolButton::clicked, this, Guarded(this, [this] { DownClick(); }));
    PlaceButtons();
}

// The up button gets the upper half and the down button the rest, so an odd height favours the
// down button: a 21-pixel edit gives 10 and 11.
void TSpinEdit::PlaceButtons() {
    const QRect r = LineEdit(this)->rect();
    const int upper = r.height() / 2;
    FUpButton->setGeometry(r.width() - kButtonWidth, 0, kButtonWidth, upper);
    FDownButton->setGeometry(r.width() - kButtonWidth, upper, kButtonWidth, r.height() - upper);
}

int TSpinEdit::CheckValue(int value) const {
    // Equal bounds mean no limit, so the default 0/0, and also 5/5, let any value through. With
    // Min 1 and Max 10, 0 becomes 1 and 12 becomes 10.
    if (FMaxValue == FMinValue) return value;
    if (value < FMinValue) return FMinValue;
    if (value > FMaxValue) return FMaxValue;
    return value;
}

int TSpinEdit::Value() const {
    int value = 0;
    // Text that is no number reads as MinValue before clamping, so a blank edit reads 0 with the
    // defaults.
    if (!ParseInteger(Text(), value)) value = FMinValue;
    return CheckValue(value);
}

void TSpinEdit::SetValue(int value) { SetTextValue(QString::number(CheckValue(value))); }

void TSpinEdit::UpClick() {
    if (ReadOnly()) return;
    // The sum is taken in long long so INT_MAX plus 1 cannot overflow. It is clamped back into
    // int, and SetValue then clamps it to the range: 2147483647 plus 1 stays 2147483647.
    const long long next = static_cast<long long>(Value()) + FIncrement;
    SetValue(static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX)));
}

void TSpinEdit::DownClick() {
    if (ReadOnly()) return;
    const long long next = static_cast<long long>(Value()) - FIncrement;
    SetValue(static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX)));
}

bool TSpinEdit::IsValidChar(QChar key) const {
    const bool valid = key.isDigit() || key == QLatin1Char('+') || key == QLatin1Char('-') ||
                       key == QLatin1Char('.') || key.unicode() < 32;
    // With the editor closed, the printable characters that are otherwise valid are refused, and
    // so is backspace; other control characters still pass.
    if (!FEditorEnabled && valid && (key.unicode() >= 32 || key.unicode() == VK_BACK)) return false;
    return valid;
}

void TSpinEdit::KeyDown(std::uint16_t& key, TShiftState shift) {
    // The base handler sees the key first. Arrow keys then step the value and are zeroed, so
    // nothing after this acts on them again.
    TCustomEdit::KeyDown(key, shift);
    switch (key) {
        case VK_UP:
            UpClick();
            key = 0;
            break;
        case VK_DOWN:
            DownClick();
            key = 0;
            break;
        case VK_DELETE:
            if (!FEditorEnabled) key = 0;
            break;
        case 'V':
        case 'X':
            // No pasting or cutting into a closed editor either.
            if (!FEditorEnabled && (shift & ssCtrl)) key = 0;
            break;
        default: break;
    }
}

void TSpinEdit::KeyPress(QChar& key) {
    // Enter passes on (the form's default button); other invalid characters are
    // swallowed before anyone sees them.
    if (key != QLatin1Char('\r') && !IsValidChar(key)) {
        key = QChar();
        return;
    }
    TCustomEdit::KeyPress(key);
}

void TSpinEdit::DoExit() {
    TCustomEdit::DoExit();
    int value = 0;
    // Only a parsable number outside the range is rewritten. With Min 1 and Max 10, "15" becomes
    // "10" on exit, while "abc" or a blank edit is left as it is.
    if (ParseInteger(Text(), value) && CheckValue(value) != value) SetValue(value);
}

bool TSpinEdit::WidgetEvent(QWidget* widget, QEvent* event) {
    // Only a resize of the line edit itself moves the buttons; the event still goes on to the base
    // handler.
    if (event->type() == QEvent::Resize && widget == FHandle) PlaceButtons();
    return TCustomEdit::WidgetEvent(widget, event);
}

}  // namespace kv
