/*
 * Implements the standard controls (edit, button, label, memo, combo box, list box, check box,
 * radio button and group box) on top of Qt widgets. Controls keep their state in fields and push
 * it into the widget, and guard flags (FSettingText, FUpdating, FSyncing) keep the widget signals
 * caused by those writes from being taken for user actions. Widgets call back into their control
 * through a site interface that is offered in Init and withdrawn in the destructor, and
 * owner-drawn items go through TOwnerDrawDelegate to the control's DrawItem. CM_DIALOGKEY and
 * CM_DIALOGCHAR bring Enter, Escape and accelerator keys to buttons, labels, check boxes and radio
 * buttons. The memo converts between widget positions, where a line break is one "\n", and classic
 * positions, where it counts as two characters.
 */
#include "platform/StdCtrls.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTextBlock>

#include <algorithm>
#include <climits>

#include "platform/CreateControl.h"
#include "platform/Dispatch.h"
#include "platform/Forms.h"
#include "qt/StdWidgets.h"
#include "qt/StringsModel.h"
#include "qt/WidgetSite.h"

namespace kv {

namespace {

// taLeftJustify, and any value not listed, maps to AlignLeft.
Qt::Alignment HorizontalAlignment(TAlignment alignment) {
    switch (alignment) {
        case taRightJustify: return Qt::AlignRight;
        case taCenter: return Qt::AlignHCenter;
        default: return Qt::AlignLeft;
    }
}

// tlTop, and any value not listed, maps to AlignTop.
Qt::Alignment VerticalAlignment(TTextLayout layout) {
    switch (layout) {
        case tlCenter: return Qt::AlignVCenter;
        case tlBottom: return Qt::AlignBottom;
        default: return Qt::AlignTop;
    }
}

// ecNormal, and any other value, leaves the text unchanged.
QString ApplyCharCase(const QString& text, TEditCharCase charCase) {
    if (charCase == ecUpperCase) return text.toUpper();
    if (charCase == ecLowerCase) return text.toLower();
    return text;
}

// The index kept after a list was replaced: the old one while it still exists.
int KeptIndex(int oldIndex, int count) { return oldIndex >= 0 && oldIndex < count ? oldIndex : -1; }

// Turns Qt's item state into owner-draw flags; odDisabled is set when State_Enabled is missing.
TOwnerDrawState DrawStateOf(const QStyleOptionViewItem& option) {
    TOwnerDrawState state;
    if (option.state & QStyle::State_Selected) state |= odSelected;
    if (option.state & QStyle::State_HasFocus) state |= odFocused;
    if (!(option.state & QStyle::State_Enabled)) state |= odDisabled;
    return state;
}

// The text of an item the way the classic list controls draw it when nobody
// draws it for them: highlighted when selected, 2 pixels in from the left.
void DrawItemText(QPainter* painter, const QRect& rect, const QString& text, TOwnerDrawState state,
                  const TControl* control) {
    // The item shown in a combo box's edit field is never highlighted, even with odSelected set,
    // so it keeps the control's own colours there.
    const bool selected = state.testFlag(odSelected) && !state.testFlag(odComboBoxEdit);
    painter->fillRect(rect, ColorToQColor(selected ? clHighlight : control->Color()));
    painter->setFont(control->Font()->ToQFont());
    painter->setPen(ColorToQColor(selected ? clHighlightText
                                           : (state.testFlag(odDisabled) ? clGrayText : control->Font()->Color())));
    // The text is inset 2 pixels on each side, kept to a single line and centred vertically.
    painter->drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// Hands the drawing of list items to the control that owns the view.
template <class Control>
class TOwnerDrawDelegate : public QStyledItemDelegate {
public:
    TOwnerDrawDelegate(Control* control, QObject* parent) : QStyledItemDelegate(parent), FControl(control) {}
    // save and restore keep the pen, font and brush a DrawItem handler sets from spilling over
    // into the next item.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        Dispatch(FControl, [&] { FControl->DrawItem(index.row(), option.rect, DrawStateOf(option), painter); });
        painter->restore();
    }
    // The width comes from Qt's default hint and the height always from the control's ItemHeight.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(FControl->ItemHeight());
        return size;
    }

private:
    Control* FControl;
};

}  // namespace

// Returns the character after the first single '&', skipping each "&&" pair: "&File" gives 'F' and
// "Save && &Exit" gives 'E'. A trailing '&', or no '&' at all, gives a null QChar.
QChar AccelChar(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&')) continue;
        if (caption.at(i + 1) == QLatin1Char('&')) {
            ++i;  // "&&" is a literal ampersand
            continue;
        }
        return caption.at(i + 1);
    }
    return QChar();
}

// The comparison ignores case, so key 'f' matches "&File". A caption with no accelerator, or key
// 0, never matches.
bool IsAccel(std::uint16_t key, const QString& caption) {
    const QChar accel = AccelChar(caption);
    return !accel.isNull() && key != 0 && accel.toUpper() == QChar(key).toUpper();
}

// ---- TCustomEdit ------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* AOwner) : TCustomEdit(AOwner, NewChildWidget<QLineEdit>(AOwner)) {}

TCustomEdit::TCustomEdit(TComponent* AOwner, QLineEdit* handle) : TWinControl(AOwner, handle) { Init(); }

void TCustomEdit::Init() {
    SetTabStop(true);
    SetColor(clWindow);
    LineEdit(this)->setFocusPolicy(Qt::StrongFocus);
    LineEdit(this)->resize(121, 21);
    // textChanged fires for user edits and for SetText alike. FSettingText limits FModified to
    // user edits, while OnChange fires in both cases.
    connect(LineEdit(this), &QLineEdit::textChanged, this, Guarded(this, [this] {
        if (!FSettingText) FModified = true;
        Change();
    }));
}

QString TCustomEdit::GetText() const { return LineEdit(this)->text(); }

// Character case is applied first, then MaxLength, then equal text is skipped so no textChanged or
// OnChange fires. With ecUpperCase and MaxLength 3, "abcd" becomes "ABC".
void TCustomEdit::SetText(const QString& text) {
    QString value = text;
    if (FCharCase == ecUpperCase) value = value.toUpper();
    if (FCharCase == ecLowerCase) value = value.toLower();
    if (FMaxLength > 0 && value.size() > FMaxLength) value.truncate(FMaxLength);
    if (value == LineEdit(this)->text()) return;
    FSettingText = true;
    LineEdit(this)->setText(value);
    FSettingText = false;
}

void TCustomEdit::Change() {
    if (OnChange) OnChange(this);
}

void TCustomEdit::DoEnter() {
    if (FAutoSelect) LineEdit(this)->selectAll();
    TWinControl::DoEnter();
}

void TCustomEdit::SetMaxLength(int length) {
    // A negative length becomes 0, meaning no limit; the widget then gets 32767.
    FMaxLength = length < 0 ? 0 : length;
    LineEdit(this)->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

bool TCustomEdit::ReadOnly() const { return LineEdit(this)->isReadOnly(); }
void TCustomEdit::SetReadOnly(bool on) { LineEdit(this)->setReadOnly(on); }

void TCustomEdit::SetCharCase(TEditCharCase charCase) {
    FCharCase = charCase;
    // The current text is passed through SetText again so it takes the new case. A switch back to
    // ecNormal leaves the text as it is.
    if (charCase != ecNormal) SetText(LineEdit(this)->text());
}

void TCustomEdit::SetPasswordChar(QChar ch) {
    FPasswordChar = ch;
    // A null character gives normal echo and any other gives Password mode. The character itself
    // is only stored here and never passed to the widget.
    LineEdit(this)->setEchoMode(ch.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

int TCustomEdit::SelStart() const {
    // Without a selection, SelStart is the caret position.
    return LineEdit(this)->hasSelectedText() ? LineEdit(this)->selectionStart() : LineEdit(this)->cursorPosition();
}

void TCustomEdit::SetSelStart(int start) {
    // Deselecting first makes the caret move leave no selection behind.
    LineEdit(this)->deselect();
    LineEdit(this)->setCursorPosition(start);
}

int TCustomEdit::SelLength() const { return LineEdit(this)->hasSelectedText() ? LineEdit(this)->selectedText().size() : 0; }

void TCustomEdit::SetSelLength(int length) { LineEdit(this)->setSelection(SelStart(), length); }

QString TCustomEdit::SelText() const { return LineEdit(this)->selectedText(); }

void TCustomEdit::SetSelText(const QString& text) { LineEdit(this)->insert(text); }

void TCustomEdit::SelectAll() { LineEdit(this)->selectAll(); }

// ---- TButton ----------------------------------------------------------------------

namespace {

// A button's release clicks it only inside the button and while it and every
// parent are enabled (a disabled window takes no click).
bool ReleaseClicks(const TControl& control, int x, int y) {
    // Each control up the Parent chain must be enabled. The release point is in the button's own
    // coordinates, so a release outside the button does not click it.
    for (const TControl* c = &control; c; c = c->Parent())
        if (!c->Enabled()) return false;
    return QRect(0, 0, control.Width(), control.Height()).contains(x, y);
}

}  // namespace

TButton::TButton(TComponent* AOwner) : TButton(AOwner, NewChildWidget<QPushButton>(AOwner)) {}

TButton::TButton(TComponent* AOwner, QPushButton* handle) : TWinControl(AOwner, handle) { Init(); }

void TButton::Init() {
    SetTabStop(true);
    PushButton(this)->setFocusPolicy(Qt::StrongFocus);
    // With auto-default off, Qt does not make a focused button the default; IsActiveDefault
    // decides which button takes Enter instead.
    PushButton(this)->setAutoDefault(false);
    PushButton(this)->resize(75, 25);
    connect(PushButton(this), &QPushButton::clicked, this, Guarded(this, [this] { Click(); }));
}

QString TButton::GetText() const { return PushButton(this)->text(); }
void TButton::SetText(const QString& text) { PushButton(this)->setText(text); }

void TButton::SetDefault(bool on) {
    FDefault = on;
    PushButton(this)->setDefault(on);
}

// When the form's active control is a button, only that button takes Enter; otherwise the button
// whose Default is set takes it. With the focus on Cancel, Enter clicks Cancel and not the Default
// OK button.
bool TButton::IsActiveDefault() const {
    TForm* form = GetParentForm(this);
    TWinControl* active = form ? form->ActiveControl() : nullptr;
    if (qobject_cast<TButton*>(active)) return active == this;
    return FDefault;
}

void TButton::KeyDown(std::uint16_t& key, TShiftState shift) {
    TWinControl::KeyDown(key, shift);
    // A plain Enter on a focused button clicks it and is consumed; Shift, Alt or Ctrl with Enter
    // is passed on.
    if (key == VK_RETURN && !(shift & (ssShift | ssAlt | ssCtrl))) {
        key = 0;
        Click();
    }
}

void TButton::ClickFromModel(TShiftState shift, int x, int y) {
    QPointer<TButton> alive(this);
    TWinControl::ClickFromModel(shift, x, y);
    // A handler of the press or release may have freed or disabled the button.
    if (alive && ReleaseClicks(*this, x, y)) Click();
}

void TButton::WndProc(TMessage& message) {
    // Enter reaches the active default button and Escape reaches a Cancel button, only without
    // modifiers and only when the button can take focus. Result 1 tells the sender the key was
    // handled. Dialog keys never reach the base WndProc.
    if (message.Msg == CM_DIALOGKEY) {
        const auto key = static_cast<std::uint16_t>(message.WParam);
        const bool plain = (message.LParam & (ssShift | ssAlt | ssCtrl)) == 0;
        if (plain && ((key == VK_RETURN && IsActiveDefault()) || (key == VK_ESCAPE && FCancel)) && CanFocus()) {
            Click();
            message.Result = 1;
        }
        return;
    }
    if (message.Msg == CM_DIALOGCHAR) {
        // Typing the caption's accelerator clicks the button when it can take focus.
        if (IsAccel(static_cast<std::uint16_t>(message.WParam), GetText()) && CanFocus()) {
            Click();
            message.Result = 1;
        }
        return;
    }
    TWinControl::WndProc(message);
}

void TButton::Click() {
    // The form's modal result first, so an OnClick handler can still change it.
    if (FModalResult != mrNone)
        if (TForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
    TWinControl::Click();
}

// ---- TCustomLabel -----------------------------------------------------------------

// The label's widget: the control draws the caption (accelerator underlined, the
// classic way), so QLabel's own painting is not used.
class TLabelWidget : public QLabel, public TSiteWidget<IPaintSite> {
public:
    explicit TLabelWidget(QWidget* parent = nullptr) : QLabel(parent) {}

protected:
    // Painting is left to the control behind the site; when no site is set, nothing is drawn.
    void paintEvent(QPaintEvent*) override {
        IPaintSite* site = GetSite();
        if (!site) return;
        QPainter painter(this);
        site->SitePaint(painter);
    }
};

TCustomLabel::TCustomLabel(TComponent* AOwner) : TCustomLabel(AOwner, NewChildWidget<TLabelWidget>(AOwner)) {}

TCustomLabel::TCustomLabel(TComponent* AOwner, QLabel* handle) : TGraphicControl(AOwner, handle) { Init(); }

void TCustomLabel::Init() {
    Label(this)->resize(65, 17);
    // The label takes mouse events itself rather than letting them pass through to the widget
    // behind it.
    Label(this)->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void TCustomLabel::SetAlignment(TAlignment alignment) {
    // Each setter returns early when nothing changes, which saves a repaint or a resize.
    if (alignment == FAlignment) return;
    FAlignment = alignment;
    Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout layout) {
    if (layout == FLayout) return;
    FLayout = layout;
    Invalidate();
}

void TCustomLabel::SetAutoSize(bool on) {
    if (on == FAutoSize) return;
    FAutoSize = on;
    AdjustBounds();
}

void TCustomLabel::SetWordWrap(bool on) {
    if (on == FWordWrap) return;
    FWordWrap = on;
    Label(this)->setWordWrap(on);
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetTransparent(bool on) {
    if (on == FTransparent) return;
    FTransparent = on;
    Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool on) {
    if (on == FShowAccelChar) return;
    FShowAccelChar = on;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* control) { FFocusControl = control; }

// Tabs are expanded. With ShowAccelChar, TextShowMnemonic hides the '&' and underlines the
// accelerator, which is why measuring and painting share these flags.
int TCustomLabel::DrawTextFlags() const {
    int flags = Qt::TextExpandTabs;
    if (FWordWrap) flags |= Qt::TextWordWrap;
    if (FShowAccelChar) flags |= Qt::TextShowMnemonic;
    return flags;
}

QSize TCustomLabel::TextExtent() const {
    QString text = GetText();
    // An empty caption still takes one line.
    if (text.isEmpty() || (FShowAccelChar && text == QLatin1String("&"))) text += QLatin1Char(' ');
    const QFontMetrics metrics(Font()->ToQFont());
    // With word wrap, text is measured within the current width (at least 1). Without it, the very
    // large limit lets each line take its natural width.
    const int limit = FWordWrap ? std::max(1, Width()) : INT_MAX / 4;
    const QRect r = metrics.boundingRect(QRect(0, 0, limit, INT_MAX / 4), DrawTextFlags(), text);
    return r.size();
}

void TCustomLabel::AdjustBounds() {
    // Nothing is sized while the control loads; Loaded calls this again once all properties are
    // in.
    if (!FAutoSize || IsLoading()) return;
    const QSize size = TextExtent();
    // A right-justified label keeps its right edge: Left 100 and Width 50 with text 30 wide give
    // Left 120.
    const int left = FAlignment == taRightJustify ? Left() + Width() - size.width() : Left();
    SetBounds(left, Top(), size.width(), size.height());
}

void TCustomLabel::TextChanged() {
    // The QLabel's own text is kept in step, then the label is resized and repainted.
    Label(this)->setText(GetText());
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::WndProc(TMessage& message) {
    switch (message.Msg) {
        case CM_TEXTCHANGED: TextChanged(); break;
        case CM_DIALOGCHAR:
            // The label's accelerator moves focus to FocusControl, but only when the label is
            // enabled, shows accelerators and the target can take focus.
            if (FFocusControl && Enabled() && FShowAccelChar &&
                IsAccel(static_cast<std::uint16_t>(message.WParam), GetText()) && FFocusControl->CanFocus()) {
                FFocusControl->SetFocus();
                message.Result = 1;
            }
            return;
        default: break;
    }
    TGraphicControl::WndProc(message);
}

void TCustomLabel::FontChanged() {
    TGraphicControl::FontChanged();
    AdjustBounds();
}

void TCustomLabel::Loaded() {
    TGraphicControl::Loaded();
    AdjustBounds();
}

void TCustomLabel::Paint(QPainter& painter) {
    const QRect r = Handle()->rect();
    // A transparent label skips the fill, so whatever is behind it shows.
    if (!FTransparent) painter.fillRect(r, ColorToQColor(Color()));
    painter.setFont(Font()->ToQFont());
    const int flags = DrawTextFlags() | HorizontalAlignment(FAlignment) | VerticalAlignment(FLayout);
    if (!Enabled()) {
        // The classic engraved look of disabled text.
        painter.setPen(ColorToQColor(clBtnHighlight));
        // A highlight-coloured copy goes 1 pixel down and right first; the shadow-coloured text is
        // then drawn at the true position over it.
        painter.drawText(r.translated(1, 1), flags, GetText());
        painter.setPen(ColorToQColor(clBtnShadow));
    } else {
        painter.setPen(ColorToQColor(Font()->Color()));
    }
    painter.drawText(r, flags, GetText());
}

// ---- TCustomMemo ------------------------------------------------------------------

// The memo's widget: pasting respects the memo's MaxLength.
class TMemoWidget : public QPlainTextEdit, public TSiteWidget<IMemoSite> {
public:
    explicit TMemoWidget(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}

protected:
    void insertFromMimeData(const QMimeData* source) override {
        IMemoSite* site = GetSite();
        // Without a site, or when the data holds no text, Qt's own paste runs.
        if (!site || !source->hasText()) {
            QPlainTextEdit::insertFromMimeData(source);
            return;
        }
        QString text = source->text();
        // "\r\n" is replaced before a lone '\r', so each CRLF pair becomes one "\n" and not two.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        insertPlainText(site->SiteFitPaste(text));
    }
};

TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomMemo(AOwner, NewChildWidget<TMemoWidget>(AOwner)) {}

TCustomMemo::TCustomMemo(TComponent* AOwner, QPlainTextEdit* handle) : TWinControl(AOwner, handle) { Init(); }

// The widget goes later, with the control: it asks this part no more.
TCustomMemo::~TCustomMemo() { OfferSite<IMemoSite>(FHandle, nullptr); }

void TCustomMemo::Init() {
    // The site is offered first, so the widget can reach the control from its first callback.
    OfferSite<IMemoSite>(FHandle, this);
    FLines = new TStringList(this);
    SetTabStop(true);
    SetColor(clWindow);
    PlainTextEdit(this)->setFocusPolicy(Qt::StrongFocus);
    PlainTextEdit(this)->resize(185, 89);
    // By default Tab moves the focus; SetWantTabs changes this.
    PlainTextEdit(this)->setTabChangesFocus(true);
    PlainTextEdit(this)->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Both scroll bars start hidden; SetScrollBars shows them.
    PlainTextEdit(this)->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PlainTextEdit(this)->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RouteEventsFrom(PlainTextEdit(this)->viewport());
    connect(PlainTextEdit(this), &QPlainTextEdit::textChanged, this, Guarded(this, [this] { WidgetTextChanged(); }));
    connect(FLines, &TStrings::Changed, this, Guarded(this, [this] { LinesChanged(); }));
}

// FSyncing stops the loop: a change from LinesChanged reaches here with FSyncing set and does not
// rebuild Lines, and rebuilding Lines here makes LinesChanged return at once.
void TCustomMemo::WidgetTextChanged() {
    if (!FSettingText) FModified = true;
    if (!FSyncing) {
        // The user (or SetText) changed the text: Lines follows.
        QStringList lines = PlainTextEdit(this)->toPlainText().split(QLatin1Char('\n'));
        // The empty piece after a final newline is dropped, so "a\nb\n" gives ["a","b"] and an
        // empty memo gives an empty list.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        FSyncing = true;
        FLines->SetStrings(lines);
        FSyncing = false;
    }
    Change();
}

void TCustomMemo::LinesChanged() {
    if (FSyncing) return;
    FSyncing = true;
    FSettingText = true;
    // Lines are joined with no trailing newline, so ["a","b"] becomes "a\nb". FSettingText keeps
    // this from marking the memo modified.
    PlainTextEdit(this)->setPlainText(FLines->ToStringList().join(QLatin1Char('\n')));
    FSettingText = false;
    FSyncing = false;
}

void TCustomMemo::SetLines(TStrings* lines) {
    // Lines is copied with Assign; null, or the memo's own list, is ignored.
    if (lines && lines != FLines) FLines->Assign(lines);
}

QString TCustomMemo::GetText() const {
    // The widget holds single "\n" breaks, and GetText returns each of them as "\r\n".
    return PlainTextEdit(this)->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

void TCustomMemo::SetText(const QString& text) {
    QString plain = text;
    // CRLF pairs and then lone CRs become "\n". Text equal to the widget's is skipped, so no
    // change is signalled.
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (plain == PlainTextEdit(this)->toPlainText()) return;
    FSettingText = true;
    PlainTextEdit(this)->setPlainText(plain);
    FSettingText = false;
}

void TCustomMemo::Change() {
    if (OnChange) OnChange(this);
}

void TCustomMemo::SetWordWrap(bool on) {
    FWordWrap = on;
    PlainTextEdit(this)->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TCustomMemo::SetScrollBars(TScrollStyle style) {
    FScrollBars = style;
    const bool h = style == ssHorizontal || style == ssBoth;
    const bool v = style == ssVertical || style == ssBoth;
    PlainTextEdit(this)->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    PlainTextEdit(this)->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TCustomMemo::SetWantTabs(bool on) {
    FWantTabs = on;
    // With WantTabs on, Tab is typed into the memo instead of moving the focus.
    PlainTextEdit(this)->setTabChangesFocus(!on);
}

bool TCustomMemo::ReadOnly() const { return PlainTextEdit(this)->isReadOnly(); }
void TCustomMemo::SetReadOnly(bool on) { PlainTextEdit(this)->setReadOnly(on); }

void TCustomMemo::SetAlignment(TAlignment alignment) {
    FAlignment = alignment;
    QTextDocument* doc = PlainTextEdit(this)->document();
    QTextOption option = doc->defaultTextOption();
    option.setAlignment(HorizontalAlignment(alignment));
    doc->setDefaultTextOption(option);
    // The alignment is set on the document's default text option; updating the viewport repaints
    // with it.
    PlainTextEdit(this)->viewport()->update();
}

// Adds one for each newline before the position. In "ab\ncd", widget position 4 (the 'd') becomes
// 5, as in "ab\r\ncd". Positions are first clamped to 0..length.
int TCustomMemo::ToClassicPos(int position) const {
    const QString plain = PlainTextEdit(this)->toPlainText();
    position = std::clamp(position, 0, static_cast<int>(plain.size()));
    return position + static_cast<int>(QStringView(plain).left(position).count(QLatin1Char('\n')));
}

// Counts 2 per newline and stops before the first character that would pass the target. In
// "ab\ncd", classic 5 gives 4, and classic 3 (between CR and LF) gives 2, before the break. A
// position past the end gives the length.
int TCustomMemo::ToWidgetPos(int position) const {
    const QString plain = PlainTextEdit(this)->toPlainText();
    int classic = 0;
    int i = 0;
    for (; i < plain.size(); ++i) {
        const int step = plain.at(i) == QLatin1Char('\n') ? 2 : 1;
        if (classic + step > position) break;
        classic += step;
    }
    return i;
}

// Each character takes room, and a line break takes 2; the text is cut before the first character
// that would take room below 0. With room 3, "a\nb" becomes "a\n".
QString TCustomMemo::SiteFitPaste(const QString& text) const {
    return DispatchOr(QString(), const_cast<TCustomMemo*>(this), [&] {
        // Cut to the room left, counting a line break as two characters.
        int room = RoomLeft();
        qsizetype n = 0;
        for (; n < text.size(); ++n) {
            room -= text.at(n) == QLatin1Char('\n') ? 2 : 1;
            if (room < 0) break;
        }
        return text.left(n);
    });
}

int TCustomMemo::RoomLeft() const {
    // With no MaxLength the room is very large but kept well below INT_MAX, so subtracting from it
    // cannot overflow.
    if (FMaxLength <= 0) return INT_MAX / 2;
    const QTextCursor cursor = PlainTextEdit(this)->textCursor();
    const int selected = ToClassicPos(cursor.selectionEnd()) - ToClassicPos(cursor.selectionStart());
    // The selection counts as room, because typing replaces it. With MaxLength 10, the text
    // "ab\r\ncd" (6) and 2 selected, the room is 6.
    return FMaxLength - static_cast<int>(GetText().size()) + selected;
}

QPoint TCustomMemo::CaretPos() const {
    const QTextCursor cursor = PlainTextEdit(this)->textCursor();
    // x is the column within the line and y the line number, both in widget units with no CR
    // counted.
    return QPoint(cursor.positionInBlock(), cursor.blockNumber());
}

void TCustomMemo::SetCaretPos(const QPoint& pos) {
    QTextDocument* doc = PlainTextEdit(this)->document();
    // The line is clamped to the existing lines and the column to the block's length minus one,
    // which leaves out the block's break.
    const QTextBlock block = doc->findBlockByNumber(std::clamp(pos.y(), 0, doc->blockCount() - 1));
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + std::clamp(pos.x(), 0, block.length() - 1));
    PlainTextEdit(this)->setTextCursor(cursor);
}

int TCustomMemo::SelStart() const { return ToClassicPos(PlainTextEdit(this)->textCursor().selectionStart()); }

void TCustomMemo::SetSelStart(int start) {
    QTextCursor cursor = PlainTextEdit(this)->textCursor();
    // setPosition also moves the anchor, so SetSelStart drops any selection.
    cursor.setPosition(ToWidgetPos(start));
    PlainTextEdit(this)->setTextCursor(cursor);
}

int TCustomMemo::SelLength() const {
    const QTextCursor cursor = PlainTextEdit(this)->textCursor();
    return ToClassicPos(cursor.selectionEnd()) - ToClassicPos(cursor.selectionStart());
}

void TCustomMemo::SetSelLength(int length) {
    QTextCursor cursor = PlainTextEdit(this)->textCursor();
    const int start = cursor.selectionStart();
    cursor.setPosition(start);
    // The end is reckoned in classic units from the start, so the length counts each break as two;
    // a negative length counts as 0.
    cursor.setPosition(ToWidgetPos(ToClassicPos(start) + std::max(0, length)), QTextCursor::KeepAnchor);
    PlainTextEdit(this)->setTextCursor(cursor);
}

QString TCustomMemo::SelText() const {
    // Qt's selectedText marks line breaks with U+2029, which become CRLF here.
    return PlainTextEdit(this)->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
}

void TCustomMemo::SetSelText(const QString& text) {
    QString plain = text;
    // CRLF pairs become single breaks before the text is inserted at the caret.
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    PlainTextEdit(this)->insertPlainText(plain);
}

void TCustomMemo::SelectAll() { PlainTextEdit(this)->selectAll(); }

bool TCustomMemo::WidgetEvent(QWidget* widget, QEvent* event) {
    // Only key presses on the memo's own widget get the rules below.
    if (event->type() != QEvent::KeyPress || widget != FHandle) return TWinControl::WidgetEvent(widget, event);
    auto* ke = static_cast<QKeyEvent*>(event);
    const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
    const QString typed = ke->text();
    // The base handler goes first; a key it consumes is not looked at again here.
    if (TWinControl::WidgetEvent(widget, event)) return true;
    if (enter && !FWantReturns) {
        if (ke->modifiers() & Qt::ControlModifier) {
            // Ctrl+Enter still breaks the line.
            if (!ReadOnly() && RoomLeft() >= 2) PlainTextEdit(this)->insertPlainText(QStringLiteral("\n"));
            return true;
        }
        // Not ours: on to the form (its default button).
        event->ignore();
        return true;
    }
    if (!ReadOnly() && FMaxLength > 0) {
        // Enter needs 2 classic characters and one printable character needs 1. Other keys, such
        // as navigation or deletion, need 0 and are never blocked. Returning true drops a key that
        // does not fit.
        const int needed = enter ? 2 : (typed.size() == 1 && typed.at(0).isPrint() ? 1 : 0);
        if (needed > 0 && RoomLeft() < needed) return true;
    }
    // false hands the key to the widget's own handling.
    return false;
}

// ---- TCustomComboBox --------------------------------------------------------------

bool TComboWidget::event(QEvent* event) {
    // The first Show creates an edit part that is still pending.
    if (event->type() == QEvent::Show)
        if (IComboSite* site = GetSite()) site->SiteShowing();
    return QComboBox::event(event);
}

void TComboWidget::showPopup() {
    // OnDropDown runs before the list opens, so it can still fill Items. It may also free the box,
    // so the popup opens only if the box is still alive.
    QPointer<TComboWidget> alive(this);
    if (IComboSite* site = GetSite()) site->SiteDropDown();
    if (alive) QComboBox::showPopup();
}

void TComboWidget::paintEvent(QPaintEvent* event) {
    IComboSite* site = GetSite();
    // A box that is not owner-drawn is painted by Qt alone.
    if (!site || !site->SiteOwnerDrawn()) {
        QComboBox::paintEvent(event);
        return;
    }
    // The frame and the arrow as usual; the item in the box is the control's.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The text and icon are cleared, so the style draws only the frame and the arrow; the control
    // then paints the item into the edit field's rect.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    TOwnerDrawState state = odComboBoxEdit;
    // A focused box draws its item as selected and focused.
    if (hasFocus()) state |= odSelected | odFocused;
    if (!isEnabled()) state |= odDisabled;
    painter.save();
    site->SiteDrawBoxItem(currentIndex(), field, state, painter);
    painter.restore();
}

void TCustomComboBox::SiteDropDown() {
    Dispatch(this, [this] { DropDown(); });
}

void TCustomComboBox::SiteDrawBoxItem(int index, const QRect& rect, TOwnerDrawState state, QPainter& painter) {
    Dispatch(this, [&] { DrawItem(index, rect, state, &painter); });
}

TCustomComboBox::TCustomComboBox(TComponent* AOwner) : TCustomComboBox(AOwner, NewChildWidget<TComboWidget>(AOwner)) {}

TCustomComboBox::TCustomComboBox(TComponent* AOwner, QComboBox* handle) : TWinControl(AOwner, handle) { Init(); }

TCustomComboBox::~TCustomComboBox() {
    OfferSite<IComboSite>(FHandle, nullptr);
}

namespace {

// The style wants an edit part the box has not been given yet (see Init).
bool EditPartPending(const TCustomComboBox* combo) {
    return combo->IsEditable() && !ComboBox(combo)->isEditable();
}

}  // namespace

void TCustomComboBox::SiteShowing() {
    // Acts only while the style wants an edit part the widget has not got.
    if (EditPartPending(this)) Dispatch(this, [this] { ApplyStyle(); });
}

void TCustomComboBox::Init() {
    OfferSite<IComboSite>(FHandle, this);
    FItems = new TStringList(this);
    SetTabStop(true);
    SetColor(clWindow);
    ComboBox(this)->setFocusPolicy(Qt::StrongFocus);
    ComboBox(this)->resize(145, 21);
    ComboBox(this)->setMaxVisibleItems(FDropDownCount);
    // Qt's own item delegate comes with the drop-down list, which Qt makes on
    // first need; asking for it now would build the list of every combo box.
    FOwnerDrawDelegate = new TOwnerDrawDelegate<TCustomComboBox>(this, ComboBox(this));
    // The default style's edit part is made on first need: when the box first
    // shows, or when text is set. Forms give most new combo boxes a
    // list style at once, and an edit part made and dropped again costs a line
    // edit, a completer and the drop-down list (Qt builds the list whenever the
    // box's editability changes). Until then the box reads as it would with an
    // edit part: its text is the selected item's or none.
    // A widget of another kind does not tell when it shows.
    if (!dynamic_cast<TComboWidget*>(ComboBox(this))) ApplyStyle();
    connect(FItems, &TStrings::Changed, this, Guarded(this, [this] { ItemsChanged(); }));
    // activated fires only for a choice the user made in the widget.
    connect(ComboBox(this), &QComboBox::activated, this, Guarded(this, [this] { UserSelected(); }));
}

void TCustomComboBox::SetItems(TStrings* items) {
    if (items && items != FItems) FItems->Assign(items);
}

void TCustomComboBox::ItemsChanged() {
    // The index and text are read before clear(), which resets the current index. FUpdating keeps
    // the rebuild from being taken for user selection or typing.
    const int oldIndex = ItemIndex();
    const QString oldText = GetText();
    FUpdating = true;
    ComboBox(this)->clear();
    ComboBox(this)->addItems(FItems->ToStringList());
    // The old index stays only while it is still a row: index 3 with a new list of 2 items gives
    // -1.
    const int index = KeptIndex(oldIndex, FItems->Count());
    ComboBox(this)->setCurrentIndex(index);
    // Text typed in the edit part (no item selected) stays.
    if (oldIndex < 0 && IsEditable()) ComboBox(this)->setEditText(oldText);
    FUpdating = false;
}

int TCustomComboBox::ItemIndex() const { return ComboBox(this)->currentIndex(); }

void TCustomComboBox::SetItemIndex(int index) {
    // An index outside -1..Count-1 becomes -1.
    if (index < -1 || index >= FItems->Count()) index = -1;
    // An unchanged index is a no-op, except that -1 in an editable box still clears the typed
    // text.
    if (index == ItemIndex() && (index >= 0 || !IsEditable())) return;
    FUpdating = true;
    ComboBox(this)->setCurrentIndex(index);
    if (index < 0 && IsEditable()) ComboBox(this)->setEditText(QString());
    FUpdating = false;
}

QString TCustomComboBox::GetText() const {
    // With an edit part, its text. Otherwise the selected item's text, or empty; this also covers
    // an editable style whose edit part is still pending.
    if (IsEditable() && ComboBox(this)->lineEdit()) return ComboBox(this)->lineEdit()->text();
    return ComboBox(this)->currentIndex() >= 0 ? ComboBox(this)->currentText() : QString();
}

void TCustomComboBox::SetText(const QString& text) {
    // A pending edit part is created first so the text has somewhere to go.
    if (EditPartPending(this)) ApplyStyle();
    FUpdating = true;
    if (IsEditable()) {
        QString value = ApplyCharCase(text, FCharCase);
        if (FMaxLength > 0 && value.size() > FMaxLength) value.truncate(FMaxLength);
        // An item spelled exactly so becomes the selected one.
        ComboBox(this)->setCurrentIndex(ComboBox(this)->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive));
        ComboBox(this)->setEditText(value);
    } else {
        // In a list style, the text selects the item IndexOf finds for it.
        ComboBox(this)->setCurrentIndex(FItems->IndexOf(text));
    }
    FUpdating = false;
}

void TCustomComboBox::UserSelected() {
    if (FUpdating) return;
    QPointer<TCustomComboBox> alive(this);
    // Click, Select and Change run in that order. Any handler may free the box, so each of the
    // others runs only if it is still alive.
    Click();
    if (alive) Select();
    if (alive) Change();
}

void TCustomComboBox::UserEdited() {
    // Reached only through textEdited, that is, through the user's typing.
    if (FUpdating || !IsEditable() || !ComboBox(this)->lineEdit()) return;
    QLineEdit* edit = ComboBox(this)->lineEdit();
    // The typed text gets CharCase, and the selection moves to the item spelled exactly like it.
    // With ecUpperCase, typing "ab" shows "AB" and selects an item "AB" if there is one.
    const QString cased = ApplyCharCase(edit->text(), FCharCase);
    const int match = ComboBox(this)->findText(cased, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (cased != edit->text() || match != ComboBox(this)->currentIndex()) {
        // Keep what was typed and where the caret is; the selection follows the
        // text (none unless an item is spelled exactly so).
        const int caret = edit->cursorPosition();
        FUpdating = true;
        ComboBox(this)->setCurrentIndex(match);
        edit->setText(cased);
        edit->setCursorPosition(caret);
        FUpdating = false;
    }
    // Change fires for every edit, whether or not the text or the selection was adjusted.
    Change();
}

void TCustomComboBox::Change() {
    if (OnChange) OnChange(this);
}

void TCustomComboBox::Select() {
    if (OnSelect) OnSelect(this);
}

void TCustomComboBox::DropDown() {
    if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::SetStyle(TComboBoxStyle style) {
    if (style == FStyle) return;
    // The index and text are read before ApplyStyle, which may make or drop the edit part.
    const int oldIndex = ItemIndex();
    const QString oldText = GetText();
    FStyle = style;
    FUpdating = true;
    ApplyStyle();
    int index = KeptIndex(oldIndex, FItems->Count());
    // A list cannot show text that is no item: the item with that text, if any.
    if (index < 0 && !IsEditable() && !oldText.isEmpty()) index = FItems->IndexOf(oldText);
    ComboBox(this)->setCurrentIndex(index);
    // In an editable style, text that matches no item is restored into the edit part.
    if (index < 0 && IsEditable()) ComboBox(this)->setEditText(oldText);
    FUpdating = false;
    ComboBox(this)->update();
}

void TCustomComboBox::ApplyStyle() {
    const bool editable = IsEditable();
    // Editability is set only when it differs, because each switch rebuilds the drop-down list and
    // makes a new line edit.
    if (ComboBox(this)->isEditable() != editable) ComboBox(this)->setEditable(editable);
    if (editable) {
        // NoInsert keeps Enter from adding typed text as a new item, and the completer is turned
        // off.
        ComboBox(this)->setInsertPolicy(QComboBox::NoInsert);
        ComboBox(this)->setCompleter(nullptr);
        ApplyEditLimits();
        // Only the user's edits: text set with a selection is no typing. The
        // combo makes a new line edit each time it becomes editable.
        QLineEdit* edit = ComboBox(this)->lineEdit();
        // Disconnecting first keeps a second ApplyStyle on the same line edit from connecting
        // UserEdited twice.
        disconnect(edit, &QLineEdit::textEdited, this, nullptr);
        connect(edit, &QLineEdit::textEdited, this, Guarded(this, [this] { UserEdited(); }));
    }
    if (IsOwnerDrawn()) {
        // Qt's delegate is kept for a return to a plain style.
        if (!FPlainDelegate) FPlainDelegate = ComboBox(this)->itemDelegate();
        if (ComboBox(this)->itemDelegate() != FOwnerDrawDelegate) ComboBox(this)->setItemDelegate(FOwnerDrawDelegate);
    } else if (FPlainDelegate && ComboBox(this)->itemDelegate() != FPlainDelegate) {
        ComboBox(this)->setItemDelegate(FPlainDelegate);
    }
}

void TCustomComboBox::ApplyEditLimits() {
    // A MaxLength of 0 means no limit, which gives the line edit 32767.
    if (QLineEdit* edit = ComboBox(this)->lineEdit()) edit->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

void TCustomComboBox::SetDropDownCount(int count) {
    // At least 1 item is always visible.
    FDropDownCount = std::max(1, count);
    ComboBox(this)->setMaxVisibleItems(FDropDownCount);
}

void TCustomComboBox::SetMaxLength(int length) {
    FMaxLength = std::max(0, length);
    ApplyEditLimits();
}

void TCustomComboBox::SetCharCase(TEditCharCase charCase) {
    FCharCase = charCase;
    // The editable text is passed through SetText again to take the new case; a list style's text
    // comes from its items.
    if (IsEditable() && charCase != ecNormal) SetText(GetText());
}

void TCustomComboBox::SetItemHeight(int height) {
    // A height of 0 or less is ignored.
    if (height <= 0) return;
    FItemHeight = height;
    ComboBox(this)->update();
}

void TCustomComboBox::DrawItem(int index, const QRect& rect, TOwnerDrawState state, QPainter* painter) {
    if (OnDrawItem) {
        // FCanvas points at the painter only while the handler runs, and the previous one is
        // restored after. The font is set first so the handler draws with the control's font.
        QPainter* previous = FCanvas;
        FCanvas = painter;
        painter->setFont(Font()->ToQFont());
        OnDrawItem(this, index, rect, state);
        FCanvas = previous;
        return;
    }
    // Without a handler, the item text is drawn the classic way; an index outside Items, such as
    // -1 in an empty box, draws an empty text.
    DrawItemText(painter, rect, index >= 0 && index < FItems->Count() ? FItems->Strings(index) : QString(), state, this);
}

// ---- TCustomListBox ---------------------------------------------------------------

TCustomListBox::TCustomListBox(TComponent* AOwner) : TWinControl(AOwner, NewChildWidget<QListView>(AOwner)) {
    FItems = new TStringList(this);
    auto* view = static_cast<QListView*>(FHandle.data());
    // The model goes with the view, so the view never asks a model that is gone.
    FModel = new TStringsModel(FItems, view);
    view->setModel(FModel);
    SetTabStop(true);
    SetColor(clWindow);
    view->setFocusPolicy(Qt::StrongFocus);
    view->resize(121, 97);
    // Uniform sizes give every row the delegate's height, that is, ItemHeight.
    view->setUniformItemSizes(true);
    // Items cannot be edited in place.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's delegate is kept for lbStandard; the owner-draw delegate serves the other styles.
    FPlainDelegate = view->itemDelegate();
    FOwnerDrawDelegate = new TOwnerDrawDelegate<TCustomListBox>(this, view);
    // The selection mode and the initial selection are pushed before the signals are connected.
    PushToWidget();
    RouteEventsFrom(view->viewport());
    connect(FItems, &TStrings::Changed, this, Guarded(this, [this] { ItemsChanged(); }));
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            Guarded(this, [this] { WidgetSelectionChanged(); }));
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, Guarded(this, [this] {
        // A current-row change without a selection change, such as a keyboard move in a
        // multi-select list, still updates FItemIndex; a row outside Items gives -1.
        if (FUpdating) return;
        const int current = static_cast<QListView*>(FHandle.data())->selectionModel()->currentIndex().row();
        FItemIndex = current < Count() ? current : -1;
    }));
}

void TCustomListBox::SetItems(TStrings* items) {
    if (items && items != FItems) FItems->Assign(items);
}

void TCustomListBox::ItemsChanged() {
    // The rows may have moved: the selection starts over, ItemIndex stays while
    // it is still a row.
    const int oldIndex = ItemIndex();
    // FSelected is resized to the new count with nothing selected, and FItemIndex is cleared;
    // SetItemIndex then restores the old index while it is still a row.
    FSelected.assign(static_cast<size_t>(FItems->Count()), 0);
    FItemIndex = -1;
    FUpdating = true;
    FModel->Reset();
    FUpdating = false;
    SetItemIndex(KeptIndex(oldIndex, FItems->Count()));
}

void TCustomListBox::PushToWidget() {
    auto* view = static_cast<QListView*>(FHandle.data());
    if (!view) return;
    // The caller's FUpdating is restored at the end rather than cleared, so a call made during an
    // update does not end it early.
    const bool updating = FUpdating;
    FUpdating = true;
    // Without MultiSelect the mode is single; with it, ExtendedSelect gives Shift/Ctrl ranges, and
    // otherwise each click toggles a row.
    view->setSelectionMode(!FMultiSelect      ? QAbstractItemView::SingleSelection
                           : FExtendedSelect ? QAbstractItemView::ExtendedSelection
                                             : QAbstractItemView::MultiSelection);
    QItemSelection selection;
    // Only rows that are both in the model and in FSelected are taken.
    const int rows = std::min(FModel->rowCount({}), static_cast<int>(FSelected.size()));
    // Runs of selected rows are merged into ranges: the flags 1,1,0,1 give rows 0–1 and 3–3.
    for (int row = 0; row < rows; ++row) {
        if (!FSelected[static_cast<size_t>(row)]) continue;
        int last = row;
        while (last + 1 < rows && FSelected[static_cast<size_t>(last + 1)]) ++last;
        selection.select(FModel->index(row, 0), FModel->index(last, 0));
        row = last;
    }
    QItemSelectionModel* model = view->selectionModel();
    // The selection is replaced only when it differs, which avoids needless selection signals.
    if (model->selection() != selection) model->select(selection, QItemSelectionModel::ClearAndSelect);
    const QModelIndex current = FItemIndex >= 0 && FItemIndex < rows ? FModel->index(FItemIndex, 0) : QModelIndex();
    // NoUpdate moves the current row without changing the selection.
    if (model->currentIndex() != current) model->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    FUpdating = updating;
}

void TCustomListBox::WidgetSelectionChanged() {
    if (FUpdating) return;
    auto* view = static_cast<QListView*>(FHandle.data());
    const QItemSelectionModel* model = view->selectionModel();
    // FSelected is rebuilt from Qt's ranges; rows outside Items are ignored.
    FSelected.assign(static_cast<size_t>(FItems->Count()), 0);
    for (const QItemSelectionRange& range : model->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (row >= 0 && row < static_cast<int>(FSelected.size())) FSelected[static_cast<size_t>(row)] = 1;
    }
    // Qt moves the current index before it announces the selection.
    const int current = model->currentIndex().row();
    FItemIndex = current < static_cast<int>(FSelected.size()) ? current : -1;
    // Click follows each selection change the user makes.
    Click();
}

int TCustomListBox::ItemIndex() const {
    // In a multi-select list ItemIndex is the focus row, selected or not. Otherwise it counts only
    // while that row is selected, and is -1 when it is not.
    if (FMultiSelect) return FItemIndex;
    return FItemIndex >= 0 && FItemIndex < static_cast<int>(FSelected.size()) && FSelected[static_cast<size_t>(FItemIndex)]
               ? FItemIndex
               : -1;
}

void TCustomListBox::SetItemIndex(int index) {
    if (index < -1 || index >= Count()) index = -1;
    // A single-select list clears every row and selects the index; a multi-select list only moves
    // the focus row.
    if (!FMultiSelect) std::fill(FSelected.begin(), FSelected.end(), 0);
    if (index >= 0 && !FMultiSelect) FSelected[static_cast<size_t>(index)] = 1;
    FItemIndex = index;
    PushToWidget();
}

void TCustomListBox::SetMultiSelect(bool on) {
    FMultiSelect = on;
    PushToWidget();
}

void TCustomListBox::SetExtendedSelect(bool on) {
    FExtendedSelect = on;
    PushToWidget();
}

bool TCustomListBox::Selected(int index) const {
    // An index outside 0..Count-1 throws std::out_of_range, and so does SetSelected.
    if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds");
    return FSelected[static_cast<size_t>(index)] != 0;
}

void TCustomListBox::SetSelected(int index, bool on) {
    if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds");
    // In a single-select list, selecting a row clears all the others and makes it ItemIndex;
    // deselecting clears only that row.
    if (!FMultiSelect && on) {
        std::fill(FSelected.begin(), FSelected.end(), 0);
        FItemIndex = index;
    }
    FSelected[static_cast<size_t>(index)] = on ? 1 : 0;
    PushToWidget();
}

int TCustomListBox::SelCount() const {
    if (!FMultiSelect) return -1;  // classic: only multi-select lists count
    return static_cast<int>(std::count(FSelected.begin(), FSelected.end(), 1));
}

void TCustomListBox::SetStyle(TListBoxStyle style) {
    FStyle = style;
    // lbStandard uses Qt's delegate and every other style the owner-draw one; doItemsLayout
    // measures the rows again.
    QAbstractItemDelegate* delegate = style == lbStandard ? FPlainDelegate.data() : FOwnerDrawDelegate;
    auto* view = static_cast<QListView*>(FHandle.data());
    if (delegate && view->itemDelegate() != delegate) view->setItemDelegate(delegate);
    view->doItemsLayout();
}

void TCustomListBox::SetItemHeight(int height) {
    if (height <= 0) return;
    FItemHeight = height;
    // Laying the items out again makes the new height, taken from the delegate's sizeHint, apply
    // to every row.
    static_cast<QListView*>(FHandle.data())->doItemsLayout();
}

void TCustomListBox::DrawItem(int index, const QRect& rect, TOwnerDrawState state, QPainter* painter) {
    if (OnDrawItem) {
        QPainter* previous = FCanvas;
        FCanvas = painter;
        painter->setFont(Font()->ToQFont());
        OnDrawItem(this, index, rect, state);
        FCanvas = previous;
        return;
    }
    DrawItemText(painter, rect, index >= 0 && index < Count() ? FItems->Strings(index) : QString(), state, this);
}

bool TCustomListBox::WidgetEvent(QWidget* widget, QEvent* event) {
    // A double-click in the viewport goes to the base handler and then always to DblClick; the
    // base handler's result is returned.
    if (event->type() == QEvent::MouseButtonDblClick && widget == static_cast<QListView*>(FHandle.data())->viewport()) {
        const bool consumed = TWinControl::WidgetEvent(widget, event);
        DblClick();
        return consumed;
    }
    return TWinControl::WidgetEvent(widget, event);
}

// ---- TCustomCheckBox --------------------------------------------------------------

namespace {

Qt::CheckState ToQtState(TCheckBoxState state) {
    switch (state) {
        case cbChecked: return Qt::Checked;
        case cbGrayed: return Qt::PartiallyChecked;
        default: return Qt::Unchecked;
    }
}

TCheckBoxState FromQtState(Qt::CheckState state) {
    switch (state) {
        case Qt::Checked: return cbChecked;
        case Qt::PartiallyChecked: return cbGrayed;
        default: return cbUnchecked;
    }
}

// Caption left of the mark (taLeftJustify) is the mirrored layout.
void ApplyButtonAlignment(QAbstractButton* button, TAlignment alignment) {
    // The mirrored layout puts the caption to the left of the mark.
    button->setLayoutDirection(alignment == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

}  // namespace

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TCustomCheckBox(AOwner, NewChildWidget<QCheckBox>(AOwner)) {}

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner, QCheckBox* handle) : TWinControl(AOwner, handle) { Init(); }

void TCustomCheckBox::Init() {
    SetTabStop(true);
    CheckBox(this)->setFocusPolicy(Qt::StrongFocus);
    CheckBox(this)->resize(97, 17);
    // The box starts with two states; grayed is enabled only through SetAllowGrayed or SetState.
    CheckBox(this)->setTristate(false);
    connect(CheckBox(this), &QCheckBox::stateChanged, this, Guarded(this, [this] { WidgetStateChanged(); }));
}

QString TCustomCheckBox::GetText() const { return CheckBox(this)->text(); }
void TCustomCheckBox::SetText(const QString& text) { CheckBox(this)->setText(text); }

void TCustomCheckBox::WidgetStateChanged() {
    if (FUpdating) return;
    // The user clicked: the widget already moved on (classic order: unchecked,
    // grayed when allowed, checked).
    const TCheckBoxState state = FromQtState(CheckBox(this)->checkState());
    // A state that did not change is ignored.
    if (state == FState) return;
    FState = state;
    if (!FAllowGrayed && state != cbGrayed) {
        // Grayed was shown because code set it; clicks cannot come back to it.
        FUpdating = true;
        CheckBox(this)->setTristate(false);
        FUpdating = false;
    }
    // Click does not fire while the control loads; SetState follows the same rule.
    if (!IsLoading()) Click();
}

void TCustomCheckBox::SetState(TCheckBoxState state) {
    if (state == FState) return;
    FState = state;
    FUpdating = true;
    // A grayed state set by code shows even when the user cannot reach it.
    if (state == cbGrayed) CheckBox(this)->setTristate(true);
    CheckBox(this)->setCheckState(ToQtState(state));
    // When grayed is not allowed, tristate goes off again once the state leaves grayed.
    if (!FAllowGrayed && state != cbGrayed) CheckBox(this)->setTristate(false);
    FUpdating = false;
    if (!IsLoading()) Click();
}

void TCustomCheckBox::SetAllowGrayed(bool on) {
    FAllowGrayed = on;
    FUpdating = true;
    // Tristate stays on while the state is grayed even when grayed is not allowed, so the grayed
    // state can still be shown.
    CheckBox(this)->setTristate(on || FState == cbGrayed);
    FUpdating = false;
}

void TCustomCheckBox::Toggle() {
    switch (FState) {
        // Clicks cycle unchecked, grayed when allowed, checked, then unchecked again.
        case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
        case cbChecked: SetState(cbUnchecked); break;
        case cbGrayed: SetState(cbChecked); break;
    }
}

void TCustomCheckBox::SetAlignment(TAlignment alignment) {
    FAlignment = alignment;
    ApplyButtonAlignment(CheckBox(this), alignment);
}

void TCustomCheckBox::ClickFromModel(TShiftState shift, int x, int y) {
    QPointer<TCustomCheckBox> alive(this);
    TWinControl::ClickFromModel(shift, x, y);
    // After the base press and release, the box toggles only if it is still alive and the release
    // was inside it.
    if (alive && ReleaseClicks(*this, x, y)) Toggle();
}

void TCustomCheckBox::WndProc(TMessage& message) {
    if (message.Msg == CM_DIALOGCHAR) {
        if (IsAccel(static_cast<std::uint16_t>(message.WParam), GetText()) && CanFocus()) {
            // The accelerator focuses the box and toggles it only if the focus really arrived.
            SetFocus();
            if (Focused()) Toggle();
            message.Result = 1;
        }
        return;
    }
    TWinControl::WndProc(message);
}

// ---- TRadioButton -----------------------------------------------------------------

namespace {

// Clicking a checked radio button leaves it checked; siblings are unchecked by
// the control, not by Qt's auto-exclusivity (which would reach every radio
// widget in the parent, whatever its control class).
class TRadioWidget : public QRadioButton {
public:
    explicit TRadioWidget(QWidget* parent = nullptr) : QRadioButton(parent) { setAutoExclusive(false); }

protected:
    // A click always checks, so clicking a checked button leaves it checked.
    void nextCheckState() override { setChecked(true); }
};

}  // namespace

TRadioButton::TRadioButton(TComponent* AOwner) : TRadioButton(AOwner, NewChildWidget<TRadioWidget>(AOwner)) {}

TRadioButton::TRadioButton(TComponent* AOwner, QRadioButton* handle) : TWinControl(AOwner, handle) { Init(); }

void TRadioButton::Init() {
    RadioButton(this)->setAutoExclusive(false);
    RadioButton(this)->setFocusPolicy(Qt::StrongFocus);
    RadioButton(this)->resize(113, 17);
    // Only a checked radio button is a tab stop (SetChecked sets it), so Tab reaches the group
    // through its checked button.
    SetTabStop(false);
    connect(RadioButton(this), &QRadioButton::toggled, this, Guarded(this, [this](bool on) {
        // A user check goes through SetChecked, which turns the siblings off; the control's own
        // writes are skipped with FUpdating, and unchecks are ignored.
        if (!FUpdating && on) SetChecked(true);
    }));
}

QString TRadioButton::GetText() const { return RadioButton(this)->text(); }
void TRadioButton::SetText(const QString& text) { RadioButton(this)->setText(text); }

void TRadioButton::SetChecked(bool on) {
    // An unchanged state does nothing; unchecking neither touches the siblings nor fires Click.
    if (on == FChecked) return;
    FChecked = on;
    SetTabStop(on);
    FUpdating = true;
    RadioButton(this)->setChecked(on);
    FUpdating = false;
    if (!on) return;
    TurnSiblingsOff();
    if (!IsLoading()) Click();
}

void TRadioButton::TurnSiblingsOff() {
    TWinControl* parent = Parent();
    if (!parent) return;
    // Siblings are the TRadioButtons directly under the same parent control, each one unchecked in
    // turn.
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* sibling = qobject_cast<TRadioButton*>(parent->Controls(i)); sibling && sibling != this)
            sibling->SetChecked(false);
}

void TRadioButton::SetAlignment(TAlignment alignment) {
    FAlignment = alignment;
    ApplyButtonAlignment(RadioButton(this), alignment);
}

void TRadioButton::ClickFromModel(TShiftState shift, int x, int y) {
    QPointer<TRadioButton> alive(this);
    TWinControl::ClickFromModel(shift, x, y);
    // A release inside the button checks it, if the button is still alive.
    if (alive && ReleaseClicks(*this, x, y)) SetChecked(true);
}

void TRadioButton::WndProc(TMessage& message) {
    if (message.Msg == CM_DIALOGCHAR) {
        if (IsAccel(static_cast<std::uint16_t>(message.WParam), GetText()) && CanFocus()) {
            // The accelerator only moves the focus here; it does not check the button.
            SetFocus();
            message.Result = 1;
        }
        return;
    }
    TWinControl::WndProc(message);
}

// ---- TCustomGroupBox --------------------------------------------------------------

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomGroupBox(AOwner, NewChildWidget<QGroupBox>(AOwner)) {}

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner, QGroupBox* handle) : TCustomControl(AOwner, handle) { Init(); }

void TCustomGroupBox::Init() {
    GroupBox(this)->resize(185, 105);
    // A group box takes its parent's colour.
    SetParentColor(true);
}

void TCustomGroupBox::AdjustClientRect(QRect& rect) const {
    TCustomControl::AdjustClientRect(rect);
    // The client area loses one font height at the top for the title, then 2 pixels on each side.
    rect.setTop(rect.top() + QFontMetrics(Font()->ToQFont()).height());
    rect.adjust(2, 2, -2, -2);
}

int TCustomGroupBox::ContentTop() const {
    const QGroupBox* box = GroupBox(this);
    // Returns 0 when there is no group box widget.
    return box ? box->contentsRect().top() : 0;
}

QString TCustomGroupBox::GetText() const { return GroupBox(this)->title(); }
void TCustomGroupBox::SetText(const QString& text) { GroupBox(this)->setTitle(text); }

}  // namespace kv
