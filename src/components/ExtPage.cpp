#include "components/ExtPage.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "platform/FlagScope.h"

namespace kv {

namespace {

// Room beside the caption: the face is drawn 2 pixels inside the tab on each side,
// and the caption keeps a margin from it.
constexpr int kTabPadding = 16;

}  // namespace

TExtPageControl::TExtPageControl(TComponent* AOwner) : TPageControl(AOwner) { SetOwnerDraw(true); }

int TExtPageControl::FixedTabWidth() const {
    QFont bold = Font()->ToQFont();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int widest = 0;
    for (int i = 0; i < PageCount(); ++i) {
        const TTabSheet* page = Pages(i);
        if (page && page->TabVisible()) widest = std::max(widest, metrics.horizontalAdvance(page->Caption()));
    }
    return widest > 0 ? widest + kTabPadding : 0;
}

void TExtPageControl::FitTabWidth() {
    if (FFitting || IsDestroying()) return;
    // A width the form set itself is not the one this control last gave.
    if (TabWidth() != 0 && TabWidth() != FAutoTabWidth) return;
    const int width = FixedTabWidth();
    if (width == TabWidth()) return;
    TFlagScope fitting(FFitting);
    FAutoTabWidth = width;
    SetTabWidth(width);
}

bool TExtPageControl::WidgetEvent(QWidget* widget, QEvent* event) {
    const bool handled = TPageControl::WidgetEvent(widget, event);
    // The tab row asks for a new layout whenever a tab is added, removed or
    // renamed, and a control is shown or restyled: the widest caption may differ.
    if (widget == Handle()) {
        switch (event->type()) {
            case QEvent::LayoutRequest:
            case QEvent::Show:
            case QEvent::Polish:
            case QEvent::StyleChange: FitTabWidth(); break;
            default: break;
        }
    }
    return handled;
}

void TExtPageControl::FontChanged() {
    TPageControl::FontChanged();
    FitTabWidth();
}

void TExtPageControl::DrawTab(int tabIndex, const QRect& rect, bool active) {
    QPainter* canvas = Canvas();
    if (OnDrawTab || !canvas) {
        TPageControl::DrawTab(tabIndex, rect, active);
        return;
    }
    // The rectangle comes shrunk by 2 on every side already, as the native control
    // hands over the larger active tab: the active face is that rectangle, and an
    // inactive face starts 2 pixels lower.
    QRect face = rect;
    canvas->fillRect(face, ColorToQColor(active ? clActiveCaption : clInactiveCaption));
    if (!active) face.setTop(face.top() + 2);
    QFont font = Font()->ToQFont();
    font.setBold(active);
    canvas->setFont(font);
    canvas->setPen(ColorToQColor(active ? clCaptionText : clInactiveCaptionText));
    if (const TTabSheet* page = PageForTab(tabIndex))
        canvas->drawText(face, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, page->Caption());
}

}  // namespace kv
