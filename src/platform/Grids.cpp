/*
 * Puts a grid control on a Qt table view, where Qt supplies scrolling, headers and editor widgets
 * and the grid supplies every cell's look, text and rules. The model, headers, selection model,
 * delegate and corner painter reach the grid only through one shared IGridSite pointer; the grid
 * nulls it in its destructor, so Qt calls that arrive during teardown find no grid. TCustomGrid
 * keeps the counts, fixed counts, sizes, current cell and anchor, and ApplyCounts pushes them into
 * the view. FMovingView is raised while the grid itself resizes sections or sets the current
 * index, so the header resize handlers don't copy those sizes back. Editing runs from the view's
 * edit() through the delegate's createEditor to EditorOpened, which fills the editor and feeds
 * each text change to SetEditText. TStringGrid stores each cell twice, in a list per row and a
 * list per column, and writes both or resyncs them with FSyncing held.
 */
#include "platform/Grids.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/CreateControl.h"
#include "platform/Dispatch.h"
#include "platform/Forms.h"

namespace kv {

namespace grid_detail {

// The grid as its widget side holds it: null once the grid is gone.
using SiteRef = std::shared_ptr<IGridSite*>;

// The model only maps Qt indices to cells; what a cell shows and edits comes
// from the grid. The first fixed row and column are the view's headers, so they
// stay in place while the cells scroll.
class GridModel : public QAbstractTableModel {
public:
    // The parent passed in is the grid, so the grid's QObject ownership deletes the model rather
    // than the view.
    GridModel(SiteRef site, QObject* parent) : QAbstractTableModel(parent), FSite(std::move(site)) {}

    // Only one header row exists, however many rows are fixed: with FixedRows 2, fixed row 0
    // becomes the header and fixed row 1 stays a model row that scrolls. With no site the result
    // is 0.
    int HeaderRows() const { return *FSite && (*FSite)->SiteFixedRows() > 0 ? 1 : 0; }
    int HeaderCols() const { return *FSite && (*FSite)->SiteFixedCols() > 0 ? 1 : 0; }
    // Returns (column, row) in grid cells. With a header row and a header column, index (row 0,
    // column 0) gives cell (1, 1).
    QPoint ToCell(const QModelIndex& index) const {
        return {index.column() + HeaderCols(), index.row() + HeaderRows()};
    }
    // Header cells have no model index and give an invalid one. With one header each way, cell (2,
    // 3) gives index(row 2, column 1) and cell (0, 3) gives an invalid index.
    QModelIndex ToIndex(int col, int row) const {
        if (col < HeaderCols() || row < HeaderRows()) return {};
        return index(row - HeaderRows(), col - HeaderCols());
    }

    // The header row is not a model row, and once the site is null the table reports no rows, so
    // the view asks the grid nothing more.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !*FSite ? 0 : (*FSite)->SiteRowCount() - HeaderRows();
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !*FSite ? 0 : (*FSite)->SiteColCount() - HeaderCols();
    }
    // No role carries data: the delegate paints through the grid and the editor's text comes from
    // GetEditText.
    QVariant data(const QModelIndex&, int) const override { return {}; }
    // Fixed cells below or beside the header (a second fixed row, for example) are enabled but
    // can't be selected or edited, so the view never makes them current or opens an editor on
    // them.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid() || !*FSite) return Qt::NoItemFlags;
        const QPoint cell = ToCell(index);
        if (cell.x() < (*FSite)->SiteFixedCols() || cell.y() < (*FSite)->SiteFixedRows()) return Qt::ItemIsEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    }
    // The model holds no data, so a reset only makes the view ask for the counts again.
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    // Header cells emit nothing here; InvalidateCell repaints the header viewports for them.
    void CellChanged(int col, int row) {
        const QModelIndex i = ToIndex(col, row);
        if (i.isValid()) emit dataChanged(i, i);
    }

private:
    SiteRef FSite;
};

// Headers draw the first fixed row and column as grid cells.
class GridHeader : public QHeaderView {
public:
    // Clicking a header doesn't select a row or column, and a minimum of 0 lets sections shrink to
    // whatever size the grid sets, down to just the grid line.
    GridHeader(Qt::Orientation orientation, SiteRef site) : QHeaderView(orientation), FSite(std::move(site)) {
        setSectionsClickable(false);
        setHighlightSections(false);
        setMinimumSectionSize(0);
    }

protected:
    // logicalIndex counts model sections, which begin after the header cell. With fixed columns,
    // horizontal section 0 is cell (1, 0); without them it is cell (0, 0).
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        IGridSite* site = *FSite;
        if (!rect.isValid() || !site) return;
        // Saved and restored so pen, font or clip changes made by the grid don't leak into the
        // next section.
        painter->save();
        if (orientation() == Qt::Horizontal)
            site->SitePaintCell(*painter, logicalIndex + (site->SiteFixedCols() > 0 ? 1 : 0), 0, rect);
        else
            site->SitePaintCell(*painter, 0, logicalIndex + (site->SiteFixedRows() > 0 ? 1 : 0), rect);
        painter->restore();
    }

private:
    SiteRef FSite;
};

// Every change of the view's current index asks the grid first, so a refused
// cell (OnSelectCell) never becomes current.
class GridSelectionModel : public QItemSelectionModel {
public:
    GridSelectionModel(GridModel* model, SiteRef site, QObject* parent)
        : QItemSelectionModel(model, parent), FSite(std::move(site)) {}

    // When the site asks first, the base call is skipped and the cell goes to SiteCellChosen. The
    // index only changes if the grid accepts the cell in MoveCurrent and sets it through the view.
    // The selection flags are dropped on that path, and Shift held at that moment asks for the
    // range to be extended.
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override {
        IGridSite* site = *FSite;
        if (!site || !site->SiteAsksBeforeMoving() || !index.isValid()) {
            QItemSelectionModel::setCurrentIndex(index, command);
            return;
        }
        const QPoint cell = static_cast<GridModel*>(model())->ToCell(index);
        site->SiteCellChosen(cell.x(), cell.y(), QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    }

private:
    SiteRef FSite;
};

class GridDelegate : public QStyledItemDelegate {
public:
    // The model is kept to turn each index into a grid cell.
    GridDelegate(GridModel* model, SiteRef site, QObject* parent)
        : QStyledItemDelegate(parent), FModel(model), FSite(std::move(site)) {}

    // Nothing of the base painting is used: the grid draws background, text, focus mark and grid
    // lines of the whole cell.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        IGridSite* site = *FSite;
        if (!site) return;
        const QPoint cell = FModel->ToCell(index);
        painter->save();
        site->SitePaintCell(*painter, cell.x(), cell.y(), option.rect);
        painter->restore();
    }

    // A null return leaves the cell without an editor, which happens when the grid is gone or
    // SiteEditorFor fails. The style then picks the widget.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        IGridSite* site = *FSite;
        if (!site) return nullptr;
        const QPoint cell = FModel->ToCell(index);
        TEditStyle style = esSimple;
        QStringList pickList;
        if (!site->SiteEditorFor(cell.x(), cell.y(), style, pickList)) return nullptr;
        switch (style) {
            // The combo isn't editable, so only listed items can be chosen; EditorOpened adds the
            // cell's current text when the list lacks it.
            case esPickList: {
                auto* combo = new QComboBox(parent);
                combo->setEditable(false);
                combo->addItems(pickList);
                return combo;
            }
            // The lambda captures the shared site reference, not the delegate, so a click on the
            // button after the grid is gone does nothing.
            case esEllipsis: {
                auto* edit = new QLineEdit(parent);
                edit->setFrame(false);
                QAction* button = edit->addAction(EllipsisIcon(), QLineEdit::TrailingPosition);
                button->setObjectName("EditButton");
                QObject::connect(button, &QAction::triggered, edit, [ref = FSite] {
                    if (IGridSite* s = *ref) s->SiteEditButtonClick();
                });
                return edit;
            }
            case esSimple: break;
        }
        // esSimple falls through to here, as does any style value the switch doesn't list.
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        return edit;
    }

    void setEditorData(QWidget*, const QModelIndex&) const override {
        // The grid fills the editor once when it opens (EditorOpened); refreshing
        // it from the model would undo what the user typed.
    }
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {
        // Every change of the editor's text already went to the grid.
    }
    // The editor is shrunk by the grid line width so the lines at the right and bottom of the cell
    // stay visible: a 65×24 rect with a 1-pixel line gives a 64×23 editor.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const int line = *FSite ? (*FSite)->SiteGridLineWidth() : 0;
        editor->setGeometry(option.rect.adjusted(0, 0, -line, -line));
    }

protected:
    // Other events, focus changes among them, keep the base handling.
    bool eventFilter(QObject* object, QEvent* event) override {
        // Keys are the grid's (moves, Enter, Escape): they reach the editor
        // through the control, not through the delegate's own shortcuts.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) return false;
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // Draws three 1-pixel dots near the bottom of a transparent 16×16 pixmap; a new icon is built
    // for each ellipsis editor.
    static QIcon EllipsisIcon() {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setPen(Qt::black);
        for (int x : {3, 7, 11}) p.drawRect(x, 11, 1, 1);
        return QIcon(pm);
    }
    GridModel* FModel;
    SiteRef FSite;
};

// The view's corner button sits over the fixed cell (0, 0) when both a fixed row
// and a fixed column show: it is painted as that cell.
class CornerPainter : public QObject {
public:
    // Parented to the corner button, so the filter is deleted with that button.
    CornerPainter(SiteRef site, QWidget* corner) : QObject(corner), FSite(std::move(site)) {
        corner->installEventFilter(this);
    }

protected:
    // Returning true on paint replaces the button's own drawing; every other event passes through.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto* corner = static_cast<QWidget*>(object);
        QPainter painter(corner);
        if (IGridSite* site = *FSite) site->SitePaintCell(painter, 0, 0, corner->rect());
        return true;
    }

private:
    SiteRef FSite;
};

class GridView : public QTableView {
public:
    // Qt's grid lines are off because PaintCell draws them, and Qt selection is off because the
    // anchor and current cell define the selection. Only a double click may start editing, and
    // edit() enforces this again. Tab is not a view move, since KeyDown handles it under goTabs.
    // Per-item scrolling makes scroll bar values column and row numbers, which SetLeftCol relies
    // on.
    explicit GridView(QWidget* parent) : QTableView(parent) {
        setShowGrid(false);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::DoubleClicked);
        setTabKeyNavigation(false);
        setCornerButtonEnabled(false);
        setWordWrap(false);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    }

    // Builds the parts that reach the grid; called once, by the grid.
    GridModel* Attach(const SiteRef& site, QObject* grid) {
        // Every part built here shares the same site reference. The model, selection model and
        // delegate are parented to the grid, not to the view.
        FSite = site;
        setHorizontalHeader(new GridHeader(Qt::Horizontal, site));
        setVerticalHeader(new GridHeader(Qt::Vertical, site));
        FModel = new GridModel(site, grid);
        setModel(FModel);
        // setSelectionModel doesn't delete the model that setModel created, so it is deleted here
        // once it has been replaced.
        QItemSelectionModel* old = selectionModel();
        setSelectionModel(new GridSelectionModel(FModel, site, grid));
        delete old;
        setItemDelegate(new GridDelegate(FModel, site, grid));
        // The table view's corner button is a direct child QAbstractButton. It is disabled above,
        // and CornerPainter only draws it.
        if (auto* corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
            new CornerPainter(site, corner);
        return FModel;
    }

    using QTableView::edit;
    // Public way for HideEditor to close an editor without a hint, so no move to another cell
    // follows.
    void CloseEditor(QWidget* editor) { closeEditor(editor, QAbstractItemDelegate::NoHint); }

protected:
    // AllEditTriggers is what the public edit(index) passes, so ShowEditor's calls skip these
    // checks; ShowEditor tests CanEditShow itself. Any other trigger, such as a key press or a
    // change of current cell, needs SiteMayEdit and must be a double click; typed keys open the
    // editor through KeyPress instead.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
        IGridSite* site = *FSite;
        if (!site) return false;
        const QPoint cell = FModel->ToCell(index);
        if (trigger != QAbstractItemView::AllEditTriggers) {
            // Only the current cell is edited, and only when the grid allows it.
            if (!site->SiteMayEdit(cell.x(), cell.y())) return false;
            if (trigger != QAbstractItemView::DoubleClicked) return false;
        }
        // Once created, the editor is the index's widget. The site is read again because creating
        // the editor calls into the grid, which may be gone by then.
        if (!QTableView::edit(index, trigger, event)) return false;
        if (QWidget* editor = indexWidget(index))
            if (IGridSite* still = *FSite) still->SiteEditorOpened(editor, cell.x(), cell.y());
        return true;
    }
    // The hint is always replaced by NoHint, so closing never moves the view to the next or
    // previous cell. The site is told afterwards, so EditorClosed runs with the editor already
    // closed.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        if (IGridSite* site = *FSite) site->SiteEditorClosed(editor);
        (void)hint;
    }
    // Left empty so typed letters don't jump to a matching row; KeyPress uses them to open the
    // editor.
    void keyboardSearch(const QString&) override {}

private:
    // Starts as a pointer to null, so view calls that come before Attach find no site.
    SiteRef FSite = std::make_shared<IGridSite*>(nullptr);
    GridModel* FModel = nullptr;
};

}  // namespace grid_detail

using grid_detail::GridModel;
using grid_detail::GridView;

// ---- TCustomGrid --------------------------------------------------------------------

TCustomGrid::TCustomGrid(TComponent* AOwner)
    : TCustomControl(AOwner, NewChildWidget<GridView>(AOwner)),
      FSite(std::make_shared<IGridSite*>(static_cast<IGridSite*>(this))),
      FOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect) {
    // FHandle holds the GridView that NewChildWidget created for this control.
    FView = static_cast<GridView*>(FHandle.data());
    // Attach must come before ApplyCounts and the header connections, which all use FModel.
    FModel = FView->Attach(FSite, this);
    FView->setFocusPolicy(Qt::StrongFocus);
    // WidgetEvent handles the mouse events of the viewport, so the viewport's events are routed to
    // this control.
    RouteEventsFrom(FView->viewport());
    // The size vectors are sized to the first counts before ApplyCounts reads them.
    FColWidths.assign(static_cast<size_t>(FColCount), FDefaultColWidth);
    FRowHeights.assign(static_cast<size_t>(FRowCount), FDefaultRowHeight);
    SetTabStop(true);
    SetColor(clWindow);
    FView->resize(320, 120);
    // A user-resized section stores its size without the grid line: a section of 65 with a 1-pixel
    // line gives width 64. Model sections start after the header column, so the header column
    // count is added back.
    connect(FView->horizontalHeader(), &QHeaderView::sectionResized, this, Guarded(this, [this](int section, int, int size) {
        if (FMovingView) return;
        const size_t col = static_cast<size_t>(section + FModel->HeaderCols());
        // The bounds check drops a section the vectors no longer cover.
        if (col < FColWidths.size()) FColWidths[col] = std::max(0, size - FGridLineWidth);
    }));
    connect(FView->verticalHeader(), &QHeaderView::sectionResized, this, Guarded(this, [this](int section, int, int size) {
        if (FMovingView) return;
        const size_t row = static_cast<size_t>(section + FModel->HeaderRows());
        if (row < FRowHeights.size()) FRowHeights[row] = std::max(0, size - FGridLineWidth);
    }));
    // Any change of either scroll bar's value reports a new top-left; the handler is copied before
    // it is called.
    auto topLeft = Guarded(this, [this] {
        if (const TNotifyEvent handler = OnTopLeftChanged) handler(this);
    });
    connect(FView->verticalScrollBar(), &QScrollBar::valueChanged, this, topLeft);
    connect(FView->horizontalScrollBar(), &QScrollBar::valueChanged, this, topLeft);
    // Pushes counts and sizes into the view, then the resize modes and editor state from the
    // default options.
    ApplyCounts(FColCount, FRowCount);
    ApplyOptions();
}

// csDestroying makes PaintCell return at once. The editor stops routing its events here before the
// site is cleared.
TCustomGrid::~TCustomGrid() {
    SetComponentStateFlag(csDestroying, true);
    if (FEditor) FEditor->removeEventFilter(this);
    // The view, its delegate and headers go later and call while they go.
    *FSite = nullptr;
}

// Each call back from Qt runs through Dispatch.
void TCustomGrid::SitePaintCell(QPainter& painter, int col, int row, const QRect& rect) {
    Dispatch(this, [&] { PaintCell(painter, col, row, rect); });
}

// Shift only extends under goRangeSelect; MoveCurrent applies the same rule again.
void TCustomGrid::SiteCellChosen(int col, int row, bool shift) {
    const bool extend = shift && FOptions.testFlag(goRangeSelect);
    Dispatch(this, [&] { MoveCurrent(col, row, extend); });
}

// Editing is allowed only on the current cell and only when CanEditShow holds; const_cast because
// DispatchOr takes a non-const grid.
bool TCustomGrid::SiteMayEdit(int col, int row) const {
    return DispatchOr(false, const_cast<TCustomGrid*>(this),
                      [&] { return CanEditShow() && QPoint(col, row) == FCurrent; });
}

// The pick list is fetched only for esPickList editors.
bool TCustomGrid::SiteEditorFor(int col, int row, TEditStyle& style, QStringList& pickList) {
    // A failing handler leaves the cell without an editor.
    return DispatchOr(false, this, [&] {
        style = GetEditStyle(col, row);
        if (style == esPickList) pickList = GetPickListItems(col, row);
        return true;
    });
}

void TCustomGrid::SiteEditButtonClick() {
    Dispatch(this, [this] { EditButtonClick(); });
}

void TCustomGrid::SiteEditorOpened(QWidget* editor, int col, int row) {
    Dispatch(this, [&] { EditorOpened(editor, col, row); });
}

// An editor other than FEditor closing is ignored while FEditor is set; with no FEditor, any close
// still clears the state.
void TCustomGrid::SiteEditorClosed(QWidget* editor) {
    Dispatch(this, [&] {
        if (FEditor == editor || !FEditor) EditorClosed();
    });
}

// There is always at least one column, and the fixed columns drop to count − 1 so one column stays
// movable: FixedCols 2 with SetColCount(2) leaves FixedCols 1.
void TCustomGrid::SetColCount(int count) {
    count = std::max(1, count);
    if (count == FColCount) return;
    if (FFixedCols >= count) FFixedCols = count - 1;
    ApplyCounts(count, FRowCount);
}

void TCustomGrid::SetRowCount(int count) {
    count = std::max(1, count);
    if (count == FRowCount) return;
    if (FFixedRows >= count) FFixedRows = count - 1;
    ApplyCounts(FColCount, count);
}

// Valid values run from 0 to ColCount − 1; anything else throws and changes nothing.
void TCustomGrid::SetFixedCols(int count) {
    if (count < 0 || count >= FColCount)
        throw EInvalidGridOperation("Fixed column count must be less than column count");
    if (count == FFixedCols) return;
    FFixedCols = count;
    ApplyCounts(FColCount, FRowCount);
}

void TCustomGrid::SetFixedRows(int count) {
    if (count < 0 || count >= FRowCount) throw EInvalidGridOperation("Fixed row count must be less than row count");
    if (count == FFixedRows) return;
    FFixedRows = count;
    ApplyCounts(FColCount, FRowCount);
}

// The editor is closed first because the cell under it may vanish. Resizing keeps existing sizes
// and gives new columns and rows the defaults. SizeChanged runs only when a count really changed.
void TCustomGrid::ApplyCounts(int cols, int rows) {
    HideEditor();
    const int oldCols = static_cast<int>(FColWidths.size());
    const int oldRows = static_cast<int>(FRowHeights.size());
    FColCount = cols;
    FRowCount = rows;
    FColWidths.resize(static_cast<size_t>(cols), FDefaultColWidth);
    FRowHeights.resize(static_cast<size_t>(rows), FDefaultRowHeight);
    if (cols != oldCols || rows != oldRows) SizeChanged(oldCols, oldRows);

    // FMovingView stays raised while sections are sized below, so the sectionResized handlers
    // don't write these sizes back.
    FMovingView = true;
    FModel->Reset();
    const int hc = FModel->HeaderCols();
    const int hr = FModel->HeaderRows();
    const int line = FGridLineWidth;
    FView->horizontalHeader()->setVisible(hr > 0);
    FView->verticalHeader()->setVisible(hc > 0);
    // View sections include the grid line: a default width of 64 with a 1-pixel line gives
    // sections of 65.
    FView->horizontalHeader()->setDefaultSectionSize(FDefaultColWidth + line);
    FView->verticalHeader()->setDefaultSectionSize(FDefaultRowHeight + line);
    // Grid column c is model column c − hc: with a header column, column 1's width goes to section
    // 0.
    for (int c = hc; c < cols; ++c) FView->setColumnWidth(c - hc, FColWidths[static_cast<size_t>(c)] + line);
    for (int r = hr; r < rows; ++r) FView->setRowHeight(r - hr, FRowHeights[static_cast<size_t>(r)] + line);
    // The header row takes the height of row 0 and the header column takes the width of column 0.
    if (hr > 0) FView->horizontalHeader()->setFixedHeight(FRowHeights[0] + line);
    if (hc > 0) FView->verticalHeader()->setFixedWidth(FColWidths[0] + line);
    FMovingView = false;

    // The current cell stays inside the grid and out of the fixed cells.
    auto clampCell = [&](QPoint p) {
        return QPoint(std::clamp(p.x(), FFixedCols, cols - 1), std::clamp(p.y(), FFixedRows, rows - 1));
    };
    FCurrent = clampCell(FCurrent);
    FAnchor = clampCell(FAnchor);
    FMovingView = true;
    // Raised again so that setting the view's current index is marked as the grid's own move.
    FView->setCurrentIndex(FModel->ToIndex(FCurrent.x(), FCurrent.y()));
    FMovingView = false;
    InvalidateGrid();
}

// Does nothing here; TStringGrid overrides it to resize its lists.
void TCustomGrid::SizeChanged(int, int) {}

// Every column, including ones already resized, is reset to the new default.
void TCustomGrid::SetDefaultColWidth(int width) {
    FDefaultColWidth = std::max(0, width);
    std::fill(FColWidths.begin(), FColWidths.end(), FDefaultColWidth);
    ApplyCounts(FColCount, FRowCount);
}

void TCustomGrid::SetDefaultRowHeight(int height) {
    FDefaultRowHeight = std::max(0, height);
    std::fill(FRowHeights.begin(), FRowHeights.end(), FDefaultRowHeight);
    ApplyCounts(FColCount, FRowCount);
}

// Out-of-range columns report the default width instead of throwing, unlike SetColWidths.
int TCustomGrid::ColWidths(int col) const {
    if (col < 0 || col >= FColCount) return FDefaultColWidth;
    return FColWidths[static_cast<size_t>(col)];
}

// Negative widths are stored as 0, and each change rebuilds the view through ApplyCounts.
void TCustomGrid::SetColWidths(int col, int width) {
    if (col < 0 || col >= FColCount) throw EInvalidGridOperation("Grid index out of range");
    FColWidths[static_cast<size_t>(col)] = std::max(0, width);
    ApplyCounts(FColCount, FRowCount);
}

int TCustomGrid::RowHeights(int row) const {
    if (row < 0 || row >= FRowCount) return FDefaultRowHeight;
    return FRowHeights[static_cast<size_t>(row)];
}

void TCustomGrid::SetRowHeights(int row, int height) {
    if (row < 0 || row >= FRowCount) throw EInvalidGridOperation("Grid index out of range");
    FRowHeights[static_cast<size_t>(row)] = std::max(0, height);
    ApplyCounts(FColCount, FRowCount);
}

// The line width is added to every section and cut off each painted cell.
void TCustomGrid::SetGridLineWidth(int width) {
    FGridLineWidth = std::max(0, width);
    ApplyCounts(FColCount, FRowCount);
}

void TCustomGrid::SetFixedColor(TColor color) {
    FFixedColor = color;
    InvalidateGrid();
}

void TCustomGrid::SetDefaultDrawing(bool on) {
    FDefaultDrawing = on;
    InvalidateGrid();
}

// ssNone turns both bars off; an allowed bar appears only when content overflows.
void TCustomGrid::SetScrollBars(TScrollStyle style) {
    FScrollBars = style;
    const bool horz = style == ssHorizontal || style == ssBoth;
    const bool vert = style == ssVertical || style == ssBoth;
    FView->setHorizontalScrollBarPolicy(horz ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    FView->setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TCustomGrid::SetOptions(TGridOptions options) {
    if (options == FOptions) return;
    FOptions = options;
    ApplyOptions();
}

// The editor closes when the new options forbid editing. Without goRangeSelect the anchor
// collapses to the current cell, so Selection becomes one cell.
void TCustomGrid::ApplyOptions() {
    if (!CanEditShow()) HideEditor();
    if (!FOptions.testFlag(goRangeSelect)) FAnchor = FCurrent;
    FView->horizontalHeader()->setSectionResizeMode(FOptions.testFlag(goColSizing) ? QHeaderView::Interactive
                                                                                     : QHeaderView::Fixed);
    FView->verticalHeader()->setSectionResizeMode(FOptions.testFlag(goRowSizing) ? QHeaderView::Interactive
                                                                                   : QHeaderView::Fixed);
    if (FOptions.testFlag(goAlwaysShowEditor) && CanEditShow() && Showing()) ShowEditor();
    InvalidateGrid();
}

// ---- current cell and selection -------------------------------------------------------

bool TCustomGrid::SelectCell(int col, int row) {
    // OnSelectCell may refuse the move by clearing can; with no handler every cell may be chosen.
    bool can = true;
    if (OnSelectCell) OnSelectCell(this, col, row, can);
    return can;
}

// Throws for cells outside the grid and returns false for fixed cells or a refused move. A
// QPointer is checked because OnSelectCell may delete the grid. The editor closes before FCurrent
// changes, so it never stays over another cell. A move to the current cell skips the handler and
// still returns true.
bool TCustomGrid::MoveCurrent(int col, int row, bool extend, bool showEditor) {
    if (col < 0 || row < 0 || col >= FColCount || row >= FRowCount)
        throw EInvalidGridOperation("Grid index out of range");
    if (IsFixed(col, row)) return false;
    if (!FOptions.testFlag(goRangeSelect)) extend = false;
    const QPoint target(col, row);
    if (target != FCurrent) {
        QPointer<TCustomGrid> alive(this);
        if (!SelectCell(col, row) || !alive) return false;
        HideEditor();
        FCurrent = target;
    }
    // Extending keeps the anchor where it is, so the selection runs from the anchor to the new
    // cell.
    if (!extend) FAnchor = FCurrent;
    FMovingView = true;
    // The view follows the grid's current cell under FMovingView, then scrolls it into sight.
    const QModelIndex index = FModel->ToIndex(col, row);
    FView->setCurrentIndex(index);
    if (index.isValid()) FView->scrollTo(index);
    FMovingView = false;
    InvalidateGrid();
    // The editor reopens only when the caller asks, goAlwaysShowEditor is on and the grid is
    // showing.
    if (showEditor && FOptions.testFlag(goAlwaysShowEditor) && Showing()) ShowEditor();
    return true;
}

void TCustomGrid::SetCol(int col) { MoveCurrent(col, FCurrent.y(), false); }
void TCustomGrid::SetRow(int row) { MoveCurrent(FCurrent.x(), row, false); }

// The rectangle spans the anchor and the current cell: anchor (3, 5) and current (1, 2) give Left
// 1, Right 3, Top 2, Bottom 5. Row selection spans every non-fixed column.
TGridRect TCustomGrid::Selection() const {
    TGridRect r;
    r.Top = std::min(FAnchor.y(), FCurrent.y());
    r.Bottom = std::max(FAnchor.y(), FCurrent.y());
    if (FOptions.testFlag(goRowSelect)) {
        r.Left = FFixedCols;
        r.Right = FColCount - 1;
    } else {
        r.Left = std::min(FAnchor.x(), FCurrent.x());
        r.Right = std::max(FAnchor.x(), FCurrent.x());
    }
    return r;
}

void TCustomGrid::SetSelection(const TGridRect& rect) {
    // The current cell goes to the bottom-right corner; a refused or fixed cell leaves everything
    // unchanged, and an out-of-range corner throws.
    if (!MoveCurrent(rect.Right, rect.Bottom, false)) return;
    if (FOptions.testFlag(goRangeSelect)) {
        // The anchor goes to the top-left corner, clamped out of the fixed cells. Without
        // goRangeSelect only the current cell moves.
        FAnchor = QPoint(std::clamp(rect.Left, FFixedCols, FColCount - 1), std::clamp(rect.Top, FFixedRows, FRowCount - 1));
        InvalidateGrid();
    }
}

int TCustomGrid::TopRow() const {
    // rowAt(0) is the first visible model row, or −1 with no rows; header rows are added back and
    // the result never falls below FixedRows.
    const int first = FView->rowAt(0);
    return std::max(FFixedRows, first < 0 ? FFixedRows : first + FModel->HeaderRows());
}

void TCustomGrid::SetTopRow(int row) {
    // The view needs an index to scroll to, so the row is paired with the left column; the row
    // lands at the top of the viewport.
    const QModelIndex index = FModel->ToIndex(std::max(FFixedCols, LeftCol()), std::clamp(row, FFixedRows, FRowCount - 1));
    if (index.isValid()) FView->scrollTo(index, QAbstractItemView::PositionAtTop);
}

int TCustomGrid::LeftCol() const {
    const int first = FView->columnAt(0);
    return std::max(FFixedCols, first < 0 ? FFixedCols : first + FModel->HeaderCols());
}

void TCustomGrid::SetLeftCol(int col) {
    // Per-item scrolling makes the bar's value a model column: with FixedCols 1 and a header
    // column, col 4 gives value 3.
    const int value = std::clamp(col, FFixedCols, FColCount - 1) - FModel->HeaderCols();
    if (value >= 0) FView->horizontalScrollBar()->setValue(value);
}

void TCustomGrid::MoveBy(int dCols, int dRows, bool extend) {
    // The target is clamped, so a page move past the end stops at the last row.
    const int col = std::clamp(FCurrent.x() + dCols, FFixedCols, FColCount - 1);
    const int row = std::clamp(FCurrent.y() + dRows, FFixedRows, FRowCount - 1);
    // A move also happens when the cell doesn't change but the extend state does, so an unshifted
    // key collapses a range.
    if (col != FCurrent.x() || row != FCurrent.y() || extend != (FAnchor != FCurrent)) MoveCurrent(col, row, extend);
}

void TCustomGrid::TabMove(bool forward) {
    int col = FCurrent.x();
    int row = FCurrent.y();
    // Round the grid, row by row, wrapping from the last cell to the first.
    if (forward) {
        if (++col >= FColCount) {
            col = FFixedCols;
            if (++row >= FRowCount) row = FFixedRows;
        }
    } else if (--col < FFixedCols) {
        col = FColCount - 1;
        if (--row < FFixedRows) row = FRowCount - 1;
    }
    MoveCurrent(col, row, false);
}

QPoint TCustomGrid::MouseCoord(int x, int y) const {
    // x and y are in view coordinates. A negative viewport coordinate lies in a header, which
    // counts as column or row 0 only when that header exists.
    const QPoint p = FView->viewport()->mapFrom(FView, QPoint(x, y));
    int col = -1;
    int row = -1;
    if (p.x() < 0 && FModel->HeaderCols() > 0 && x >= FView->verticalHeader()->x())
        col = 0;
    else if (const int c = FView->columnAt(p.x()); c >= 0)
        col = c + FModel->HeaderCols();
    if (p.y() < 0 && FModel->HeaderRows() > 0 && y >= FView->horizontalHeader()->y())
        row = 0;
    else if (const int r = FView->rowAt(p.y()); r >= 0)
        row = r + FModel->HeaderRows();
    // Any point outside a cell, in either direction, gives (−1, −1).
    if (col < 0 || row < 0) return {-1, -1};
    return {col, row};
}

QRect TCustomGrid::CellRect(int col, int row) const {
    if (col < 0 || row < 0 || col >= FColCount || row >= FRowCount) return {};
    // Returns the rect in view coordinates, empty for cells out of range. Header cells take the
    // header's position, and the size comes from ColWidths and RowHeights, without the grid line.
    const QPoint origin = FView->viewport()->mapTo(FView, QPoint(0, 0));
    const int hc = FModel->HeaderCols();
    const int hr = FModel->HeaderRows();
    const int x = col < hc ? FView->verticalHeader()->x() : origin.x() + FView->columnViewportPosition(col - hc);
    const int y = row < hr ? FView->horizontalHeader()->y() : origin.y() + FView->rowViewportPosition(row - hr);
    return QRect(x, y, ColWidths(col), RowHeights(row));
}

// ---- editing ------------------------------------------------------------------------

bool TCustomGrid::CanEditShow() const {
    // Editing needs goEditing and no row selection, and the current cell must not be fixed.
    return FOptions.testFlag(goEditing) && !FOptions.testFlag(goRowSelect) && !IsFixed(FCurrent.x(), FCurrent.y());
}

bool TCustomGrid::EditorMode() const { return !FEditor.isNull(); }

void TCustomGrid::SetEditorMode(bool on) {
    if (on)
        ShowEditor();
    else
        HideEditor();
}

void TCustomGrid::ShowEditor() {
    // Does nothing if an editor is already open. edit(index) goes through GridView::edit with
    // AllEditTriggers, and SiteEditorOpened then sets FEditor.
    if (FEditor || !CanEditShow()) return;
    const QModelIndex index = FModel->ToIndex(FCurrent.x(), FCurrent.y());
    if (!index.isValid()) return;
    FView->scrollTo(index);
    FView->edit(index);
}

void TCustomGrid::HideEditor() {
    if (!FEditor) return;
    QWidget* editor = FEditor.data();
    // Focus goes back to the view only if the editor had it, so keys keep reaching the grid.
    // FEditor is also cleared here in case the site no longer passes the close on to EditorClosed.
    const bool hadFocus = editor->hasFocus();
    FView->CloseEditor(editor);
    FEditor = nullptr;
    if (hadFocus) FView->setFocus(Qt::OtherFocusReason);
}

void TCustomGrid::CancelEdit() {
    if (!FEditor) return;
    const int col = FCurrent.x();
    const int row = FCurrent.y();
    // The original text is written back only if the cell changed, then the editor closes.
    if (GetEditText(col, row) != FEditOriginal) SetEditText(col, row, FEditOriginal);
    HideEditor();
}

void TCustomGrid::EditorOpened(QWidget* editor, int col, int row) {
    // FSettingEditorText is held while the cell's text goes in, so the textChanged connection made
    // next doesn't send that text back to SetEditText.
    FEditor = editor;
    FEditOriginal = GetEditText(col, row);
    FSettingEditorText = true;
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(FEditOriginal);
        line->selectAll();
        connect(line, &QLineEdit::textChanged, this, Guarded(this, [this, col, row](const QString& text) {
            if (!FSettingEditorText) SetEditText(col, row, text);
        }));
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // A non-empty text missing from the pick list is added and chosen. An empty text with no
        // match gives index −1, which leaves nothing chosen.
        const int at = combo->findText(FEditOriginal);
        if (at < 0 && !FEditOriginal.isEmpty()) combo->addItem(FEditOriginal);
        combo->setCurrentIndex(at >= 0 ? at : combo->findText(FEditOriginal));
        connect(combo, &QComboBox::currentTextChanged, this, Guarded(this, [this, col, row](const QString& text) {
            if (!FSettingEditorText) SetEditText(col, row, text);
        }));
    }
    FSettingEditorText = false;
    // The editor's events are routed to the grid too; the filter is removed again in EditorClosed
    // and in the destructor.
    RouteEventsFrom(editor);
}

void TCustomGrid::EditorClosed() {
    if (FEditor) FEditor->removeEventFilter(this);
    FEditor = nullptr;
    InvalidateGrid();
}

void TCustomGrid::UpdateEditorText(int col, int row) {
    // Only the current cell's editor is refreshed, and never while the grid itself is setting
    // editor text. This stops a loop of textChanged, SetEditText and back. A combo whose list
    // lacks the text keeps its choice.
    if (!FEditor || FCurrent != QPoint(col, row) || FSettingEditorText) return;
    const QString text = GetEditText(col, row);
    FSettingEditorText = true;
    if (auto* line = qobject_cast<QLineEdit*>(FEditor.data())) {
        if (line->text() != text) line->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(FEditor.data())) {
        const int at = combo->findText(text);
        if (at >= 0) combo->setCurrentIndex(at);
    }
    FSettingEditorText = false;
}

// The defaults store nothing and give a simple editor with no pick list; subclasses override them.
QString TCustomGrid::GetEditText(int, int) { return QString(); }
void TCustomGrid::SetEditText(int, int, const QString&) {}
TEditStyle TCustomGrid::GetEditStyle(int, int) { return esSimple; }
QStringList TCustomGrid::GetPickListItems(int, int) { return {}; }

void TCustomGrid::EditButtonClick() {
    if (OnEditButtonClick) OnEditButtonClick(this);
}

// ---- keys and mouse -----------------------------------------------------------------

namespace {

// Caret at the left (right) end of the editor's text, nothing selected.
bool CaretAtEdge(QWidget* editor, bool right) {
    // Editors that aren't line edits, such as combos, count as being at the edge, so Left and
    // Right always move between cells.
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return true;
    if (line->hasSelectedText()) return false;
    return right ? line->cursorPosition() == line->text().size() : line->cursorPosition() == 0;
}

}  // namespace

void TCustomGrid::KeyDown(std::uint16_t& key, TShiftState shift) {
    // The base handler runs first and may consume the key by setting it to 0, or destroy the grid,
    // so both are checked. Keys with Alt are left alone.
    QPointer<TCustomGrid> alive(this);
    TCustomControl::KeyDown(key, shift);
    if (!alive || key == 0 || (shift & ssAlt)) return;
    const bool editing = EditorMode();
    const bool ctrl = shift & ssCtrl;
    // Shift doesn't extend the range while editing.
    const bool extend = (shift & ssShift) && !editing;
    const bool rowSelect = FOptions.testFlag(goRowSelect);
    // A page is counted in default rows: a 240-pixel viewport with 23-pixel rows and a 1-pixel
    // line moves 10 rows.
    const int page = std::max(1, FView->viewport()->height() / std::max(1, FDefaultRowHeight + FGridLineWidth));
    switch (key) {
        case VK_UP: MoveBy(0, -1, extend); break;
        case VK_DOWN: MoveBy(0, 1, extend); break;
        case VK_PRIOR: MoveBy(0, -page, extend); break;
        case VK_NEXT: MoveBy(0, page, extend); break;
        case VK_LEFT:
            // The arrow stays in the text until the caret reaches that end; row selection has no
            // column to move to.
            if (editing && !CaretAtEdge(FEditor, false)) return;
            if (rowSelect) return;
            MoveBy(-1, 0, extend);
            break;
        case VK_RIGHT:
            if (editing && !CaretAtEdge(FEditor, true)) return;
            if (rowSelect) return;
            MoveBy(1, 0, extend);
            break;
        case VK_HOME:
            if (editing) return;
            // Ctrl or row selection goes to the first non-fixed row, keeping the column under row
            // selection; plain Home goes to the first non-fixed column of the row.
            if (ctrl || rowSelect)
                MoveCurrent(rowSelect ? FCurrent.x() : FFixedCols, FFixedRows, extend);
            else
                MoveCurrent(FFixedCols, FCurrent.y(), extend);
            break;
        case VK_END:
            if (editing) return;
            if (ctrl || rowSelect)
                MoveCurrent(rowSelect ? FCurrent.x() : FColCount - 1, FRowCount - 1, extend);
            else
                MoveCurrent(FColCount - 1, FCurrent.y(), extend);
            break;
        case VK_TAB:
            // Without goTabs, or with Ctrl, Tab is left for the form's focus moves; Shift+Tab goes
            // backwards.
            if (!FOptions.testFlag(goTabs) || ctrl) return;
            TabMove(!(shift & ssShift));
            break;
        case VK_F2:
            if (!CanEditShow()) return;
            ShowEditor();
            break;
        case VK_ESCAPE:
            // Escape undoes the edit; with an editor that is always shown and
            // nothing to undo it belongs to the form (its Cancel button).
            if (!editing) return;
            // ResetEditorText puts the restored text back into the open editor.
            if (FOptions.testFlag(goAlwaysShowEditor)) {
                if (GetEditText(FCurrent.x(), FCurrent.y()) == FEditOriginal) return;
                SetEditText(FCurrent.x(), FCurrent.y(), FEditOriginal);
                ResetEditorText();
            } else {
                CancelEdit();
            }
            break;
        default: return;
    }
    // The key is marked handled only while the grid still exists.
    if (alive) key = 0;
}

// Reloads the editor from the current cell and selects all of its text.
void TCustomGrid::ResetEditorText() {
    UpdateEditorText(FCurrent.x(), FCurrent.y());
    if (auto* line = qobject_cast<QLineEdit*>(FEditor.data())) line->selectAll();
}

void TCustomGrid::KeyPress(QChar& key) {
    QPointer<TCustomGrid> alive(this);
    TCustomControl::KeyPress(key);
    if (!alive || key.isNull()) return;
    if (key == QLatin1Char('\r')) {
        // Enter toggles the editor only when it isn't always shown, and it is consumed only then.
        if (FOptions.testFlag(goEditing) && !FOptions.testFlag(goAlwaysShowEditor) && CanEditShow()) {
            if (EditorMode())
                HideEditor();
            else
                ShowEditor();
            key = QChar();
        }
        return;
    }
    // A character typed on a cell opens the editor with that character.
    if (!EditorMode() && key.isPrint() && CanEditShow()) {
        // The typed character replaces the text a line editor opened with; for a combo the key is
        // left as it is.
        ShowEditor();
        if (auto* line = qobject_cast<QLineEdit*>(FEditor.data())) {
            line->setText(QString(key));
            key = QChar();
        }
    }
}

void TCustomGrid::DoEnter() {
    // Focus entering the grid opens the editor when it is always shown.
    TCustomControl::DoEnter();
    if (FOptions.testFlag(goAlwaysShowEditor)) ShowEditor();
}

bool TCustomGrid::WidgetEvent(QWidget* widget, QEvent* event) {
    if (widget == FView->viewport()) {
        switch (event->type()) {
            // Records whether a left press landed on the cell that was already current, so the
            // release can tell a second click from the one that made the cell current.
            case QEvent::MouseButtonPress: {
                auto* me = static_cast<QMouseEvent*>(event);
                const QModelIndex index = FView->indexAt(me->position().toPoint());
                FClickedCurrent = index.isValid() && FModel->ToCell(index) == FCurrent && me->button() == Qt::LeftButton;
                break;
            }
            case QEvent::MouseButtonRelease: {
                auto* me = static_cast<QMouseEvent*>(event);
                const QModelIndex index = FView->indexAt(me->position().toPoint());
                const bool again = FClickedCurrent && index.isValid() && FModel->ToCell(index) == FCurrent;
                FClickedCurrent = false;
                // The base runs before the editor opens, so mouse-up handlers see the grid without
                // an editor.
                const bool result = TCustomControl::WidgetEvent(widget, event);
                // A second click on the current cell edits it.
                if (again && !EditorMode() && CanEditShow()) ShowEditor();
                return result;
            }
            case QEvent::MouseMove: {
                auto* me = static_cast<QMouseEvent*>(event);
                // A left-button drag extends the range to each new non-fixed cell it enters; it
                // doesn't while an editor is open.
                if ((me->buttons() & Qt::LeftButton) && FOptions.testFlag(goRangeSelect) && !EditorMode()) {
                    const QModelIndex index = FView->indexAt(me->position().toPoint());
                    if (index.isValid()) {
                        const QPoint cell = FModel->ToCell(index);
                        if (cell != FCurrent && !IsFixed(cell.x(), cell.y())) MoveCurrent(cell.x(), cell.y(), true);
                    }
                }
                break;
            }
            default: break;
        }
    }
    return TCustomControl::WidgetEvent(widget, event);
}

// ---- drawing ------------------------------------------------------------------------

void TCustomGrid::InvalidateCell(int col, int row) {
    // Model cells repaint through dataChanged. Header cells have no model index, so their header's
    // viewport is repainted whole.
    if (col < 0 || row < 0 || col >= FColCount || row >= FRowCount) return;
    FModel->CellChanged(col, row);
    if (row == 0 && FModel->HeaderRows() > 0) FView->horizontalHeader()->viewport()->update();
    if (col == 0 && FModel->HeaderCols() > 0) FView->verticalHeader()->viewport()->update();
}

void TCustomGrid::InvalidateGrid() {
    FView->viewport()->update();
    FView->horizontalHeader()->viewport()->update();
    FView->verticalHeader()->viewport()->update();
}

void TCustomGrid::PaintCell(QPainter& painter, int col, int row, const QRect& rect) {
    if (IsDestroying()) return;
    // Fixed cells are never selected or focused, and gdFocused needs the current cell plus focus
    // on the control or the view.
    const bool fixed = IsFixed(col, row);
    const bool current = !fixed && QPoint(col, row) == FCurrent;
    TGridDrawState state;
    if (fixed) state |= gdFixed;
    if (!fixed && Selection().Contains(col, row)) state |= gdSelected;
    if (current && (Focused() || FView->hasFocus())) state |= gdFocused;
    const int line = FGridLineWidth;
    // The cell is drawn inside the rect minus the grid line, which fills the strip left over on
    // the right and bottom.
    const QRect cell = rect.adjusted(0, 0, -line, -line);

    // The focused cell isn't highlighted unless goDrawFocusSelected or goRowSelect is on, so it
    // keeps the plain background under the focus mark.
    const bool highlight = state.testFlag(gdSelected) &&
                           (!state.testFlag(gdFocused) || FOptions & (goDrawFocusSelected | goRowSelect));
    if (FDefaultDrawing) {
        const TColor back = fixed ? FFixedColor : highlight ? clHighlight : Color();
        painter.fillRect(cell, ColorToQColor(back));
        if (fixed) {
            // The raised edge of header cells.
            painter.setPen(ColorToQColor(clBtnHighlight));
            painter.drawLine(cell.topLeft(), cell.topRight());
            painter.drawLine(cell.topLeft(), cell.bottomLeft());
            painter.setPen(ColorToQColor(clBtnShadow));
            painter.drawLine(cell.bottomLeft(), cell.bottomRight());
            painter.drawLine(cell.topRight(), cell.bottomRight());
        }
    }
    // Font, pen and clip are set before DrawCell so a subclass's text uses them. FCanvas exposes
    // the painter only while DrawCell runs.
    painter.setFont(Font()->ToQFont());
    painter.setPen(ColorToQColor(highlight ? clHighlightText : Font()->Color()));
    painter.setClipRect(cell);
    FCanvas = &painter;
    painter.save();
    DrawCell(col, row, cell, state);
    painter.restore();
    FCanvas = nullptr;
    painter.setClipping(false);
    // The dotted focus mark is drawn after DrawCell, on top of it, and not under row selection.
    if (FDefaultDrawing && state.testFlag(gdFocused) && !FOptions.testFlag(goRowSelect)) {
        QPen dots(ColorToQColor(highlight ? clHighlightText : clWindowText), 1, Qt::DotLine);
        painter.setPen(dots);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
    }
    if (line > 0) {
        const bool vert = FOptions.testFlag(fixed ? goFixedVertLine : goVertLine);
        const bool horz = FOptions.testFlag(fixed ? goFixedHorzLine : goHorzLine);
        const QColor lineColor = ColorToQColor(fixed ? clBlack : clSilver);
        // A 65-pixel rect with a 1-pixel line gives a 64-pixel cell and a vertical line at x 64.
        // Fixed cells use the fixed line options and black, the rest silver.
        if (vert) painter.fillRect(QRect(cell.right() + 1, rect.top(), line, rect.height()), lineColor);
        if (horz) painter.fillRect(QRect(rect.left(), cell.bottom() + 1, rect.width(), line), lineColor);
    }
}

// Draws nothing; TCustomDrawGrid and TStringGrid override it.
void TCustomGrid::DrawCell(int, int, const QRect&, TGridDrawState) {}

// ---- TCustomDrawGrid ----------------------------------------------------------------

void TCustomDrawGrid::DrawCell(int col, int row, const QRect& rect, TGridDrawState state) {
    // Each cell is drawn by OnDrawCell, after the default background.
    if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
}

QString TCustomDrawGrid::GetEditText(int col, int row) {
    QString value;
    // An empty string unless OnGetEditText fills it.
    if (OnGetEditText) OnGetEditText(this, col, row, value);
    return value;
}

void TCustomDrawGrid::SetEditText(int col, int row, const QString& value) {
    if (OnSetEditText) OnSetEditText(this, col, row, value);
}

// ---- TStringGridStrings -------------------------------------------------------------

int TStringGridStrings::Add(const QString& text) {
    // Below capacity the text is appended. At capacity it takes the first empty slot, and a full
    // list returns −1.
    if (Count() < FCapacity) return TStrings::Add(text);
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)].Text.isEmpty()) {
            Put(i, text);
            return i;
        }
    return -1;
}

void TStringGridStrings::Insert(int index, const QString& text) {
    // Only appending below capacity is allowed; inserting in the middle throws.
    if (index != Count() || Count() >= FCapacity)
        throw EInvalidGridOperation("Cannot insert or delete rows from grid");
    TStrings::Insert(index, text);
}

// Pads with empty items or cuts items off so the list holds exactly FCapacity entries.
void TStringGridStrings::Fit() { FItems.resize(static_cast<size_t>(FCapacity)); }

void TStringGridStrings::SetCapacity(int capacity) {
    FCapacity = capacity;
    Fit();
}

void TStringGridStrings::SetLine(int index, const QString& text, TObject* object) {
    // The index must lie within FItems, which Fit keeps at the capacity.
    FItems[static_cast<size_t>(index)] = Item{text, object};
}

// ---- TStringGrid --------------------------------------------------------------------

TStringGrid::TStringGrid(TComponent* AOwner) : TDrawGrid(AOwner) { SizeChanged(0, 0); }

TStringGrid::~TStringGrid() {
    // FSyncing is raised so list changes during teardown make RowChanged and ColChanged return at
    // once.
    FSyncing = true;
}

void TStringGrid::SizeChanged(int, int) {
    const size_t cols = static_cast<size_t>(ColCount());
    const size_t rows = static_cast<size_t>(RowCount());
    // Lists beyond the new counts go with their cells; the rest keep theirs.
    while (FRows.size() > rows) {
        delete FRows.back();
        FRows.pop_back();
    }
    while (FCols.size() > cols) {
        delete FCols.back();
        FCols.pop_back();
    }
    // Resizing capacities under FSyncing keeps RowChanged and ColChanged from copying half-resized
    // lists into each other.
    FSyncing = true;
    for (TStringGridStrings* list : FRows) list->SetCapacity(ColCount());
    for (TStringGridStrings* list : FCols) list->SetCapacity(RowCount());
    FSyncing = false;
    while (FRows.size() < rows) {
        auto* list = new TStringGridStrings(ColCount(), this);
        const int index = static_cast<int>(FRows.size());
        // Each new list captures its own index, which stays valid because only lists at the end
        // are ever removed.
        connect(list, &TStrings::Changed, this, Guarded(this, [this, index] { RowChanged(index); }));
        FRows.push_back(list);
    }
    while (FCols.size() < cols) {
        auto* list = new TStringGridStrings(RowCount(), this);
        const int index = static_cast<int>(FCols.size());
        connect(list, &TStrings::Changed, this, Guarded(this, [this, index] { ColChanged(index); }));
        FCols.push_back(list);
    }
}

void TStringGrid::RowChanged(int row) {
    if (FSyncing) return;
    FSyncing = true;
    TStringGridStrings* list = FRows[static_cast<size_t>(row)];
    // Fit brings the edited row list back to ColCount items before each item is copied into that
    // row of the column lists.
    list->Fit();
    for (int c = 0; c < ColCount(); ++c) FCols[static_cast<size_t>(c)]->SetLine(row, list->Strings(c), list->Objects(c));
    FSyncing = false;
    // The repaints and the editor refresh come after FSyncing drops; UpdateEditorText only acts
    // when the current cell is in this row.
    for (int c = 0; c < ColCount(); ++c) InvalidateCell(c, row);
    UpdateEditorText(Col(), row);
}

void TStringGrid::ColChanged(int col) {
    if (FSyncing) return;
    FSyncing = true;
    TStringGridStrings* list = FCols[static_cast<size_t>(col)];
    list->Fit();
    // The mirror of RowChanged: each item of the column goes into that column of every row list.
    for (int r = 0; r < RowCount(); ++r) FRows[static_cast<size_t>(r)]->SetLine(col, list->Strings(r), list->Objects(r));
    FSyncing = false;
    for (int r = 0; r < RowCount(); ++r) InvalidateCell(col, r);
    UpdateEditorText(col, Row());
}

void TStringGrid::CheckCell(int col, int row) const {
    // Throws for any cell outside the grid, fixed cells included in the valid range.
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        throw EInvalidGridOperation("Grid index out of range");
}

QString TStringGrid::Cells(int col, int row) const {
    // Out-of-range reads give an empty string, while SetCells throws.
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return QString();
    return FRows[static_cast<size_t>(row)]->Strings(col);
}

void TStringGrid::SetCells(int col, int row, const QString& text) {
    // Both lists get the text and keep the cell's object, so rows and columns stay equal.
    CheckCell(col, row);
    TObject* object = Objects(col, row);
    FRows[static_cast<size_t>(row)]->SetLine(col, text, object);
    FCols[static_cast<size_t>(col)]->SetLine(row, text, object);
    InvalidateCell(col, row);
    UpdateEditorText(col, row);
}

TObject* TStringGrid::Objects(int col, int row) const {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return nullptr;
    return FRows[static_cast<size_t>(row)]->Objects(col);
}

// Writes the object into both lists with the cell's text unchanged; nothing is repainted.
void TStringGrid::SetObjects(int col, int row, TObject* object) {
    CheckCell(col, row);
    const QString text = Cells(col, row);
    FRows[static_cast<size_t>(row)]->SetLine(col, text, object);
    FCols[static_cast<size_t>(col)]->SetLine(row, text, object);
}

// Returns the live list, so changes made through it reach the grid through ColChanged.
TStrings* TStringGrid::Cols(int col) const {
    if (col < 0 || col >= ColCount()) throw EInvalidGridOperation("Grid index out of range");
    return FCols[static_cast<size_t>(col)];
}

TStrings* TStringGrid::Rows(int row) const {
    if (row < 0 || row >= RowCount()) throw EInvalidGridOperation("Grid index out of range");
    return FRows[static_cast<size_t>(row)];
}

void TStringGrid::SetCols(int col, const TStrings* lines) {
    // A null list is ignored; Assign then goes through the list's change path.
    if (lines) Cols(col)->Assign(lines);
}

void TStringGrid::SetRows(int row, const TStrings* lines) {
    if (lines) Rows(row)->Assign(lines);
}

void TStringGrid::MoveRow(int from, int to) {
    // Only the rows are checked, through column 0.
    CheckCell(0, from);
    CheckCell(0, to);
    if (from == to) return;
    SetEditorMode(false);
    // Every row is copied out first, then written back in the new order: rows A, B, C, D with from
    // 1 and to 3 give A, C, D, B.
    std::vector<std::pair<QStringList, std::vector<TObject*>>> rows;
    for (int r = 0; r < RowCount(); ++r) {
        std::vector<TObject*> objects;
        for (int c = 0; c < ColCount(); ++c) objects.push_back(Objects(c, r));
        rows.emplace_back(FRows[static_cast<size_t>(r)]->ToStringList(), std::move(objects));
    }
    auto moved = rows[static_cast<size_t>(from)];
    rows.erase(rows.begin() + from);
    rows.insert(rows.begin() + to, std::move(moved));
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < ColCount(); ++c) {
            const auto& [texts, objects] = rows[static_cast<size_t>(r)];
            FRows[static_cast<size_t>(r)]->SetLine(c, texts[c], objects[static_cast<size_t>(c)]);
            FCols[static_cast<size_t>(c)]->SetLine(r, texts[c], objects[static_cast<size_t>(c)]);
        }
    InvalidateGrid();
}

void TStringGrid::DeleteRow(int row) {
    // The row is moved to the end and dropped by the count change. With a single row, nothing
    // changes, since the count can't go below 1.
    CheckCell(0, row);
    MoveRow(row, RowCount() - 1);
    SetRowCount(RowCount() - 1);
}

void TStringGrid::DeleteColumn(int col) {
    CheckCell(col, 0);
    SetEditorMode(false);
    // Each column after col shifts one to the left, then the count drops and the last column's
    // lists are deleted: deleting column 1 of A, B, C leaves A, C.
    for (int c = col; c + 1 < ColCount(); ++c)
        for (int r = 0; r < RowCount(); ++r) {
            const QString text = Cells(c + 1, r);
            TObject* object = Objects(c + 1, r);
            FRows[static_cast<size_t>(r)]->SetLine(c, text, object);
            FCols[static_cast<size_t>(c)]->SetLine(r, text, object);
        }
    SetColCount(ColCount() - 1);
}

void TStringGrid::DrawCell(int col, int row, const QRect& rect, TGridDrawState state) {
    // Text is inset by 2 pixels, on one line, and drawn only with default drawing; OnDrawCell then
    // runs over it.
    if (DefaultDrawing() && Canvas())
        Canvas()->drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Cells(col, row));
    TDrawGrid::DrawCell(col, row, rect, state);
}

QString TStringGrid::GetEditText(int col, int row) {
    // The cell's text, which OnGetEditText may replace.
    QString value = Cells(col, row);
    if (OnGetEditText) OnGetEditText(this, col, row, value);
    return value;
}

void TStringGrid::SetEditText(int col, int row, const QString& value) {
    // Changed text goes into both lists and repaints the cell. OnSetEditText is called even when
    // the text didn't change.
    if (value != Cells(col, row)) {
        TObject* object = Objects(col, row);
        FRows[static_cast<size_t>(row)]->SetLine(col, value, object);
        FCols[static_cast<size_t>(col)]->SetLine(row, value, object);
        InvalidateCell(col, row);
    }
    TDrawGrid::SetEditText(col, row, value);
}

}  // namespace kv
