/*
 * Parses an edit mask of the form "mask;savelits;blank" into a row of input and literal positions
 * and uses it to keep a line edit's text in the mask's shape. TMaskLayout turns any value into an
 * edit text of exactly Length characters, with blanks shown by the blank character, and turns an
 * edit text back into Text, with spaces for blanks and literals kept or dropped. When masked,
 * TCustomMaskEdit handles keys, paste, cut, delete and its context menu by building a new edit
 * text through the layout and writing it whole with WriteEditText, so the positions never shift.
 * Edits that bypass those handlers are reshaped from textEdited, and the cursor is kept off
 * literal positions. On exit, a modified text with a required position left blank throws
 * EDBEditError and focus returns to the edit.
 */
#include "platform/Mask.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMenu>

#include <algorithm>
#include "platform/CreateControl.h"
#include "platform/Dispatch.h"
#include "qt/MaskLineEdit.h"
#include "qt/StdWidgets.h"

namespace kv {

// Thrown with EDBEditError by ValidateEdit and caught in DoExit.
const char* const SMaskEditErr = "Invalid input value.  Use escape key to abandon changes";

// ---- TMaskLayout ------------------------------------------------------------------

namespace {

constexpr QChar kFieldSeparator(';');
// A savelits field that starts with this character makes Text drop the mask's literals.
constexpr QChar kNoSave('0');

// The three fields of "mask;savelits;blank"; a backslash in the mask protects the
// character after it, separators included.
struct TMaskFields {
    // Keeps its backslashes, so Parse can still tell which characters were escaped.
    QString Mask;
    QString Save;
    QString Blank;
    // True once a separator followed the mask, even if the savelits field is empty.
    bool HasSave = false;
};

// Only the mask field honours backslash escapes; the rest is split at its next plain separator.
// Example: "(000) 000;0;_" gives Mask "(000) 000", Save "0", Blank "_"; "a\;b;1" gives Mask "a\;b"
// and Save "1".
TMaskFields SplitFields(const QString& editMask) {
    TMaskFields fields;
    int i = 0;
    for (; i < editMask.size(); ++i) {
        const QChar c = editMask.at(i);
        if (c == '\\' && i + 1 < editMask.size()) {
            fields.Mask += c;
            fields.Mask += editMask.at(++i);
            continue;
        }
        if (c == kFieldSeparator) break;
        fields.Mask += c;
    }
    // With no separator, HasSave stays false and Save and Blank stay empty, so literals are saved.
    if (i >= editMask.size()) return fields;
    const QString rest = editMask.mid(i + 1);
    const int second = rest.indexOf(kFieldSeparator);
    fields.HasSave = true;
    fields.Save = second < 0 ? rest : rest.left(second);
    if (second >= 0) fields.Blank = rest.mid(second + 1);
    return fields;
}

TMaskSlot InputSlot(TMaskCharKind kind, bool required, TMaskCase letterCase) {
    TMaskSlot slot;
    slot.Kind = kind;
    slot.Required = required;
    slot.Case = letterCase;
    return slot;
}

TMaskSlot LiteralSlot(QChar ch) {
    TMaskSlot slot;
    slot.Literal = ch;
    return slot;
}

// Only '0' to '9' count, so digits of other scripts are refused.
bool IsAsciiDigit(QChar ch) { return ch >= QChar('0') && ch <= QChar('9'); }

bool KindAccepts(TMaskCharKind kind, QChar ch) {
    switch (kind) {
        case TMaskCharKind::Letter: return ch.isLetter();
        case TMaskCharKind::AlphaNumeric: return ch.isLetter() || IsAsciiDigit(ch);
        case TMaskCharKind::AnyChar: return ch.isPrint();
        case TMaskCharKind::Digit: return IsAsciiDigit(ch);
        case TMaskCharKind::DigitOrSign: return IsAsciiDigit(ch) || ch == '+' || ch == '-';
        case TMaskCharKind::Literal: return false;
    }
    return false;
}

// A case set in the mask by '>' or '<' wins over the edit's CharCase, which only applies where the
// slot says Keep. Example: a Keep slot with ecUpperCase turns 'a' into 'A'.
QChar ApplyCase(QChar ch, TMaskCase maskCase, TEditCharCase editCase) {
    if (maskCase == TMaskCase::Upper || (maskCase == TMaskCase::Keep && editCase == ecUpperCase)) return ch.toUpper();
    if (maskCase == TMaskCase::Lower || (maskCase == TMaskCase::Keep && editCase == ecLowerCase)) return ch.toLower();
    return ch;
}

QString Reversed(const QString& text) {
    QString result = text;
    std::reverse(result.begin(), result.end());
    return result;
}

}  // namespace

// '>', '<' and "<>" set the case for the slots after them, '!' takes no position, and a backslash
// makes the next character a literal. Example: ">LL-00" gives five slots: two required upper-case
// letters, a literal '-' and two required digits.
TMaskLayout TMaskLayout::Parse(const QString& editMask) {
    TMaskLayout layout;
    const TMaskFields fields = SplitFields(editMask);
    layout.FSaveLiterals = !(fields.HasSave && fields.Save.startsWith(kNoSave));
    if (!fields.Blank.isEmpty()) layout.FBlank = fields.Blank.at(0);

    TMaskCase letterCase = TMaskCase::Keep;
    const QString& mask = fields.Mask;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        auto add = [&](TMaskCharKind kind, bool required) {
            layout.FSlots.push_back(InputSlot(kind, required, letterCase));
        };
        switch (c.unicode()) {
            // A '!' anywhere in the mask mirrors the whole of FormatValue.
            case '!': layout.FFromRight = true; break;
            case '>': letterCase = TMaskCase::Upper; break;
            case '<':
                if (i + 1 < mask.size() && mask.at(i + 1) == '>') {
                    letterCase = TMaskCase::Keep;
                    ++i;
                } else {
                    letterCase = TMaskCase::Lower;
                }
                break;
            case '\\':
                // A trailing backslash with nothing after it adds no slot.
                if (i + 1 < mask.size()) layout.FSlots.push_back(LiteralSlot(mask.at(++i)));
                break;
            case 'L': add(TMaskCharKind::Letter, true); break;
            case 'l': add(TMaskCharKind::Letter, false); break;
            case 'A': add(TMaskCharKind::AlphaNumeric, true); break;
            case 'a': add(TMaskCharKind::AlphaNumeric, false); break;
            case 'C': add(TMaskCharKind::AnyChar, true); break;
            case 'c': add(TMaskCharKind::AnyChar, false); break;
            case '0': add(TMaskCharKind::Digit, true); break;
            case '9': add(TMaskCharKind::Digit, false); break;
            case '#': add(TMaskCharKind::DigitOrSign, false); break;
            // An underscore in the mask stands for a literal space in the edit text.
            case '_': layout.FSlots.push_back(LiteralSlot(QChar(' '))); break;
            default: layout.FSlots.push_back(LiteralSlot(c)); break;
        }
    }
    return layout;
}

bool TMaskLayout::HasRequired() const {
    return std::any_of(FSlots.begin(), FSlots.end(), [](const TMaskSlot& s) { return s.IsInput() && s.Required; });
}

// Returns the character as it would be stored at index, or a null QChar when it cannot go there,
// which includes out-of-range and literal positions.
QChar TMaskLayout::Fit(int index, QChar ch, TEditCharCase editCase) const {
    if (index < 0 || index >= Length()) return {};
    const TMaskSlot& slot = Slot(index);
    // A space never counts as input: it is how Text shows a blank position.
    if (!slot.IsInput() || ch.isNull() || ch == ' ') return {};
    if (!KindAccepts(slot.Kind, ch)) return {};
    return ApplyCase(ch, slot.Case, editCase);
}

// Positions past the end of a shorter text count as blank, as do both the blank character and a
// space.
bool TMaskLayout::IsBlankAt(const QString& editText, int index) const {
    if (index >= editText.size()) return true;
    const QChar c = editText.at(index);
    return c == FBlank || c == ' ';
}

// Example: mask "00-00" with blank '_' gives "__-__".
QString TMaskLayout::BlankEditText() const {
    QString text;
    text.reserve(Length());
    for (const TMaskSlot& slot : FSlots) text += slot.IsInput() ? FBlank : slot.Literal;
    return text;
}

// Every input position the value does not fill, or fills with a character its slot refuses, is
// left blank.
QString TMaskLayout::FormatValue(const QString& value, TEditCharCase editCase) const {
    if (!IsMasked()) return value;
    QString edit = BlankEditText();
    auto put = [&](int index, QChar ch) {
        // A blank character in the value stays blank rather than being tested against the slot.
        const QChar fitted = ch == FBlank ? QChar() : Fit(index, ch, editCase);
        edit[index] = fitted.isNull() ? FBlank : fitted;
    };

    // Already in the mask's shape (an edit text, or Text with its literals).
    bool shaped = value.size() == Length();
    for (int i = 0; shaped && i < Length(); ++i)
        if (!Slot(i).IsInput() && value.at(i) != Slot(i).Literal) shaped = false;
    if (shaped) {
        for (int i = 0; i < Length(); ++i)
            if (Slot(i).IsInput()) put(i, value.at(i));
        return edit;
    }

    // Section by section; '!' works the same way mirrored, from the right end.
    const bool mirror = FFromRight;
    const QString source = mirror ? Reversed(value) : value;
    auto slotAt = [&](int k) -> int { return mirror ? Length() - 1 - k : k; };
    int pos = 0;
    int k = 0;
    while (k < Length()) {
        if (!Slot(slotAt(k)).IsInput()) {
            // Literals are consumed where the value carries them.
            if (pos < source.size() && source.at(pos) == Slot(slotAt(k)).Literal) ++pos;
            ++k;
            continue;
        }
        int runEnd = k;
        while (runEnd < Length() && Slot(slotAt(runEnd)).IsInput()) ++runEnd;
        // A run takes at most its own length, and stops earlier at the literal that closes it if
        // the value has that literal first.
        int stop = std::min<int>(static_cast<int>(source.size()), pos + (runEnd - k));
        if (runEnd < Length()) {
            const int literalAt = source.indexOf(Slot(slotAt(runEnd)).Literal, pos);
            if (literalAt >= 0 && literalAt < stop) stop = literalAt;
        }
        for (int j = 0; pos + j < stop; ++j) put(slotAt(k + j), source.at(pos + j));
        pos = stop;
        k = runEnd;
    }
    return edit;
}

// Example: edit text "1_-23" gives "1 -23" when literals are saved and "1 23" when they are not.
QString TMaskLayout::TextOf(const QString& editText) const {
    QString text;
    for (int i = 0; i < Length(); ++i) {
        const TMaskSlot& slot = Slot(i);
        if (!slot.IsInput()) {
            if (FSaveLiterals) text += slot.Literal;
        } else {
            text += IsBlankAt(editText, i) ? QChar(' ') : editText.at(i);
        }
    }
    return text;
}

// Returns -1 when every required position is filled.
int TMaskLayout::FirstMissing(const QString& editText) const {
    for (int i = 0; i < Length(); ++i)
        if (Slot(i).IsInput() && Slot(i).Required && IsBlankAt(editText, i)) return i;
    return -1;
}

// Length itself is a stop, so the cursor can sit after the last character.
bool TMaskLayout::IsCursorStop(int position) const {
    return position == Length() || (position >= 0 && position < Length() && Slot(position).IsInput());
}

// Clamps to 0..Length and returns Length when no input slot follows. Example: for "00-00",
// position 2 gives 3.
int TMaskLayout::StopAtOrAfter(int position) const {
    int p = std::clamp(position, 0, Length());
    while (p < Length() && !Slot(p).IsInput()) ++p;
    return p;
}

// Returns -1 when no input position lies before position.
int TMaskLayout::InputBefore(int position) const {
    for (int i = std::min(position, Length()) - 1; i >= 0; --i)
        if (Slot(i).IsInput()) return i;
    return -1;
}

// Parses the mask on each call; the result has spaces for blank positions.
QString FormatMaskText(const QString& editMask, const QString& value) {
    const TMaskLayout layout = TMaskLayout::Parse(editMask);
    if (!layout.IsMasked()) return value;
    return layout.TextOf(layout.FormatValue(value));
}

// ---- TMaskLineEdit ----------------------------------------------------------------

QMenu* TMaskLineEdit::CreateMaskedContextMenu() {
    // Falls back to the widget's own menu when the widget has no mask edit or the mask is empty.
    auto* control = qobject_cast<TCustomMaskEdit*>(TControl::FromWidget(this));
    if (!control || !control->IsMasked()) return createStandardContextMenu();
    // The widget's own menu would insert and delete characters; this one edits
    // through the mask. Undo is left out: every change replaces the whole text.
    auto* menu = new QMenu(this);
    const bool editable = !isReadOnly();
    const bool selected = hasSelectedText();
    // The slot is either a member function of TCustomMaskEdit or a plain lambda. Captions are
    // translated in QLineEdit's context, and the shortcut text follows a tab.
    auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto slot) {
        QString caption = QCoreApplication::translate("QLineEdit", text);
        const QKeySequence shortcut(key);
        if (!shortcut.isEmpty()) caption += QLatin1Char('\t') + shortcut.toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(caption);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, control, Guarded(control, [control, slot] {
                    if constexpr (std::is_member_function_pointer_v<decltype(slot)>)
                        (control->*slot)();
                    else
                        slot();
                }));
        return action;
    };
    add("Cu&t", QKeySequence::Cut, editable && selected, &TCustomMaskEdit::CutToClipboard)->setObjectName("edit-cut");
    add("&Copy", QKeySequence::Copy, selected, [this] { copy(); })->setObjectName("edit-copy");
    // Whether the clipboard holds text is checked once, when the menu is built.
    const bool canPaste = editable && !QGuiApplication::clipboard()->text().isEmpty();
    add("&Paste", QKeySequence::Paste, canPaste, &TCustomMaskEdit::PasteFromClipboard)->setObjectName("edit-paste");
    add("Delete", QKeySequence::UnknownKey, editable && selected, &TCustomMaskEdit::DeleteSelection)
        ->setObjectName("edit-delete");
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, !text().isEmpty(), [this] { selectAll(); })->setObjectName("select-all");
    return menu;
}

void TMaskLineEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateMaskedContextMenu();
    // The menu frees itself once closed, and popup does not block.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---- TCustomMaskEdit --------------------------------------------------------------

TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner, NewChildWidget<TMaskLineEdit>(AOwner)) {}

TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner, TMaskLineEdit* handle) : TCustomEdit(AOwner, handle) { Init(); }

void TCustomMaskEdit::Init() {
    // Both connections reach the control only through KeepCursorOffLiterals and
    // ReformatEditedText, which ignore writes made by WriteEditText.
    connect(LineEdit(this), &QLineEdit::cursorPositionChanged, this, Guarded(this, [this] { KeepCursorOffLiterals(); }));
    // Edits that bypass the key handling (input methods, drops, editing shortcuts
    // of the widget) are brought back into the mask's shape.
    connect(LineEdit(this), &QLineEdit::textEdited, this, Guarded(this, [this] { ReformatEditedText(); }));
}

// Example of the carried value: under "00-00" with blank '_', an edit text of "1_-23" carries "1
// -23". Spaces stand for blanks, so the new mask's blank character cannot be mistaken for input.
void TCustomMaskEdit::SetEditMask(const QString& mask) {
    if (mask == FEditMask) return;
    // The value carried over to the new mask: the full picture when there was a
    // mask (so a change of savelits or blank keeps every position), else the text.
    QString carried;
    if (IsMasked()) {
        const QString edit = EditText();
        for (int i = 0; i < FLayout.Length(); ++i)
            carried += FLayout.Slot(i).IsInput() ? (FLayout.IsBlankAt(edit, i) ? QChar(' ') : edit.at(i))
                                                 : FLayout.Slot(i).Literal;
    } else {
        carried = TCustomEdit::GetText();
    }
    const QString oldText = Text();
    FEditMask = mask;
    FLayout = TMaskLayout::Parse(mask);
    if (IsMasked()) {
        // While masked, the widget's own length limit is lifted to QLineEdit's maximum so it
        // cannot cut the edit text; leaving the mask restores MaxLength.
        LineEdit(this)->setMaxLength(32767);
        WriteEditText(FLayout.FormatValue(carried, CharCase()), FLayout.FirstStop(), false);
    } else {
        TCustomEdit::SetMaxLength(MaxLength());
        // On unmasking, Text as it read under the old mask becomes the plain text, with spaces and
        // the literals savelits allowed.
        TCustomEdit::SetText(oldText);
    }
}

// MaxLength keeps the given value for when the mask is removed.
void TCustomMaskEdit::SetMaxLength(int length) {
    TCustomEdit::SetMaxLength(length);
    if (IsMasked()) LineEdit(this)->setMaxLength(32767);
}

QString TCustomMaskEdit::EditText() const { return TCustomEdit::GetText(); }

void TCustomMaskEdit::SetEditText(const QString& text) { SetText(text); }

QString TCustomMaskEdit::GetText() const {
    return IsMasked() ? FLayout.TextOf(TCustomEdit::GetText()) : TCustomEdit::GetText();
}

// Goes through FormatValue, so a value in edit-text shape and one in Text shape both land in the
// right positions.
void TCustomMaskEdit::SetText(const QString& text) {
    if (!IsMasked()) {
        TCustomEdit::SetText(text);
        return;
    }
    WriteEditText(FLayout.FormatValue(text, CharCase()), FLayout.FirstStop(), false);
}

// FWriting keeps the cursor and textEdited handlers from reacting to this write. FCodeWrite and
// FModifiedBeforeWrite let Change restore Modified for writes made by code. The cursor is set even
// when the text is unchanged.
void TCustomMaskEdit::WriteEditText(const QString& text, int cursor, bool typed) {
    FWriting = true;
    FCodeWrite = !typed;
    FModifiedBeforeWrite = Modified();
    if (text != LineEdit(this)->text()) LineEdit(this)->setText(text);
    LineEdit(this)->setCursorPosition(cursor);
    FWriting = false;
    FCodeWrite = false;
}

// When reached during a code write, puts back the Modified value from before the write.
void TCustomMaskEdit::Change() {
    // Text set by code leaves Modified as it was.
    if (FCodeWrite) SetModified(FModifiedBeforeWrite);
    TCustomEdit::Change();
}

bool TCustomMaskEdit::HasSelection() const { return LineEdit(this)->hasSelectedText(); }

void TCustomMaskEdit::MoveCursor(int position) {
    LineEdit(this)->deselect();
    LineEdit(this)->setCursorPosition(position);
}

void TCustomMaskEdit::KeepCursorOffLiterals() {
    // Does nothing while text is selected, so a selection may start or end on a literal.
    if (!IsMasked() || FWriting || HasSelection()) return;
    const int p = LineEdit(this)->cursorPosition();
    if (!FLayout.IsCursorStop(p)) LineEdit(this)->setCursorPosition(FLayout.StopAtOrAfter(p));
}

// The widget's whole text is reshaped, the cursor is moved to the next stop, and the write counts
// as typed, so Modified is set.
void TCustomMaskEdit::ReformatEditedText() {
    if (!IsMasked() || FWriting) return;
    const QString edited = LineEdit(this)->text();
    const int cursor = FLayout.StopAtOrAfter(LineEdit(this)->cursorPosition());
    WriteEditText(FLayout.FormatValue(edited, CharCase()), cursor, true);
}

// Blanks the input positions in [from, to), clamped to the layout; literals keep their characters.
void TCustomMaskEdit::BlankRange(QString& edit, int from, int to) const {
    for (int i = std::max(from, 0); i < std::min(to, FLayout.Length()); ++i)
        if (FLayout.Slot(i).IsInput()) edit[i] = FLayout.Blank();
}

// Updates edit and cursor in place and returns false when ch could do nothing. It first tries the
// next stop, then separators, then a space. Example for "00-00": typing '1' and '2' leaves the
// cursor at 3, past the '-'. A following '-' matches the literal just skipped and changes nothing.
bool TCustomMaskEdit::TypeChar(QString& edit, int& cursor, QChar ch) const {
    const int length = FLayout.Length();
    const int at = FLayout.StopAtOrAfter(cursor);
    if (at < length) {
        const QChar fitted = FLayout.Fit(at, ch, CharCase());
        if (!fitted.isNull()) {
            edit[at] = fitted;
            cursor = FLayout.StopAtOrAfter(at + 1);
            return true;
        }
    }
    // A typed separator: just skipped over it, or jump past the next one.
    if (cursor > 0 && cursor <= length && !FLayout.Slot(cursor - 1).IsInput() &&
        FLayout.Slot(cursor - 1).Literal == ch)
        return true;
    for (int j = cursor; j < length; ++j) {
        if (!FLayout.Slot(j).IsInput() && FLayout.Slot(j).Literal == ch) {
            cursor = FLayout.StopAtOrAfter(j + 1);
            return true;
        }
    }
    // A space clears an optional position.
    if (ch == ' ' && at < length && !FLayout.Slot(at).Required) {
        edit[at] = FLayout.Blank();
        cursor = FLayout.StopAtOrAfter(at + 1);
        return true;
    }
    return false;
}

void TCustomMaskEdit::PasteText(const QString& text) {
    if (!IsMasked()) {
        LineEdit(this)->insert(text);
        return;
    }
    if (ReadOnly()) return;
    // The current edit text goes through FormatValue again, so the positions written below are
    // sure to exist.
    QString edit = FLayout.FormatValue(EditText());
    int cursor = SelStart();
    if (HasSelection()) BlankRange(edit, cursor, cursor + SelLength());
    // Characters that do not fit are left out, as when typed.
    for (const QChar ch : text) TypeChar(edit, cursor, ch);
    WriteEditText(edit, cursor, true);
}

void TCustomMaskEdit::PasteFromClipboard() { PasteText(QGuiApplication::clipboard()->text()); }

// The text is copied first; DeleteSelection then does nothing on a read-only edit, so cutting
// there only copies.
void TCustomMaskEdit::CutToClipboard() {
    if (!HasSelection()) return;
    QGuiApplication::clipboard()->setText(SelText());
    DeleteSelection();
}

void TCustomMaskEdit::DeleteSelection() {
    if (!HasSelection() || ReadOnly()) return;
    if (!IsMasked()) {
        LineEdit(this)->del();
        return;
    }
    QString edit = FLayout.FormatValue(EditText());
    const int start = SelStart();
    BlankRange(edit, start, start + SelLength());
    WriteEditText(edit, FLayout.StopAtOrAfter(start), true);
}

// The base handler runs first, and a key it cleared, or any key without a mask, is left alone.
// Setting key to 0 marks it handled. Shifted arrows, Home and End reach the widget, so selections
// extend as usual.
void TCustomMaskEdit::KeyDown(std::uint16_t& key, TShiftState shift) {
    TCustomEdit::KeyDown(key, shift);
    if (key == 0 || !IsMasked()) return;
    const bool ctrl = shift & ssCtrl;
    const bool withShift = shift & ssShift;
    switch (key) {
        case VK_ESCAPE:
            // Escape is consumed only when there was something to reset.
            if (Modified()) {
                Reset();
                key = 0;
            }
            return;
        case VK_BACK: {
            if (ReadOnly()) return;
            QString edit = FLayout.FormatValue(EditText());
            int cursor = SelStart();
            if (HasSelection()) {
                BlankRange(edit, cursor, cursor + SelLength());
            } else {
                // Backspace blanks the previous input position and moves the cursor there; later
                // characters keep their places.
                const int previous = FLayout.InputBefore(cursor);
                if (previous < 0) {
                    // At the first input position Backspace is swallowed with no change.
                    key = 0;
                    return;
                }
                edit[previous] = FLayout.Blank();
                cursor = previous;
            }
            WriteEditText(edit, FLayout.StopAtOrAfter(cursor), true);
            key = 0;
            return;
        }
        // Delete without a selection blanks the input at or after the cursor and leaves the cursor
        // there.
        case VK_DELETE:
            if (withShift) {
                CutToClipboard();
            } else if (!ReadOnly()) {
                if (HasSelection()) {
                    DeleteSelection();
                } else {
                    QString edit = FLayout.FormatValue(EditText());
                    const int at = FLayout.StopAtOrAfter(SelStart());
                    BlankRange(edit, at, at + 1);
                    WriteEditText(edit, at, true);
                }
            }
            // The Delete key is consumed even on a read-only edit.
            key = 0;
            return;
        case VK_INSERT:
            if (withShift) {
                PasteFromClipboard();
                key = 0;
            }
            return;
        case 'V':
        case 'X':
            if (ctrl) {
                if (key == 'V') PasteFromClipboard();
                else CutToClipboard();
                key = 0;
            }
            return;
        case VK_LEFT:
            if (withShift) return;
            if (HasSelection()) {
                // With a selection, Left collapses it to the stop at its start.
                MoveCursor(FLayout.StopAtOrAfter(SelStart()));
            } else if (const int previous = FLayout.InputBefore(SelStart()); previous >= 0) {
                MoveCursor(previous);
            }
            key = 0;
            return;
        case VK_RIGHT:
            if (withShift) return;
            if (HasSelection()) MoveCursor(FLayout.StopAtOrAfter(SelStart() + SelLength()));
            else MoveCursor(FLayout.StopAtOrAfter(SelStart() + 1));
            key = 0;
            return;
        case VK_HOME:
            if (withShift) return;
            MoveCursor(FLayout.FirstStop());
            key = 0;
            return;
        case VK_END:
            if (withShift) return;
            // End goes to Length, after the last character even when that character is a literal.
            MoveCursor(FLayout.Length());
            key = 0;
            return;
        default: return;
    }
}

void TCustomMaskEdit::KeyPress(QChar& key) {
    TCustomEdit::KeyPress(key);
    // Control characters below a space go to the widget unchanged.
    if (key.isNull() || !IsMasked() || key < QChar(' ') || ReadOnly()) return;
    QString edit = FLayout.FormatValue(EditText());
    int cursor = SelStart();
    if (HasSelection()) BlankRange(edit, cursor, cursor + SelLength());
    if (TypeChar(edit, cursor, key)) WriteEditText(edit, cursor, true);
    // The widget never inserts by itself: that would shift the positions.
    key = QChar();
}

// The text on entry is what Reset goes back to. FReEntering is set while DoExit pulls focus back,
// so the invalid text does not replace it.
void TCustomMaskEdit::DoEnter() {
    if (!FReEntering) FEnteredEditText = EditText();
    FReEntering = false;
    TCustomEdit::DoEnter();
}

// On a validation error, focus comes back with the cursor where ValidateEdit left it, and
// TCustomEdit::DoExit is not run.
void TCustomMaskEdit::DoExit() {
    if (IsMasked()) {
        try {
            ValidateEdit();
        } catch (const EDBEditError& error) {
            const int cursor = SelStart();
            if (CanFocus()) {
                FReEntering = true;
                SetFocus();
                FReEntering = false;
                MoveCursor(cursor);
            }
            EditErrorOnExit(error);
            return;
        }
    }
    TCustomEdit::DoExit();
}

// The default reaction to a failed exit is a beep.
void TCustomMaskEdit::EditErrorOnExit(const EDBEditError&) { QApplication::beep(); }

void TCustomMaskEdit::ValidateEdit() {
    // An unmodified text passes even with required positions blank.
    if (!IsMasked() || !Modified()) return;
    const int missing = FLayout.FirstMissing(EditText());
    if (missing < 0) return;
    // DoExit reads the cursor after this move, so focus returns at the missing position.
    MoveCursor(missing);
    throw EDBEditError(SMaskEditErr);
}

void TCustomMaskEdit::Reset() {
    if (!IsMasked() || !Modified()) return;
    // A code write leaves Modified unchanged, so it is cleared explicitly afterwards.
    WriteEditText(FLayout.FormatValue(FEnteredEditText, CharCase()), FLayout.FirstStop(), false);
    SetModified(false);
}

}  // namespace kv
