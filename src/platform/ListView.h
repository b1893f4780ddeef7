// The list view with its columns and items: icon, small icon, list and report
// styles over one item model, sorting, in-place caption editing.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/ComCtrlEnums.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/ImgList.h"

class QAbstractItemView;

namespace kv {

class TListView;
class TListItems;
class TListViewModel;

// What a list view's widget side (its item model, delegate and Qt views) asks of
// and tells its list view (see IPaintSite in platform/Controls.h). Rows are the
// items in list order. The item model asks per cell on every paint, so the reads
// are plain lookups.
class IListViewSite {
public:
    // How the views draw the items (the cell delegate asks once per cell).
    struct TLook {
        TViewStyle ViewStyle = vsIcon;
        bool RowSelect = false;
        bool HideSelection = true;
        bool GridLines = false;
    };
    virtual TLook SiteLook() const = 0;
    virtual int SiteItemCount() const = 0;
    // The report's columns (the header's sections).
    virtual int SiteColumnCount() const = 0;
    // The columns a row has: the report's columns, one (the caption) otherwise.
    virtual int SiteCellColumnCount() const = 0;
    // Column 0 is the caption, column c > 0 sub-item c - 1 (empty where the item
    // has none, or row is no item).
    virtual QString SiteItemText(int row, int column) const = 0;
    // The item's picture from the image list its style uses; null: none.
    virtual QPixmap SiteItemImage(int row) const = 0;
    virtual QString SiteColumnCaption(int column) const = 0;
    // How a column's texts are aligned in the style shown now.
    virtual TAlignment SiteTextAlignment(int column) const = 0;
    virtual bool SiteReadOnly() const = 0;
    // Whether the user may start editing the row's caption now (OnEditing).
    virtual bool SiteMayEdit(int row) = 0;
    // The user finished editing the row's caption; false: nothing was taken.
    virtual bool SiteEdited(int row, const QString& text) = 0;
    // The view's selection or its current row changed.
    virtual void SiteSelectionChanged() = 0;
    virtual void SiteCurrentChanged() = 0;
    // The user clicked a column's header, or dragged it to size.
    virtual void SiteColumnClicked(int column) = 0;
    virtual void SiteColumnResized(int column, int width) = 0;
    // The view is being destroyed: it tells nothing more after this.
    virtual void SiteViewGoing(QAbstractItemView* view) = 0;

protected:
    ~IListViewSite() = default;
};

// A column of a report-style list view. Width -1 fits the contents, -2 the
// contents and the caption (the width is then computed and stored).
class TListColumn : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(kv::Enums::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(int MinWidth READ MinWidth WRITE SetMinWidth)
    Q_PROPERTY(int MaxWidth READ MaxWidth WRITE SetMaxWidth)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    explicit TListColumn(TCollection* collection) : TCollectionItem(collection) {}

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    int Width() const { return FWidth; }
    void SetWidth(int width);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment alignment);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool on);
    // 0 means no limit.
    int MinWidth() const { return FMinWidth; }
    void SetMinWidth(int width);
    int MaxWidth() const { return FMaxWidth; }
    void SetMaxWidth(int width);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    bool Assign(const TPersistent* source) override;

    int Tag = 0;

private:
    friend class TListView;
    int Clamped(int width) const;
    QString FCaption;
    int FWidth = 50;
    TAlignment FAlignment = taLeftJustify;
    bool FAutoSize = false;
    int FMinWidth = 0;
    int FMaxWidth = 0;
    int FImageIndex = -1;
};

class TListColumns : public TCollection {
    Q_OBJECT
public:
    explicit TListColumns(TListView* owner);
    TListView* Owner() const { return FOwner; }
    TListColumn* Add();
    TListColumn* Items(int index) const;
    TListColumn* operator[](int index) const { return Items(index); }
    bool Assign(const TPersistent* source) override;

private:
    TListView* FOwner;
};

// One row: a caption, the texts of the further columns, an image and a state.
class TListItem : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(kv::TStrings* SubItems READ SubItems WRITE SetSubItems)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)
    Q_PROPERTY(bool Focused READ Focused WRITE SetFocused)
    Q_PROPERTY(int Index READ Index)
public:
    ~TListItem() override;
    TListItems* Owner() const { return FOwner; }
    TListView* ListView() const;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    // Created on first use; changes show at once.
    TStrings* SubItems() const;
    void SetSubItems(TStrings* subItems);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    bool Selected() const { return FSelected; }
    void SetSelected(bool on);
    bool Focused() const { return FFocused; }
    void SetFocused(bool on);
    // Position in the list (counted again only when asked after a change).
    int Index() const;
    void* Data() const { return FData; }
    void SetData(void* data);
    // Removes and frees the item.
    void Delete();
    void MakeVisible(bool partialOK = false);
    // Starts editing the caption (a list view that is not read-only).
    bool EditCaption();
    bool Assign(const TPersistent* source) override;

private:
    friend class TListItems;
    friend class TListView;
    explicit TListItem(TListItems* owner);
    TListItems* FOwner;
    QString FCaption;
    mutable TStrings* FSubItems = nullptr;
    void* FData = nullptr;
    int FImageIndex = -1;
    int FIndex = -1;
    bool FSelected = false;
    bool FFocused = false;
};

// The rows of a list view. Between BeginUpdate and EndUpdate changes only touch
// the model; the view catches up once at the end.
class TListItems : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    explicit TListItems(TListView* owner);
    ~TListItems() override;
    TListView* Owner() const { return FOwner; }

    int Count() const { return static_cast<int>(FItems.size()); }
    TListItem* Item(int index) const;
    TListItem* operator[](int index) const { return Item(index); }
    TListItem* Add();
    TListItem* Insert(int index);
    void Delete(int index);
    void Clear();
    int IndexOf(const TListItem* item) const;
    void BeginUpdate();
    void EndUpdate();
    bool Assign(const TPersistent* source) override;

private:
    friend class TListItem;
    friend class TListView;
    // An item went in or out at index: the indexes from there on are stale.
    void PositionsChangedFrom(int index) { FNumbered = std::min(FNumbered, index); }
    void Renumber() const;
    TListView* FOwner;
    std::vector<TListItem*> FItems;
    // The items before this position carry their right index; the indexes of the
    // others are counted when one of them is asked for, so a run of insertions in
    // the middle costs one pass rather than one per insertion.
    mutable int FNumbered = 0;
    bool FClearing = false;
};

using TLVChangeEvent = TEvent<void(TObject* Sender, TListItem* Item, TItemChange Change)>;
using TLVChangingEvent = TEvent<void(TObject* Sender, TListItem* Item, TItemChange Change, bool& AllowChange)>;
using TLVSelectItemEvent = TEvent<void(TObject* Sender, TListItem* Item, bool Selected)>;
using TLVColumnClickEvent = TEvent<void(TObject* Sender, TListColumn* Column)>;
using TLVCompareEvent = TEvent<void(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare)>;
using TLVEditedEvent = TEvent<void(TObject* Sender, TListItem* Item, QString& S)>;
using TLVEditingEvent = TEvent<void(TObject* Sender, TListItem* Item, bool& AllowEdit)>;
using TLVDeletedEvent = TEvent<void(TObject* Sender, TListItem* Item)>;

// A list of items shown as large icons, small icons, a list or a report with
// columns. Item states (selected, focused) live in the items; the view follows.
class TListView : public TWinControl, private IListViewSite {
    Q_OBJECT
    Q_CLASSINFO("PropertyType:Color", "TColor")
    Q_PROPERTY(kv::Enums::TViewStyle ViewStyle READ ViewStyle WRITE SetViewStyle)
    Q_PROPERTY(kv::TListColumns* Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(kv::TListItems* Items READ Items WRITE SetItems)
    Q_PROPERTY(bool RowSelect READ RowSelect WRITE SetRowSelect)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool HideSelection READ HideSelection WRITE SetHideSelection)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
    Q_PROPERTY(bool GridLines READ GridLines WRITE SetGridLines)
    Q_PROPERTY(bool ShowColumnHeaders READ ShowColumnHeaders WRITE SetShowColumnHeaders)
    Q_PROPERTY(bool ColumnClick READ ColumnClick WRITE SetColumnClick)
    Q_PROPERTY(kv::ComCtrlEnums::TSortType SortType READ SortType WRITE SetSortType)
    Q_PROPERTY(kv::TCustomImageList* LargeImages READ LargeImages WRITE SetLargeImages)
    Q_PROPERTY(kv::TCustomImageList* SmallImages READ SmallImages WRITE SetSmallImages)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(int SelCount READ SelCount)
    Q_PROPERTY(kv::TLVChangeEvent OnChange MEMBER OnChange)
    Q_PROPERTY(kv::TLVChangingEvent OnChanging MEMBER OnChanging)
    Q_PROPERTY(kv::TLVSelectItemEvent OnSelectItem MEMBER OnSelectItem)
    Q_PROPERTY(kv::TLVColumnClickEvent OnColumnClick MEMBER OnColumnClick)
    Q_PROPERTY(kv::TLVCompareEvent OnCompare MEMBER OnCompare)
    Q_PROPERTY(kv::TLVEditedEvent OnEdited MEMBER OnEdited)
    Q_PROPERTY(kv::TLVEditingEvent OnEditing MEMBER OnEditing)
    Q_PROPERTY(kv::TLVDeletedEvent OnDeletion MEMBER OnDeletion)
    Q_PROPERTY(kv::TLVDeletedEvent OnInsert MEMBER OnInsert)
public:
    explicit TListView(TComponent* AOwner) : TListView(AOwner, vsIcon) {}
    // Starts in the given view style, so a report list does not build an icon
    // view first.
    TListView(TComponent* AOwner, TViewStyle style);
    ~TListView() override;

    TViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyle style);
    TListColumns* Columns() const { return FColumns; }
    void SetColumns(TListColumns* columns);
    TListColumn* Column(int index) const { return FColumns->Items(index); }
    TListItems* Items() const { return FItems; }
    void SetItems(TListItems* items);

    bool RowSelect() const { return FRowSelect; }
    void SetRowSelect(bool on);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool on);
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool on);
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool on);
    bool GridLines() const { return FGridLines; }
    void SetGridLines(bool on);
    bool ShowColumnHeaders() const { return FShowColumnHeaders; }
    void SetShowColumnHeaders(bool on);
    bool ColumnClick() const { return FColumnClick; }
    void SetColumnClick(bool on);
    TSortType SortType() const { return FSortType; }
    void SetSortType(TSortType type);
    TCustomImageList* LargeImages() const { return FLargeImages; }
    void SetLargeImages(TCustomImageList* images);
    TCustomImageList* SmallImages() const { return FSmallImages; }
    void SetSmallImages(TCustomImageList* images);

    // The first selected item in list order, or null; setting it selects only
    // that item (null clears the selection).
    TListItem* Selected() const;
    void SetSelected(TListItem* item);
    int SelCount() const { return FSelCount; }
    int ItemIndex() const;
    void SetItemIndex(int index);
    TListItem* ItemFocused() const;
    void SetItemFocused(TListItem* item);
    void ClearSelection();
    void SelectAll();
    // The item under a point of the control, or null.
    TListItem* GetItemAt(int x, int y) const;
    // The next item after start (null: from the top) whose state matches.
    TListItem* GetNextItem(TListItem* start, bool selectedOnly) const;

    // Sorts by OnCompare when assigned, else by caption without regard to case.
    bool AlphaSort();
    // Sorts by compare (negative: first before second); stable.
    bool CustomSort(const std::function<int(TListItem*, TListItem*)>& compare);
    // Puts the items in this order, as a sort would; false (and no change) unless
    // order holds every item of the list once.
    bool ArrangeItems(const std::vector<TListItem*>& order);

    TLVChangeEvent OnChange;
    TLVChangingEvent OnChanging;
    TLVSelectItemEvent OnSelectItem;
    TLVColumnClickEvent OnColumnClick;
    TLVCompareEvent OnCompare;
    TLVEditedEvent OnEdited;
    TLVEditingEvent OnEditing;
    TLVDeletedEvent OnDeletion;
    TLVDeletedEvent OnInsert;

protected:
    virtual bool CanChange(TListItem* item, TItemChange change);
    virtual void Change(TListItem* item, TItemChange change);
    virtual void SelectItem(TListItem* item, bool selected);
    virtual void ColumnClicked(TListColumn* column);
    virtual void Edited(TListItem* item, QString& text);
    virtual bool CanEdit(TListItem* item);
    virtual void Delete(TListItem* item);
    virtual void Insert(TListItem* item);
    bool WidgetEvent(QWidget* widget, QEvent* event) override;
    void ColorChanged() override;
    bool Updating() const { return FUpdateCount > 0; }
    // The outermost update is about to end: changes made here reach the view
    // together with the others.
    virtual void UpdateEnding() {}
    // The items were put in a new order (sorted or arranged).
    virtual void ItemsRearranged() {}

private:
    friend class TListColumn;
    friend class TListItem;
    friend class TListItems;
    TLook SiteLook() const override { return {FViewStyle, FRowSelect, FHideSelection, FGridLines}; }
    int SiteItemCount() const override { return FItems->Count(); }
    int SiteColumnCount() const override { return FColumns->Count(); }
    int SiteCellColumnCount() const override { return FViewStyle == vsReport ? FColumns->Count() : 1; }
    QString SiteItemText(int row, int column) const override;
    QPixmap SiteItemImage(int row) const override;
    QString SiteColumnCaption(int column) const override;
    TAlignment SiteTextAlignment(int column) const override;
    bool SiteReadOnly() const override { return FReadOnly; }
    bool SiteMayEdit(int row) override;
    bool SiteEdited(int row, const QString& text) override;
    void SiteSelectionChanged() override;
    void SiteCurrentChanged() override;
    void SiteColumnClicked(int column) override;
    void SiteColumnResized(int column, int width) override;
    void SiteViewGoing(QAbstractItemView* view) override;
    // The Qt view that shows the items now (a tree view for vsReport), null between views.
    QAbstractItemView* View() const;
    void BeginUpdate();
    void EndUpdate();
    void CreateView();
    // The view is being destroyed: no event or signal of it reaches the model.
    void ViewGoing(QAbstractItemView* view);
    void ResetModel();
    void ItemChanged(TListItem* item, TItemChange change);
    void ItemInserting(int index);
    void ItemInserted(TListItem* item);
    void ItemRemoving(TListItem* item);
    void ItemRemoved(TListItem* item);
    void SetItemSelected(TListItem* item, bool on);
    void SetItemFocusedState(TListItem* item, bool on);
    void PushSelectionToView();
    void PushItemStateToView(TListItem* item);
    void ViewSelectionChanged();
    void ViewCurrentChanged();
    void ColumnsChanged(TCollectionItem* item);
    void ColumnResized(int column, int width);
    void ApplyColumns();
    int AutoWidth(int column, bool withCaption) const;
    void ApplyViewOptions();
    void SortIfAutomatic();
    std::function<int(TListItem*, TListItem*)> AlphaCompare();
    void SortItems(const std::function<int(TListItem*, TListItem*)>& compare);
    QPixmap ItemImage(const TListItem* item) const;
    void ImagesChanged();
    TListColumns* FColumns;
    TListItems* FItems;
    TListViewModel* FModel;
    QPointer<QAbstractItemView> FView;
    QPointer<TCustomImageList> FLargeImages;
    QPointer<TCustomImageList> FSmallImages;
    TViewStyle FViewStyle = vsIcon;
    TSortType FSortType = stNone;
    int FUpdateCount = 0;
    int FSelCount = 0;
    bool FRowSelect = false;
    bool FReadOnly = false;
    bool FHideSelection = true;
    bool FMultiSelect = false;
    bool FGridLines = false;
    bool FShowColumnHeaders = true;
    bool FColumnClick = true;
    bool FSyncing = false;
    bool FApplyingColumns = false;
    bool FSortPending = false;
    bool FEditApproved = false;
};

}  // namespace kv

Q_DECLARE_METATYPE(kv::TLVChangeEvent)
Q_DECLARE_METATYPE(kv::TLVChangingEvent)
Q_DECLARE_METATYPE(kv::TLVSelectItemEvent)
Q_DECLARE_METATYPE(kv::TLVColumnClickEvent)
Q_DECLARE_METATYPE(kv::TLVCompareEvent)
Q_DECLARE_METATYPE(kv::TLVEditedEvent)
Q_DECLARE_METATYPE(kv::TLVEditingEvent)
Q_DECLARE_METATYPE(kv::TLVDeletedEvent)
