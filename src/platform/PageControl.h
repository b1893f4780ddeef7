// The page control and its tab sheets: pages with captions, one showing at a
// time, tabs drawn by the widget or by the owner.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include <vector>

#include "platform/ComCtrlEnums.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/ImgList.h"

class QPainter;

namespace kv {

class TPageControl;
class TTabBarWidget;


// One page of a page control. Its widget is the page area: children are placed
// relative to it. OnShow/OnHide follow whether the page is on screen.
class TTabSheet : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ GetText WRITE SetText)
    Q_PROPERTY(kv::TPageControl* PageControl READ PageControl WRITE SetPageControl)
    Q_PROPERTY(bool TabVisible READ TabVisible WRITE SetTabVisible)
    Q_PROPERTY(int PageIndex READ PageIndex WRITE SetPageIndex)
    Q_PROPERTY(int TabIndex READ TabIndex)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(kv::TNotifyEvent OnShow MEMBER OnShow)
    Q_PROPERTY(kv::TNotifyEvent OnHide MEMBER OnHide)
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;

    TPageControl* PageControl() const { return FPageControl; }
    void SetPageControl(TPageControl* pageControl);
    // A sheet put into a page control becomes one of its pages.
    void SetParent(TWinControl* parent) override;
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool on);
    // Position among all pages (-1 outside a page control).
    int PageIndex() const;
    void SetPageIndex(int index);
    // Position among the visible tabs (-1 when the tab is hidden).
    int TabIndex() const;
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

protected:
    void SetText(const QString& text) override;
    bool WidgetEvent(QWidget* widget, QEvent* event) override;
    virtual void DoShow();
    virtual void DoHide();

private:
    friend class TPageControl;
    TPageControl* FPageControl = nullptr;
    bool FTabVisible = true;
    bool FOnScreen = false;
    int FImageIndex = -1;
};

using TTabChangingEvent = TEvent<void(TObject* Sender, bool& AllowChange)>;
using TDrawTabEvent = TEvent<void(TPageControl* Control, int TabIndex, const QRect& Rect, bool Active)>;

// Pages with tabs. TabIndex counts visible tabs only; a page whose tab is hidden
// can still be the active page (then TabIndex is -1). Changing pages in code raises
// no events; the user's choice of a tab and SelectNextPage raise OnChanging (which
// can refuse) and then OnChange.
// What a page control's tab row asks of its page control (see IPaintSite in
// platform/Controls.h).
class ITabBarSite {
public:
    // Fixed tab extents, 0 for the natural one.
    virtual int SiteTabWidth() const = 0;
    virtual int SiteTabHeight() const = 0;
    // The control draws the tabs.
    virtual bool SiteOwnerDraw() const = 0;
    // Draws every tab; painter is open on the tab row.
    virtual void SitePaintTabs(QPainter& painter) = 0;

protected:
    ~ITabBarSite() = default;
};

class TPageControl : public TWinControl, private ITabBarSite {
    Q_OBJECT
    Q_PROPERTY(kv::TTabSheet* ActivePage READ ActivePage WRITE SetActivePage)
    Q_PROPERTY(int ActivePageIndex READ ActivePageIndex WRITE SetActivePageIndex)
    Q_PROPERTY(int TabIndex READ TabIndex WRITE SetTabIndex)
    Q_PROPERTY(int PageCount READ PageCount)
    Q_PROPERTY(kv::Enums::TTabStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(int TabHeight READ TabHeight WRITE SetTabHeight)
    Q_PROPERTY(int TabWidth READ TabWidth WRITE SetTabWidth)
    Q_PROPERTY(kv::Enums::TTabPosition TabPosition READ TabPosition WRITE SetTabPosition)
    Q_PROPERTY(bool OwnerDraw READ OwnerDraw WRITE SetOwnerDraw)
    Q_PROPERTY(bool MultiLine READ MultiLine WRITE SetMultiLine)
    Q_PROPERTY(bool HotTrack READ HotTrack WRITE SetHotTrack)
    Q_PROPERTY(kv::TCustomImageList* Images READ Images WRITE SetImages)
    Q_PROPERTY(kv::TNotifyEvent OnChange MEMBER OnChange)
    Q_PROPERTY(kv::TTabChangingEvent OnChanging MEMBER OnChanging)
    Q_PROPERTY(kv::TDrawTabEvent OnDrawTab MEMBER OnDrawTab)
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;

    int PageCount() const { return static_cast<int>(FPages.size()); }
    TTabSheet* Pages(int index) const;
    TTabSheet* ActivePage() const { return FActivePage; }
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    // Out of range selects no page.
    void SetActivePageIndex(int index);
    int TabIndex() const;
    // Selects the page of that visible tab (-1: no page); other values change
    // nothing.
    void SetTabIndex(int index);
    // The page shown by visible tab index, or null.
    TTabSheet* PageForTab(int tabIndex) const;
    // The next (previous) page after current, wrapping around; only pages with a
    // visible tab when checkTabVisible. Null when there is none.
    TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
    // Moves to that page as the user would: OnChanging, then OnChange.
    void SelectNextPage(bool goForward, bool checkTabVisible = true);

    TTabStyle Style() const { return FStyle; }
    void SetStyle(TTabStyle style);
    int TabHeight() const { return FTabHeight; }
    void SetTabHeight(int height);
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int width);
    TTabPosition TabPosition() const { return FTabPosition; }
    void SetTabPosition(TTabPosition position);
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool on);
    bool MultiLine() const { return FMultiLine; }
    void SetMultiLine(bool on);
    bool HotTrack() const { return FHotTrack; }
    void SetHotTrack(bool on);
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* images);

    // The area of visible tab index (in the control's coordinates).
    QRect TabRect(int tabIndex) const;
    // The area the pages fill.
    QRect DisplayRect() const;
    // While tabs are being drawn: the painter to draw with; null otherwise.
    QPainter* Canvas() const { return FCanvas; }

    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;
    TDrawTabEvent OnDrawTab;

protected:
    // May the active page change? Raises OnChanging.
    virtual bool CanChange();
    virtual void Change();
    // Draws an owner-drawn tab on Canvas(): OnDrawTab when assigned, else the
    // tab's face with its caption.
    virtual void DrawTab(int tabIndex, const QRect& rect, bool active);
    bool WidgetEvent(QWidget* widget, QEvent* event) override;

private:
    friend class TTabSheet;
    int SiteTabWidth() const override { return FTabWidth; }
    int SiteTabHeight() const override { return FTabHeight; }
    bool SiteOwnerDraw() const override { return FOwnerDraw; }
    void SitePaintTabs(QPainter& painter) override;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void ChangeActivePage(TTabSheet* page);
    void PageTabChanged(TTabSheet* page);
    void RebuildTabs();
    void LayoutPages();
    void UserSelectedTab(int tabIndex);
    void PaintOwnerDrawnTabs(QPainter& painter);
    std::vector<TTabSheet*> FPages;
    TTabSheet* FActivePage = nullptr;
    TTabBarWidget* FTabBar = nullptr;
    QPainter* FCanvas = nullptr;
    QPointer<TCustomImageList> FImages;
    TTabStyle FStyle = tsTabs;
    TTabPosition FTabPosition = tpTop;
    int FTabHeight = 0;
    int FTabWidth = 0;
    bool FOwnerDraw = false;
    bool FMultiLine = false;
    bool FHotTrack = false;
    bool FRebuilding = false;
};

}  // namespace kv

// TTabChangingEvent is the same type as TCloseQueryEvent, declared in Forms.h.
Q_DECLARE_METATYPE(kv::TDrawTabEvent)
