/*
 * Implements a tabbed page container: a sheet joins a page control when parented to it, the
 * control keeps its sheets in an ordered list, and one active page is shown while the others are
 * hidden. The tab row is a QTabBar rebuilt from scratch after changes to pages, captions, images
 * or tab visibility. FRebuilding silences the bar's currentChanged during those rebuilds so they
 * are not taken as user choices. Clicks go through UserSelectedTab, which consults OnChanging and
 * can roll the bar back, while changes made in code call ChangeActivePage directly. LayoutPages
 * puts the bar on the chosen edge and sizes every page to DisplayRect, and owner-drawn tabs are
 * painted by the control through ITabBarSite.
 */
#include "platform/PageControl.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>

#include <algorithm>
#include <cmath>

#include "platform/CreateControl.h"
#include "platform/Dispatch.h"
#include "platform/Forms.h"
#include "qt/WidgetSite.h"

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
    // Draws only when this widget is the handle of a page control in tsTabs style. The frame is
    // the display rect widened by kPageMargin - 1 on each side, so with a margin of 4 it sits 3 px
    // outside the pages.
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
class TTabBarWidget : public QTabBar, public TSiteWidget<ITabBarSite> {
public:
    TTabBarWidget(ITabBarSite* site, QWidget* parent) : QTabBar(parent) { SetSite(site); }

protected:
    // Replaces the natural extent with TabWidth/TabHeight when they are positive. On West/East
    // shapes a tab runs vertically, so TabWidth sets the size's height and TabHeight its width;
    // for example, TabWidth 80 on a left bar gives a height of 80.
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        const ITabBarSite* site = GetSite();
        if (!site) return size;
        const bool vertical = shape() == RoundedWest || shape() == RoundedEast;
        if (site->SiteTabWidth() > 0) (vertical ? size.rheight() : size.rwidth()) = site->SiteTabWidth();
        if (site->SiteTabHeight() > 0) (vertical ? size.rwidth() : size.rheight()) = site->SiteTabHeight();
        return size;
    }
    // Reporting the full hint as the minimum keeps tabs from being shrunk below it when the row is
    // short of space.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    // With owner draw the site paints the whole row, and the bar's own drawing, captions included,
    // is skipped.
    void paintEvent(QPaintEvent* event) override {
        ITabBarSite* site = GetSite();
        if (!site || !site->SiteOwnerDraw()) {
            QTabBar::paintEvent(event);
            return;
        }
        QStylePainter p(this);
        site->SitePaintTabs(p);
    }
};

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner, NewChildWidget<QWidget>(AOwner)) {}

// Detaching here takes the sheet out of its page control's list, so that list keeps no pointer to
// a destroyed sheet.
TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetPageControl(TPageControl* pageControl) { SetParent(pageControl); }

// The old control drops the sheet before reparenting, and the new one adds it afterwards.
// Reparenting to the same control leaves the page list untouched, because FPageControl still
// equals pc.
void TTabSheet::SetParent(TWinControl* parent) {
    auto* pc = qobject_cast<TPageControl*>(parent);
    if (FPageControl && FPageControl != pc) FPageControl->RemovePage(this);
    TWinControl::SetParent(parent);
    if (pc && FPageControl != pc) pc->InsertPage(this);
}

void TTabSheet::SetTabVisible(bool on) {
    if (on == FTabVisible) return;
    FTabVisible = on;
    if (FPageControl) FPageControl->PageTabChanged(this);
}

int TTabSheet::PageIndex() const {
    if (!FPageControl) return -1;
    const auto& pages = FPageControl->FPages;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

// The clamp uses the list size after removal, so any index past the end moves the page to the last
// place. For example, with 3 pages SetPageIndex(10) clamps to 2, and a negative index moves the
// page to the first place.
void TTabSheet::SetPageIndex(int index) {
    if (!FPageControl) return;
    auto& pages = FPageControl->FPages;
    pages.erase(std::find(pages.begin(), pages.end(), this));
    index = std::clamp(index, 0, static_cast<int>(pages.size()));
    pages.insert(pages.begin() + index, this);
    FPageControl->RebuildTabs();
}

// Counts only visible tabs ahead of this page. With A visible, B hidden and C visible, C's
// TabIndex is 1.
int TTabSheet::TabIndex() const {
    if (!FPageControl || !FTabVisible) return -1;
    int tab = 0;
    for (TTabSheet* page : FPageControl->FPages) {
        if (page == this) return tab;
        if (page->TabVisible()) ++tab;
    }
    return -1;
}

void TTabSheet::SetImageIndex(int index) {
    FImageIndex = index;
    if (FPageControl) FPageControl->RebuildTabs();
}

void TTabSheet::SetText(const QString& text) {
    TWinControl::SetText(text);
    if (FPageControl) FPageControl->RebuildTabs();
}

bool TTabSheet::WidgetEvent(QWidget* widget, QEvent* event) {
    // Window minimise/restore is no change of the page shown, and a form being
    // torn down runs no more handlers.
    const bool tearingDown = IsDestroying() || (Owner() && Owner()->IsDestroying());
    if (widget == FHandle && !event->spontaneous() && !tearingDown) {
        // FOnScreen keeps repeated Show or Hide events from raising OnShow or OnHide twice in a
        // row.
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

// The tab row is a child of the control's widget. The row never takes focus; the control itself is
// the tab stop. The default size is 289x193.
TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner, NewChildWidget<TPageControlWidget>(AOwner)) {
    FTabBar = new TTabBarWidget(this, FHandle);
    FTabBar->setFocusPolicy(Qt::NoFocus);
    FTabBar->setDrawBase(false);
    FTabBar->setExpanding(false);
    FTabBar->show();
    connect(FTabBar, &QTabBar::currentChanged, this, Guarded(this, [this](int index) {
        if (!FRebuilding) UserSelectedTab(index);
    }));
    SetTabStop(true);
    SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl() {
    // The tab row goes later, with the control's widget.
    FTabBar->SetSite(nullptr);
    // The base destructor unparents the sheets after this part is gone.
    for (TTabSheet* page : FPages) page->FPageControl = nullptr;
    FPages.clear();
    FActivePage = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const {
    // Out of range throws std::out_of_range; SetActivePageIndex checks the range first to avoid
    // this.
    if (index < 0 || index >= PageCount()) throw std::out_of_range("Page index out of bounds");
    return FPages[static_cast<size_t>(index)];
}

int TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int index) {
    SetActivePage(index >= 0 && index < PageCount() ? Pages(index) : nullptr);
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // A sheet that belongs to another page control is ignored without error.
    if (page && page->FPageControl != this) return;
    ChangeActivePage(page);
}

int TPageControl::TabIndex() const { return FActivePage ? FActivePage->TabIndex() : -1; }

void TPageControl::SetTabIndex(int index) {
    // Only -1 clears the active page; any other index without a visible tab gets null from
    // PageForTab and changes nothing.
    if (index == -1) {
        ChangeActivePage(nullptr);
        return;
    }
    if (TTabSheet* page = PageForTab(index)) ChangeActivePage(page);
}

// The counter drops on each visible page, and the page where it reaches zero is returned. For tab
// 1 with A visible, B hidden and C visible, A takes the counter from 1 to 0, B is skipped, and C
// is returned.
TTabSheet* TPageControl::PageForTab(int tabIndex) const {
    if (tabIndex < 0) return nullptr;
    for (TTabSheet* page : FPages)
        if (page->TabVisible() && tabIndex-- == 0) return page;
    return nullptr;
}

// An unknown current gets a start just before the first page in the chosen direction, so forward
// begins at index 0 and backward at n-1. At most n steps are taken, so current itself comes back
// when it is the only candidate; with n=3 and current at 1, forward visits 2, 0, 1.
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

void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible) {
    TTabSheet* page = FindNextPage(FActivePage, goForward, checkTabVisible);
    // OnChanging is asked only when there is a different page to move to, and a refusal leaves
    // everything as it was.
    if (!page || page == FActivePage || !CanChange()) return;
    ChangeActivePage(page);
    Change();
}

bool TPageControl::CanChange() {
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    return allow;
}

void TPageControl::Change() {
    if (OnChange) OnChange(this);
}

void TPageControl::UserSelectedTab(int tabIndex) {
    TTabSheet* page = PageForTab(tabIndex);
    if (!page || page == FActivePage) return;
    if (!CanChange()) {
        // Refused: the tab row goes back to the page that stays.
        FRebuilding = true;
        // FRebuilding stops the currentChanged raised by this reset from re-entering
        // UserSelectedTab. When the active page has no visible tab, the bar stays on the tab that
        // was clicked.
        if (TabIndex() >= 0) FTabBar->setCurrentIndex(TabIndex());
        FRebuilding = false;
        return;
    }
    ChangeActivePage(page);
    Change();
}

// Passing the active page again still rebuilds the tabs. The new page is shown before the old one
// is hidden, and old is held in a QPointer so it is not touched if it is destroyed along the way.
void TPageControl::ChangeActivePage(TTabSheet* page) {
    if (page == FActivePage) {
        RebuildTabs();
        return;
    }
    TForm* form = GetParentForm(this);
    QPointer<TTabSheet> old = FActivePage;
    // True only when the form's active control lies inside the old page; that focus is moved
    // before the old page hides.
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
    if (old && old != FActivePage) old->SetVisible(false);
}

// A new page is appended hidden. It becomes active only when no page is active and its tab is
// visible.
void TPageControl::InsertPage(TTabSheet* page) {
    FPages.push_back(page);
    page->FPageControl = this;
    page->SetVisible(false);
    if (!FActivePage && page->TabVisible())
        ChangeActivePage(page);
    else
        RebuildTabs();
}

void TPageControl::RemovePage(TTabSheet* page) {
    auto it = std::find(FPages.begin(), FPages.end(), page);
    if (it == FPages.end()) return;
    // The tab position is read before the erase so the successor can be chosen by position.
    const int tab = page->TabIndex();
    FPages.erase(it);
    page->FPageControl = nullptr;
    if (page == FActivePage) {
        FActivePage = nullptr;
        if (!IsDestroying()) {
            // The tab that takes the removed one's place, or the last.
            int visible = 0;
            for (TTabSheet* p : FPages) visible += p->TabVisible() ? 1 : 0;
            // The successor is the tab now in the removed one's place, clamped to the last. With
            // tabs A, B, C, removing active B (tab 1) picks C, and removing active C (tab 2) picks
            // B. A removed page with a hidden tab has tab -1, which clamps to the first visible
            // tab.
            ChangeActivePage(visible > 0 ? PageForTab(std::clamp(tab, 0, visible - 1)) : nullptr);
        }
    }
    RebuildTabs();
}

// The tab position is counted among visible pages ahead of this one. With A visible, active B now
// hidden and C visible, tab is 1 and C is chosen; with only A left visible, min(1, 0) picks A. A
// tab shown while no page is active makes its page active.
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

// Removes every tab and re-adds one for each visible page in order, with an icon when an image
// list is set and the page's ImageIndex is not negative. It ends with LayoutPages because the
// bar's size hint may have changed.
void TPageControl::RebuildTabs() {
    if (!FTabBar) return;
    FRebuilding = true;
    while (FTabBar->count() > 0) FTabBar->removeTab(FTabBar->count() - 1);
    for (TTabSheet* page : FPages) {
        if (!page->TabVisible()) continue;
        const int i = FTabBar->addTab(page->Caption());
        if (FImages && page->ImageIndex() >= 0) FTabBar->setTabIcon(i, QIcon(FImages->Pixmap(page->ImageIndex())));
    }
    // When the active page's tab is hidden, the bar keeps whatever current index it was left with.
    if (TabIndex() >= 0) FTabBar->setCurrentIndex(TabIndex());
    FRebuilding = false;
    LayoutPages();
}

// Starts from the whole control, cuts away the bar's side when the bar has tabs, then insets by
// kPageMargin. At 289x193 with a 24 px top bar, the top becomes 24 and the result is x 4, y 28,
// 281 by 161.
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

QRect TPageControl::TabRect(int tabIndex) const {
    if (tabIndex < 0 || tabIndex >= FTabBar->count()) return QRect();
    // Tab rects are in the bar's coordinates; adding the bar's position converts them to the
    // control's.
    return FTabBar->tabRect(tabIndex).translated(FTabBar->pos());
}

// The bar sits 2 px in along its edge, and its length is capped at the control's size minus 4,
// never below 0; at width 289 a top bar is at most 285 wide. Every page, active or not, gets the
// display rect.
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
    FHandle->update();
}

bool TPageControl::WidgetEvent(QWidget* widget, QEvent* event) {
    // Relayouts on resize so the bar and the pages follow the control's new size.
    if (widget == FHandle && event->type() == QEvent::Resize) LayoutPages();
    return TWinControl::WidgetEvent(widget, event);
}

void TPageControl::SetStyle(TTabStyle style) {
    FStyle = style;
    // Document mode is used for non-tab styles, and the frame is painted only for tsTabs.
    FTabBar->setDocumentMode(style != tsTabs);
    LayoutPages();
}

void TPageControl::SetTabHeight(int height) {
    // Negative values become 0, the natural extent; the rebuild makes the bar ask tabSizeHint
    // again.
    FTabHeight = std::max(0, height);
    RebuildTabs();
}

void TPageControl::SetTabWidth(int width) {
    FTabWidth = std::max(0, width);
    RebuildTabs();
}

void TPageControl::SetTabPosition(TTabPosition position) {
    FTabPosition = position;
    // The table is indexed by the TTabPosition value, so its order has to follow that enum: top,
    // bottom, left, right.
    static const QTabBar::Shape shapes[] = {QTabBar::RoundedNorth, QTabBar::RoundedSouth, QTabBar::RoundedWest,
                                           QTabBar::RoundedEast};
    FTabBar->setShape(shapes[position]);
    RebuildTabs();
}

void TPageControl::SetOwnerDraw(bool on) {
    FOwnerDraw = on;
    // Only a repaint is needed: tab sizes do not depend on owner draw.
    FTabBar->update();
}

void TPageControl::SetMultiLine(bool on) {
    // Qt's tab row is one line; without scroll buttons every tab stays reachable
    // only when the row fits, so MultiLine keeps them all laid out instead.
    FMultiLine = on;
    FTabBar->setUsesScrollButtons(!on);
    LayoutPages();
}

void TPageControl::SetHotTrack(bool on) {
    FHotTrack = on;
    FTabBar->setAttribute(Qt::WA_Hover, on);
}

void TPageControl::SetImages(TCustomImageList* images) {
    // The old list's connections are dropped, and the new list's Changed rebuilds the tabs so
    // icons follow edits to the list.
    if (FImages) disconnect(FImages, nullptr, this, nullptr);
    FImages = images;
    if (images) connect(images, &TCustomImageList::Changed, this, Guarded(this, [this] { RebuildTabs(); }));
    RebuildTabs();
}

void TPageControl::SitePaintTabs(QPainter& painter) {
    Dispatch(this, [&] { PaintOwnerDrawnTabs(painter); });
}

// For each tab, draws the style's tab shape without text, then exposes the painter through
// Canvas() only while DrawTab runs. save/restore keeps one tab's painter changes from reaching the
// next, and DrawTab gets the tab rect inset by 2 px.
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

// When assigned, OnDrawTab replaces the default drawing entirely. Otherwise the tab is filled with
// the button face and the caption is centred on one line; nothing is drawn when called outside
// painting, where Canvas() is null.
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

}  // namespace kv
