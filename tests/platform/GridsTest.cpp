// The string grid: cells that survive resizing, row and column lists in step with
// the cells, options by name, the current cell guarded by OnSelectCell, keyboard
// moves and in-place editing that reports every change.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QTableView>

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/Forms.h"
#include "platform/Grids.h"
#include "platform/StdCtrls.h"
#include "WidgetTestSupport.h"

namespace kv {
namespace {

using test::SendKey;


// The QTableView inside the grid, found through the test support helpers.
QTableView* ViewOf(const TCustomGrid* grid) { return test::WidgetOf<QTableView>(grid); }

// The in-place editor that is currently open, or null when none is open; KeyTarget depends on that
// null.
QWidget* InplaceEditor(const TCustomGrid* grid) { return test::OpenEditor(grid); }

// Where keys typed now arrive: the open editor, else the grid.
QWidget* KeyTarget(TStringGrid* grid) { return InplaceEditor(grid) ? InplaceEditor(grid) : grid->Handle(); }

// Clicks the centre of a cell. CellRect is in the grid widget's coordinates and is mapped into the
// viewport, because the view handles mouse input on its viewport.
void Click(TStringGrid* grid, int col, int row) {
    const QRect r = grid->CellRect(col, row);
    QWidget* vp = ViewOf(grid)->viewport();
    const QPoint at = vp->mapFrom(grid->Handle(), r.center());
    QMouseEvent press(QEvent::MouseButtonPress, at, vp->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &press);
    // The release reports no buttons still held, as a real release does.
    QMouseEvent release(QEvent::MouseButtonRelease, at, vp->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &release);
}

// A shown form with a grid and an edit after it in tab order.
struct GridForm {
    // The grid is created before the edit, so the tab test expects Tab to leave the grid for
    // `after`.
    GridForm() {
        form = TForm::Create<TForm>(nullptr);
        form->SetBounds(0, 0, 420, 260);
        grid = CreateNamed<TStringGrid>(form, "grid");
        grid->SetParent(form);
        grid->SetBounds(4, 4, 400, 200);
        after = CreateNamed<TEdit>(form, "after");
        after->SetParent(form);
        after->SetBounds(4, 210, 100, 21);
    }
    // Freeing the form also frees the grid and the edit it owns.
    ~GridForm() { form->Free(); }
    // The grid gets the focus once the form is shown; the keyboard tests send their keys from this
    // state.
    void ShowFocused() {
        form->Show();
        grid->SetFocus();
    }
    TForm* form;
    TStringGrid* grid;
    TEdit* after;
};

// Checks the defaults a new string grid starts with: sizes, fixed counts, current cell, options
// and class name.
TEST(StringGrid, ClassicInitialValues) {
    GridForm f;
    TStringGrid* g = f.grid;
    EXPECT_EQ(g->ColCount(), 5);
    EXPECT_EQ(g->RowCount(), 5);
    EXPECT_EQ(g->FixedCols(), 1);
    EXPECT_EQ(g->FixedRows(), 1);
    EXPECT_EQ(g->DefaultColWidth(), 64);
    EXPECT_EQ(g->DefaultRowHeight(), 24);
    EXPECT_EQ(g->ColWidths(3), 64);
    EXPECT_EQ(g->Col(), 1);
    EXPECT_EQ(g->Row(), 1);
    EXPECT_TRUE(g->TabStop());
    EXPECT_EQ(g->Options(), goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect);
    EXPECT_TRUE(g->InheritsFrom("TCustomDrawGrid"));
}

// One resize case and the cells that should still hold text after it.
struct ResizeCase {
    const char* name;
    int cols, rows;  // the counts resized to
    // cells (col, row) expected to keep "c<col>r<row>"; every other cell empty
    std::vector<QPoint> kept;
};

// Cells (0,0), (2,1) and (4,4) are filled before resizing. With "fewer columns" (3 by 5), column 4
// is cut, so after growing back to 8 by 8, (4,4) is empty and only (0,0) and (2,1) keep their
// text.
TEST(StringGrid, CellsSurviveResizingWhereTheyStillFit) {
    const ResizeCase cases[] = {
        {"grow both", 7, 6, {{0, 0}, {2, 1}, {4, 4}}},
        {"fewer columns", 3, 5, {{0, 0}, {2, 1}}},
        {"fewer rows", 5, 2, {{0, 0}, {2, 1}}},
        {"one cell", 1, 1, {{0, 0}}},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        GridForm f;
        TStringGrid* g = f.grid;
        for (QPoint p : {QPoint(0, 0), QPoint(2, 1), QPoint(4, 4)})
            g->SetCells(p.x(), p.y(), QString("c%1r%2").arg(p.x()).arg(p.y()));
        g->SetColCount(c.cols);
        g->SetRowCount(c.rows);
        // Growing back shows empty cells where data was cut off: nothing stale returns.
        g->SetColCount(8);
        g->SetRowCount(8);
        for (int col = 0; col < 8; ++col)
            for (int row = 0; row < 8; ++row) {
                const bool kept = std::find(c.kept.begin(), c.kept.end(), QPoint(col, row)) != c.kept.end();
                EXPECT_EQ(g->Cells(col, row), kept ? QString("c%1r%2").arg(col).arg(row) : QString())
                    << col << "," << row;
                // For every cell, the row list and the column list agree with Cells.
                EXPECT_EQ(g->Rows(row)->Strings(col), g->Cells(col, row));
                EXPECT_EQ(g->Cols(col)->Strings(row), g->Cells(col, row));
            }
    }
}

TEST(StringGrid, FixedCountsStayBelowTheCountsAndTheCurrentCellLeavesThem) {
    GridForm f;
    TStringGrid* g = f.grid;
    // The fixed count must stay below the column count of 5, and it cannot be negative.
    EXPECT_THROW(g->SetFixedCols(5), EInvalidGridOperation);
    EXPECT_THROW(g->SetFixedRows(-1), EInvalidGridOperation);
    g->SetCol(4);
    g->SetRow(4);
    // The current column 4 no longer exists and is clamped to 2, the new last column.
    g->SetColCount(3);
    EXPECT_EQ(g->Col(), 2);
    g->SetColCount(1);  // fixed columns give way
    // With a single column, the fixed columns drop to 0 and the current column moves to 0.
    EXPECT_EQ(g->FixedCols(), 0);
    EXPECT_EQ(g->Col(), 0);
    g->SetRowCount(4);
    g->SetFixedRows(3);
    // With 4 rows and 3 of them fixed, row 3 is the only non-fixed row, so the current row moves
    // there.
    EXPECT_EQ(g->Row(), 3);
    // Moving to or writing outside the grid throws. Reading a cell outside the grid returns an
    // empty string instead.
    EXPECT_THROW(g->SetRow(7), EInvalidGridOperation);
    EXPECT_THROW(g->SetCells(0, 4, "x"), EInvalidGridOperation);
    EXPECT_EQ(g->Cells(9, 9), "");
}

TEST(StringGrid, RowAndColumnListsFollowTheCellsAndTheCellsFollowThem) {
    GridForm f;
    TStringGrid* g = f.grid;
    TStrings* row2 = g->Rows(2);
    TStrings* col3 = g->Cols(3);
    // The row list holds one entry per column and the column list one entry per row.
    EXPECT_EQ(row2->Count(), 5);
    EXPECT_EQ(col3->Count(), 5);

    g->SetCells(3, 2, "cell");
    EXPECT_EQ(row2->Strings(3), "cell");
    EXPECT_EQ(col3->Strings(2), "cell");

    // Writing through the row list writes the cell itself, and the change shows in the column list
    // as well.
    row2->Put(1, "via row");
    EXPECT_EQ(g->Cells(1, 2), "via row");
    EXPECT_EQ(g->Cols(1)->Strings(2), "via row");

    col3->SetText("a\r\nb\r\nc");  // shorter than the column: the rest is emptied
    EXPECT_EQ(g->Cells(3, 0), "a");
    EXPECT_EQ(g->Cells(3, 2), "c");
    EXPECT_EQ(g->Cells(3, 4), "");
    // The column list keeps its length of 5 even though only three lines were given.
    EXPECT_EQ(col3->Count(), 5);
    EXPECT_EQ(row2->Strings(3), "c");

    TStringList source;
    source.SetStrings({"0", "1", "2", "3", "4", "5", "6"});  // longer than the row: cut
    // Only the first five items of the seven-item source fit into row 4, so cell (4,4) gets "4"
    // and (0,4) gets "0".
    g->SetRows(4, &source);
    EXPECT_EQ(g->Rows(4)->Count(), 5);
    EXPECT_EQ(g->Cells(4, 4), "4");
    EXPECT_EQ(g->Cols(0)->Strings(4), "0");

    // Add fills the first empty cell of a full row; inserting is refused.
    g->Rows(1)->Clear();
    g->Rows(1)->Put(0, "x");
    g->Rows(1)->SetText("x");
    // After SetText("x"), only column 0 holds text, so Add writes "y" into column 1 and returns
    // that index.
    EXPECT_EQ(g->Rows(1)->Add("y"), 1);
    EXPECT_EQ(g->Cells(1, 1), "y");
    // A row list has a fixed length, so Insert throws.
    EXPECT_THROW(g->Rows(1)->Insert(0, "z"), EInvalidGridOperation);

    // The lists of rows and columns that remain are the same objects after a resize.
    g->SetColCount(9);
    EXPECT_EQ(g->Rows(2), row2);
    EXPECT_EQ(row2->Count(), 9);
    EXPECT_EQ(row2->Strings(3), "c");
    g->SetCells(8, 2, "far");
    EXPECT_EQ(row2->Strings(8), "far");
}

TEST(StringGrid, DeletingAndMovingRowsShiftsTheCells) {
    GridForm f;
    TStringGrid* g = f.grid;
    for (int r = 0; r < 5; ++r) g->SetCells(1, r, QString::number(r));
    // Deleting row 2 of 5 shifts the rows below it up by one.
    g->DeleteRow(2);
    EXPECT_EQ(g->RowCount(), 4);
    EXPECT_EQ(g->Cols(1)->ToStringList(), (QStringList{"0", "1", "3", "4"}));
    // The row at index 3, holding "4", moves to index 1, and rows 1 and 2 shift down to 2 and 3.
    g->MoveRow(3, 1);
    EXPECT_EQ(g->Cols(1)->ToStringList(), (QStringList{"0", "4", "1", "3"}));
    EXPECT_EQ(g->Rows(1)->Strings(1), "4");
    g->SetCells(3, 1, "right");
    // Deleting column 1 shifts "right" from column 3 to column 2. Column 1 now holds the former
    // column 2, which was empty.
    g->DeleteColumn(1);
    EXPECT_EQ(g->ColCount(), 4);
    EXPECT_EQ(g->Cells(2, 1), "right");
    EXPECT_EQ(g->Cells(1, 0), "");
}

TEST(StringGrid, OptionsAreASetReadAndWrittenByName) {
    GridForm f;
    TStringGrid* g = f.grid;
    // Set options are written as value names joined by '|'.
    EXPECT_TRUE(g->setProperty("Options", QString("goEditing|goTabs|goAlwaysShowEditor")));
    EXPECT_EQ(g->Options(), goEditing | goTabs | goAlwaysShowEditor);
    // goTabs makes the grid claim the Tab key for itself.
    EXPECT_TRUE(g->WantsTabKey());
    const QMetaProperty prop = g->metaObject()->property(g->metaObject()->indexOfProperty("Options"));
    ASSERT_TRUE(prop.isFlagType());
    // The property is a Qt flag type, so its integer value converts back to the same names in the
    // same order.
    EXPECT_EQ(QString(prop.enumerator().valueToKeys(g->property("Options").toInt())),
              "goEditing|goTabs|goAlwaysShowEditor");
    EXPECT_TRUE(g->setProperty("ColCount", 8));
    EXPECT_EQ(g->ColCount(), 8);
    // Integer and enum properties are set by value and by value name respectively.
    EXPECT_TRUE(g->setProperty("ScrollBars", QString("ssVertical")));
    EXPECT_EQ(g->ScrollBars(), ssVertical);
}

TEST(StringGrid, OnSelectCellRefusesMovesFromCodeKeysAndMouse) {
    GridForm f;
    TStringGrid* g = f.grid;
    std::vector<QPoint> asked;
    // Every requested cell is logged, and any move into row 3 is refused.
    g->OnSelectCell = [&](TObject*, int col, int row, bool& can) {
        asked.emplace_back(col, row);
        can = row != 3;
    };
    f.ShowFocused();
    // The requests are (1,3) from SetRow(3) and (1,2) from SetRow(2), then (1,3) from the Down key
    // and (2,3) from the first click, all three refused. The last is (3,4) from the second click,
    // which is accepted.
    g->SetRow(3);
    EXPECT_EQ(g->Row(), 1);
    g->SetRow(2);
    EXPECT_EQ(g->Row(), 2);
    SendKey(g->Handle(), Qt::Key_Down);
    EXPECT_EQ(g->Row(), 2);
    Click(g, 2, 3);
    EXPECT_EQ(QPoint(g->Col(), g->Row()), QPoint(1, 2));
    Click(g, 3, 4);
    EXPECT_EQ(QPoint(g->Col(), g->Row()), QPoint(3, 4));
    // The view numbers its rows one below the grid here, so the view's current row is grid row 4,
    // the accepted cell.
    EXPECT_EQ(asked, (std::vector<QPoint>{{1, 3}, {1, 2}, {1, 3}, {2, 3}, {3, 4}}));
    // The view's current index never shows a refused cell.
    EXPECT_EQ(ViewOf(g)->currentIndex().row() + 1, 4);
}

TEST(StringGrid, KeysMoveTheCurrentCellAndTabsStayInsideOnlyWithGoTabs) {
    GridForm f;
    TStringGrid* g = f.grid;
    g->SetColCount(3);
    g->SetRowCount(3);
    f.ShowFocused();
    // The current cell starts at (1,1). The second Right press stops at column 2, the last column.
    SendKey(g->Handle(), Qt::Key_Right);
    SendKey(g->Handle(), Qt::Key_Right);  // stops at the last column
    EXPECT_EQ(QPoint(g->Col(), g->Row()), QPoint(2, 1));
    // Shift+Down extends the selection from (2,1) to include (2,2).
    SendKey(g->Handle(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(g->Selection(), (TGridRect{2, 1, 2, 2}));
    // Shift+Left widens the selection to cover columns 1 and 2 of both rows.
    SendKey(g->Handle(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(g->Selection(), (TGridRect{1, 1, 2, 2}));
    // Home moves to the first non-fixed column of the current row and shrinks the selection to
    // that one cell.
    SendKey(g->Handle(), Qt::Key_Home);
    EXPECT_EQ(g->Selection(), (TGridRect{1, 2, 1, 2}));

    g->SetOptions(g->Options() | goTabs);
    // With goTabs, Tab moves to the next cell, and from the last cell it wraps to the first
    // non-fixed cell. Backtab from (1,1) wraps back to (2,2). The focus stays on the grid
    // throughout.
    SendKey(g->Handle(), Qt::Key_Tab, Qt::NoModifier, "\t");
    EXPECT_EQ(QPoint(g->Col(), g->Row()), QPoint(2, 2));
    SendKey(g->Handle(), Qt::Key_Tab, Qt::NoModifier, "\t");  // last cell: round to the first
    EXPECT_EQ(QPoint(g->Col(), g->Row()), QPoint(1, 1));
    SendKey(g->Handle(), Qt::Key_Backtab, Qt::ShiftModifier, "\t");
    EXPECT_EQ(QPoint(g->Col(), g->Row()), QPoint(2, 2));
    EXPECT_EQ(f.form->ActiveControl(), g);

    g->SetOptions(g->Options() & ~TGridOptions(goTabs));
    // Without goTabs, Tab leaves the grid for the next control in tab order.
    SendKey(g->Handle(), Qt::Key_Tab, Qt::NoModifier, "\t");
    EXPECT_EQ(f.form->ActiveControl(), f.after);
}

// A key handled inside the open editor deletes the row and so closes the editor;
// the next identical key, now sent to the grid itself, is a key of its own (a new
// event object may reuse the old one's address) and reaches OnKeyDown again.
TEST(StringGrid, AKeyThatClosedTheEditorDoesNotHideTheNextIdenticalKey) {
    GridForm f;
    TStringGrid* g = f.grid;
    g->SetColCount(2);
    g->SetRowCount(5);
    g->SetOptions(g->Options() | goEditing);
    int deletes = 0;
    g->OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState shift) {
        // Only Ctrl+Delete is handled: it deletes the current row and swallows the key.
        if (key != VK_DELETE || !(shift & ssCtrl)) return;
        ++deletes;
        g->DeleteRow(g->Row());
        key = 0;
    };
    f.ShowFocused();
    struct Step {
        bool Editing;  // the editor is open when the key is sent
        int RowsAfter;
    };
    // The editor is open only for the first press. The row count falls from 5 to 4, then to 3 and
    // 2 for the presses sent to the grid.
    for (const Step& s : {Step{true, 4}, Step{false, 3}, Step{false, 2}}) {
        SCOPED_TRACE(s.RowsAfter);
        // F2 opens the editor for the first step only.
        if (s.Editing) SendKey(g->Handle(), Qt::Key_F2);
        ASSERT_EQ(g->EditorMode(), s.Editing);
        // Only the press: a release arriving through another path must not be
        // what tells the two presses apart.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
        // The press goes to the editor while it is open and to the grid otherwise. Each loop pass
        // builds `press` at the same stack address.
        QApplication::sendEvent(KeyTarget(g), &press);
        EXPECT_EQ(g->RowCount(), s.RowsAfter);
        // Deleting the row always leaves the editor closed.
        EXPECT_FALSE(g->EditorMode());
    }
    EXPECT_EQ(deletes, 3);
}

TEST(StringGrid, RowSelectSelectsWholeRowsAndNeverEdits) {
    GridForm f;
    TStringGrid* g = f.grid;
    // With goRowSelect, goEditing in the same set has no effect.
    g->SetOptions(goRowSelect | goEditing | goRangeSelect);
    f.ShowFocused();
    SendKey(g->Handle(), Qt::Key_Down, Qt::ShiftModifier);
    // Shift+Down selects whole rows: columns 1 to 4 of rows 1 and 2.
    EXPECT_EQ(g->Selection(), (TGridRect{1, 1, 4, 2}));
    // Neither F2 nor typing opens an editor in row-select mode, so the cell stays empty.
    SendKey(g->Handle(), Qt::Key_F2);
    SendKey(g->Handle(), Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_FALSE(g->EditorMode());
    EXPECT_EQ(g->Cells(1, 2), "");
}

TEST(StringGrid, TypingEditsTheCellAndEveryChangeReachesOnSetEditText) {
    GridForm f;
    TStringGrid* g = f.grid;
    g->SetOptions(g->Options() | goEditing);
    g->SetCells(1, 1, "old");
    std::vector<QString> sets;
    g->OnSetEditText = [&](TObject*, int col, int row, const QString& value) {
        sets.push_back(QString("%1,%2:%3").arg(col).arg(row).arg(value));
    };
    f.ShowFocused();
    // A printable key replaces the old text with that character and opens the editor.
    SendKey(g->Handle(), Qt::Key_X, Qt::NoModifier, "x");  // opens the editor with the character
    ASSERT_TRUE(g->EditorMode());
    SendKey(KeyTarget(g), Qt::Key_Y, Qt::NoModifier, "y");
    EXPECT_EQ(g->Cells(1, 1), "xy");
    // Each keystroke reaches OnSetEditText with the full text, and the cell follows it at once.
    EXPECT_EQ(sets, (std::vector<QString>{"1,1:x", "1,1:xy"}));
    SendKey(KeyTarget(g), Qt::Key_Return, Qt::NoModifier, "\r");  // Enter closes the editor, keeps the text
    EXPECT_FALSE(g->EditorMode());
    EXPECT_EQ(g->Cells(1, 1), "xy");

    // Escape undoes the edit.
    SendKey(g->Handle(), Qt::Key_F2);
    ASSERT_TRUE(g->EditorMode());
    auto* line = qobject_cast<QLineEdit*>(InplaceEditor(g));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "xy");
    // Typing replaces the editor text, and the cell already reads "z" while the editor is still
    // open.
    SendKey(line, Qt::Key_Z, Qt::NoModifier, "z");
    EXPECT_EQ(g->Cells(1, 1), "z");
    SendKey(KeyTarget(g), Qt::Key_Escape);
    EXPECT_FALSE(g->EditorMode());
    // Escape puts the text from before the edit back, and that restored value is also reported to
    // OnSetEditText.
    EXPECT_EQ(g->Cells(1, 1), "xy");
    EXPECT_EQ(sets.back(), "1,1:xy");

    // Down from inside the editor moves on; the editor follows only with goAlwaysShowEditor.
    g->SetOptions(g->Options() | goAlwaysShowEditor);
    ASSERT_TRUE(g->EditorMode());
    // Down from the editor moves to row 2 and the editor stays open, so the next keystroke writes
    // to (1,2).
    SendKey(KeyTarget(g), Qt::Key_Down);
    EXPECT_EQ(g->Row(), 2);
    EXPECT_TRUE(g->EditorMode());
    SendKey(KeyTarget(g), Qt::Key_Q, Qt::NoModifier, "q");
    EXPECT_EQ(g->Cells(1, 2), "q");
    EXPECT_EQ(sets.back(), "1,2:q");
}

TEST(StringGrid, OnGetEditTextShapesTheEditorAndCodeUpdatesAnOpenEditor) {
    GridForm f;
    TStringGrid* g = f.grid;
    g->SetOptions(g->Options() | goEditing);
    g->SetCells(1, 1, "12.50");
    // The handler changes only the text placed in the editor, turning "12.50" into "1250".
    g->OnGetEditText = [](TObject*, int, int, QString& value) { value.remove('.'); };
    f.ShowFocused();
    g->SetEditorMode(true);
    auto* line = qobject_cast<QLineEdit*>(InplaceEditor(g));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "1250");
    EXPECT_EQ(g->Cells(1, 1), "12.50");  // opening does not write
    // The handler is cleared first, so the code-written text reaches the open editor unchanged.
    g->OnGetEditText = nullptr;
    g->SetCells(1, 1, "set by code");
    EXPECT_EQ(line->text(), "set by code");
}

TEST(StringGrid, PickListAndEllipsisEditors) {
    struct ChoiceGrid : TStringGrid {
        using TStringGrid::TStringGrid;
        // Column 1 gets a pick list, and every other column gets an ellipsis editor.
        TEditStyle GetEditStyle(int col, int) override { return col == 1 ? esPickList : esEllipsis; }
        QStringList GetPickListItems(int, int) override { return {"Y", "N"}; }
    };
    auto* form = TForm::Create<TForm>(nullptr);
    auto* g = CreateNamed<ChoiceGrid>(form, "grid");
    g->SetParent(form);
    g->SetBounds(0, 0, 300, 150);
    g->SetOptions(g->Options() | goEditing);
    int buttons = 0;
    g->OnEditButtonClick = [&](TObject* sender) { buttons += sender == g ? 1 : 100; };
    form->Show();
    g->SetFocus();
    g->SetEditorMode(true);
    // A pick-list cell opens a QComboBox holding the two items, and choosing an item writes it to
    // the cell at once.
    auto* combo = qobject_cast<QComboBox*>(InplaceEditor(g));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    combo->setCurrentIndex(1);
    EXPECT_EQ(g->Cells(1, 1), "N");
    g->SetCol(2);
    g->SetEditorMode(true);
    // An ellipsis cell opens a QLineEdit with an action named "EditButton". Triggering that action
    // calls OnEditButtonClick with the grid as the sender.
    auto* line = qobject_cast<QLineEdit*>(InplaceEditor(g));
    ASSERT_NE(line, nullptr);
    auto* button = line->findChild<QAction*>("EditButton");
    ASSERT_NE(button, nullptr);
    button->trigger();
    EXPECT_EQ(buttons, 1);
    form->Free();
}

TEST(StringGrid, OnDrawCellSeesFixedSelectedAndFocusedCells) {
    GridForm f;
    TStringGrid* g = f.grid;
    g->SetColCount(3);
    g->SetRowCount(3);
    g->SetCells(1, 0, "Header");
    g->SetCells(1, 1, "Value");
    std::map<std::pair<int, int>, TGridDrawState> seen;
    // Records each cell's draw state. During drawing the canvas is available and the rect is as
    // wide as the cell's column.
    g->OnDrawCell = [&](TObject*, int col, int row, const QRect& rect, TGridDrawState state) {
        seen[{col, row}] = state;
        EXPECT_NE(g->Canvas(), nullptr);
        EXPECT_EQ(rect.width(), g->ColWidths(col));
    };
    f.ShowFocused();
    // Grabbing the form forces it to paint, and the painting runs the handler.
    const QImage shot = f.form->Handle()->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // Cells in the fixed row or the fixed column are drawn as fixed. The current cell is selected
    // and focused, and an ordinary cell has no state.
    EXPECT_EQ(seen[std::make_pair(1, 0)], TGridDrawState(gdFixed));
    EXPECT_EQ(seen[std::make_pair(0, 2)], TGridDrawState(gdFixed));
    EXPECT_EQ(seen[std::make_pair(1, 1)], gdSelected | gdFocused);
    EXPECT_EQ(seen[std::make_pair(2, 2)], TGridDrawState());
    // The canvas is available only while a cell is being drawn.
    EXPECT_EQ(g->Canvas(), nullptr);
}

TEST(StringGrid, TheFixedCornerCellShowsItsText) {
    GridForm f;
    f.grid->SetColCount(3);
    f.grid->SetRowCount(3);
    f.form->Show();
    // Counts pixels in a 58 by 18 area inside the corner cell that differ from the pixel at (2,2),
    // which is taken as the cell's face colour.
    auto cornerInk = [&] {
        const QImage shot = f.grid->Handle()->grab().toImage();
        // The corner cell is the top-left DefaultColWidth x DefaultRowHeight area.
        const QColor face = shot.pixelColor(2, 2);
        int ink = 0;
        for (int y = 2; y < 20; ++y)
            for (int x = 2; x < 60; ++x)
                if (shot.pixelColor(x, y) != face) ++ink;
        return ink;
    };
    const int blank = cornerInk();
    f.grid->SetCells(0, 0, "WWWW");
    // Text in the corner cell must add more than 20 differing pixels over the blank corner.
    EXPECT_GT(cornerInk(), blank + 20);
}

}  // namespace
}  // namespace kv
