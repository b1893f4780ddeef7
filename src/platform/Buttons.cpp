/*
 * Lays out and paints buttons that show a glyph and a caption. CalcButtonLayout places a glyph
 * cell and the text inside a client rect. TButtonGlyph keeps a strip of up to four equal cells
 * (up, disabled, down, exclusive), picks the cell for a state, makes an embossed grey image when
 * there is no disabled cell, and draws glyph and caption through a TCanvas. TSpeedButton paints
 * itself and runs its own up/down state from mouse events, with grouping among sibling speed
 * buttons that share a GroupIndex. TBitBtn's push-button widget paints only the bevel and calls
 * back through IBitBtnSite for the content, and its Kind presets caption, default/cancel flags,
 * modal result and a drawn two-cell glyph.
 */
#include "platform/Buttons.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionButton>

#include <algorithm>

#include "platform/CreateControl.h"
#include "platform/Dispatch.h"
#include "platform/Forms.h"
#include "qt/StdWidgets.h"
#include "qt/WidgetSite.h"

namespace kv {

// ---- layout and glyph cells ---------------------------------------------------------

TButtonLayoutResult CalcButtonLayout(const QRect& client, const QPoint& offset, const QSize& glyphSize,
                                     const QSize& textSize, TButtonLayout layout, int margin, int spacing) {
    const QSize clientSize = client.size();
    QPoint glyphPos, textPos;
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    // Across the layout direction both are centred.
    if (horizontal) {
        // The +1 rounds the centring up: a client 22 high with a 16-high glyph gives y 3.
        glyphPos.setY((clientSize.height() - glyphSize.height() + 1) / 2);
        textPos.setY((clientSize.height() - textSize.height() + 1) / 2);
    } else {
        glyphPos.setX((clientSize.width() - glyphSize.width() + 1) / 2);
        textPos.setX((clientSize.width() - textSize.width() + 1) / 2);
    }
    // With only glyph or only text, spacing becomes 0. This runs before the -1 checks, so an
    // automatic margin then centres the lone item: a 16-wide glyph in width 75 gets margin
    // (75-16+1)/2 = 30.
    if (textSize.width() == 0 || glyphSize.width() == 0) spacing = 0;
    const int free = horizontal ? clientSize.width() : clientSize.height();
    const int glyphExtent = horizontal ? glyphSize.width() : glyphSize.height();
    const int textExtent = horizontal ? textSize.width() : textSize.height();
    // -1 means automatic. Example: width 75, glyph 16, text 30. Both -1 give margin = spacing =
    // (75-46)/3 = 9. Spacing 4 gives margin (75-50+1)/2 = 13. Margin 4 gives spacing (75-20-30)/2
    // = 12.
    if (margin == -1) {
        if (spacing == -1) {
            margin = (free - (glyphExtent + textExtent)) / 3;
            spacing = margin;
        } else {
            margin = (free - (glyphExtent + spacing + textExtent) + 1) / 2;
        }
    } else if (spacing == -1) {
        spacing = (free - (margin + glyphExtent) - textExtent) / 2;
    }
    switch (layout) {
        case blGlyphLeft:
            glyphPos.setX(margin);
            textPos.setX(glyphPos.x() + glyphSize.width() + spacing);
            break;
        case blGlyphRight:
            glyphPos.setX(clientSize.width() - margin - glyphSize.width());
            // For glyph-right, the text is placed to the left of the glyph, counting back from the
            // glyph's left edge.
            textPos.setX(glyphPos.x() - spacing - textSize.width());
            break;
        case blGlyphTop:
            glyphPos.setY(margin);
            textPos.setY(glyphPos.y() + glyphSize.height() + spacing);
            break;
        case blGlyphBottom:
            glyphPos.setY(clientSize.height() - margin - glyphSize.height());
            textPos.setY(glyphPos.y() - spacing - textSize.height());
            break;
    }
    // Positions are worked out from (0,0) and then moved by the client origin and the press
    // offset, so a pressed button shifts both glyph and text.
    const QPoint shift = client.topLeft() + offset;
    return {glyphPos + shift, QRect(textPos + shift, textSize)};
}

// Returns the cell index for a state. Down and exclusive fall back to cell 0 (the up image). -1
// means the disabled image must be generated, e.g. with a single cell.
int GlyphCellForState(TButtonState state, int numGlyphs) {
    switch (state) {
        case bsDisabled: return numGlyphs >= 2 ? 1 : -1;
        case bsDown: return numGlyphs >= 3 ? 2 : 0;
        case bsExclusive: return numGlyphs >= 4 ? 3 : 0;
        default: return 0;
    }
}

void CreateGrayedGlyph(const TBitmap& cell, TColor transparentColor, TBitmap& out) {
    // The output first becomes a transparent image of the cell's size, so an empty cell gives a
    // blank result.
    QImage clear(cell.Width(), cell.Height(), QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    out.FromQImage(clear);
    if (cell.Empty()) return;
    // Black where the glyph has a dark pixel, white elsewhere.
    const QRgb key = ColorToQColor(transparentColor).rgb() & 0x00FFFFFFu;
    QImage mask(cell.Width(), cell.Height(), QImage::Format_RGB32);
    for (int y = 0; y < cell.Height(); ++y)
        for (int x = 0; x < cell.Width(); ++x) {
            const QRgb p = cell.Image().pixel(x, y);
            // A pixel is dark when it is not the transparent colour and its R+G+B is below 384
            // (out of 765).
            const bool dark = (p & 0x00FFFFFFu) != key && qRed(p) + qGreen(p) + qBlue(p) < 384;
            mask.setPixel(x, y, dark ? 0xFF000000u : 0xFFFFFFFFu);
        }
    TBitmap m;
    m.FromQImage(mask);
    TCanvas* canvas = out.Canvas();
    canvas->Brush()->SetColor(clBtnHighlight);
    // The mask is drawn in the highlight colour one pixel down and right, then in the shadow
    // colour at the origin over it, for an embossed look.
    canvas->DrawMaskedBrush(1, 1, &m);
    canvas->Brush()->SetColor(clBtnShadow);
    canvas->DrawMaskedBrush(0, 0, &m);
}

TButtonGlyph::TButtonGlyph(QObject* owner) : FGlyph(new TBitmap(owner)) {}

void TButtonGlyph::SetGlyph(const TBitmap* glyph) {
    FGlyph->Assign(glyph);
    // The cell count is inferred only when the width is an exact multiple of the height and gives
    // 1 to 4 cells: 36 x 18 gives 2. A 40 x 18 strip keeps the previous count.
    if (glyph && glyph->Height() > 0 && glyph->Width() % glyph->Height() == 0) {
        const int cells = glyph->Width() / glyph->Height();
        if (cells >= 1 && cells <= 4) FNumGlyphs = cells;
    }
}

void TButtonGlyph::SetNumGlyphs(int count) { FNumGlyphs = std::clamp(count, 1, 4); }

QSize TButtonGlyph::CellSize() const {
    if (FGlyph->Empty()) return QSize(0, 0);
    // A 36-wide strip with two cells gives 18-wide cells.
    return QSize(FGlyph->Width() / FNumGlyphs, FGlyph->Height());
}

void TButtonGlyph::StateImage(TButtonState state, TBitmap& out) const {
    const QSize cell = CellSize();
    if (cell.isEmpty()) {
        out.Assign(nullptr);
        return;
    }
    const TColor transparent = FGlyph->TransparentColor();
    const int index = GlyphCellForState(state, FNumGlyphs);
    TBitmap source;
    // A missing disabled cell (index -1) takes cell 0 as the source to grey.
    source.FromQImage(FGlyph->Image().copy(std::max(index, 0) * cell.width(), 0, cell.width(), cell.height()));
    if (index < 0) {
        CreateGrayedGlyph(source, transparent, out);
        return;
    }
    out.Assign(&source);
    // The state image keeps the strip's transparent colour, so its background is not drawn.
    out.SetTransparentColor(transparent);
    out.SetTransparent(true);
}

void TButtonGlyph::Draw(TCanvas* canvas, const QRect& client, const QPoint& offset, const QString& caption,
                        TButtonLayout layout, int margin, int spacing, TButtonState state) const {
    const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    // With no caption the text size is 0 x 0, so the layout handles the glyph alone.
    const QSize textSize = caption.isEmpty()
                               ? QSize(0, 0)
                               : QFontMetrics(canvas->Font()->ToQFont()).size(Qt::TextSingleLine | Qt::TextShowMnemonic, caption);
    const TButtonLayoutResult place = CalcButtonLayout(client, offset, CellSize(), textSize, layout, margin, spacing);
    TBitmap image;
    StateImage(state, image);
    canvas->Draw(place.GlyphPos.x(), place.GlyphPos.y(), &image);
    if (caption.isEmpty()) return;
    const TColor fontColor = canvas->Font()->Color();
    // Disabled text is drawn twice, in highlight one pixel down-right and then in shadow. The font
    // colour is restored for later drawing.
    if (state == bsDisabled) {
        canvas->Font()->SetColor(clBtnHighlight);
        canvas->DrawText(place.TextBounds.translated(1, 1), caption, flags);
        canvas->Font()->SetColor(clBtnShadow);
        canvas->DrawText(place.TextBounds, caption, flags);
        canvas->Font()->SetColor(fontColor);
    } else {
        canvas->DrawText(place.TextBounds, caption, flags);
    }
}

// ---- speed button -------------------------------------------------------------------

TSpeedButton::TSpeedButton(TComponent* AOwner)
    : TGraphicControl(AOwner), FGlyph(this), FCanvas(new TCanvas(this)) {
    // Clicks come from MouseUp: a grouped button goes down before OnClick runs.
    SetClickOnRelease(false);
    SetBounds(0, 0, 23, 22);
    // Any change to the glyph bitmap repaints the button.
    connect(FGlyph.Glyph(), &TBitmap::Changed, this, Guarded(this, [this] { Invalidate(); }));
}

void TSpeedButton::SetGlyph(TBitmap* glyph) {
    FGlyph.SetGlyph(glyph);
    Invalidate();
}

void TSpeedButton::SetNumGlyphs(int count) {
    FGlyph.SetNumGlyphs(count);
    Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout layout) {
    FLayout = layout;
    Invalidate();
}

void TSpeedButton::SetMargin(int margin) {
    // Margin and spacing stop at -1, the automatic value that CalcButtonLayout expects.
    FMargin = std::max(-1, margin);
    Invalidate();
}

void TSpeedButton::SetSpacing(int spacing) {
    FSpacing = std::max(-1, spacing);
    Invalidate();
}

void TSpeedButton::SetFlat(bool on) {
    FFlat = on;
    Invalidate();
}

void TSpeedButton::SetTransparent(bool on) {
    FTransparent = on;
    Invalidate();
}

void TSpeedButton::SetDown(bool on) {
    // Only a grouped button (GroupIndex not 0) can be down. A down button can be raised only when
    // AllowAllUp is set.
    if (FGroupIndex == 0) on = false;
    if (on == FDown) return;
    if (FDown && !FAllowAllUp) return;
    FDown = on;
    FState = on ? bsExclusive : bsUp;
    Invalidate();
    // Going down tells the siblings, so the one that was down in the same group goes up.
    if (on) UpdateExclusive();
}

void TSpeedButton::SetGroupIndex(int index) {
    if (index == FGroupIndex) return;
    FGroupIndex = index;
    // Notifying siblings here also passes this button's AllowAllUp to the rest of the group.
    UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool on) {
    if (on == FAllowAllUp) return;
    FAllowAllUp = on;
    UpdateExclusive();
}

void TSpeedButton::UpdateExclusive() {
    if (FGroupIndex == 0 || !Parent()) return;
    // Only other TSpeedButtons under the same parent are told; other controls are skipped.
    for (int i = 0; i < Parent()->ControlCount(); ++i)
        if (auto* other = qobject_cast<TSpeedButton*>(Parent()->Controls(i)); other && other != this)
            other->GroupButtonChanged(this);
}

void TSpeedButton::GroupButtonChanged(TSpeedButton* sender) {
    if (sender->FGroupIndex != FGroupIndex) return;
    // The down flag is cleared directly, without SetDown's AllowAllUp check, so the button goes up
    // even in a group without AllowAllUp.
    if (sender->FDown && FDown) {
        FDown = false;
        FState = bsUp;
        Invalidate();
    }
    // AllowAllUp is copied from any sender in the same group, down or not, so the whole group
    // shares one setting.
    FAllowAllUp = sender->FAllowAllUp;
}

TButtonState TSpeedButton::State() const {
    // A disabled control always reports bsDisabled. A stored bsDisabled state maps back to
    // exclusive or up.
    if (!Enabled()) return bsDisabled;
    if (FState == bsDisabled) return FDown && FGroupIndex != 0 ? bsExclusive : bsUp;
    return FState;
}

// Hit area: x in 0..Width-1, y in 0..Height.
bool TSpeedButton::Inside(int x, int y) const { return x >= 0 && x < Width() && y >= 0 && y <= Height(); }

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !Enabled()) return;
    // A button that is already down keeps its exclusive look while pressed.
    if (!FDown) {
        FState = bsDown;
        Invalidate();
    }
    FDragging = true;
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!FDragging) return;
    // While the left button is held, the look follows the pointer: pressed inside, resting
    // outside. A down button stays exclusive in both cases.
    TButtonState next = FDown ? bsExclusive : bsUp;
    if (Inside(x, y)) next = FDown ? bsExclusive : bsDown;
    if (next != FState) {
        FState = next;
        Invalidate();
    }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // The base handler may destroy the button, so the guard is checked before any member is used.
    QPointer<TSpeedButton> alive(this);
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!alive || !FDragging || button != mbLeft) return;
    FDragging = false;
    const bool doClick = Inside(x, y);
    if (FGroupIndex == 0) {
        FState = bsUp;
        // An ungrouped button also drops its hover state, which clears a flat button's frame.
        FMouseInControl = false;
    } else if (doClick) {
        // A click inside toggles grouped buttons through SetDown, so group rules and sibling
        // updates apply.
        SetDown(!FDown);
        // A down button of a group without AllowAllUp stays down.
        FState = FDown ? bsExclusive : bsUp;
    } else {
        FState = FDown ? bsExclusive : bsUp;
    }
    Invalidate();
    // Click runs after the state and repaint are set.
    if (doClick) Click();
}

bool TSpeedButton::WidgetEvent(QWidget* widget, QEvent* event) {
    switch (event->type()) {
        case QEvent::Enter:
            // Hover is tracked for every button, but only a flat button repaints, since only it
            // draws a hover frame.
            FMouseInControl = true;
            if (FFlat) Invalidate();
            break;
        case QEvent::Leave:
            FMouseInControl = false;
            if (FFlat) Invalidate();
            break;
        case QEvent::MouseButtonDblClick: {
            // The second press of a quick double click is a press as well.
            QMouseEvent press(QEvent::MouseButtonPress, static_cast<QMouseEvent*>(event)->position(),
                              static_cast<QMouseEvent*>(event)->globalPosition(),
                              static_cast<QMouseEvent*>(event)->button(), static_cast<QMouseEvent*>(event)->buttons(),
                              static_cast<QMouseEvent*>(event)->modifiers());
            return TGraphicControl::WidgetEvent(widget, &press);
        }
        default: break;
    }
    return TGraphicControl::WidgetEvent(widget, event);
}

void TSpeedButton::WndProc(TMessage& message) {
    // Caption and enabled state are painted here, so changing either needs a repaint.
    if (message.Msg == CM_TEXTCHANGED || message.Msg == CM_ENABLEDCHANGED) Invalidate();
    TGraphicControl::WndProc(message);
}

void TSpeedButton::FontChanged() {
    TGraphicControl::FontChanged();
    Invalidate();
}

void TSpeedButton::Paint(QPainter& painter) {
    // The canvas wraps the painter only during this call and is released at the end.
    FCanvas->SetPainter(&painter);
    FCanvas->Font()->Assign(Font());
    const TButtonState state = State();
    const bool down = state == bsDown || state == bsExclusive;
    QRect r(0, 0, Width(), Height());
    if (!FFlat) {
        FCanvas->Brush()->SetColor(Color());
        FCanvas->FillRect(r);
        // Two one-pixel frames make the raised bevel. A down button swaps the light and dark
        // colours to look sunk.
        if (down) {
            Frame3D(FCanvas, r, clBlack, clBtnHighlight, 1);
            Frame3D(FCanvas, r, clBtnShadow, Color(), 1);
        } else {
            Frame3D(FCanvas, r, clBtnHighlight, clBlack, 1);
            Frame3D(FCanvas, r, Color(), clBtnShadow, 1);
        }
    } else {
        if (!FTransparent) {
            FCanvas->Brush()->SetColor(Color());
            FCanvas->FillRect(r);
        }
        // A flat button shows a frame only when down or when hovered and enabled. Otherwise the
        // rect is inset by one pixel.
        if (down || (FMouseInControl && state != bsDisabled))
            Frame3D(FCanvas, r, down ? clBtnShadow : clBtnHighlight, down ? clBtnHighlight : clBtnShadow, 1);
        else
            r.adjust(1, 1, -1, -1);
    }
    // A down grouped button gets a dithered highlight fill, except a flat one under the pointer.
    if (state == bsExclusive && (!FFlat || !FMouseInControl))
        painter.fillRect(r, QBrush(ColorToQColor(clBtnHighlight), Qt::Dense4Pattern));
    const QPoint offset = down ? QPoint(1, 1) : QPoint(0, 0);
    FGlyph.Draw(FCanvas, r, offset, Caption(), FLayout, FMargin, FSpacing, state);
    FCanvas->SetPainter(nullptr);
}

// ---- bitmap button ------------------------------------------------------------------

// The push button that lets its control draw glyph and caption over the bevel.
class TBitBtnWidget : public QPushButton, public TSiteWidget<IBitBtnSite> {
public:
    explicit TBitBtnWidget(QWidget* parent = nullptr) : QPushButton(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // Text and icon are cleared so the style draws only the bevel. The site then paints glyph
        // and caption in the rect inset by 2.
        option.text.clear();
        option.icon = QIcon();
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
        if (IBitBtnSite* site = GetSite()) site->SitePaintContent(painter, rect().adjusted(2, 2, -2, -2), isDown());
    }
};

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner, NewChildWidget<TBitBtnWidget>(AOwner)), FGlyph(this) {
    // Registers this button as the widget's paint site. The destructor removes it so the widget
    // stops calling back into a destroyed button.
    OfferSite<IBitBtnSite>(FHandle, this);
    connect(FGlyph.Glyph(), &TBitmap::Changed, this, Guarded(this, [this] { Invalidate(); }));
}

TBitBtn::~TBitBtn() { OfferSite<IBitBtnSite>(FHandle, nullptr); }

void TBitBtn::SetGlyph(TBitmap* glyph) {
    FGlyph.SetGlyph(glyph);
    Invalidate();
}

void TBitBtn::SetNumGlyphs(int count) {
    FGlyph.SetNumGlyphs(count);
    Invalidate();
}

void TBitBtn::SetLayout(TButtonLayout layout) {
    FLayout = layout;
    Invalidate();
}

void TBitBtn::SetMargin(int margin) {
    FMargin = std::max(-1, margin);
    Invalidate();
}

void TBitBtn::SetSpacing(int spacing) {
    FSpacing = std::max(-1, spacing);
    Invalidate();
}

TBitBtnKind TBitBtn::Kind() const {
    if (FKind == bkCustom) return bkCustom;
    const bool wantsDefault = FKind == bkOK || FKind == bkYes;
    const bool wantsCancel = FKind == bkCancel || FKind == bkNo;
    // The kind is derived from the current flags: a bkOK button whose ModalResult is later set to
    // mrCancel reports bkCustom.
    if (wantsDefault != Default() || wantsCancel != Cancel() || ModalResult() != KindModalResult(FKind)) return bkCustom;
    return FKind;
}

void TBitBtn::SetKind(TBitBtnKind kind) {
    if (kind == Kind()) return;
    // Choosing bkCustom only records the kind and keeps caption, flags, result and glyph.
    if (kind != bkCustom) {
        SetDefault(kind == bkOK || kind == bkYes);
        SetCancel(kind == bkCancel || kind == bkNo);
        // A loading form keeps the caption it was designed with.
        if (!IsLoading() || Caption().isEmpty()) SetCaption(KindCaption(kind));
        SetModalResult(KindModalResult(kind));
        TBitmap glyph;
        KindGlyph(kind, glyph);
        FGlyph.SetGlyph(&glyph);
        // KindGlyph makes a normal cell and a grey cell, so the strip is fixed at two cells.
        FGlyph.SetNumGlyphs(2);
    }
    FKind = kind;
    Invalidate();
}

void TBitBtn::Click() {
    // A Close button with a parent form closes the form instead of clicking. With no form it
    // clicks as usual.
    if (Kind() == bkClose)
        if (TForm* form = GetParentForm(this)) {
            form->Close();
            return;
        }
    TButton::Click();
}

TButtonState TBitBtn::State() const {
    if (!Enabled()) return bsDisabled;
    // Pressed state comes from the Qt push button, not from stored state.
    return PushButton(this)->isDown() ? bsDown : bsUp;
}

void TBitBtn::SitePaintContent(QPainter& painter, const QRect& client, bool pressed) {
    Dispatch(this, [&] { PaintContent(painter, client, pressed); });
}

void TBitBtn::PaintContent(QPainter& painter, const QRect& client, bool pressed) {
    TCanvas canvas(&painter);
    canvas.Font()->Assign(Font());
    // The pressed flag comes from the widget at paint time, so glyph and text shift by one pixel
    // while held.
    const TButtonState state = !Enabled() ? bsDisabled : pressed ? bsDown : bsUp;
    FGlyph.Draw(&canvas, client, pressed ? QPoint(1, 1) : QPoint(0, 0), Caption(), FLayout, FMargin, FSpacing, state);
}

QString TBitBtn::KindCaption(TBitBtnKind kind) {
    switch (kind) {
        // & marks the mnemonic letter. Kinds without a case, bkCustom included, give an empty
        // caption.
        case bkOK: return QStringLiteral("OK");
        case bkCancel: return QStringLiteral("Cancel");
        case bkHelp: return QStringLiteral("&Help");
        case bkYes: return QStringLiteral("&Yes");
        case bkNo: return QStringLiteral("&No");
        case bkClose: return QStringLiteral("&Close");
        case bkAbort: return QStringLiteral("Abort");
        case bkRetry: return QStringLiteral("&Retry");
        case bkIgnore: return QStringLiteral("&Ignore");
        case bkAll: return QStringLiteral("&All");
        default: return QString();
    }
}

// Help, Close and Custom have no modal result.
TModalResult TBitBtn::KindModalResult(TBitBtnKind kind) {
    switch (kind) {
        case bkOK: return mrOk;
        case bkCancel: return mrCancel;
        case bkYes: return mrYes;
        case bkNo: return mrNo;
        case bkAbort: return mrAbort;
        case bkRetry: return mrRetry;
        case bkIgnore: return mrIgnore;
        case bkAll: return mrAll;
        default: return mrNone;
    }
}

namespace {

constexpr int kKindCell = 18;
// The background doubles as the transparent key. Olive's R+G+B of 256 is below 384, so without the
// key CreateGrayedGlyph would emboss the whole background.
constexpr TColor kKindBackground = clOlive;

void DrawTick(TCanvas* c, int dx, TColor color) {
    c->Pen()->SetColor(color);
    c->Pen()->SetWidth(3);
    // dx shifts the tick sideways. bkAll draws two ticks, at -2 and +3.
    c->Polyline(QPolygon({QPoint(3 + dx, 9), QPoint(7 + dx, 13), QPoint(15 + dx, 4)}));
}

void DrawKindPicture(TBitBtnKind kind, TCanvas* c) {
    c->Brush()->SetStyle(bsClear);
    switch (kind) {
        case bkOK:
        case bkYes: DrawTick(c, 0, clGreen); break;
        case bkAll:
            DrawTick(c, -2, clGreen);
            DrawTick(c, 3, clGreen);
            break;
        case bkCancel:
            c->Pen()->SetColor(clRed);
            c->Pen()->SetWidth(3);
            c->MoveTo(4, 4);
            c->LineTo(14, 14);
            c->MoveTo(14, 4);
            c->LineTo(4, 14);
            break;
        case bkNo:
        case bkAbort:
            c->Pen()->SetColor(clRed);
            c->Pen()->SetWidth(2);
            c->Ellipse(2, 2, 16, 16);
            c->MoveTo(5, 13);
            c->LineTo(13, 5);
            break;
        case bkHelp:
            c->Font()->SetColor(clNavy);
            c->Font()->SetHeight(-15);
            c->Font()->SetStyle(fsBold);
            c->DrawText(QRect(0, 0, kKindCell, kKindCell), QStringLiteral("?"), Qt::AlignCenter);
            break;
        case bkClose:
            c->Pen()->SetColor(clBlack);
            c->Brush()->SetColor(clTeal);
            c->Rectangle(5, 2, 14, 16);
            c->SetPixels(11, 9, clYellow);
            c->SetPixels(11, 10, clYellow);
            break;
        case bkRetry:
            c->Pen()->SetColor(clGreen);
            c->Pen()->SetWidth(2);
            c->Ellipse(3, 3, 15, 15);
            c->Pen()->SetWidth(1);
            c->Brush()->SetColor(clGreen);
            c->Polygon(QPolygon({QPoint(11, 1), QPoint(16, 4), QPoint(11, 7)}));
            break;
        case bkIgnore:
            c->Pen()->SetColor(clNavy);
            c->Pen()->SetWidth(2);
            c->MoveTo(2, 9);
            c->LineTo(13, 9);
            c->Pen()->SetWidth(1);
            c->Brush()->SetColor(clNavy);
            c->Polygon(QPolygon({QPoint(12, 5), QPoint(16, 9), QPoint(12, 13)}));
            break;
        default: break;
    }
}

}  // namespace

void TBitBtn::KindGlyph(TBitBtnKind kind, TBitmap& out) {
    out.Assign(nullptr);
    // A custom kind gets no glyph.
    if (kind == bkCustom) return;
    TBitmap picture;
    picture.SetSize(kKindCell, kKindCell);
    picture.Canvas()->Brush()->SetColor(kKindBackground);
    picture.Canvas()->FillRect(QRect(0, 0, kKindCell, kKindCell));
    DrawKindPicture(kind, picture.Canvas());
    TBitmap grayed;
    // The grey cell is keyed on the same background colour, so only the drawn picture is embossed.
    CreateGrayedGlyph(picture, kKindBackground, grayed);
    // [normal | disabled] on the transparent background.
    out.SetSize(2 * kKindCell, kKindCell);
    out.Canvas()->Brush()->SetColor(kKindBackground);
    out.Canvas()->FillRect(QRect(0, 0, 2 * kKindCell, kKindCell));
    // The normal picture goes at x 0 and the grey one at x 18.
    out.Canvas()->Draw(0, 0, &picture);
    out.Canvas()->Draw(kKindCell, 0, &grayed);
}

}  // namespace kv
