/*
 * Builds the three built-in check pictures pixel by pixel and implements TBitCheckBox, a control
 * that paints its background, caption, focus frame and glyph itself. Each state owns a GlyphStrip:
 * a picture loaded from CheckGlyphImage by resource name, plus a Cells count of 1 or 2 that
 * decides whether a disabled cell is drawn. Clicks, the space key and dialog accelerator messages
 * lead to Toggle, which cycles FState, and every setter repaints through Invalidate. CaptionRect
 * places the text against the current glyph's cell width, and SimulateClick turns classic mouse
 * parameters into a model click.
 */
#include "components/BtChkBox.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "platform/StdCtrls.h"

namespace kv {

namespace {

constexpr int kGlyphWidth = 19;
constexpr int kGlyphHeight = 14;
constexpr int kBoxSize = 13;
constexpr QRgb kTeal = qRgb(0, 128, 128);
constexpr QRgb kSilver = qRgb(192, 192, 192);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kGrey = qRgb(128, 128, 128);
constexpr QRgb kRed = qRgb(255, 0, 0);

// A raised silver box in the top-left 13 x 13 pixels, teal around it.
QImage EmptyBox() {
    // Teal fills the whole 19 x 14 image first; the six columns right of the box and the last row
    // stay teal, the colour LoadBuiltInGlyph makes transparent.
    QImage image(kGlyphWidth, kGlyphHeight, QImage::Format_RGB32);
    image.fill(kTeal);
    for (int y = 0; y < kBoxSize; ++y)
        for (int x = 0; x < kBoxSize; ++x) {
            QRgb c = kSilver;
            // The right and bottom edges are tested first, so the corners (12,0) and (0,12) come
            // out grey, not white.
            if (x == kBoxSize - 1 || y == kBoxSize - 1)
                c = kGrey;
            else if (x == 0 || y == 0)
                c = kWhite;
            image.setPixel(x, y, c);
        }
    return image;
}

// Two pixels thick downwards from each point of the centre line.
void Stroke(QImage& image, std::initializer_list<std::pair<int, int>> points) {
    // Each of the two pixels is checked with valid, so a point on the last row still draws its
    // upper pixel.
    for (const auto& [x, y] : points)
        for (int dy = 0; dy < 2; ++dy)
            if (image.valid(x, y + dy)) image.setPixel(x, y + dy, kRed);
}

// The tick's long arm leaves the box at its upper right, as a hand-made mark does.
QImage CheckedBox() {
    QImage image = EmptyBox();
    // The short arm runs from (2,6) down to (5,9).
    Stroke(image, {{2, 6}, {3, 7}, {4, 8}, {5, 9}});
    // The long arm rises one pixel per column from (6,9) to (15,0), past the 13-pixel box into the
    // teal margin.
    Stroke(image, {{6, 9}, {7, 8}, {8, 7}, {9, 6}, {10, 5}, {11, 4}, {12, 3}, {13, 2}, {14, 1}, {15, 0}});
    return image;
}

QImage GrayedBox() {
    static const char* const kQuestionMark[] = {
        " XXX ",
        "XX XX",
        "   XX",
        "  XX ",
        " XX  ",
        " XX  ",
        "     ",
        " XX  ",
        " XX  ",
    };
    QImage image = EmptyBox();
    // Sets a red pixel for each 'X' of the 5 x 9 pattern with its top-left at (4,2), covering
    // columns 4..8 and rows 2..10.
    for (int row = 0; row < 9; ++row)
        for (int col = 0; col < 5; ++col)
            if (kQuestionMark[row][col] == 'X') image.setPixel(4 + col, 2 + row, kRed);
    return image;
}

// Any state other than checked or grayed, cbUnchecked included, maps to UNCHECKED.
const char* GlyphResourceName(TCheckBoxState state) {
    switch (state) {
        case cbChecked: return "CHECKED";
        case cbGrayed: return "GRAYED";
        default: return "UNCHECKED";
    }
}

// FGlyphs[3] is indexed by these states directly, so the code relies on their values lying in
// 0..2.
constexpr TCheckBoxState kStates[] = {cbUnchecked, cbChecked, cbGrayed};

}  // namespace

// The name must match exactly, case included; any other name gives a null QImage.
QImage CheckGlyphImage(const QString& name) {
    if (name == QLatin1String("UNCHECKED")) return EmptyBox();
    if (name == QLatin1String("CHECKED")) return CheckedBox();
    if (name == QLatin1String("GRAYED")) return GrayedBox();
    return QImage();
}

// ---- TBitCheckBox ------------------------------------------------------------------

TBitCheckBox::TBitCheckBox(TComponent* AOwner) : TCustomControl(AOwner) {
    for (TCheckBoxState s : kStates) {
        FGlyphs[s].Picture = new TBitmap(this);
        LoadBuiltInGlyph(s);
    }
    // Keeps the current position and gives the box its default 97 x 17 size.
    SetBounds(Left(), Top(), 97, 17);
    // A box shows on the colour of what it sits on, as the classic controls do.
    SetParentColor(true);
    SetTabStop(true);
    FHandle->setFocusPolicy(Qt::StrongFocus);
    SetClickOnRelease(true);
}

void TBitCheckBox::LoadBuiltInGlyph(TCheckBoxState state) {
    TBitmap* picture = FGlyphs[state].Picture;
    picture->FromQImage(CheckGlyphImage(QLatin1String(GlyphResourceName(state))));
    // Teal is the margin colour EmptyBox fills, so that margin is drawn see-through.
    picture->SetTransparentColor(clTeal);
    picture->SetTransparent(true);
    // The built-in pictures have one cell; a count left from a replaced strip
    // would cut them in half.
    FGlyphs[state].Cells = 1;
}

void TBitCheckBox::SetAlignment(TAlignment alignment) {
    if (alignment == FAlignment) return;
    FAlignment = alignment;
    Invalidate();
}

void TBitCheckBox::SetState(TCheckBoxState state) {
    if (state == FState) return;
    FState = state;
    Invalidate();
}

void TBitCheckBox::SetGlyph(TCheckBoxState state, TBitmap* glyph) {
    GlyphStrip& strip = FGlyphs[state];
    // A null or empty glyph restores the built-in picture; assigning the strip's own picture to
    // itself is skipped.
    if (glyph && !glyph->Empty()) {
        if (glyph != strip.Picture) strip.Picture->Assign(glyph);
    } else {
        LoadBuiltInGlyph(state);
    }
    // Cells are at most as wide as high: a 38 x 14 strip holds two cells of the
    // built-in pictures' 19 x 14, a 19 x 14 one a single cell.
    const int height = strip.Picture->Height();
    // A 38 x 14 strip gives 38 / 14 = 2 cells, a 60 x 14 one gives 4, clamped to 2; a zero height
    // leaves Cells as it was.
    if (height > 0) strip.Cells = std::clamp(strip.Picture->Width() / height, 1, 2);
    Invalidate();
}

void TBitCheckBox::SetNumGlyphs(TCheckBoxState state, int count) {
    // Out-of-range counts are clamped, 0 becoming 1 and 5 becoming 2; the picture's width is not
    // consulted.
    FGlyphs[state].Cells = std::clamp(count, 1, 2);
    Invalidate();
}

bool TBitCheckBox::Ctl3D() const {
    // The parent's value is read through its property named Ctl3D; a parent without one falls back
    // to FCtl3D.
    if (FParentCtl3D && Parent()) {
        const QVariant inherited = Parent()->property("Ctl3D");
        if (inherited.isValid()) return inherited.toBool();
    }
    return FCtl3D;
}

void TBitCheckBox::SetCtl3D(bool on) {
    FCtl3D = on;
    // Setting a value explicitly detaches the box from its parent's setting.
    FParentCtl3D = false;
    Invalidate();
}

void TBitCheckBox::SetParentCtl3D(bool on) {
    FParentCtl3D = on;
    Invalidate();
}

void TBitCheckBox::Toggle() {
    switch (FState) {
        case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
        case cbChecked: SetState(cbUnchecked); break;
        case cbGrayed: SetState(cbChecked); break;
    }
}

void TBitCheckBox::Click() {
    Toggle();
    // An OnClick handler may destroy the box, so the QPointer tells whether focus may still be
    // touched afterwards.
    QPointer<TBitCheckBox> alive(this);
    TCustomControl::Click();
    if (alive && Showing() && CanFocus()) SetFocus();
}

void TBitCheckBox::SetName(const QString& name) {
    // In the designer a new box shows its name until it is given a caption.
    const bool captionIsName = ComponentState().testFlag(csDesigning) && GetText() == Name();
    TCustomControl::SetName(name);
    if (captionIsName) SetText(name);
}

void TBitCheckBox::KeyPress(QChar& key) {
    TCustomControl::KeyPress(key);
    // The base handling runs first and may change key, so the space test sees its result.
    if (key == QLatin1Char(' ')) Click();
}

void TBitCheckBox::DoEnter() {
    // Repaints so the focus frame, drawn only while Focused, appears or disappears.
    Invalidate();
    TCustomControl::DoEnter();
}

void TBitCheckBox::DoExit() {
    Invalidate();
    TCustomControl::DoExit();
}

void TBitCheckBox::FontChanged() {
    TCustomControl::FontChanged();
    Invalidate();
}

void TBitCheckBox::WndProc(TMessage& message) {
    switch (message.Msg) {
        case CM_DIALOGCHAR:
            // Focuses the box and toggles it only if focus really arrived, using Toggle rather
            // than Click, so OnClick is not raised; Result 1 marks the message handled and the
            // base WndProc is skipped.
            if (IsAccel(static_cast<std::uint16_t>(message.WParam), GetText()) && Enabled() && CanFocus()) {
                SetFocus();
                if (Focused()) Toggle();
                message.Result = 1;
                return;
            }
            break;
        case CM_ENABLEDCHANGED:
        // The caption and the enabled look are painted by this control, so both changes repaint.
        case CM_TEXTCHANGED: Invalidate(); break;
        default: break;
    }
    TCustomControl::WndProc(message);
}

bool TBitCheckBox::WidgetEvent(QWidget* widget, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            // The box takes no double clicks: the second press of one is another
            // click, so quick clicks keep cycling the state.
            if (widget == FHandle) {
                auto* me = static_cast<QMouseEvent*>(event);
                // The double click is replayed to the base as a press with the same position,
                // buttons and modifiers, and the original event is swallowed.
                QMouseEvent press(QEvent::MouseButtonPress, me->position(), me->globalPosition(), me->button(),
                                  me->buttons(), me->modifiers());
                TCustomControl::WidgetEvent(widget, &press);
                return true;
            }
            break;
        // With ParentColor the background depends on the parent's palette, so a palette change
        // repaints.
        case QEvent::PaletteChange: Invalidate(); break;
        default: break;
    }
    return TCustomControl::WidgetEvent(widget, event);
}

QRect TBitCheckBox::CaptionRect() const {
    const GlyphStrip& strip = FGlyphs[FState];
    const int cellWidth = strip.Picture->Width() / strip.Cells;
    const QFontMetrics metrics(Font()->ToQFont());
    const QString caption = GetText();
    // With taRightJustify the glyph sits at x 0 and the text starts 4 pixels past its cell;
    // otherwise the text starts at x 1 and the glyph goes to the right edge.
    const int left = FAlignment == taRightJustify ? cellWidth + 4 : 1;
    int textWidth = metrics.horizontalAdvance(caption);
    // The "&" of an accelerator is not drawn.
    if (caption.contains(QLatin1Char('&'))) textWidth -= metrics.horizontalAdvance(QLatin1Char('&'));
    const int textHeight = metrics.height();
    // With client height 17 and a 13-pixel font, top is (17 - 13) / 2 - 2 = 0 and the rect is 16
    // high before clipping to the client area.
    const int top = (ClientHeight() - textHeight) / 2 - 2;
    const QRect r = Rect(left, top, left + textWidth, top + textHeight + 3);
    return r.intersected(QRect(0, 0, ClientWidth(), ClientHeight()));
}

int TBitCheckBox::CellToDraw(TCheckBoxState state) const {
    return !Enabled() && FGlyphs[state].Cells >= 2 ? 1 : 0;
}

void TBitCheckBox::UseBackground(TCanvas& canvas) const {
    // With the parent's colour the parent's own painting shows through: a style
    // may paint a page lighter than the colour it has, and the box must look of
    // one piece with it. A colour of its own is filled in.
    if (ParentColor())
        canvas.Brush()->SetStyle(bsClear);
    else
        canvas.Brush()->SetColor(Color());
}

void TBitCheckBox::Paint(QPainter& painter) {
    TCanvas canvas(&painter);
    canvas.SetFont(Font());
    UseBackground(canvas);
    // The background goes first; caption, focus frame and glyph paint over it in that order.
    canvas.FillRect(QRect(0, 0, ClientWidth(), ClientHeight()));
    const QRect caption = CaptionRect();
    DrawCaption(canvas, caption);
    if (Focused()) DrawFocusFrame(painter, caption);
    DrawGlyph(canvas);
}

void TBitCheckBox::DrawCaption(TCanvas& canvas, const QRect& rect) const {
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    const QString caption = GetText();
    if (Enabled()) {
        canvas.DrawText(rect, caption, flags);
        return;
    }
    // When disabled with Ctl3D, a highlight copy one pixel down-right under the grey text gives an
    // engraved look.
    if (Ctl3D()) {
        canvas.Font()->SetColor(clBtnHighlight);
        canvas.DrawText(rect.translated(1, 1), caption, flags);
    }
    canvas.Font()->SetColor(clGrayText);
    canvas.DrawText(rect, caption, flags);
}

void TBitCheckBox::DrawFocusFrame(QPainter& painter, QRect rect) const {
    // Widens the caption rect by one pixel on each side, except past the left or top edge, and
    // grows the bottom only while it stays inside Height.
    if (rect.left() > 0) rect.setLeft(rect.left() - 1);
    if (rect.top() > 0) rect.setTop(rect.top() - 1);
    rect.setRight(rect.right() + 1);
    if (rect.top() + rect.height() < Height()) rect.setBottom(rect.bottom() + 1);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ColorToQColor(Font()->Color()), 1, Qt::DotLine));
    // A one-pixel pen's drawRect covers one pixel more than the rect in each direction, hence the
    // -1 adjustment.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

void TBitCheckBox::DrawGlyph(TCanvas& canvas) const {
    const GlyphStrip& strip = FGlyphs[FState];
    const TBitmap* glyph = strip.Picture;
    const int cellWidth = glyph->Width() / strip.Cells;
    // Nothing is drawn for an empty picture.
    if (cellWidth <= 0) return;
    const int x = FAlignment == taRightJustify ? 0 : ClientWidth() - cellWidth;
    const int y = (ClientHeight() - glyph->Height()) / 2;
    const int cell = CellToDraw(FState);
    UseBackground(canvas);
    // Copies the chosen cell out of the strip, letting the background brush show where the
    // transparent colour is.
    canvas.BrushCopy(Bounds(x, y, cellWidth, glyph->Height()), glyph,
                     Bounds(cell * cellWidth, 0, cellWidth, glyph->Height()), glyph->TransparentColor());
}

// ---- SimulateClick -----------------------------------------------------------------

void SimulateClick(TControl* control, WPARAM wParam, LPARAM lParam) {
    // Without a control or a handle nothing happens.
    if (!control || !control->Handle()) return;
    // Signed 16-bit casts keep negative coordinates: a low word of 0xFFFF gives x = -1.
    const auto x = static_cast<std::int16_t>(lParam & 0xFFFF);
    const auto y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
    TShiftState shift;
    if (wParam & MK_SHIFT) shift |= ssShift;
    if (wParam & MK_CONTROL) shift |= ssCtrl;
    control->SimulateClick(shift, x, y);
}

}  // namespace kv
