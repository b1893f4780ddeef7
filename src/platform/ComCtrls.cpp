/*
 * Implements a page control whose tab sheets are shown one at a time under a Qt tab row, a list
 * view whose items feed a Qt table model, a tool bar with tool buttons, and an animation control
 * that plays frames on a timer. The page control keeps its sheets in order in FPages and rebuilds
 * the tab row from the sheets whose tabs are visible; FRebuilding marks those rebuilds so the
 * row's own currentChanged signal is not taken as a user's click. The list view keeps selection
 * and focus flags on its items, pushes them into the Qt selection model under FSyncing, and pulls
 * user changes back through ViewSelectionChanged and ViewCurrentChanged. Calls between BeginUpdate
 * and EndUpdate send no per-row model signals; the outermost EndUpdate runs any pending sort and
 * then resets or rebuilds the view once. Tool buttons that are adjacent grouped check buttons
 * release each other, and TAnimate steps through frames drawn here or read with QImageReader.
 */
#include "platform/ComCtrls.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QEvent>
#include <QHeaderView>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "platform/Dispatch.h"
#include "platform/Forms.h"

namespace kv {

// ---- page control -----------------------------------------------------------------

namespace {

// Gap between the page area and the control's edge (the tab frame).
constexpr int kPageMargin = 4;

// The page control's widget: draws the frame around the pages.
class TPageControlWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The frame is drawn only when this widget is the page control's handle and the style is
    // tsTabs. The display rect is inset kPageMargin from the page area, and growing it by
    // kPageMargin - 1 puts the frame 1 pixel inside that area: with a margin of 4, DisplayRect is
    // adjusted by (4,4,-4,-4) and the frame by (-3,-3,3,3), which gives (1,1,-1,-1).
    void paintEvent(QPaintEvent*) override {
        auto* pc = qobject_cast<TPageControl*>(TControl::FromWidget(this));
        if (!pc || pc->Handle() != this || pc->Style() != tsTabs) return;
        QStylePainter p(this);
        QStyleOptionTabWidgetFrame opt;
        opt.initFrom(this);
        opt.rect = pc->DisplayRect().adjusted(-kPageMargin + 1, -kPageMargin + 1, kPageMargin - 1, kPageMargin - 1);
        p.drawPrimitive(QStyle::PE_FrameTabWidget, opt);
    }
};

}  // namespace

// The tab row. Tab sizes follow TabWidth/TabHeight; owner-drawn tabs are painted
// by the page control.
class TTabBarWidget : public QTabBar {
public:
    // FControl is the page control this row belongs to; the row reads tab sizes and the owner-draw
    // flag from it on every size query and paint.
    TTabBarWidget(TPageControl* control, QWidget* parent) : QTabBar(parent), FControl(control) {}

protected:
    // On a west or east shape the tabs stack vertically, so TabWidth sets the height and TabHeight
    // sets the width. For example, TabWidth 80 on a RoundedWest row gives each tab a height of 80.
    // A value of 0 keeps Qt's hint for that axis.
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        const bool vertical = shape() == RoundedWest || shape() == RoundedEast;
        if (FControl->TabWidth() > 0) (vertical ? size.rheight() : size.rwidth()) = FControl->TabWidth();
        if (FControl->TabHeight() > 0) (vertical ? size.rwidth() : size.rheight()) = FControl->TabHeight();
        return size;
    }
    // Returning the full hint as the minimum keeps a tight row from shrinking tabs below the
    // forced TabWidth and TabHeight.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    // With OwnerDraw the Qt painting is skipped entirely, and the page control paints every tab
    // through Dispatch with this row's painter.
    void paintEvent(QPaintEvent* event) override {
        if (!FControl->OwnerDraw()) {
            QTabBar::paintEvent(event);
            return;
        }
        QStylePainter p(this);
        Dispatch(FControl, [&] { FControl->PaintOwnerDrawnTabs(p); });
    }

private:
    TPageControl* FControl;
};

// A tab sheet wraps a plain QWidget; it joins a page control only through SetParent or
// SetPageControl.
TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner, NewWidget<QWidget>()) {}

// Detaching in the destructor keeps FPages from holding a sheet that no longer exists, and lets
// the control choose another active page.
TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetPageControl(TPageControl* pageControl) { SetParent(pageControl); }

// The sheet is removed from its old page control before reparenting and inserted into the new one
// only after the base SetParent, so the widget is already a child when InsertPage shows or hides
// it. Reparenting to the same page control neither removes nor inserts it. FPageControl itself is
// set and cleared only by InsertPage and RemovePage.
void TTabSheet::SetParent(TWinControl* parent) {
    auto* pc = qobject_cast<TPageControl*>(parent);
    if (FPageControl && FPageControl != pc) FPageControl->RemovePage(this);
    TWinControl::SetParent(parent);
    if (pc && FPageControl != pc) pc->InsertPage(this);
}

// A change of tab visibility can move the active page, which is why it goes through PageTabChanged
// rather than a plain rebuild.
void TTabSheet::SetTabVisible(bool on) {
    if (on == FTabVisible) return;
    FTabVisible = on;
    if (FPageControl) FPageControl->PageTabChanged(this);
}

// This is the position in FPages, counting sheets whose tabs are hidden, so it can differ from
// TabIndex. A detached sheet gives -1.
int TTabSheet::PageIndex() const {
    if (!FPageControl) return -1;
    const auto& pages = FPageControl->FPages;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

// The sheet is erased first and the index is clamped against the shortened list, so any index past
// the end appends it. For example, with three pages, SetPageIndex(10) on page 0 erases it, clamps
// 10 to 2 and inserts it last. The tabs are then rebuilt in the new order.
void TTabSheet::SetPageIndex(int index) {
    if (!FPageControl) return;
    auto& pages = FPageControl->FPages;
    pages.erase(std::find(pages.begin(), pages.end(), this));
    index = std::clamp(index, 0, static_cast<int>(pages.size()));
    pages.insert(pages.begin() + index, this);
    FPageControl->RebuildTabs();
}

// The result counts only visible tabs before this sheet. For example, with A visible, B hidden and
// C visible, C has tab index 1. A hidden or detached sheet gives -1.
int TTabSheet::TabIndex() const {
    if (!FPageControl || !FTabVisible) return -1;
    int tab = 0;
    for (TTabSheet* page : FPageControl->FPages) {
        if (page == this) return tab;
        if (page->TabVisible()) ++tab;
    }
    return -1;
}

// The tab row is rebuilt so the tab shows the new icon from the page control's image list.
void TTabSheet::SetImageIndex(int index) {
    FImageIndex = index;
    if (FPageControl) FPageControl->RebuildTabs();
}

// The caption is the tab's text, so the row is rebuilt after the base stores it.
void TTabSheet::SetText(const QString& text) {
    TWinControl::SetText(text);
    if (FPageControl) FPageControl->RebuildTabs();
}

// FOnScreen ensures OnShow and OnHide strictly alternate, even when Qt sends repeated Show or Hide
// events to the handle.
bool TTabSheet::WidgetEvent(QWidget* widget, QEvent* event) {
    // Window minimise/restore is no change of the page shown, and a form being
    // torn down runs no more handlers.
    const bool tearingDown = IsDestroying() || (Owner() && Owner()->IsDestroying());
    if (widget == FHandle && !event->spontaneous() && !tearingDown) {
        if (event->type() == QEvent::Show && !FOnScreen) {
            FOnScreen = true;
            DoShow();
        } else if (event->type() == QEvent::Hide && FOnScreen) {
            FOnScreen = false;
            DoHide();
        }
    }
    return TWinControl::WidgetEvent(widget, event);
}

void TTabSheet::DoShow() {
    if (OnShow) OnShow(this);
}

void TTabSheet::DoHide() {
    if (OnHide) OnHide(this);
}

// The tab row is a child of the handle. It draws no base line because TPageControlWidget draws the
// frame, and it does not expand, so tabs keep their hinted size. RebuildTabs removes and re-adds
// tabs, which fires currentChanged, so only changes outside a rebuild count as user selections.
TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner, NewWidget<TPageControlWidget>()) {
    FTabBar = new TTabBarWidget(this, FHandle);
    FTabBar->setFocusPolicy(Qt::NoFocus);
    FTabBar->setDrawBase(false);
    FTabBar->setExpanding(false);
    FTabBar->show();
    connect(FTabBar, &QTabBar::currentChanged, this, Guarded(this, [this](int index) {
        if (!FRebuilding) UserSelectedTab(index);
    }));
    SetTabStop(true);
    // The default size is 289 by 193.
    SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl() {
    // The base destructor unparents the sheets after this part is gone.
    for (TTabSheet* page : FPages) page->FPageControl = nullptr;
    FPages.clear();
    FActivePage = nullptr;
}

QTabBar* TPageControl::TabBar() const { return FTabBar; }

// Throws std::out_of_range for an index outside 0..PageCount()-1.
TTabSheet* TPageControl::Pages(int index) const {
    if (index < 0 || index >= PageCount()) throw std::out_of_range("Page index out of bounds");
    return FPages[static_cast<size_t>(index)];
}

// This is a position in FPages, counting sheets with hidden tabs, and -1 when no page is active.
int TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

// Unlike Pages, an out-of-range index does not throw; it leaves the control with no active page.
void TPageControl::SetActivePageIndex(int index) {
    SetActivePage(index >= 0 && index < PageCount() ? Pages(index) : nullptr);
}

// Sheets of another page control are ignored. A programmatic change raises neither OnChanging nor
// OnChange; only SelectNextPage and user clicks do.
void TPageControl::SetActivePage(TTabSheet* page) {
    if (page && page->FPageControl != this) return;
    ChangeActivePage(page);
}

int TPageControl::TabIndex() const { return FActivePage ? FActivePage->TabIndex() : -1; }

// -1 clears the active page. Any other index that names no visible tab leaves the active page as
// it is.
void TPageControl::SetTabIndex(int index) {
    if (index == -1) {
        ChangeActivePage(nullptr);
        return;
    }
    if (TTabSheet* page = PageForTab(index)) ChangeActivePage(page);
}

// The counter is decremented only on visible tabs, so it reaches 0 at the requested tab. For
// example, with tabIndex 1 and pages A visible, B hidden, C visible: A turns 1 into 0, B is
// skipped, and C matches 0.
TTabSheet* TPageControl::PageForTab(int tabIndex) const {
    if (tabIndex < 0) return nullptr;
    for (TTabSheet* page : FPages)
        if (page->TabVisible() && tabIndex-- == 0) return page;
    return nullptr;
}

// The search is cyclic. With no current page (or one not found) it starts just past the end in the
// direction of travel, so forward begins at page 0 and backward at page n-1. It takes n steps, so
// it can come back to the current page when no other page qualifies. For example, with n 3 and
// current index 2, forward yields index 0.
TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const {
    const int n = PageCount();
    if (n == 0) return nullptr;
    int start = current ? current->PageIndex() : -1;
    if (start < 0 || start >= n) start = goForward ? n - 1 : 0;
    int i = start;
    for (int step = 0; step < n; ++step) {
        i = goForward ? (i + 1) % n : (i - 1 + n) % n;
        TTabSheet* page = FPages[static_cast<size_t>(i)];
        if (!checkTabVisible || page->TabVisible()) return page;
    }
    return nullptr;
}

// Nothing happens, and no events fire, when the only candidate is the active page itself.
// Otherwise OnChanging can veto, and OnChange follows the switch.
void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible) {
    TTabSheet* page = FindNextPage(FActivePage, goForward, checkTabVisible);
    if (!page || page == FActivePage || !CanChange()) return;
    ChangeActivePage(page);
    Change();
}

// The handler receives allow by reference and may set it to false to keep the current page.
bool TPageControl::CanChange() {
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    return allow;
}

void TPageControl::Change() {
    if (OnChange) OnChange(this);
}

// This runs for a user's click on the tab row. The row has already moved to the clicked tab, so a
// veto must move it back.
void TPageControl::UserSelectedTab(int tabIndex) {
    TTabSheet* page = PageForTab(tabIndex);
    if (!page || page == FActivePage) return;
    if (!CanChange()) {
        // Refused: the tab row goes back to the page that stays.
        FRebuilding = true;
        // FRebuilding stops this setCurrentIndex from coming back into UserSelectedTab through
        // currentChanged.
        if (TabIndex() >= 0) FTabBar->setCurrentIndex(TabIndex());
        FRebuilding = false;
        return;
    }
    ChangeActivePage(page);
    Change();
}

// Activating the page that is already active only resyncs the tab row, for example after its tab
// was hidden or shown. For a new page, the steps are: note whether focus was inside the old page,
// raise and show the new page, rebuild the tabs, move focus, and only then hide the old page.
void TPageControl::ChangeActivePage(TTabSheet* page) {
    if (page == FActivePage) {
        RebuildTabs();
        return;
    }
    TForm* form = GetParentForm(this);
    QPointer<TTabSheet> old = FActivePage;
    // Focus moves only when the form's active control lies inside the page being left.
    const bool focusOnOld = form && old && form->ActiveControl() && old->ContainsControl(form->ActiveControl());
    FActivePage = page;
    if (page) {
        page->BringToFront();
        page->SetVisible(true);
    }
    RebuildTabs();
    // The focus leaves the old page before it hides, so it does not wander.
    if (focusOnOld) {
        if (page && page->CanFocus())
            page->SetFocus();
        else if (CanFocus())
            SetFocus();
    }
    // The old page is hidden only if it still exists, since handlers run in between, and only if
    // it has not become the active page again.
    if (old && old != FActivePage) old->SetVisible(false);
}

// New sheets are appended and start hidden. The first sheet with a visible tab to arrive while
// nothing is active becomes the active page.
void TPageControl::InsertPage(TTabSheet* page) {
    FPages.push_back(page);
    page->FPageControl = this;
    page->SetVisible(false);
    if (!FActivePage && page->TabVisible())
        ChangeActivePage(page);
    else
        RebuildTabs();
}

// The removed page's tab index is read before it leaves the list, so the sheet that slides into
// that tab slot takes over, or the last tab if the slot is gone. For example, with tabs A, B, C
// and active B (tab 1) removed, C is activated. With active C (tab 2) removed, 2 is clamped to 1
// and B is activated. While the control is being destroyed no page is activated.
void TPageControl::RemovePage(TTabSheet* page) {
    auto it = std::find(FPages.begin(), FPages.end(), page);
    if (it == FPages.end()) return;
    const int tab = page->TabIndex();
    FPages.erase(it);
    page->FPageControl = nullptr;
    if (page == FActivePage) {
        FActivePage = nullptr;
        if (!IsDestroying()) {
            // The tab that takes the removed one's place, or the last.
            int visible = 0;
            for (TTabSheet* p : FPages) visible += p->TabVisible() ? 1 : 0;
            ChangeActivePage(visible > 0 ? PageForTab(std::clamp(tab, 0, visible - 1)) : nullptr);
        }
    }
    RebuildTabs();
}

// When the active page's tab is hidden, the visible tabs before it give the slot its successor
// takes. For example, with A, B (active, now hidden) and C, the count is 1, so C becomes active;
// if C did not exist, min(1, 0) picks A. A tab that becomes visible while nothing is active makes
// its page active.
void TPageControl::PageTabChanged(TTabSheet* page) {
    if (!page->TabVisible() && page == FActivePage) {
        // A hidden active tab hands over to the tab now in its place.
        int tab = 0;
        for (TTabSheet* p : FPages) {
            if (p == page) break;
            if (p->TabVisible()) ++tab;
        }
        int visible = 0;
        for (TTabSheet* p : FPages) visible += p->TabVisible() ? 1 : 0;
        ChangeActivePage(visible > 0 ? PageForTab(std::min(tab, visible - 1)) : nullptr);
        return;
    }
    if (page->TabVisible() && !FActivePage) {
        ChangeActivePage(page);
        return;
    }
    RebuildTabs();
}

// FTabBar is still null while the base constructor runs. The row is emptied and refilled from the
// visible tabs, and FRebuilding suppresses UserSelectedTab the whole time. Layout follows because
// the row's size hint may have changed with the new captions or icons.
void TPageControl::RebuildTabs() {
    if (!FTabBar) return;
    FRebuilding = true;
    while (FTabBar->count() > 0) FTabBar->removeTab(FTabBar->count() - 1);
    for (TTabSheet* page : FPages) {
        if (!page->TabVisible()) continue;
        const int i = FTabBar->addTab(page->Caption());
        // Icons come from the page control's image list by each sheet's ImageIndex; a negative
        // index adds no icon.
        if (FImages && page->ImageIndex() >= 0) FTabBar->setTabIcon(i, QIcon(FImages->Pixmap(page->ImageIndex())));
    }
    if (TabIndex() >= 0) FTabBar->setCurrentIndex(TabIndex());
    FRebuilding = false;
    LayoutPages();
}

// The side holding the tab row is cut away only while it has tabs, and the rest is inset by
// kPageMargin. For example, on a 289 by 193 control with a 24-pixel row on top, the top becomes 24
// and the result spans left 4, top 28, right 284, bottom 188.
QRect TPageControl::DisplayRect() const {
    const QRect all(0, 0, Width(), Height());
    const QRect bar = FTabBar->count() > 0 ? FTabBar->geometry() : QRect();
    QRect r = all;
    switch (FTabPosition) {
        case tpTop: r.setTop(bar.isNull() ? 0 : bar.bottom() + 1); break;
        case tpBottom: r.setBottom(bar.isNull() ? all.bottom() : bar.top() - 1); break;
        case tpLeft: r.setLeft(bar.isNull() ? 0 : bar.right() + 1); break;
        case tpRight: r.setRight(bar.isNull() ? all.right() : bar.left() - 1); break;
    }
    return r.adjusted(kPageMargin, kPageMargin, -kPageMargin, -kPageMargin);
}

// The rectangle is in the page control's coordinates. An index with no tab gives an empty rect.
QRect TPageControl::TabRect(int tabIndex) const {
    if (tabIndex < 0 || tabIndex >= FTabBar->count()) return QRect();
    return FTabBar->tabRect(tabIndex).translated(FTabBar->pos());
}

// The row sits 2 pixels in from the start of its edge, and its length is capped at the control's
// size minus 4. For example, a top row with a hint of 400 by 24 on a 289-wide control gets
// geometry (2, 0, 285, 24). The bar is placed before DisplayRect runs because DisplayRect reads
// its geometry. Every sheet gets the same bounds, hidden or not.
void TPageControl::LayoutPages() {
    if (!FTabBar || !FHandle) return;
    const QSize hint = FTabBar->sizeHint();
    const int w = Width();
    const int h = Height();
    switch (FTabPosition) {
        case tpTop: FTabBar->setGeometry(2, 0, std::min(hint.width(), std::max(0, w - 4)), hint.height()); break;
        case tpBottom:
            FTabBar->setGeometry(2, h - hint.height(), std::min(hint.width(), std::max(0, w - 4)), hint.height());
            break;
        case tpLeft: FTabBar->setGeometry(0, 2, hint.width(), std::min(hint.height(), std::max(0, h - 4))); break;
        case tpRight:
            FTabBar->setGeometry(w - hint.width(), 2, hint.width(), std::min(hint.height(), std::max(0, h - 4)));
            break;
    }
    FTabBar->setVisible(FTabBar->count() > 0);
    const QRect display = DisplayRect();
    for (TTabSheet* page : FPages) page->SetBounds(display.x(), display.y(), display.width(), display.height());
    // The handle is repainted because the frame drawn around the pages follows the new display
    // rect.
    FHandle->update();
}

// Each resize of the handle re-places the tab row and the sheets.
bool TPageControl::WidgetEvent(QWidget* widget, QEvent* event) {
    if (widget == FHandle && event->type() == QEvent::Resize) LayoutPages();
    return TWinControl::WidgetEvent(widget, event);
}

// Styles other than tsTabs put the row in document mode, and TPageControlWidget draws no frame for
// them.
void TPageControl::SetStyle(TTabStyle style) {
    FStyle = style;
    FTabBar->setDocumentMode(style != tsTabs);
    LayoutPages();
}

// A negative height is stored as 0, which tabSizeHint treats as using Qt's own hint.
void TPageControl::SetTabHeight(int height) {
    FTabHeight = std::max(0, height);
    RebuildTabs();
}

// A negative width is stored as 0, which tabSizeHint treats as using Qt's own hint.
void TPageControl::SetTabWidth(int width) {
    FTabWidth = std::max(0, width);
    RebuildTabs();
}

// The position value indexes the four shapes directly, in the order North, South, West, East,
// matching top, bottom, left and right.
void TPageControl::SetTabPosition(TTabPosition position) {
    FTabPosition = position;
    static const QTabBar::Shape shapes[] = {QTabBar::RoundedNorth, QTabBar::RoundedSouth, QTabBar::RoundedWest,
                                           QTabBar::RoundedEast};
    FTabBar->setShape(shapes[position]);
    RebuildTabs();
}

// Only the row needs repainting; its paintEvent checks the flag on each paint.
void TPageControl::SetOwnerDraw(bool on) {
    FOwnerDraw = on;
    FTabBar->update();
}

void TPageControl::SetMultiLine(bool on) {
    // Qt's tab row is one line; without scroll buttons every tab stays reachable
    // only when the row fits, so MultiLine keeps them all laid out instead.
    FMultiLine = on;
    FTabBar->setUsesScrollButtons(!on);
    LayoutPages();
}

// WA_Hover makes the style receive hover states, so tabs highlight under the mouse.
void TPageControl::SetHotTrack(bool on) {
    FHotTrack = on;
    FTabBar->setAttribute(Qt::WA_Hover, on);
}

// All connections from the old list to this control are dropped, and the new list's Changed signal
// rebuilds the tabs so icons follow edits to the list.
void TPageControl::SetImages(TCustomImageList* images) {
    if (FImages) disconnect(FImages, nullptr, this, nullptr);
    FImages = images;
    if (images) connect(images, &TCustomImageList::Changed, this, Guarded(this, [this] { RebuildTabs(); }));
    RebuildTabs();
}

// Each tab's shape is drawn by the style with empty text, and then DrawTab paints its inside 2
// pixels in. FCanvas points at the painter only during DrawTab, so Canvas() is usable only from
// there. save and restore keep a handler's pen or brush changes from leaking into the next tab.
void TPageControl::PaintOwnerDrawnTabs(QPainter& painter) {
    for (int i = 0; i < FTabBar->count(); ++i) {
        QStyleOptionTab opt;
        opt.initFrom(FTabBar);
        opt.rect = FTabBar->tabRect(i);
        opt.shape = FTabBar->shape();
        opt.text.clear();
        // The tab row always has a current tab; the active page may have none
        // (its tab hidden), and then no tab is drawn as active.
        const bool active = i == TabIndex();
        if (active) opt.state |= QStyle::State_Selected;
        FTabBar->style()->drawControl(QStyle::CE_TabBarTabShape, &opt, &painter, FTabBar);
        painter.save();
        FCanvas = &painter;
        DrawTab(i, FTabBar->tabRect(i).adjusted(2, 2, -2, -2), active);
        FCanvas = nullptr;
        painter.restore();
    }
}

// An OnDrawTab handler replaces the default drawing completely. The default fills the rect with
// button face and centres the caption of the sheet that owns the tab.
void TPageControl::DrawTab(int tabIndex, const QRect& rect, bool active) {
    if (OnDrawTab) {
        OnDrawTab(this, tabIndex, rect, active);
        return;
    }
    QPainter* p = Canvas();
    if (!p) return;
    p->fillRect(rect, ColorToQColor(clBtnFace));
    if (TTabSheet* page = PageForTab(tabIndex)) {
        p->setPen(ColorToQColor(clBtnText));
        p->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, page->Caption());
    }
}

// ---- list view --------------------------------------------------------------------

namespace {
// Declared ahead because its body needs TItemViewOf, which is defined further down.
bool ViewIsEditing(const QAbstractItemView* view);
}  // namespace

// Changed notifies the collection, which reaches TListView::ColumnsChanged for header and width
// updates.
void TListColumn::SetCaption(const QString& caption) {
    if (caption == FCaption) return;
    FCaption = caption;
    Changed();
}

// A limit of 0 means no limit, and the result is never negative. For example, with MinWidth 20 and
// MaxWidth 100, 150 becomes 100 and 5 becomes 20; with both limits 0, -5 becomes 0.
int TListColumn::Clamped(int width) const {
    if (FMinWidth > 0 && width < FMinWidth) width = FMinWidth;
    if (FMaxWidth > 0 && width > FMaxWidth) width = FMaxWidth;
    return std::max(0, width);
}

// A negative width asks the list view for an automatic width: -2 includes the caption, and any
// other negative value measures only the contents. A column outside a list view gets 50. The
// result is then clamped, and an unchanged width raises no Changed.
void TListColumn::SetWidth(int width) {
    if (width < 0) {
        auto* columns = qobject_cast<TListColumns*>(Collection());
        TListView* lv = columns ? columns->Owner() : nullptr;
        width = lv ? lv->AutoWidth(Index(), width == -2) : 50;
    }
    width = Clamped(width);
    if (width == FWidth) return;
    FWidth = width;
    Changed();
}

void TListColumn::SetAlignment(TAlignment alignment) {
    FAlignment = alignment;
    Changed();
}

void TListColumn::SetAutoSize(bool on) {
    FAutoSize = on;
    Changed();
}

// The current width is re-clamped directly against the new limit, and Changed is raised even when
// nothing moved.
void TListColumn::SetMinWidth(int width) {
    FMinWidth = std::max(0, width);
    FWidth = Clamped(FWidth);
    Changed();
}

void TListColumn::SetMaxWidth(int width) {
    FMaxWidth = std::max(0, width);
    FWidth = Clamped(FWidth);
    Changed();
}

void TListColumn::SetImageIndex(int index) {
    FImageIndex = index;
    Changed();
}

// Fields are copied directly, without the setters, so the width is not re-clamped and only one
// Changed is raised at the end.
bool TListColumn::Assign(const TPersistent* source) {
    auto* other = qobject_cast<const TListColumn*>(source);
    if (!other) return false;
    FCaption = other->FCaption;
    FAlignment = other->FAlignment;
    FAutoSize = other->FAutoSize;
    FMinWidth = other->FMinWidth;
    FMaxWidth = other->FMaxWidth;
    FImageIndex = other->FImageIndex;
    FWidth = other->FWidth;
    Tag = other->Tag;
    Changed();
    return true;
}

// The collection builds a TListColumn for each Add through this factory.
TListColumns::TListColumns(TListView* owner)
    : TCollection([](TCollection* c) { return new TListColumn(c); }, owner), FOwner(owner) {}

TListColumn* TListColumns::Add() { return static_cast<TListColumn*>(TCollection::Add()); }

TListColumn* TListColumns::Items(int index) const { return static_cast<TListColumn*>(TCollection::Items(index)); }

// Assigning a collection to itself is a no-op, since Clear would otherwise empty the source before
// it is copied.
bool TListColumns::Assign(const TPersistent* source) {
    auto* other = qobject_cast<const TListColumns*>(source);
    if (!other) return false;
    if (other == this) return true;
    Clear();
    for (int i = 0; i < other->Count(); ++i) Add()->Assign(other->Items(i));
    return true;
}

TListItem::TListItem(TListItems* owner) : FOwner(owner) {}

// While the item is still owned, the list view unlinks it. That removes it from FItems and clears
// FOwner, so deleting an item is how it leaves the list. The lazily created sub-item list belongs
// to the item.
TListItem::~TListItem() {
    if (FOwner) FOwner->FOwner->ItemRemoving(this);
    delete FSubItems;
}

TListView* TListItem::ListView() const { return FOwner ? FOwner->Owner() : nullptr; }

// FIndex is current only for items before FNumbered. Asking any later item renumbers the tail
// once, so reading indexes is cheap after inserts in the middle.
int TListItem::Index() const {
    if (FOwner && FIndex >= FOwner->FNumbered) FOwner->Renumber();
    return FIndex;
}

// An unchanged caption is a no-op. OnChanging can veto the change, and ItemChanged then updates
// the row and may re-sort a text-sorted list.
void TListItem::SetCaption(const QString& caption) {
    if (caption == FCaption) return;
    TListView* lv = ListView();
    if (lv && !lv->CanChange(this, ctText)) return;
    FCaption = caption;
    if (lv) lv->ItemChanged(this, ctText);
}

// The sub-item list is created on first use. Any change to it is reported to the list view as a
// text change of this item, which repaints the row and may re-sort.
TStrings* TListItem::SubItems() const {
    if (!FSubItems) {
        FSubItems = new TStringList();
        auto* self = const_cast<TListItem*>(this);
        QObject::connect(FSubItems, &TStrings::Changed, self, Guarded(self, [self] {
            if (TListView* lv = self->ListView()) lv->ItemChanged(self, ctText);
        }));
    }
    return FSubItems;
}

// The strings are copied in; a null list or the item's own list is ignored.
void TListItem::SetSubItems(TStrings* subItems) {
    if (subItems && subItems != FSubItems) SubItems()->Assign(subItems);
}

void TListItem::SetImageIndex(int index) {
    if (index == FImageIndex) return;
    TListView* lv = ListView();
    if (lv && !lv->CanChange(this, ctImage)) return;
    FImageIndex = index;
    if (lv) lv->ItemChanged(this, ctImage);
}

// Inside a list view the change goes through SetItemSelected, which applies the single-select
// rule, events and view sync. A detached item only stores the flag.
void TListItem::SetSelected(bool on) {
    if (TListView* lv = ListView())
        lv->SetItemSelected(this, on);
    else
        FSelected = on;
}

// Inside a list view only one item keeps focus. A detached item only stores the flag.
void TListItem::SetFocused(bool on) {
    if (TListView* lv = ListView())
        lv->SetItemFocusedState(this, on);
    else
        FFocused = on;
}

// The pointer is stored without events, but a list sorted by data or by both re-sorts.
void TListItem::SetData(void* data) {
    FData = data;
    if (TListView* lv = ListView())
        if (lv->SortType() == stData || lv->SortType() == stBoth) lv->SortIfAutomatic();
}

// Deleting runs the destructor, which removes the item from its list view.
void TListItem::Delete() { delete this; }

// The argument is not used. While the list is updating, the model has not been reset, so its rows
// may not match the items, and nothing scrolls.
void TListItem::MakeVisible(bool) {
    TListView* lv = ListView();
    if (!lv || lv->Updating() || !lv->View()) return;
    lv->View()->scrollTo(lv->View()->model()->index(Index(), 0), QAbstractItemView::EnsureVisible);
}

// CanEdit is asked here once. FEditApproved tells TItemViewOf::edit, which runs inside this edit
// call, not to ask again, and the flag is cleared right after. The result is whether the view
// actually entered its editing state.
bool TListItem::EditCaption() {
    TListView* lv = ListView();
    if (!lv || lv->ReadOnly() || lv->Updating() || !lv->View() || !lv->CanEdit(this)) return false;
    const QModelIndex index = lv->View()->model()->index(Index(), 0);
    lv->View()->setCurrentIndex(index);
    // Already asked: the view does not ask again.
    lv->FEditApproved = true;
    lv->View()->edit(index);
    lv->FEditApproved = false;
    return ViewIsEditing(lv->View());
}

// Values go through the setters, so each change raises the usual events and can be vetoed by
// OnChanging.
bool TListItem::Assign(const TPersistent* source) {
    auto* other = qobject_cast<const TListItem*>(source);
    if (!other) return false;
    SetCaption(other->FCaption);
    SetImageIndex(other->FImageIndex);
    if (other->FSubItems)
        SubItems()->Assign(other->FSubItems);
    else if (FSubItems)
        FSubItems->Clear();
    SetData(other->FData);
    return true;
}

TListItems::TListItems(TListView* owner) : TPersistent(owner), FOwner(owner) {}

// Deleting the items here also removes each from the list view's model.
TListItems::~TListItems() { Clear(); }

// Throws std::out_of_range with the bad index in the message.
TListItem* TListItems::Item(int index) const {
    if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)];
}

TListItem* TListItems::Add() { return Insert(Count()); }

// Index may equal Count, which appends. The model is told before the vector changes. An append to
// a fully numbered list leaves numbering complete, so FNumbered is set past the new item after
// PositionsChangedFrom. For example, with 3 numbered items, inserting at 3 sets FNumbered to 4;
// inserting at 1 leaves the later items to be renumbered when asked.
TListItem* TListItems::Insert(int index) {
    if (index < 0 || index > Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    FOwner->ItemInserting(index);
    auto* item = new TListItem(this);
    FItems.insert(FItems.begin() + index, item);
    item->FIndex = index;
    const bool appendedToNumbered = index == Count() - 1 && FNumbered >= index;
    PositionsChangedFrom(index);
    if (appendedToNumbered) FNumbered = Count();
    FOwner->ItemInserted(item);
    return item;
}

void TListItems::Delete(int index) { delete Item(index); }

// The loop deletes from the back; each destructor erases its own entry through ItemRemoving, so
// the vector shrinks by one per pass. The update bracket replaces the per-row model signals with
// one reset.
void TListItems::Clear() {
    if (FItems.empty()) return;
    BeginUpdate();
    while (!FItems.empty()) delete FItems.back();
    EndUpdate();
}

// A null item or an item from another list gives -1.
int TListItems::IndexOf(const TListItem* item) const {
    return item && item->FOwner == this ? item->Index() : -1;
}

// Update nesting is kept on the list view, so items and the view share one count.
void TListItems::BeginUpdate() { FOwner->BeginUpdate(); }
void TListItems::EndUpdate() { FOwner->EndUpdate(); }

// Only the stale tail from FNumbered onward is rewritten, and afterwards every index is current.
void TListItems::Renumber() const {
    for (size_t i = static_cast<size_t>(FNumbered); i < FItems.size(); ++i) FItems[i]->FIndex = static_cast<int>(i);
    FNumbered = Count();
}

// Self-assignment is a no-op. Otherwise the list is rebuilt inside one update, and each new item
// copies its source through TListItem::Assign.
bool TListItems::Assign(const TPersistent* source) {
    auto* other = qobject_cast<const TListItems*>(source);
    if (!other) return false;
    if (other == this) return true;
    BeginUpdate();
    Clear();
    for (TListItem* item : other->FItems) Add()->Assign(item);
    EndUpdate();
    return true;
}

// The list view's items as a table for Qt's views. Rows are read straight from the
// items; while the list is being updated no signal goes out and the view is reset
// once at the end.
class TListViewModel : public QAbstractTableModel {
public:
    // The model stores no rows of its own. Every query reads the list view's items and columns
    // directly, so it must be reset or signalled whenever they change.
    explicit TListViewModel(TListView* lv) : QAbstractTableModel(lv), FListView(lv) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : FListView->FItems->Count();
    }
    int columnCount(const QModelIndex& parent) const override {
        if (parent.isValid()) return 0;
        // Only the report view has one column per list column; the other views show the caption
        // column alone.
        return FListView->FViewStyle == vsReport ? FListView->FColumns->Count() : 1;
    }
    // Rows past the end give null rather than throwing, since a view may query stale rows while an
    // update holds back the reset.
    TListItem* ItemAt(const QModelIndex& index) const {
        if (!index.isValid() || index.row() >= FListView->FItems->Count()) return nullptr;
        return FListView->FItems->FItems[static_cast<size_t>(index.row())];
    }
    // Column 0 is the caption and column c shows sub-item c-1, so column 2 reads SubItems[1].
    // Missing sub-items show as an empty string. Only column 0 carries an image, taken from
    // ItemImage.
    QVariant data(const QModelIndex& index, int role) const override {
        TListItem* item = ItemAt(index);
        if (!item) return {};
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                if (index.column() == 0) return item->FCaption;
                if (item->FSubItems && index.column() - 1 < item->FSubItems->Count())
                    return item->FSubItems->Strings(index.column() - 1);
                return QString();
            case Qt::DecorationRole: {
                if (index.column() != 0) return {};
                const QPixmap pm = FListView->ItemImage(item);
                return pm.isNull() ? QVariant() : QVariant(pm);
            }
            case Qt::TextAlignmentRole: return Alignment(index.column());
            default: return {};
        }
    }
    // Only horizontal sections that match a list column have headers.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= FListView->FColumns->Count()) return {};
        if (role == Qt::DisplayRole) return FListView->Column(section)->Caption();
        if (role == Qt::TextAlignmentRole) return Alignment(section);
        return {};
    }
    // Only the caption column is editable, and only while the list view is not read-only.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == 0 && !FListView->FReadOnly) f |= Qt::ItemIsEditable;
        return f;
    }
    // This is where an in-place edit commits. OnEdited receives the text by reference and may
    // change it before it becomes the caption. The QPointer skips the caption update if the
    // handler deleted the item, and SetCaption can still be vetoed by OnChanging after true is
    // returned.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        TListItem* item = ItemAt(index);
        if (!item || role != Qt::EditRole || index.column() != 0) return false;
        QString text = value.toString();
        QPointer<TListItem> alive(item);
        return DispatchOr(false, FListView, [&] {
            FListView->Edited(item, text);
            if (alive) item->SetCaption(text);
            return true;
        });
    }
    // Column 0 is always left-aligned, as the classic report view draws it.
    QVariant Alignment(int column) const {
        // Only report columns past the first that match a list column use that column's alignment.
        Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter;
        if (FListView->FViewStyle == vsReport && column > 0 && column < FListView->FColumns->Count()) {
            switch (FListView->Column(column)->Alignment()) {
                case taRightJustify: a = Qt::AlignRight | Qt::AlignVCenter; break;
                case taCenter: a = Qt::AlignHCenter | Qt::AlignVCenter; break;
                default: break;
            }
        }
        return QVariant::fromValue(a);
    }

    // The begin/end pair has no work in between: the rows are read live, so this only makes
    // attached views re-query everything.
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    // These single-row brackets are used only outside updates; inside one, the final reset covers
    // all changes.
    void BeginInsert(int row) { beginInsertRows(QModelIndex(), row, row); }
    void EndInsert() { endInsertRows(); }
    void BeginRemove(int row) { beginRemoveRows(QModelIndex(), row, row); }
    void EndRemove() { endRemoveRows(); }
    // The range spans every column, and max keeps it valid when the report view has no columns.
    void RowChanged(int row) { emit dataChanged(index(row, 0), index(row, std::max(0, columnCount({}) - 1))); }
    void HeaderChanged() { emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount({}) - 1)); }

private:
    TListView* FListView;
};

// Cells as the classic list view draws them: the selection only on the caption
// unless RowSelect, hidden when unfocused with HideSelection, and grid lines.
class TListDelegate : public QStyledItemDelegate {
public:
    TListDelegate(TListView* lv, QObject* parent) : QStyledItemDelegate(parent), FListView(lv) {}
    // In a report view without RowSelect, only the caption cell shows as selected. With
    // HideSelection, no cell does while the view lacks focus. Grid lines are the bottom and right
    // edges of each report cell.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        QAbstractItemView* view = FListView->View();
        if (FListView->FViewStyle == vsReport && !FListView->FRowSelect && index.column() > 0)
            opt.state &= ~QStyle::State_Selected;
        if (FListView->FHideSelection && view && !view->hasFocus()) opt.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, opt, index);
        if (FListView->FGridLines && FListView->FViewStyle == vsReport) {
            painter->save();
            painter->setPen(opt.palette.color(QPalette::Midlight));
            painter->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
            painter->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
            painter->restore();
        }
    }

private:
    TListView* FListView;
};

// A Qt view that asks the list view before editing starts.
template <class Base>
class TItemViewOf : public Base {
public:
    // The template serves both QTreeView and QListView. IsEditing and ColumnHint expose protected
    // members of the base view.
    TItemViewOf(TListView* lv, QWidget* parent) : Base(parent), FListView(lv) {}
    bool IsEditing() const { return this->state() == QAbstractItemView::EditingState; }
    int ColumnHint(int column) const { return this->sizeHintForColumn(column); }

protected:
    // Only a trigger this view is set to start edits on, or a programmatic edit with
    // AllEditTriggers, on the caption column of a writable list is checked. A row with no item is
    // refused, and other requests pass to the base view unchanged.
    bool edit(const QModelIndex& index, QAbstractItemView::EditTrigger trigger, QEvent* event) override {
        const bool starts = trigger == QAbstractItemView::AllEditTriggers || (trigger & this->editTriggers());
        if (starts && index.isValid() && index.column() == 0 && !FListView->ReadOnly()) {
            if (index.row() >= FListView->Items()->Count()) return false;
            // A failing OnEditing handler refuses the edit.
            const bool allowed = FListView->FEditApproved || DispatchOr(false, FListView, [&] {
                return FListView->CanEdit(FListView->Items()->Item(index.row()));
            });
            if (!allowed) return false;
        }
        return Base::edit(index, trigger, event);
    }

private:
    TListView* FListView;
};

namespace {

// Views other than the two TItemViewOf kinds report false.
bool ViewIsEditing(const QAbstractItemView* view) {
    if (auto* tree = dynamic_cast<const TItemViewOf<QTreeView>*>(view)) return tree->IsEditing();
    if (auto* list = dynamic_cast<const TItemViewOf<QListView>*>(view)) return list->IsEditing();
    return false;
}

// The list view's widget: holds the Qt view that shows the items now.
class TListViewWidget : public QWidget {
public:
    // The layout has no margins, so the one current view fills the widget.
    explicit TListViewWidget(QWidget* parent = nullptr) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
};

// Without an image list, icons get a square of the fallback size.
QSize ImageSize(const TCustomImageList* images, int fallback) {
    return images ? QSize(images->Width(), images->Height()) : QSize(fallback, fallback);
}

}  // namespace

// Columns, items and the model exist before CreateView, which uses all three. The collection's
// Updated signal routes column edits to ColumnsChanged. The default size is 250 by 150.
TListView::TListView(TComponent* AOwner) : TWinControl(AOwner, NewWidget<TListViewWidget>()) {
    FColumns = new TListColumns(this);
    FItems = new TListItems(this);
    FModel = new TListViewModel(this);
    connect(FColumns, &TCollection::Updated, this, Guarded(this, [this](TCollectionItem* item) { ColumnsChanged(item); }));
    SetClickOnRelease(true);
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 250, 150);
    CreateView();
}

// Marking the view as destroying first makes item removal skip OnDeletion and the change events.
// The Qt view goes before the items so it cannot query them mid-teardown. FUpdateCount 1 keeps
// each removal from sending model signals, and the columns are disconnected so their own teardown
// does not reach ColumnsChanged.
TListView::~TListView() {
    SetComponentStateFlag(csDestroying, true);
    delete FView.data();
    FUpdateCount = 1;
    delete FItems;
    FItems = nullptr;
    FColumns->disconnect(this);
    delete FColumns;
    FColumns = nullptr;
}

QAbstractItemView* TListView::View() const { return FView; }

// The report style needs a QTreeView and the others a QListView. When the current view is already
// the right kind it is kept and only refreshed. Otherwise it is replaced, and focus is carried
// over when the old view had it.
void TListView::CreateView() {
    const bool wantTree = FViewStyle == vsReport;
    if (FView && (qobject_cast<QTreeView*>(FView) != nullptr) == wantTree) {
        FModel->Reset();
        ApplyViewOptions();
        ApplyColumns();
        PushSelectionToView();
        return;
    }
    const bool hadFocus = FView && FView->hasFocus();
    delete FView.data();
    QAbstractItemView* view = nullptr;
    if (wantTree) {
        auto* tree = new TItemViewOf<QTreeView>(this, FHandle);
        tree->setRootIsDecorated(false);
        tree->setItemsExpandable(false);
        tree->setUniformRowHeights(true);
        tree->header()->setStretchLastSection(false);
        tree->header()->setSectionResizeMode(QHeaderView::Interactive);
        connect(tree->header(), &QHeaderView::sectionClicked, this, Guarded(this, [this](int section) {
            if (FColumnClick && section >= 0 && section < FColumns->Count()) ColumnClicked(Column(section));
        }));
        // A user drag is stored as the column width clamped to its limits. If the limits changed
        // it, the section is set back under FApplyingColumns so this handler does not act on its
        // own resize. For example, with MinWidth 40, a drag to 25 leaves width 40 and a 40-pixel
        // section.
        connect(tree->header(), &QHeaderView::sectionResized, this, Guarded(this, [this](int section, int, int size) {
            if (FApplyingColumns || section < 0 || section >= FColumns->Count()) return;
            TListColumn* column = Column(section);
            const int clamped = column->Clamped(size);
            column->FWidth = clamped;
            if (clamped != size) {
                FApplyingColumns = true;
                static_cast<QTreeView*>(FView.data())->header()->resizeSection(section, clamped);
                FApplyingColumns = false;
            }
        }));
        view = tree;
    } else {
        auto* list = new TItemViewOf<QListView>(this, FHandle);
        list->setUniformItemSizes(true);
        list->setLayoutMode(QListView::Batched);
        list->setResizeMode(QListView::Adjust);
        list->setMovement(QListView::Static);
        view = list;
    }
    FView = view;
    FHandle->layout()->addWidget(view);
    FHandle->setFocusProxy(view);
    // The selection model exists only after setModel, so the signal connections come after it.
    view->setModel(FModel);
    view->setItemDelegate(new TListDelegate(this, view));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Events from the view and its viewport are routed through this control, so its input handlers
    // see them.
    RouteEventsFrom(view);
    RouteEventsFrom(view->viewport());
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            Guarded(this, [this](const QItemSelection& selected, const QItemSelection& deselected) {
                Q_UNUSED(selected);
                Q_UNUSED(deselected);
                ViewSelectionChanged();
            }));
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, Guarded(this, [this] { ViewCurrentChanged(); }));
    ApplyViewOptions();
    ApplyColumns();
    PushSelectionToView();
    view->show();
    if (hadFocus) view->setFocus(Qt::OtherFocusReason);
}

// This reapplies every option that lives on the Qt view, so a freshly created view gets the
// current settings.
void TListView::ApplyViewOptions() {
    if (!FView) return;
    FView->setSelectionMode(FMultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // A writable view starts edits on a click of the already selected item or on the platform edit
    // key.
    FView->setEditTriggers(FReadOnly ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    if (auto* tree = qobject_cast<QTreeView*>(FView)) {
        tree->header()->setVisible(FShowColumnHeaders);
        tree->header()->setSectionsClickable(FColumnClick);
        tree->setAllColumnsShowFocus(FRowSelect);
        tree->setIconSize(ImageSize(FSmallImages, 16));
    } else if (auto* list = qobject_cast<QListView*>(FView)) {
        // Icon style uses icon mode with large images. The small icon and list styles are both
        // wrapping list modes with small images, flowing across and down respectively.
        switch (FViewStyle) {
            case vsIcon:
                list->setViewMode(QListView::IconMode);
                list->setFlow(QListView::LeftToRight);
                list->setWrapping(true);
                list->setWordWrap(true);
                list->setIconSize(ImageSize(FLargeImages, 32));
                break;
            case vsSmallIcon:
                list->setViewMode(QListView::ListMode);
                list->setFlow(QListView::LeftToRight);
                list->setWrapping(true);
                list->setIconSize(ImageSize(FSmallImages, 16));
                break;
            default:
                list->setViewMode(QListView::ListMode);
                list->setFlow(QListView::TopToBottom);
                list->setWrapping(true);
                list->setIconSize(ImageSize(FSmallImages, 16));
                break;
        }
        list->setMovement(QListView::Static);
        list->setSpacing(2);
    }
    FView->viewport()->update();
}

// During an update the view is not rebuilt; EndUpdate compares the view kind with the style and
// recreates it then.
void TListView::SetViewStyle(TViewStyle style) {
    if (style == FViewStyle) return;
    FViewStyle = style;
    if (!Updating()) CreateView();
}

// The columns are copied in; a null collection or the view's own is ignored.
void TListView::SetColumns(TListColumns* columns) {
    if (columns && columns != FColumns) FColumns->Assign(columns);
}

// The items are copied in; a null list or the view's own is ignored.
void TListView::SetItems(TListItems* items) {
    if (items && items != FItems) FItems->Assign(items);
}

void TListView::SetRowSelect(bool on) {
    FRowSelect = on;
    ApplyViewOptions();
}

void TListView::SetReadOnly(bool on) {
    FReadOnly = on;
    ApplyViewOptions();
}

void TListView::SetHideSelection(bool on) {
    FHideSelection = on;
    ApplyViewOptions();
}

// Turning multi-select off keeps only the first selected item in list order. Each other item is
// deselected through SetItemSelected, with its events.
void TListView::SetMultiSelect(bool on) {
    if (on == FMultiSelect) return;
    FMultiSelect = on;
    // Single selection keeps only the first selected item.
    if (!on && FSelCount > 1) {
        TListItem* first = Selected();
        for (TListItem* item : FItems->FItems)
            if (item != first && item->FSelected) SetItemSelected(item, false);
    }
    ApplyViewOptions();
}

void TListView::SetGridLines(bool on) {
    FGridLines = on;
    ApplyViewOptions();
}

void TListView::SetShowColumnHeaders(bool on) {
    FShowColumnHeaders = on;
    ApplyViewOptions();
}

void TListView::SetColumnClick(bool on) {
    FColumnClick = on;
    ApplyViewOptions();
}

// Any sort type other than stNone sorts right away, or at the end of the current update.
void TListView::SetSortType(TSortType type) {
    FSortType = type;
    if (type != stNone) SortIfAutomatic();
}

// Connections from the old list are dropped only when it is not also the small list, since it
// still serves that role. UniqueConnection keeps a list used for both roles from being connected
// twice.
void TListView::SetLargeImages(TCustomImageList* images) {
    if (FLargeImages && FLargeImages != FSmallImages) disconnect(FLargeImages, nullptr, this, nullptr);
    FLargeImages = images;
    if (images) connect(images, &TCustomImageList::Changed, this, &TListView::ImagesChanged, Qt::UniqueConnection);
    ImagesChanged();
}

void TListView::SetSmallImages(TCustomImageList* images) {
    if (FSmallImages && FSmallImages != FLargeImages) disconnect(FSmallImages, nullptr, this, nullptr);
    FSmallImages = images;
    if (images) connect(images, &TCustomImageList::Changed, this, &TListView::ImagesChanged, Qt::UniqueConnection);
    ImagesChanged();
}

// Icon sizes follow the lists' dimensions, and a model reset makes the views fetch the new
// pixmaps.
void TListView::ImagesChanged() {
    ApplyViewOptions();
    if (FView && !Updating()) ResetModel();
}

// Only the icon style draws large images; every other style uses the small list.
QPixmap TListView::ItemImage(const TListItem* item) const {
    const TCustomImageList* images = FViewStyle == vsIcon ? FLargeImages.data() : FSmallImages.data();
    return images ? images->Pixmap(item->FImageIndex) : QPixmap();
}

void TListView::BeginUpdate() { ++FUpdateCount; }

// Extra calls with no update open are ignored. UpdateEnding runs at the outermost level while the
// count is still 1, so its changes join the batch. Then any deferred sort runs, and the view is
// either rebuilt for a changed style or reset once.
void TListView::EndUpdate() {
    if (FUpdateCount == 0) return;
    // Still inside the update, so whatever the hook changes is shown with the rest.
    if (FUpdateCount == 1 && !IsDestroying()) UpdateEnding();
    if (--FUpdateCount > 0 || IsDestroying()) return;
    if (FSortPending) {
        FSortPending = false;
        if (FSortType != stNone) SortItems(AlphaCompare());
    }
    if (FView && (qobject_cast<QTreeView*>(FView) != nullptr) != (FViewStyle == vsReport))
        CreateView();
    else
        ResetModel();
}

// A model reset clears the view's selection and section sizes, so column widths and the items'
// selection are pushed back.
void TListView::ResetModel() {
    FModel->Reset();
    ApplyColumns();
    PushSelectionToView();
}

// Inserting and Inserted bracket the vector change so an attached view sees a consistent insert.
// OnInsert fires only after the model knows the new row.
void TListView::ItemInserting(int index) {
    if (!Updating()) FModel->BeginInsert(index);
}

void TListView::ItemInserted(TListItem* item) {
    if (!Updating()) FModel->EndInsert();
    Insert(item);
}

// Called from the item's destructor. OnDeletion runs first, while the item is still in the list.
// FSyncing keeps the selection model's reaction to the row removal from being read as a user
// deselection. FSelCount drops for a selected item, and FOwner is cleared so the item no longer
// counts as belonging here.
void TListView::ItemRemoving(TListItem* item) {
    if (!IsDestroying()) Delete(item);
    const int row = item->Index();
    const bool live = !Updating();
    FSyncing = true;
    if (live) FModel->BeginRemove(row);
    FItems->FItems.erase(FItems->FItems.begin() + row);
    FItems->PositionsChangedFrom(row);
    if (item->FSelected) --FSelCount;
    item->FOwner = nullptr;
    if (live) FModel->EndRemove();
    FSyncing = false;
}

// The row is repainted immediately outside updates. A text change in a list sorted by text or by
// both re-sorts it.
void TListView::ItemChanged(TListItem* item, TItemChange change) {
    if (!Updating()) FModel->RowChanged(item->Index());
    Change(item, change);
    if (change == ctText && (FSortType == stText || FSortType == stBoth)) SortIfAutomatic();
}

// During an update the sort is only marked pending; EndUpdate runs it once.
void TListView::SortIfAutomatic() {
    if (FSortType == stNone) return;
    if (Updating()) {
        FSortPending = true;
        return;
    }
    AlphaSort();
}

// allow defaults to true and OnChanging may clear it. During destruction no handler is asked.
bool TListView::CanChange(TListItem* item, TItemChange change) {
    bool allow = true;
    if (OnChanging && !IsDestroying()) OnChanging(this, item, change, allow);
    return allow;
}

void TListView::Change(TListItem* item, TItemChange change) {
    if (OnChange && !IsDestroying()) OnChange(this, item, change);
}

void TListView::SelectItem(TListItem* item, bool selected) {
    if (OnSelectItem && !IsDestroying()) OnSelectItem(this, item, selected);
}

void TListView::ColumnClicked(TListColumn* column) {
    if (OnColumnClick) OnColumnClick(this, column);
}

void TListView::Edited(TListItem* item, QString& text) {
    if (OnEdited) OnEdited(this, item, text);
}

// A read-only list refuses edits without asking OnEditing.
bool TListView::CanEdit(TListItem* item) {
    bool allow = !FReadOnly;
    if (allow && OnEditing) OnEditing(this, item, allow);
    return allow;
}

void TListView::Delete(TListItem* item) {
    if (OnDeletion) OnDeletion(this, item);
}

void TListView::Insert(TListItem* item) {
    if (OnInsert) OnInsert(this, item);
}

// Without MultiSelect, the other selected items are deselected first, over a copy of the list
// since handlers may change it. Afterwards the item may be gone or already in the wanted state,
// and both cases stop here. Only then does OnChanging get a say, before the flag, count, view,
// OnChange and OnSelectItem follow in that order.
void TListView::SetItemSelected(TListItem* item, bool on) {
    if (item->FSelected == on) return;
    QPointer<TListItem> alive(item);
    if (on && !FMultiSelect && FSelCount > 0)
        for (TListItem* other : std::vector<TListItem*>(FItems->FItems))
            if (other != item && other->FSelected) SetItemSelected(other, false);
    if (!alive || item->FSelected == on || !CanChange(item, ctState) || !alive) return;
    item->FSelected = on;
    FSelCount += on ? 1 : -1;
    PushItemStateToView(item);
    Change(item, ctState);
    if (alive) SelectItem(item, on);
}

// At most one item holds focus. Taking focus clears it from the others with an OnChange each, and
// no OnChanging is asked.
void TListView::SetItemFocusedState(TListItem* item, bool on) {
    if (item->FFocused == on) return;
    if (on)
        for (TListItem* other : FItems->FItems)
            if (other->FFocused && other != item) {
                other->FFocused = false;
                Change(other, ctState);
            }
    item->FFocused = on;
    PushItemStateToView(item);
    Change(item, ctState);
}

// The whole row is selected or deselected. The current index follows a focused item and is cleared
// when an unfocused item was current. NoUpdate keeps moving the current index from altering the
// selection. FSyncing keeps the view's signals from echoing back.
void TListView::PushItemStateToView(TListItem* item) {
    if (!FView || Updating()) return;
    FSyncing = true;
    const QModelIndex index = FModel->index(item->Index(), 0);
    FView->selectionModel()->select(
        index, (item->FSelected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
    if (item->FFocused)
        FView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    else if (FView->currentIndex().row() == item->Index())
        FView->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    FSyncing = false;
}

// Consecutive selected rows become one range across all columns. For example, selected rows 1, 2,
// 3 and 6 give ranges 1..3 and 6..6. Because the outer loop jumps past each run, focus is also
// checked inside the run. ClearAndSelect replaces whatever the view held.
void TListView::PushSelectionToView() {
    if (!FView || Updating()) return;
    FSyncing = true;
    QItemSelection selection;
    const int n = FItems->Count();
    const int lastColumn = std::max(0, FModel->columnCount({}) - 1);
    int focused = -1;
    for (int i = 0; i < n; ++i) {
        const TListItem* item = FItems->FItems[static_cast<size_t>(i)];
        if (item->FFocused) focused = i;
        if (!item->FSelected) continue;
        int j = i;
        while (j + 1 < n && FItems->FItems[static_cast<size_t>(j + 1)]->FSelected) {
            ++j;
            if (FItems->FItems[static_cast<size_t>(j)]->FFocused) focused = j;
        }
        selection.select(FModel->index(i, 0), FModel->index(j, lastColumn));
        i = j;
    }
    FView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    FView->selectionModel()->setCurrentIndex(focused >= 0 ? FModel->index(focused, 0) : QModelIndex(),
                                             QItemSelectionModel::NoUpdate);
    FSyncing = false;
}

void TListView::ViewSelectionChanged() {
    if (FSyncing || !FView || Updating()) return;
    // The user changed the selection: bring the items along, deselections first,
    // each with its events. A refused change is undone in the view.
    QItemSelectionModel* model = FView->selectionModel();
    std::vector<QPointer<TListItem>> off;
    std::vector<QPointer<TListItem>> on;
    for (TListItem* item : FItems->FItems) {
        const bool selected = model->isSelected(FModel->index(item->Index(), 0));
        if (selected != item->FSelected) (selected ? on : off).push_back(item);
    }
    // An item that was deleted, already matches, or now belongs to another list is skipped. A veto
    // pushes the item's real state back into the view.
    auto apply = [this](TListItem* item, bool state) {
        if (!item || item->FSelected == state || item->FOwner != FItems) return;
        QPointer<TListItem> alive(item);
        if (!CanChange(item, ctState)) {
            if (alive) PushItemStateToView(item);
            return;
        }
        if (!alive) return;
        item->FSelected = state;
        FSelCount += state ? 1 : -1;
        Change(item, ctState);
        if (alive) SelectItem(item, state);
    };
    for (auto& item : off) apply(item, false);
    for (auto& item : on) apply(item, true);
}

// The view's current row becomes the only focused item. No veto applies, and each item that loses
// or gains focus raises OnChange.
void TListView::ViewCurrentChanged() {
    if (FSyncing || !FView || Updating()) return;
    const int row = FView->currentIndex().row();
    TListItem* current = row >= 0 && row < FItems->Count() ? FItems->Item(row) : nullptr;
    for (TListItem* item : std::vector<TListItem*>(FItems->FItems))
        if (item->FFocused && item != current) {
            item->FFocused = false;
            Change(item, ctState);
        }
    if (current && !current->FFocused) {
        current->FFocused = true;
        Change(current, ctState);
    }
}

// This is the first selected item in list order; FSelCount 0 skips the scan.
TListItem* TListView::Selected() const { return FSelCount > 0 ? GetNextItem(nullptr, true) : nullptr; }

// An item from another list leaves the selection empty.
void TListView::SetSelected(TListItem* item) {
    ClearSelection();
    if (item && item->FOwner == FItems) item->SetSelected(true);
}

int TListView::ItemIndex() const {
    TListItem* item = Selected();
    return item ? item->Index() : -1;
}

// An out-of-range index clears the selection and leaves focus as it is. A valid index selects that
// item alone and focuses it.
void TListView::SetItemIndex(int index) {
    if (index < 0 || index >= FItems->Count()) {
        ClearSelection();
        return;
    }
    TListItem* item = FItems->Item(index);
    SetSelected(item);
    item->SetFocused(true);
}

TListItem* TListView::ItemFocused() const {
    for (TListItem* item : FItems->FItems)
        if (item->FFocused) return item;
    return nullptr;
}

void TListView::SetItemFocused(TListItem* item) {
    if (item) {
        item->SetFocused(true);
    } else if (TListItem* current = ItemFocused()) {
        current->SetFocused(false);
    }
}

// The loop walks a copy, since handlers may change the list, and stops as soon as no selection is
// left.
void TListView::ClearSelection() {
    for (TListItem* item : std::vector<TListItem*>(FItems->FItems)) {
        if (FSelCount == 0) break;
        if (item->FSelected) item->SetSelected(false);
    }
}

// In single-select mode nothing happens.
void TListView::SelectAll() {
    if (!FMultiSelect) return;
    for (TListItem* item : std::vector<TListItem*>(FItems->FItems)) item->SetSelected(true);
}

// x and y are in the control's coordinates and are mapped into the viewport. While updating, the
// view's rows may not match the items, so null is returned.
TListItem* TListView::GetItemAt(int x, int y) const {
    if (!FView || Updating()) return nullptr;
    const QPoint p = FView->viewport()->mapFrom(FHandle, QPoint(x, y));
    const QModelIndex index = FView->indexAt(p);
    return index.isValid() && index.row() < FItems->Count() ? FItems->Item(index.row()) : nullptr;
}

// The scan starts after start, or at the first item when start is null.
TListItem* TListView::GetNextItem(TListItem* start, bool selectedOnly) const {
    const int from = start ? start->Index() + 1 : 0;
    for (int i = from; i < FItems->Count(); ++i) {
        TListItem* item = FItems->FItems[static_cast<size_t>(i)];
        if (!selectedOnly || item->FSelected) return item;
    }
    return nullptr;
}

// An OnCompare handler decides the order when set, receiving 0 as its extra argument. Otherwise
// captions are compared by a case-insensitive collator, which the lambda holds by value.
std::function<int(TListItem*, TListItem*)> TListView::AlphaCompare() {
    if (OnCompare) {
        return [this](TListItem* a, TListItem* b) {
            int result = 0;
            OnCompare(this, a, b, 0, result);
            return result;
        };
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return [collator](TListItem* a, TListItem* b) { return collator.compare(a->FCaption, b->FCaption); };
}

bool TListView::AlphaSort() { return CustomSort(AlphaCompare()); }

// The stable sort keeps items that compare equal in their old order. Every index is renumbered
// afterwards. The model is not reset here; the callers do that outside updates.
void TListView::SortItems(const std::function<int(TListItem*, TListItem*)>& compare) {
    auto& items = FItems->FItems;
    if (items.size() < 2) return;
    std::stable_sort(items.begin(), items.end(), [&](TListItem* a, TListItem* b) { return compare(a, b) < 0; });
    FItems->FNumbered = 0;
    FItems->Renumber();
    ItemsRearranged();
}

// An empty compare function leaves the order as it is and returns false.
bool TListView::CustomSort(const std::function<int(TListItem*, TListItem*)>& compare) {
    if (!compare) return false;
    SortItems(compare);
    if (!Updating()) ResetModel();
    return true;
}

// order must be a permutation of the current items: the same size, every item owned by this list,
// and none twice. For example, with items a, b, c, the order c, a, a fails on the second a. All
// checks finish before anything changes, so a rejected order leaves the list as it was.
bool TListView::ArrangeItems(const std::vector<TListItem*>& order) {
    auto& items = FItems->FItems;
    if (order.size() != items.size()) return false;
    std::vector<char> seen(items.size(), 0);
    for (const TListItem* item : order) {
        if (!item || item->FOwner != FItems) return false;
        char& mark = seen[static_cast<size_t>(item->Index())];
        if (mark) return false;
        mark = 1;
    }
    items = order;
    FItems->FNumbered = 0;
    FItems->Renumber();
    ItemsRearranged();
    if (!Updating()) ResetModel();
    return true;
}

// A null item means a column was added or removed, which changes the row shape and needs a full
// reset. An edit to one column only refreshes headers and widths.
void TListView::ColumnsChanged(TCollectionItem* item) {
    if (Updating() || !FView) return;
    if (!item) {
        // A column came or went: the rows have a new shape.
        ResetModel();
        return;
    }
    FModel->HeaderChanged();
    ApplyColumns();
}

// In a report view with items, outside updates, the view's content hint for the column is used.
// The caption's width plus 16 is included when asked for or when the list is empty, and the result
// is at least 8. For example, a content hint of 30 and a caption 40 wide give 56 when the caption
// is included.
int TListView::AutoWidth(int column, bool withCaption) const {
    int width = 0;
    auto* tree = dynamic_cast<TItemViewOf<QTreeView>*>(FView.data());
    if (tree && !Updating() && column >= 0 && column < FModel->columnCount({}) && FItems->Count() > 0)
        width = tree->ColumnHint(column);
    if ((withCaption || FItems->Count() == 0) && column >= 0 && column < FColumns->Count()) {
        const QFontMetrics fm(Font()->ToQFont());
        width = std::max(width, fm.horizontalAdvance(Column(column)->Caption()) + 16);
    }
    return std::max(width, 8);
}

// Fixed columns keep their widths, and autosize columns split the rest of the viewport evenly,
// each clamped to its limits. For example, a 400-pixel viewport with fixed widths 100 and 60 and
// two autosize columns gives each 120. FApplyingColumns keeps the sectionResized handler from
// treating these resizes as user drags.
void TListView::ApplyColumns() {
    auto* tree = qobject_cast<QTreeView*>(FView);
    if (!tree) return;
    FApplyingColumns = true;
    QHeaderView* header = tree->header();
    // Only columns present in both the collection and the header are handled, since the two can
    // briefly differ in count.
    const int n = std::min(FColumns->Count(), header->count());
    int fixed = 0;
    int autoCount = 0;
    for (int i = 0; i < n; ++i) {
        if (Column(i)->AutoSize())
            ++autoCount;
        else
            fixed += Column(i)->Width();
    }
    const int share = autoCount > 0 ? std::max(0, tree->viewport()->width() - fixed) / autoCount : 0;
    for (int i = 0; i < n; ++i) {
        TListColumn* column = Column(i);
        if (column->AutoSize()) column->FWidth = column->Clamped(share);
        header->resizeSection(i, column->FWidth);
    }
    FApplyingColumns = false;
}

// With HideSelection the delegate's drawing depends on focus, so focus changes repaint. A resize
// with any autosize column reapplies widths on the next event loop pass, once the viewport has its
// new size.
bool TListView::WidgetEvent(QWidget* widget, QEvent* event) {
    if (FView && widget == FView) {
        if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && FHideSelection)
            FView->viewport()->update();
    }
    if (widget == FHandle && event->type() == QEvent::Resize) {
        bool anyAuto = false;
        for (int i = 0; i < FColumns->Count(); ++i) anyAuto = anyAuto || Column(i)->AutoSize();
        if (anyAuto) QTimer::singleShot(0, this, Guarded(this, [this] { ApplyColumns(); }));
    }
    return TWinControl::WidgetEvent(widget, event);
}

// The control's colour becomes the palette's Base role, which is the background item views paint.
void TListView::ColorChanged() {
    TWinControl::ColorChanged();
    if (!FHandle) return;
    QPalette pal = FHandle->palette();
    pal.setColor(QPalette::Base, ColorToQColor(Color()));
    FHandle->setPalette(pal);
}

// ---- tool bar ---------------------------------------------------------------------

namespace {

// A tool button's widget: separators draw a gap, dividers a line.
class TToolButtonWidget : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // Ordinary buttons paint as Qt tool buttons. Plain separators paint nothing, leaving a gap.
    // Dividers draw a dark and a light vertical line side by side at the middle, 2 pixels from the
    // top and bottom; a width of 8 puts them at x 4 and 5.
    void paintEvent(QPaintEvent* event) override {
        auto* button = qobject_cast<TToolButton*>(TControl::FromWidget(this));
        if (!button || !button->IsSeparator()) {
            QToolButton::paintEvent(event);
            return;
        }
        if (button->Style() == tbsDivider) {
            QPainter p(this);
            const int x = width() / 2;
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(x, 2, x, height() - 3);
            p.setPen(palette().color(QPalette::Light));
            p.drawLine(x + 1, 2, x + 1, height() - 3);
        }
    }
};

// A button gets this width when its style turns into a separator.
constexpr int kSeparatorWidth = 8;

}  // namespace

// Clicks come from the Qt button's signal and go to Click, which applies the check and group rules
// before the base click. The default size is 23 by 22.
TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner, NewWidget<TToolButtonWidget>()) {
    // The Qt button reports its own clicks (mouse and keyboard alike).
    SetClickOnRelease(false);
    auto* button = static_cast<QToolButton*>(FHandle.data());
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, Guarded(this, [this] { Click(); }));
    SetBounds(0, 0, 23, 22);
}

// The button leaves its tool bar's list, which lays out the remaining buttons again.
TToolButton::~TToolButton() {
    if (TToolBar* bar = ToolBar()) bar->RemoveButton(this);
}

TToolBar* TToolButton::ToolBar() const { return qobject_cast<TToolBar*>(Parent()); }

// Same protocol as the tab sheet: leave the old tool bar before reparenting and join the new one
// after, so the bar lays out a button that is already its child.
void TToolButton::SetParent(TWinControl* parent) {
    TToolBar* old = ToolBar();
    if (old && old != parent) old->RemoveButton(this);
    TGraphicControl::SetParent(parent);
    if (auto* bar = qobject_cast<TToolBar*>(parent); bar && bar != old) bar->AddButton(this);
}

// The caption lives on the Qt button.
QString TToolButton::GetText() const { return static_cast<QToolButton*>(FHandle.data())->text(); }

// The bar is laid out again because with ShowCaptions a button's width depends on its caption.
void TToolButton::SetText(const QString& text) {
    static_cast<QToolButton*>(FHandle.data())->setText(text);
    TGraphicControl::SetText(text);
    if (TToolBar* bar = ToolBar()) bar->LayoutButtons();
}

void TToolButton::SetImageIndex(int index) {
    FImageIndex = index;
    UpdateLook();
}

// Turning into a separator sets its width to 8, and turning back does not restore the old width;
// the bar's layout sets ordinary buttons' widths anyway.
void TToolButton::SetStyle(TToolButtonStyle style) {
    if (style == FStyle) return;
    const bool wasSeparator = IsSeparator();
    FStyle = style;
    if (IsSeparator() && !wasSeparator) SetWidth(kSeparatorWidth);
    UpdateLook();
    if (TToolBar* bar = ToolBar()) bar->LayoutButtons();
}

// Only going down releases the rest of the group, so the SetDown(false) calls made there do not
// recurse.
void TToolButton::SetDown(bool on) {
    if (on == FDown) return;
    FDown = on;
    if (on) UpdateGroup();
    UpdateLook();
}

// The scan walks back to the first grouped check button of the run, then releases every other
// button up to the first that is not one. For example, with grouped check buttons A and B, a plain
// button C and a grouped D, pressing B releases A only; D forms a group of its own.
void TToolButton::UpdateGroup() {
    TToolBar* bar = ToolBar();
    if (!bar || !FGrouped || FStyle != tbsCheck) return;
    // A group is a run of adjacent grouped check buttons.
    auto& buttons = bar->FButtons;
    const auto self = std::find(buttons.begin(), buttons.end(), this);
    if (self == buttons.end()) return;
    auto inGroup = [](TToolButton* b) { return b->Grouped() && b->Style() == tbsCheck; };
    auto first = self;
    while (first != buttons.begin() && inGroup(*(first - 1))) --first;
    for (auto it = first; it != buttons.end() && inGroup(*it); ++it)
        if (*it != this) (*it)->SetDown(false);
}

// Separators and disabled buttons do nothing. A check button that is up goes down, and one that is
// down goes up only when ungrouped or when AllowAllUp is set.
void TToolButton::Click() {
    if (IsSeparator() || !Enabled()) return;
    if (FStyle == tbsCheck) {
        if (!FDown)
            SetDown(true);
        else if (!FGrouped || FAllowAllUp)
            SetDown(false);
        // The Qt button toggles its own checked state on each click, so the look is resynced with
        // FDown. For example, a grouped button that is down without AllowAllUp stays checked.
        UpdateLook();
    }
    TGraphicControl::Click();
}

// Check buttons show FDown as Qt's checked state, while other styles show it by holding the button
// down. A flat bar makes buttons auto-raise, separators are always disabled, and the drop-down
// style gets a menu arrow. The icon comes from the bar's image list. With captions the text sits
// under the icon, or stands alone when there is no icon; without captions only the icon shows.
void TToolButton::UpdateLook() {
    auto* button = static_cast<QToolButton*>(FHandle.data());
    TToolBar* bar = ToolBar();
    button->setCheckable(FStyle == tbsCheck);
    button->setChecked(FStyle == tbsCheck && FDown);
    button->setDown(FStyle != tbsCheck && FDown);
    button->setAutoRaise(bar && bar->Flat());
    button->setEnabled(Enabled() && !IsSeparator());
    button->setPopupMode(FStyle == tbsDropDown ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    TCustomImageList* images = bar ? bar->Images() : nullptr;
    if (images && FImageIndex >= 0 && !IsSeparator()) {
        button->setIcon(QIcon(images->Pixmap(FImageIndex)));
        button->setIconSize(QSize(images->Width(), images->Height()));
    } else {
        button->setIcon(QIcon());
    }
    const bool captions = bar ? bar->ShowCaptions() : true;
    button->setToolButtonStyle(IsSeparator() ? Qt::ToolButtonIconOnly
                               : captions    ? (button->icon().isNull() ? Qt::ToolButtonTextOnly
                                                                        : Qt::ToolButtonTextUnderIcon)
                                             : Qt::ToolButtonIconOnly);
    button->update();
}

// The default size is 150 by 29, aligned to the top of its parent.
TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner, NewWidget<QWidget>()) {
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
}

TToolBar::~TToolBar() {
    for (TToolButton* b : FButtons) b->SetParent(nullptr);
    FButtons.clear();
}

// Throws std::out_of_range for an index outside 0..ButtonCount()-1.
TToolButton* TToolBar::Buttons(int index) const {
    if (index < 0 || index >= ButtonCount()) throw std::out_of_range("Button index out of bounds");
    return FButtons[static_cast<size_t>(index)];
}

// Buttons are laid out in the order they joined. The look is refreshed because it depends on the
// bar's images, captions and flat setting.
void TToolBar::AddButton(TToolButton* button) {
    FButtons.push_back(button);
    button->UpdateLook();
    LayoutButtons();
}

void TToolBar::RemoveButton(TToolButton* button) {
    FButtons.erase(std::remove(FButtons.begin(), FButtons.end(), button), FButtons.end());
    LayoutButtons();
}

// Buttons run left to right from FIndent, 2 pixels from the top, skipping hidden ones. Separators
// keep their own width. Other buttons take ButtonWidth, widened with captions to the caption plus
// 12. For example, ButtonWidth 23 and a caption 40 wide give 52; after a 23-wide button and an
// 8-wide separator the next one starts at x 31.
void TToolBar::LayoutButtons() {
    int x = FIndent;
    for (TToolButton* b : FButtons) {
        if (!b->Visible()) continue;
        int w = b->IsSeparator() ? b->Width() : FButtonWidth;
        if (!b->IsSeparator() && FShowCaptions)
            w = std::max(w, b->Handle()->fontMetrics().horizontalAdvance(b->Caption()) + 12);
        b->SetBounds(x, 2, w, FButtonHeight);
        x += w;
    }
}

// All connections from the old list are dropped, and the new list's Changed signal refreshes every
// button's icon and the layout.
void TToolBar::SetImages(TCustomImageList* images) {
    if (FImages) disconnect(FImages, nullptr, this, nullptr);
    FImages = images;
    auto refresh = [this] {
        for (TToolButton* b : FButtons) b->UpdateLook();
        LayoutButtons();
    };
    if (images) connect(images, &TCustomImageList::Changed, this, Guarded(this, refresh));
    refresh();
}

// Captions change both each button's look and its width, so both are redone.
void TToolBar::SetShowCaptions(bool on) {
    FShowCaptions = on;
    for (TToolButton* b : FButtons) b->UpdateLook();
    LayoutButtons();
}

void TToolBar::SetFlat(bool on) {
    FFlat = on;
    for (TToolButton* b : FButtons) b->UpdateLook();
}

void TToolBar::SetButtonWidth(int width) {
    FButtonWidth = std::max(0, width);
    LayoutButtons();
}

void TToolBar::SetButtonHeight(int height) {
    FButtonHeight = std::max(0, height);
    LayoutButtons();
}

void TToolBar::SetIndent(int indent) {
    FIndent = std::max(0, indent);
    LayoutButtons();
}

// ---- animation --------------------------------------------------------------------

namespace {

// Every stock clip has 8 frames, each 16 by 16 pixels.
constexpr int kAviFrames = 8;
constexpr int kAviSize = 16;

// A page with a folded corner 3 pixels deep, ruled with a line every 2 pixels. The half-pixel
// coordinates the callers pass put 1-pixel outlines on pixel centres.
void DrawPage(QPainter& p, const QRectF& r) {
    QPainterPath path;
    const qreal fold = 3;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(QColor(96, 96, 96), 1));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.setPen(QPen(QColor(150, 170, 200), 1));
    for (qreal y = r.top() + 3; y < r.bottom() - 1; y += 2) p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

// A folder body starts 2 pixels down, under a tab half as wide.
void DrawFolder(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(128, 96, 0), 1));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(QRectF(r.left(), r.top() + 2, r.width(), r.height() - 2));
    p.drawRect(QRectF(r.left(), r.top(), r.width() / 2, 2));
}

// A monitor case, its screen inset 2 pixels, and a base strip along the bottom.
void DrawComputer(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(r.left(), r.top(), r.width(), r.height() - 3));
    p.setBrush(QColor(0, 96, 160));
    p.drawRect(QRectF(r.left() + 2, r.top() + 2, r.width() - 4, r.height() - 7));
    p.setBrush(QColor(160, 160, 160));
    p.drawRect(QRectF(r.left() + 2, r.bottom() - 2, r.width() - 4, 2));
}

// A bin with a lid line that reaches 1 pixel past each side.
void DrawBin(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(QColor(180, 190, 200));
    p.drawRect(QRectF(r.left(), r.top() + 1, r.width(), r.height() - 1));
    p.drawLine(QPointF(r.left() - 1, r.top()), QPointF(r.right() + 1, r.top()));
}

// The handle is drawn first, so the lens covers its inner end.
void DrawMagnifier(QPainter& p, const QPointF& centre) {
    p.setPen(QPen(QColor(90, 60, 20), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(2.2, 2.2), centre + QPointF(4.8, 4.8));
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(170, 220, 255, 200));
    p.drawEllipse(centre, 3.0, 3.0);
}

// t sweeps one full turn over the 8 frames, and step goes from 0 at frame 0 to 1 at frame 7. The
// search clips circle the magnifier around (7, 6) with radii 3 and 2.5; at frame 2, t is a quarter
// turn and the centre is (7, 8.5). In the copy clips the page moves from x 1 to x 10 along an arc
// whose y falls from 6 to 1 at mid-flight. The delete clips move the page from (1, 1) into the bin
// at (9, 7), and the empty clip lifts it from (6, 8) to (1, 1).
QImage AviFrame(TCommonAVI avi, int frame) {
    QImage image(kAviSize, kAviSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal t = 2 * M_PI * frame / kAviFrames;
    const qreal step = static_cast<qreal>(frame) / (kAviFrames - 1);
    switch (avi) {
        case aviFindFolder:
        case aviFindFile:
        case aviFindComputer: {
            if (avi == aviFindFile) {
                DrawPage(p, QRectF(4.5, 0.5, 9, 11));
                DrawPage(p, QRectF(1.5, 2.5, 9, 11));
            } else if (avi == aviFindFolder) {
                DrawFolder(p, QRectF(1.5, 3.5, 13, 9));
            } else {
                DrawComputer(p, QRectF(1.5, 1.5, 13, 12));
            }
            // The magnifier circles over the object.
            DrawMagnifier(p, QPointF(7 + 3 * std::cos(t), 6 + 2.5 * std::sin(t)));
            break;
        }
        case aviCopyFiles:
        case aviCopyFile: {
            DrawFolder(p, QRectF(0.5, 9.5, 5, 5));
            DrawFolder(p, QRectF(10.5, 9.5, 5, 5));
            const qreal x = 1 + 9 * step;
            const qreal y = 6 - 5 * std::sin(M_PI * step);
            DrawPage(p, QRectF(x, y, 5, 6));
            break;
        }
        case aviRecycleFile:
        case aviDeleteFile: {
            DrawBin(p, QRectF(8.5, 8.5, 6, 7));
            DrawPage(p, QRectF(1 + 8 * step, 1 + 6 * step, 5, 6));
            break;
        }
        case aviEmptyRecycle: {
            DrawBin(p, QRectF(5.5, 8.5, 6, 7));
            DrawPage(p, QRectF(6 - 5 * step, 8 - 7 * step, 5, 6));
            break;
        }
        case aviNone: break;
    }
    return image;
}

}  // namespace

// aviNone gives no frames, which Open treats as closing the clip.
std::vector<QImage> CommonAviFrames(TCommonAVI avi) {
    std::vector<QImage> frames;
    if (avi == aviNone) return frames;
    for (int i = 0; i < kAviFrames; ++i) frames.push_back(AviFrame(avi, i));
    return frames;
}

// The timer drives NextFrame at the current interval and is started only by Play. The default size
// is 100 by 80.
TAnimate::TAnimate(TComponent* AOwner) : TCustomControl(AOwner) {
    FTimer = new QTimer(this);
    FTimer->setInterval(FInterval);
    connect(FTimer, &QTimer::timeout, this, Guarded(this, [this] { NextFrame(); }));
    SetBounds(0, 0, 100, 80);
}

TAnimate::~TAnimate() { FTimer->stop(); }

// Frame sizes come from the first frame; an empty clip has size 0.
int TAnimate::FrameWidth() const { return FFrames.empty() ? 0 : FFrames.front().width(); }
int TAnimate::FrameHeight() const { return FFrames.empty() ? 0 : FFrames.front().height(); }

// Frames are numbered from 1, and any number outside 1..FrameCount() gives a null image.
QImage TAnimate::FrameImage(int frame) const {
    if (frame < 1 || frame > FrameCount()) return QImage();
    return FFrames[static_cast<size_t>(frame - 1)];
}

// Playback stops without raising OnStop. The interval is at least 10 ms, and the play range resets
// to the whole clip. OnClose fires only if a clip was loaded before, and OnOpen only if the new
// one has frames. AutoSize resizes the control to the frame size.
void TAnimate::Open(std::vector<QImage> frames, int interval) {
    StopPlaying(false);
    const bool hadClip = !FFrames.empty();
    FFrames = std::move(frames);
    FInterval = std::max(10, interval);
    FTimer->setInterval(FInterval);
    FStartFrame = 1;
    FStopFrame = FrameCount();
    FFrame = FFrames.empty() ? 0 : 1;
    if (hadClip && OnClose) OnClose(this);
    if (!FFrames.empty()) {
        if (FAutoSize) SetBounds(Left(), Top(), FrameWidth(), FrameHeight());
        if (OnOpen) OnOpen(this);
    }
    Invalidate();
}

// A stock clip replaces any file and always plays at 100 ms per frame.
void TAnimate::SetCommonAVI(TCommonAVI avi) {
    FCommonAVI = avi;
    FFileName.clear();
    Open(CommonAviFrames(avi), 100);
}

// An empty name closes the clip only when no stock clip is set. Frames are read until a read
// fails, and a format without animation stops after one frame. The delay is the last positive
// delay reported, else 100 ms. A file with no readable frames throws EInvalidOperation and leaves
// the current clip as it was.
void TAnimate::SetFileName(const QString& fileName) {
    if (fileName.isEmpty()) {
        FFileName.clear();
        if (FCommonAVI == aviNone) Open({}, 100);
        return;
    }
    QImageReader reader(fileName);
    std::vector<QImage> frames;
    int delay = 100;
    for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
        frames.push_back(image.convertToFormat(QImage::Format_ARGB32));
        if (reader.nextImageDelay() > 0) delay = reader.nextImageDelay();
        if (!reader.supportsAnimation()) break;
    }
    if (frames.empty()) throw EInvalidOperation("Cannot open animation " + fileName.toStdString());
    FFileName = fileName;
    FCommonAVI = aviNone;
    Open(std::move(frames), delay);
}

// While loading, the request is stored and Loaded applies it afterwards.
void TAnimate::SetActive(bool on) {
    if (IsLoading()) {
        FPendingActive = on;
        return;
    }
    if (on == FActive) return;
    if (on)
        Play(FStartFrame, FStopFrame, FRepetitions);
    else
        Stop();
}

void TAnimate::Loaded() {
    TCustomControl::Loaded();
    if (FPendingActive) {
        FPendingActive = false;
        SetActive(true);
    }
}

// The frame is clamped to 1..FrameCount(), and an active clip restarts with the new range. For
// example, with 8 frames, 12 becomes 8; with no frames, 0 becomes 1.
void TAnimate::SetStartFrame(int frame) {
    FStartFrame = std::max(1, FrameCount() > 0 ? std::min(frame, FrameCount()) : frame);
    if (FActive) Play(FStartFrame, FStopFrame, FRepetitions);
}

// The stop frame may be 0, which Play reads as the last frame.
void TAnimate::SetStopFrame(int frame) {
    FStopFrame = std::max(0, FrameCount() > 0 ? std::min(frame, FrameCount()) : frame);
    if (FActive) Play(FStartFrame, FStopFrame, FRepetitions);
}

// fromFrame is clamped to 1..n. A toFrame below 1 means the last frame, otherwise it is clamped to
// fromFrame..n. A count of 0 repeats without end. Calling Play while playing restarts the range
// without raising OnStart again. For example, Play(3, 0, 2) on 8 frames plays frames 3 to 8 twice.
void TAnimate::Play(int fromFrame, int toFrame, int count) {
    if (FFrames.empty()) return;
    const int n = FrameCount();
    fromFrame = std::clamp(fromFrame, 1, n);
    toFrame = toFrame < 1 ? n : std::clamp(toFrame, fromFrame, n);
    FStartFrame = fromFrame;
    FStopFrame = toFrame;
    FRepetitions = std::max(0, count);
    FPlayed = 0;
    FFrame = fromFrame;
    const bool starting = !FActive;
    FActive = true;
    FTimer->start();
    Invalidate();
    if (starting && OnStart) OnStart(this);
}

// Each tick shows the next frame. At the stop frame a pass is counted, and playback either stops
// on that frame after the last repetition or wraps to the start frame. With Play(3, 8, 2) the
// timer shows 3 to 8, wraps, shows 3 to 8 again, and stops on 8.
void TAnimate::NextFrame() {
    if (!FActive || FFrames.empty()) return;
    if (FFrame < FStopFrame) {
        ++FFrame;
    } else {
        ++FPlayed;
        if (FRepetitions > 0 && FPlayed >= FRepetitions) {
            StopPlaying(true);
            return;
        }
        FFrame = FStartFrame;
    }
    Invalidate();
}

void TAnimate::Stop() { StopPlaying(true); }

// The timer is stopped in every case, but OnStop fires only when the clip was playing and raise is
// set.
void TAnimate::StopPlaying(bool raise) {
    FTimer->stop();
    if (!FActive) return;
    FActive = false;
    if (raise && OnStop) OnStop(this);
}

// Seeking stops playback, raising OnStop if it was playing, and clamps the frame to the clip.
void TAnimate::Seek(int frame) {
    StopPlaying(true);
    if (!FFrames.empty()) FFrame = std::clamp(frame, 1, FrameCount());
    Invalidate();
}

// Shows the start frame of the play range, stopped.
void TAnimate::Reset() { Seek(FStartFrame); }

void TAnimate::SetCenter(bool on) {
    FCenter = on;
    Invalidate();
}

void TAnimate::SetTransparent(bool on) {
    FTransparent = on;
    Invalidate();
}

// Turning AutoSize on resizes the control to the frame size at once when a clip is open.
void TAnimate::SetAutoSize(bool on) {
    FAutoSize = on;
    if (on && !FFrames.empty()) SetBounds(Left(), Top(), FrameWidth(), FrameHeight());
}

// The background is filled with the control's colour unless Transparent is set. The frame is
// centred when Center is on, otherwise placed at the top left. For example, a 16-pixel frame
// centred in a 100 by 80 control is drawn at (42, 32).
void TAnimate::Paint(QPainter& painter) {
    if (!FTransparent) painter.fillRect(QRect(0, 0, Width(), Height()), ColorToQColor(Color()));
    const QImage image = FrameImage(FFrame);
    if (image.isNull()) return;
    const QPoint at = FCenter ? QPoint((Width() - image.width()) / 2, (Height() - image.height()) / 2) : QPoint(0, 0);
    painter.drawImage(at, image);
}

}  // namespace kv
