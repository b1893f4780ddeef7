/*
 * Implements the list view control with its items and columns, shown through a Qt item view.
 * TListView owns TListItems, whose vector holds the TListItem pointers, and TListColumns;
 * TListViewModel reads both through the IListViewSite interface the list view implements, and
 * CreateView puts a QTreeView for the report style or a QListView otherwise into the control's
 * widget. Selection and focus live on the items and are pushed to the view with FSyncing set, so
 * the view's echo is ignored; user changes come back through TItemViewOf and the Site methods.
 * BeginUpdate and EndUpdate nest: inside them model signals stop and sorting waits, and the last
 * EndUpdate resets the model once.
 */
#include "platform/ListView.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "platform/CreateControl.h"
#include "platform/Dispatch.h"
#include "platform/Forms.h"
#include "qt/WidgetSite.h"

namespace kv {

// ---- list view --------------------------------------------------------------------

namespace {
// Declared ahead because TListItem::EditCaption uses it before TItemViewOf is defined below.
bool ViewIsEditing(const QAbstractItemView* view);
}  // namespace

void TListColumn::SetCaption(const QString& caption) {
    if (caption == FCaption) return;
    FCaption = caption;
    Changed();
}

// A limit of 0 means no limit; the minimum is applied before the maximum, so min 40 with max 30
// turns width 10 into 40 and then 30, and a negative result becomes 0.
int TListColumn::Clamped(int width) const {
    if (FMinWidth > 0 && width < FMinWidth) width = FMinWidth;
    if (FMaxWidth > 0 && width > FMaxWidth) width = FMaxWidth;
    return std::max(0, width);
}

void TListColumn::SetWidth(int width) {
    // A negative width asks the owning list view for an automatic one, -2 also fitting the caption
    // and any other negative only the content; with no list view 50 is used.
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

void TListColumn::SetMinWidth(int width) {
    FMinWidth = std::max(0, width);
    // The current width is re-clamped directly, without going through SetWidth.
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

// Fields are copied as they are, without the setters' clamping, and Changed is raised once at the
// end.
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

TListColumns::TListColumns(TListView* owner)
    : TCollection([](TCollection* c) { return new TListColumn(c); }, owner), FOwner(owner) {}

TListColumn* TListColumns::Add() { return static_cast<TListColumn*>(TCollection::Add()); }

TListColumn* TListColumns::Items(int index) const { return static_cast<TListColumn*>(TCollection::Items(index)); }

bool TListColumns::Assign(const TPersistent* source) {
    auto* other = qobject_cast<const TListColumns*>(source);
    if (!other) return false;
    // Assigning to itself must stop here, as Clear would otherwise empty the source before it is
    // copied.
    if (other == this) return true;
    Clear();
    for (int i = 0; i < other->Count(); ++i) Add()->Assign(other->Items(i));
    return true;
}

TListItem::TListItem(TListItems* owner) : FOwner(owner) {}

TListItem::~TListItem() {
    // While still owned, the item is first taken out of the list and the model by ItemRemoving,
    // which also clears FOwner.
    if (FOwner) FOwner->FOwner->ItemRemoving(this);
    delete FSubItems;
}

TListView* TListItem::ListView() const { return FOwner ? FOwner->Owner() : nullptr; }

int TListItem::Index() const {
    // Indices are kept lazily: only items below FOwner->FNumbered are known to hold a current
    // FIndex, so asking any other item renumbers the tail first.
    if (FOwner && FIndex >= FOwner->FNumbered) FOwner->Renumber();
    return FIndex;
}

void TListItem::SetCaption(const QString& caption) {
    if (caption == FCaption) return;
    TListView* lv = ListView();
    // An OnChanging handler can refuse; the caption then stays as it was and no change is
    // reported.
    if (lv && !lv->CanChange(this, ctText)) return;
    FCaption = caption;
    if (lv) lv->ItemChanged(this, ctText);
}

TStrings* TListItem::SubItems() const {
    if (!FSubItems) {
        // Made on first use even from a const caller; each change of the strings is reported as a
        // text change of the item, which can also trigger an automatic text sort.
        FSubItems = new TStringList();
        auto* self = const_cast<TListItem*>(this);
        QObject::connect(FSubItems, &TStrings::Changed, self, Guarded(self, [self] {
            if (TListView* lv = self->ListView()) lv->ItemChanged(self, ctText);
        }));
    }
    return FSubItems;
}

void TListItem::SetSubItems(TStrings* subItems) {
    // Copies the strings into this item's own list; the given list stays the caller's.
    if (subItems && subItems != FSubItems) SubItems()->Assign(subItems);
}

void TListItem::SetImageIndex(int index) {
    if (index == FImageIndex) return;
    TListView* lv = ListView();
    if (lv && !lv->CanChange(this, ctImage)) return;
    FImageIndex = index;
    if (lv) lv->ItemChanged(this, ctImage);
}

void TListItem::SetSelected(bool on) {
    // A detached item keeps only the flag.
    if (TListView* lv = ListView())
        lv->SetItemSelected(this, on);
    else
        FSelected = on;
}

void TListItem::SetFocused(bool on) {
    if (TListView* lv = ListView())
        lv->SetItemFocusedState(this, on);
    else
        FFocused = on;
}

void TListItem::SetData(void* data) {
    FData = data;
    // The data only matters for order when the sort type uses it.
    if (TListView* lv = ListView())
        if (lv->SortType() == stData || lv->SortType() == stBoth) lv->SortIfAutomatic();
}

void TListItem::Delete() { delete this; }

void TListItem::MakeVisible(bool) {
    TListView* lv = ListView();
    // During an update the model rows may not match the items yet, so nothing is scrolled.
    if (!lv || lv->Updating() || !lv->View()) return;
    lv->View()->scrollTo(lv->View()->model()->index(Index(), 0), QAbstractItemView::EnsureVisible);
}

bool TListItem::EditCaption() {
    TListView* lv = ListView();
    // Read-only, an update in progress or an OnEditing refusal all prevent the edit.
    if (!lv || lv->ReadOnly() || lv->Updating() || !lv->View() || !lv->CanEdit(this)) return false;
    const QModelIndex index = lv->View()->model()->index(Index(), 0);
    lv->View()->setCurrentIndex(index);
    // Already asked: the view does not ask again.
    lv->FEditApproved = true;
    lv->View()->edit(index);
    // FEditApproved is true only for the length of edit(), so an edit the user starts later asks
    // OnEditing again.
    lv->FEditApproved = false;
    // edit() may still decline, so the result is whether an editor is actually open.
    return ViewIsEditing(lv->View());
}

bool TListItem::Assign(const TPersistent* source) {
    auto* other = qobject_cast<const TListItem*>(source);
    if (!other) return false;
    // Goes through the setters, so OnChanging may refuse parts of the copy and each accepted
    // change is reported.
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

TListItems::~TListItems() { Clear(); }

TListItem* TListItems::Item(int index) const {
    if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)];
}

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int index) {
    // An index below 0 or past Count throws; Count itself appends.
    if (index < 0 || index > Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    // The model is told before the vector changes, so its begin/end insert pair brackets the new
    // row.
    FOwner->ItemInserting(index);
    auto* item = new TListItem(this);
    FItems.insert(FItems.begin() + index, item);
    item->FIndex = index;
    // Worked out before PositionsChangedFrom runs: with 5 items all numbered, appending at 5 makes
    // Count 6 and FNumbered becomes 6, so no renumbering is needed later.
    const bool appendedToNumbered = index == Count() - 1 && FNumbered >= index;
    PositionsChangedFrom(index);
    if (appendedToNumbered) FNumbered = Count();
    FOwner->ItemInserted(item);
    return item;
}

void TListItems::Delete(int index) { delete Item(index); }

void TListItems::Clear() {
    if (FItems.empty()) return;
    // One update bracket turns removing every item into a single model reset; each destructor
    // erases its own pointer through ItemRemoving, so the loop shrinks the vector from the back.
    BeginUpdate();
    while (!FItems.empty()) delete FItems.back();
    EndUpdate();
}

int TListItems::IndexOf(const TListItem* item) const {
    // A null item or another list's item gives -1.
    return item && item->FOwner == this ? item->Index() : -1;
}

void TListItems::BeginUpdate() { FOwner->BeginUpdate(); }
void TListItems::EndUpdate() { FOwner->EndUpdate(); }

void TListItems::Renumber() const {
    // Const yet writes FIndex and FNumbered, bringing every item from FNumbered on to its position
    // in the vector.
    for (size_t i = static_cast<size_t>(FNumbered); i < FItems.size(); ++i) FItems[i]->FIndex = static_cast<int>(i);
    FNumbered = Count();
}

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

// The list view's items as a table for Qt's views. Rows are read through the list
// view's site; while the list is being updated no signal goes out and the view is
// reset once at the end.
class TListViewModel : public QAbstractTableModel {
public:
    TListViewModel(IListViewSite* site, QObject* parent) : QAbstractTableModel(parent), FSite(site) {}
    // Null: the list view is going; the model then holds nothing.
    void SetSite(IListViewSite* site) { FSite = site; }

    int rowCount(const QModelIndex& parent) const override {
        // A flat table: a valid parent has no children, and without a site there are no rows.
        return parent.isValid() || !FSite ? 0 : FSite->SiteItemCount();
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() || !FSite ? 0 : FSite->SiteCellColumnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // The delegate asks for many roles per cell; most are answered here.
        if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::DecorationRole &&
            role != Qt::TextAlignmentRole)
            return {};
        // A row past the current item count answers nothing rather than reaching past the vector.
        if (!index.isValid() || !FSite || index.row() >= FSite->SiteItemCount()) return {};
        switch (role) {
            case Qt::DecorationRole: {
                // Only column 0 carries the item's image.
                if (index.column() != 0) return {};
                const QPixmap pm = FSite->SiteItemImage(index.row());
                return pm.isNull() ? QVariant() : QVariant(pm);
            }
            case Qt::TextAlignmentRole: return Alignment(index.column());
            default: return FSite->SiteItemText(index.row(), index.column());
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || !FSite || section < 0 || section >= FSite->SiteColumnCount()) return {};
        if (role == Qt::DisplayRole) return FSite->SiteColumnCaption(section);
        if (role == Qt::TextAlignmentRole) return Alignment(section);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Only the caption column is editable, and only while the list view is not read-only.
        if (index.column() == 0 && FSite && !FSite->SiteReadOnly()) f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || !FSite || role != Qt::EditRole || index.column() != 0) return false;
        // The site decides whether the edit is accepted; the text is not stored here.
        return FSite->SiteEdited(index.row(), value.toString());
    }
    QVariant Alignment(int column) const {
        // Right and centre are mapped; any other alignment reads as left, always vertically
        // centred.
        Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter;
        switch (FSite->SiteTextAlignment(column)) {
            case taRightJustify: a = Qt::AlignRight | Qt::AlignVCenter; break;
            case taCenter: a = Qt::AlignHCenter | Qt::AlignVCenter; break;
            default: break;
        }
        return QVariant::fromValue(a);
    }

    void Reset() {
        // An empty reset pair makes attached views drop and re-read every row and column.
        beginResetModel();
        endResetModel();
    }
    void BeginInsert(int row) { beginInsertRows(QModelIndex(), row, row); }
    void EndInsert() { endInsertRows(); }
    void BeginRemove(int row) { beginRemoveRows(QModelIndex(), row, row); }
    void EndRemove() { endRemoveRows(); }
    // Covers the whole row; max keeps the last column at 0 or more when there are no columns.
    void RowChanged(int row) { emit dataChanged(index(row, 0), index(row, std::max(0, columnCount({}) - 1))); }
    void HeaderChanged() { emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount({}) - 1)); }

private:
    IListViewSite* FSite;
};

// Cells as the classic list view draws them: the selection only on the caption
// unless RowSelect, hidden when unfocused with HideSelection, and grid lines.
// Lives as long as its view, which goes before the list view.
class TListDelegate : public QStyledItemDelegate {
public:
    TListDelegate(IListViewSite* site, QAbstractItemView* view) : QStyledItemDelegate(view), FSite(site), FView(view) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const IListViewSite::TLook look = FSite->SiteLook();
        QStyleOptionViewItem opt(option);
        // In report style without RowSelect only column 0 is drawn selected.
        if (look.ViewStyle == vsReport && !look.RowSelect && index.column() > 0) opt.state &= ~QStyle::State_Selected;
        if (look.HideSelection && !FView->hasFocus()) opt.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, opt, index);
        // Grid lines are the cell's bottom and right edges, so adjacent cells form the grid.
        if (look.GridLines && look.ViewStyle == vsReport) {
            painter->save();
            painter->setPen(opt.palette.color(QPalette::Midlight));
            painter->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
            painter->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
            painter->restore();
        }
    }

private:
    IListViewSite* FSite;
    QAbstractItemView* FView;
};

// A Qt view that asks the list view before editing starts and tells it what the
// user did to the selection and the columns.
template <class Base>
class TItemViewOf : public Base, public TSiteWidget<IListViewSite> {
public:
    explicit TItemViewOf(QWidget* parent) : Base(parent) {
        if constexpr (std::is_base_of_v<QTreeView, Base>) {
            // Only a tree view has a header, so these connections are compiled for it alone.
            QObject::connect(this->header(), &QHeaderView::sectionClicked, this, [this](int section) {
                if (IListViewSite* site = GetSite()) site->SiteColumnClicked(section);
            });
            QObject::connect(this->header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
                if (IListViewSite* site = GetSite()) site->SiteColumnResized(section, size);
            });
        }
    }
    // The list view lets go while this is still a whole view: what the base
    // destructors send (the viewport hiding, the focus leaving, the selection
    // going) would otherwise reach it from a half-destroyed widget.
    ~TItemViewOf() override {
        if (IListViewSite* site = GetSite()) site->SiteViewGoing(this);
        SetSite(nullptr);
    }
    bool IsEditing() const { return this->state() == QAbstractItemView::EditingState; }
    int ColumnHint(int column) const { return this->sizeHintForColumn(column); }

protected:
    bool edit(const QModelIndex& index, QAbstractItemView::EditTrigger trigger, QEvent* event) override {
        // Only a trigger that would open an editor asks the list view: AllEditTriggers, which
        // edit(index) passes, or one enabled in editTriggers; a refusal returns false so the base
        // never starts the editor.
        const bool starts = trigger == QAbstractItemView::AllEditTriggers || (trigger & this->editTriggers());
        IListViewSite* site = GetSite();
        if (starts && index.isValid() && index.column() == 0 && site && !site->SiteReadOnly() &&
            !site->SiteMayEdit(index.row()))
            return false;
        return Base::edit(index, trigger, event);
    }
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override {
        // The base runs first so the selection model already holds the new state when the list
        // view reads it.
        Base::selectionChanged(selected, deselected);
        if (IListViewSite* site = GetSite()) site->SiteSelectionChanged();
    }
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        Base::currentChanged(current, previous);
        if (IListViewSite* site = GetSite()) site->SiteCurrentChanged();
    }
};

namespace {

bool ViewIsEditing(const QAbstractItemView* view) {
    // Only views made by CreateView are recognised; any other view counts as not editing.
    if (auto* tree = dynamic_cast<const TItemViewOf<QTreeView>*>(view)) return tree->IsEditing();
    if (auto* list = dynamic_cast<const TItemViewOf<QListView>*>(view)) return list->IsEditing();
    return false;
}

// The list view's widget: holds the Qt view that shows the items now.
class TListViewWidget : public QWidget {
public:
    explicit TListViewWidget(QWidget* parent = nullptr) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
};

// Without an image list the given fallback square is used, 16 for small and 32 for large icons.
QSize ImageSize(const TCustomImageList* images, int fallback) {
    return images ? QSize(images->Width(), images->Height()) : QSize(fallback, fallback);
}

}  // namespace

// The model takes this list view as its site; CreateView runs last, after columns, items and
// options exist, as it reads all of them.
TListView::TListView(TComponent* AOwner, TViewStyle style) : TWinControl(AOwner, NewChildWidget<TListViewWidget>(AOwner)) {
    FViewStyle = style;
    FColumns = new TListColumns(this);
    FItems = new TListItems(this);
    FModel = new TListViewModel(this, this);
    connect(FColumns, &TCollection::Updated, this, Guarded(this, [this](TCollectionItem* item) { ColumnsChanged(item); }));
    SetClickOnRelease(true);
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 250, 150);
    CreateView();
}

TListView::~TListView() {
    // Teardown order matters: csDestroying silences OnChanging, OnChange, OnSelectItem and
    // OnDeletion, the view goes first so its destructor can still call SiteViewGoing, the model
    // loses its site, and an update count of 1 keeps item removal from sending model signals.
    SetComponentStateFlag(csDestroying, true);
    delete FView.data();
    FModel->SetSite(nullptr);
    FUpdateCount = 1;
    delete FItems;
    FItems = nullptr;
    // Disconnected before deletion so removing columns does not call ColumnsChanged on a
    // half-destroyed list view.
    FColumns->disconnect(this);
    delete FColumns;
    FColumns = nullptr;
}

QAbstractItemView* TListView::View() const { return FView; }

void TListView::ViewGoing(QAbstractItemView* view) {
    // Events of a view that is going are no longer routed here, and FView is cleared only when it
    // is the current view.
    view->removeEventFilter(this);
    view->viewport()->removeEventFilter(this);
    if (FView == view) FView = nullptr;
}

void TListView::CreateView() {
    const bool wantTree = FViewStyle == vsReport;
    // A view of the right kind is kept and refreshed; only a switch between report and the other
    // styles replaces it.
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
    IListViewSite* site = this;
    if (wantTree) {
        auto* tree = new TItemViewOf<QTreeView>(FHandle);
        // Flat rows without expansion, so the tree acts as a multi-column list.
        tree->setRootIsDecorated(false);
        tree->setItemsExpandable(false);
        tree->setUniformRowHeights(true);
        tree->header()->setStretchLastSection(false);
        tree->header()->setSectionResizeMode(QHeaderView::Interactive);
        view = tree;
    } else {
        auto* list = new TItemViewOf<QListView>(FHandle);
        list->setUniformItemSizes(true);
        list->setLayoutMode(QListView::Batched);
        list->setResizeMode(QListView::Adjust);
        list->setMovement(QListView::Static);
        view = list;
    }
    OfferSite(view, site);
    FView = view;
    FHandle->layout()->addWidget(view);
    // Focus given to the control goes to the view.
    FHandle->setFocusProxy(view);
    {
        // Taking the model, the view reports its empty selection: not the user's doing.
        const bool syncing = std::exchange(FSyncing, true);
        view->setModel(FModel);
        FSyncing = syncing;
    }
    // Parented to the view, so it is destroyed with it.
    view->setItemDelegate(new TListDelegate(site, view));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    RouteEventsFrom(view);
    RouteEventsFrom(view->viewport());
    ApplyViewOptions();
    ApplyColumns();
    PushSelectionToView();
    view->show();
    // Focus is handed to the new view only when the old one had it.
    if (hadFocus) view->setFocus(Qt::OtherFocusReason);
}

void TListView::ApplyViewOptions() {
    if (!FView) return;
    FView->setSelectionMode(FMultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // Edits start by clicking a selected item or pressing the edit key, unless read-only.
    FView->setEditTriggers(FReadOnly ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    if (auto* tree = qobject_cast<QTreeView*>(FView)) {
        tree->header()->setVisible(FShowColumnHeaders);
        tree->header()->setSectionsClickable(FColumnClick);
        tree->setAllColumnsShowFocus(FRowSelect);
        tree->setIconSize(ImageSize(FSmallImages, 16));
    } else if (auto* list = qobject_cast<QListView*>(FView)) {
        // vsIcon shows large images in icon mode; vsSmallIcon flows left to right; every other
        // style lists top to bottom, wrapping into columns.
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

void TListView::SetViewStyle(TViewStyle style) {
    if (style == FViewStyle) return;
    FViewStyle = style;
    // During an update EndUpdate sees the view no longer matches and rebuilds it.
    if (!Updating()) CreateView();
}

void TListView::SetColumns(TListColumns* columns) {
    if (columns && columns != FColumns) FColumns->Assign(columns);
}

void TListView::SetItems(TListItems* items) {
    if (items && items != FItems) FItems->Assign(items);
}

void TListView::SetRowSelect(bool on) {
    if (on == FRowSelect) return;
    FRowSelect = on;
    ApplyViewOptions();
}

void TListView::SetReadOnly(bool on) {
    if (on == FReadOnly) return;
    FReadOnly = on;
    ApplyViewOptions();
}

void TListView::SetHideSelection(bool on) {
    if (on == FHideSelection) return;
    FHideSelection = on;
    ApplyViewOptions();
}

void TListView::SetMultiSelect(bool on) {
    if (on == FMultiSelect) return;
    FMultiSelect = on;
    // Single selection keeps only the first selected item.
    if (!on && FSelCount > 1) {
        // Selected gives the lowest-index selected item, which is the one kept.
        TListItem* first = Selected();
        for (TListItem* item : FItems->FItems)
            if (item != first && item->FSelected) SetItemSelected(item, false);
    }
    ApplyViewOptions();
}

void TListView::SetGridLines(bool on) {
    if (on == FGridLines) return;
    FGridLines = on;
    ApplyViewOptions();
}

void TListView::SetShowColumnHeaders(bool on) {
    if (on == FShowColumnHeaders) return;
    FShowColumnHeaders = on;
    ApplyViewOptions();
}

void TListView::SetColumnClick(bool on) {
    if (on == FColumnClick) return;
    FColumnClick = on;
    ApplyViewOptions();
}

void TListView::SetSortType(TSortType type) {
    FSortType = type;
    // Sorts now, or at EndUpdate when inside an update.
    if (type != stNone) SortIfAutomatic();
}

void TListView::SetLargeImages(TCustomImageList* images) {
    // The old list is disconnected only when it is not also the small list, as one image list may
    // serve both; UniqueConnection keeps setting the same list twice from connecting it twice.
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

void TListView::ImagesChanged() {
    ApplyViewOptions();
    // The model reads images on demand, so a reset redraws them; during an update the EndUpdate
    // reset does this.
    if (FView && !Updating()) ResetModel();
}

QString TListView::SiteItemText(int row, int column) const {
    if (row < 0 || row >= FItems->Count()) return QString();
    const TListItem* item = FItems->FItems[static_cast<size_t>(row)];
    // Column 0 is the caption and column k shows sub-item k - 1; a missing sub-item shows as empty
    // text.
    if (column == 0) return item->FCaption;
    if (item->FSubItems && column > 0 && column - 1 < item->FSubItems->Count())
        return item->FSubItems->Strings(column - 1);
    return QString();
}

QPixmap TListView::SiteItemImage(int row) const {
    if (row < 0 || row >= FItems->Count()) return QPixmap();
    return ItemImage(FItems->FItems[static_cast<size_t>(row)]);
}

QString TListView::SiteColumnCaption(int column) const {
    return column >= 0 && column < FColumns->Count() ? Column(column)->Caption() : QString();
}

// Column 0 is always left-aligned, as the classic report view draws it.
TAlignment TListView::SiteTextAlignment(int column) const {
    // Other view styles are always left-aligned too.
    if (FViewStyle != vsReport || column <= 0 || column >= FColumns->Count()) return taLeftJustify;
    return Column(column)->Alignment();
}

bool TListView::SiteMayEdit(int row) {
    if (row < 0 || row >= FItems->Count()) return false;
    // Asked already when the edit was started by code; a failing OnEditing handler
    // refuses the edit.
    return FEditApproved || DispatchOr(false, this, [&] { return CanEdit(FItems->Item(row)); });
}

bool TListView::SiteEdited(int row, const QString& edited) {
    if (row < 0 || row >= FItems->Count()) return false;
    TListItem* item = FItems->Item(row);
    QString text = edited;
    // OnEdited may change the text or delete the item; the caption is set only while it is alive,
    // through SetCaption, so OnChanging may still refuse it while the edit counts as accepted.
    QPointer<TListItem> alive(item);
    return DispatchOr(false, this, [&] {
        Edited(item, text);
        if (alive) item->SetCaption(text);
        return true;
    });
}

void TListView::SiteSelectionChanged() {
    Dispatch(this, [this] { ViewSelectionChanged(); });
}

void TListView::SiteCurrentChanged() {
    Dispatch(this, [this] { ViewCurrentChanged(); });
}

void TListView::SiteColumnClicked(int column) {
    if (!FColumnClick || column < 0 || column >= FColumns->Count()) return;
    Dispatch(this, [&] { ColumnClicked(Column(column)); });
}

void TListView::SiteColumnResized(int column, int width) {
    Dispatch(this, [&] { ColumnResized(column, width); });
}

void TListView::SiteViewGoing(QAbstractItemView* view) { ViewGoing(view); }

QPixmap TListView::ItemImage(const TListItem* item) const {
    // vsIcon draws from the large images, every other style from the small ones.
    const TCustomImageList* images = FViewStyle == vsIcon ? FLargeImages.data() : FSmallImages.data();
    return images ? images->Pixmap(item->FImageIndex) : QPixmap();
}

void TListView::BeginUpdate() { ++FUpdateCount; }

void TListView::EndUpdate() {
    // An unmatched EndUpdate is ignored.
    if (FUpdateCount == 0) return;
    // Still inside the update, so whatever the hook changes is shown with the rest.
    if (FUpdateCount == 1 && !IsDestroying()) UpdateEnding();
    // Only the outermost EndUpdate goes on: Begin, Begin, End leaves the count at 1 and does
    // nothing more.
    if (--FUpdateCount > 0 || IsDestroying()) return;
    if (FSortPending) {
        FSortPending = false;
        // SortItems rather than AlphaSort, as the model is reset just below anyway.
        if (FSortType != stNone) SortItems(AlphaCompare());
    }
    // The view style may have changed during the update; a mismatched view is rebuilt, otherwise
    // one model reset shows all changes.
    if (FView && (qobject_cast<QTreeView*>(FView) != nullptr) != (FViewStyle == vsReport))
        CreateView();
    else
        ResetModel();
}

void TListView::ResetModel() {
    FModel->Reset();
    ApplyColumns();
    PushSelectionToView();
}

void TListView::ItemInserting(int index) {
    // Outside an update the model gets a begin/end insert pair around the vector change; inside
    // one, the EndUpdate reset covers it.
    if (!Updating()) FModel->BeginInsert(index);
}

void TListView::ItemInserted(TListItem* item) {
    if (!Updating()) FModel->EndInsert();
    Insert(item);
}

void TListView::ItemRemoving(TListItem* item) {
    // OnDeletion fires before the item leaves the list, except while the list view is destroyed.
    if (!IsDestroying()) Delete(item);
    // The row is read before the erase, while the item's index is still valid.
    const int row = item->Index();
    const bool live = !Updating();
    // Selection signals that the removal causes in the view are not taken as the user's doing.
    FSyncing = true;
    if (live) FModel->BeginRemove(row);
    FItems->FItems.erase(FItems->FItems.begin() + row);
    FItems->PositionsChangedFrom(row);
    if (item->FSelected) --FSelCount;
    // With its owner cleared the item is detached, so its ListView() gives null and Index no
    // longer renumbers this list.
    item->FOwner = nullptr;
    if (live) FModel->EndRemove();
    FSyncing = false;
}

void TListView::ItemChanged(TListItem* item, TItemChange change) {
    if (!Updating()) FModel->RowChanged(item->Index());
    Change(item, change);
    // A text change can move the item under an automatic text sort.
    if (change == ctText && (FSortType == stText || FSortType == stBoth)) SortIfAutomatic();
}

void TListView::SortIfAutomatic() {
    if (FSortType == stNone) return;
    if (Updating()) {
        FSortPending = true;
        return;
    }
    AlphaSort();
}

bool TListView::CanChange(TListItem* item, TItemChange change) {
    bool allow = true;
    // Allowed unless an OnChanging handler clears allow; nothing is asked while destroying.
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

bool TListView::CanEdit(TListItem* item) {
    // Read-only refuses without asking OnEditing.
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

void TListView::SetItemSelected(TListItem* item, bool on) {
    if (item->FSelected == on) return;
    QPointer<TListItem> alive(item);
    // With single selection every other selected item is deselected first, each through its own
    // events; the vector is copied because a handler may delete items.
    if (on && !FMultiSelect && FSelCount > 0)
        for (TListItem* other : std::vector<TListItem*>(FItems->FItems))
            if (other != item && other->FSelected) SetItemSelected(other, false);
    // A handler may have deleted the item or set the state already, so both are checked again, and
    // alive once more after OnChanging.
    if (!alive || item->FSelected == on || !CanChange(item, ctState) || !alive) return;
    item->FSelected = on;
    FSelCount += on ? 1 : -1;
    PushItemStateToView(item);
    // OnChange comes before OnSelectItem, which is skipped if OnChange deleted the item.
    Change(item, ctState);
    if (alive) SelectItem(item, on);
}

void TListView::SetItemFocusedState(TListItem* item, bool on) {
    if (item->FFocused == on) return;
    // At most one item is focused: the previous one loses the flag with an OnChange, and no
    // OnChanging is asked for focus.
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

void TListView::PushItemStateToView(TListItem* item) {
    if (!FView || Updating()) return;
    FSyncing = true;
    const QModelIndex index = FModel->index(item->Index(), 0);
    // Rows selects every column of the row; NoUpdate moves the current index without touching the
    // selection.
    FView->selectionModel()->select(
        index, (item->FSelected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
    if (item->FFocused)
        FView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    else if (FView->currentIndex().row() == item->Index())
        FView->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    FSyncing = false;
}

void TListView::PushSelectionToView() {
    if (!FView || Updating()) return;
    FSyncing = true;
    QItemSelection selection;
    const int n = FItems->Count();
    const int lastColumn = std::max(0, FModel->columnCount({}) - 1);
    int focused = -1;
    for (int i = 0; i < n; ++i) {
        const TListItem* item = FItems->FItems[static_cast<size_t>(i)];
        // The last focused item found wins; with none the view's current index is cleared.
        if (item->FFocused) focused = i;
        if (!item->FSelected) continue;
        // Runs of consecutive selected items become one range each: items 0, 1, 2 and 4 selected
        // give ranges 0 to 2 and 4 to 4.
        int j = i;
        while (j + 1 < n && FItems->FItems[static_cast<size_t>(j + 1)]->FSelected) {
            ++j;
            if (FItems->FItems[static_cast<size_t>(j)]->FFocused) focused = j;
        }
        selection.select(FModel->index(i, 0), FModel->index(j, lastColumn));
        i = j;
    }
    // ClearAndSelect replaces whatever the view held with the items' state.
    FView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    FView->selectionModel()->setCurrentIndex(focused >= 0 ? FModel->index(focused, 0) : QModelIndex(),
                                             QItemSelectionModel::NoUpdate);
    FSyncing = false;
}

void TListView::ViewSelectionChanged() {
    // Changes caused by the list view's own pushes, or made during an update, are not the user's.
    if (FSyncing || !FView || Updating()) return;
    // The user changed the selection: bring the items along, deselections first,
    // each with its events. A refused change is undone in the view.
    QItemSelectionModel* model = FView->selectionModel();
    // Collected before anything is applied, as handlers may change or delete items; a QPointer
    // turns to null when its item is deleted.
    std::vector<QPointer<TListItem>> off;
    std::vector<QPointer<TListItem>> on;
    for (TListItem* item : FItems->FItems) {
        // Compared on column 0, which is selected with its row.
        const bool selected = model->isSelected(FModel->index(item->Index(), 0));
        if (selected != item->FSelected) (selected ? on : off).push_back(item);
    }
    auto apply = [this](TListItem* item, bool state) {
        // Skips an item that was deleted, already has the state, or has left this list.
        if (!item || item->FSelected == state || item->FOwner != FItems) return;
        QPointer<TListItem> alive(item);
        if (!CanChange(item, ctState)) {
            // A refusal puts the item's own state back into the view.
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

void TListView::ViewCurrentChanged() {
    if (FSyncing || !FView || Updating()) return;
    const int row = FView->currentIndex().row();
    TListItem* current = row >= 0 && row < FItems->Count() ? FItems->Item(row) : nullptr;
    // Copied because OnChange handlers may delete items; no OnChanging is asked for focus the user
    // moved.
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

// FSelCount spares the scan when nothing is selected; otherwise the first selected item in list
// order.
TListItem* TListView::Selected() const { return FSelCount > 0 ? GetNextItem(nullptr, true) : nullptr; }

void TListView::SetSelected(TListItem* item) {
    ClearSelection();
    if (item && item->FOwner == FItems) item->SetSelected(true);
}

int TListView::ItemIndex() const {
    TListItem* item = Selected();
    return item ? item->Index() : -1;
}

void TListView::SetItemIndex(int index) {
    // An index outside the items clears the selection; a valid one also moves the focus.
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

void TListView::ClearSelection() {
    for (TListItem* item : std::vector<TListItem*>(FItems->FItems)) {
        // Stops once the count reaches zero, skipping the rest of the list.
        if (FSelCount == 0) break;
        if (item->FSelected) item->SetSelected(false);
    }
}

void TListView::SelectAll() {
    // Without MultiSelect nothing is selected.
    if (!FMultiSelect) return;
    for (TListItem* item : std::vector<TListItem*>(FItems->FItems)) item->SetSelected(true);
}

TListItem* TListView::GetItemAt(int x, int y) const {
    if (!FView || Updating()) return nullptr;
    // x and y are in the control's widget coordinates, mapped to the view's viewport.
    const QPoint p = FView->viewport()->mapFrom(FHandle, QPoint(x, y));
    const QModelIndex index = FView->indexAt(p);
    return index.isValid() && index.row() < FItems->Count() ? FItems->Item(index.row()) : nullptr;
}

TListItem* TListView::GetNextItem(TListItem* start, bool selectedOnly) const {
    // Searches after start; a null start begins at the first item.
    const int from = start ? start->Index() + 1 : 0;
    for (int i = from; i < FItems->Count(); ++i) {
        TListItem* item = FItems->FItems[static_cast<size_t>(i)];
        if (!selectedOnly || item->FSelected) return item;
    }
    return nullptr;
}

std::function<int(TListItem*, TListItem*)> TListView::AlphaCompare() {
    // An OnCompare handler decides the order, called with 0 as its extra argument; without one,
    // captions compare case-insensitively through a collator copied into the function.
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

void TListView::SortItems(const std::function<int(TListItem*, TListItem*)>& compare) {
    auto& items = FItems->FItems;
    if (items.size() < 2) return;
    // Stable, so items that compare equal keep their order; a result below 0 puts a first.
    std::stable_sort(items.begin(), items.end(), [&](TListItem* a, TListItem* b) { return compare(a, b) < 0; });
    // With FNumbered at 0, Renumber gives every item its new index; the callers reset the model.
    FItems->FNumbered = 0;
    FItems->Renumber();
    ItemsRearranged();
}

bool TListView::CustomSort(const std::function<int(TListItem*, TListItem*)>& compare) {
    if (!compare) return false;
    SortItems(compare);
    if (!Updating()) ResetModel();
    return true;
}

bool TListView::ArrangeItems(const std::vector<TListItem*>& order) {
    auto& items = FItems->FItems;
    // order must be a permutation of the current items: same size, each from this list, none
    // twice. For 3 items, order {b, a, b} fails when b's slot is seen the second time.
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

void TListView::ColumnsChanged(TCollectionItem* item) {
    if (Updating() || !FView) return;
    // A null item means a column was added or removed; a change to one column only updates the
    // header and widths.
    if (!item) {
        // A column came or went: the rows have a new shape.
        ResetModel();
        return;
    }
    FModel->HeaderChanged();
    ApplyColumns();
}

// The user dragged a column to size: the column keeps the width within its limits.
void TListView::ColumnResized(int column, int width) {
    // Ignores the resizes that ApplyColumns and the correction below cause themselves.
    if (FApplyingColumns || column < 0 || column >= FColumns->Count()) return;
    TListColumn* col = Column(column);
    const int clamped = col->Clamped(width);
    // Stored directly, so no Changed signal comes back into ColumnsChanged.
    col->FWidth = clamped;
    auto* tree = qobject_cast<QTreeView*>(FView);
    if (clamped != width && tree) {
        FApplyingColumns = true;
        tree->header()->resizeSection(column, clamped);
        FApplyingColumns = false;
    }
}

int TListView::AutoWidth(int column, bool withCaption) const {
    int width = 0;
    auto* tree = dynamic_cast<TItemViewOf<QTreeView>*>(FView.data());
    // The content width comes from the tree only when it has items and is not in an update.
    if (tree && !Updating() && column >= 0 && column < FModel->columnCount({}) && FItems->Count() > 0)
        width = tree->ColumnHint(column);
    if ((withCaption || FItems->Count() == 0) && column >= 0 && column < FColumns->Count()) {
        const QFontMetrics fm(Font()->ToQFont());
        // The caption counts when asked for or when there are no items, with 16 pixels added; 8 is
        // the least width.
        width = std::max(width, fm.horizontalAdvance(Column(column)->Caption()) + 16);
    }
    return std::max(width, 8);
}

void TListView::ApplyColumns() {
    auto* tree = qobject_cast<QTreeView*>(FView);
    if (!tree) return;
    FApplyingColumns = true;
    QHeaderView* header = tree->header();
    // Only columns the header already has sections for are sized.
    const int n = std::min(FColumns->Count(), header->count());
    int fixed = 0;
    int autoCount = 0;
    for (int i = 0; i < n; ++i) {
        if (Column(i)->AutoSize())
            ++autoCount;
        else
            fixed += Column(i)->Width();
    }
    // Automatic columns share evenly what the fixed ones leave: a 400-pixel viewport with fixed
    // 100 and two automatic columns gives 150 each, then clamped by each column's limits.
    const int share = autoCount > 0 ? std::max(0, tree->viewport()->width() - fixed) / autoCount : 0;
    for (int i = 0; i < n; ++i) {
        TListColumn* column = Column(i);
        if (column->AutoSize()) column->FWidth = column->Clamped(share);
        header->resizeSection(i, column->FWidth);
    }
    FApplyingColumns = false;
}

bool TListView::WidgetEvent(QWidget* widget, QEvent* event) {
    if (FView && widget == FView) {
        // Under HideSelection the delegate hides the selection by focus, so a focus change needs a
        // repaint.
        if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && FHideSelection)
            FView->viewport()->update();
    }
    if (widget == FHandle && event->type() == QEvent::Resize) {
        bool anyAuto = false;
        for (int i = 0; i < FColumns->Count(); ++i) anyAuto = anyAuto || Column(i)->AutoSize();
        // Queued so the viewport has its new width when the automatic columns are shared out.
        if (anyAuto) QTimer::singleShot(0, this, Guarded(this, [this] { ApplyColumns(); }));
    }
    return TWinControl::WidgetEvent(widget, event);
}

void TListView::ColorChanged() {
    TWinControl::ColorChanged();
    if (!FHandle) return;
    QPalette pal = FHandle->palette();
    // Base is the background role of item views, so the list view's colour shows behind the items.
    pal.setColor(QPalette::Base, ColorToQColor(Color()));
    FHandle->setPalette(pal);
}

}  // namespace kv
