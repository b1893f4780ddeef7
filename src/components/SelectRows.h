// The rows of a selection list without any widget: the order they are kept in, the
// removal of duplicate captions, the rows that wait while a list is being updated,
// and the length of the longest text of each column. The list view of the selection
// panel keeps its rows through this; anything else holding rows in memory can too.
// Needs Qt Core only and no application object.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace kv {

// Which rows count as duplicates: none, equal captions, or captions equal after the
// locale's upper-casing. Same order as the panel's TCheckDuplicate.
enum class TRowDuplicates { None, CheckCase, CaseInsensitive };

// How the rows are kept: sorted or as they came, by which column and direction, and
// which captions are duplicates.
struct TRowRules {
    bool Sorted = false;
    int SortColumn = 0;
    bool Ascending = true;
    TRowDuplicates Duplicates = TRowDuplicates::None;

    // The columns compared in turn: 0, 1 for column 0; 1, 0 for column 1; c, 0, 1
    // for a column c >= 2 (kept off the heap: rows are compared very often).
    struct TCompared {
        int columns[3];
        int count;
        const int* begin() const { return columns; }
        const int* end() const { return columns + count; }
    };
    TCompared ComparedColumns() const;
    // The locale's case-insensitive comparison of two texts.
    static int CompareText(QStringView a, QStringView b);
    // Two rows in the list order (< 0: a first), each given by a function from a
    // column (0 = caption) to its text.
    template <class TextA, class TextB>
    int Compare(TextA textA, TextB textB) const {
        int result = 0;
        for (int column : ComparedColumns()) {
            result = CompareText(textA(column), textB(column));
            if (result != 0) break;
        }
        return Ascending ? result : -result;
    }
    int CompareRows(const QStringList& a, const QStringList& b) const;
    // What SameCaptions compares of a caption.
    QString DuplicateKey(const QString& caption) const;
    bool SameCaptions(const QString& a, const QString& b) const;
};

// Where rows live: a list view's items, or rows in memory (TRowList). The engine
// reads and rearranges them only through this.
class TRowStore {
public:
    virtual ~TRowStore() = default;
    virtual int RowCount() const = 0;
    // Column 0 is the caption, column k sub-item k - 1 (empty when missing).
    virtual QString Text(int row, int column) const = 0;
    virtual int SubItemCount(int row) const = 0;
    // The caption followed by the sub-items.
    virtual QStringList Row(int row) const = 0;
    // Inserts a row at index row (RowCount() appends). A store whose handlers may
    // refuse or rewrite texts may hold other texts afterwards: the engine checks.
    virtual void InsertRow(int row, const QStringList& values) = 0;
    virtual void AddEmptySubItems(int row, int count) = 0;
    virtual void RemoveRow(int row) = 0;
    // Puts the rows in this order (a permutation of all indexes); false when it is none.
    virtual bool ArrangeRows(const std::vector<int>& order) = 0;
    // Around a batch of changes (a list view repaints once).
    virtual void BeginChanges() {}
    virtual void EndChanges() {}
};

// Rows held in memory.
class TRowList : public TRowStore {
public:
    std::vector<QStringList> Rows;

    int RowCount() const override { return static_cast<int>(Rows.size()); }
    QString Text(int row, int column) const override;
    int SubItemCount(int row) const override;
    QStringList Row(int row) const override { return Rows[static_cast<size_t>(row)]; }
    void InsertRow(int row, const QStringList& values) override;
    void AddEmptySubItems(int row, int count) override;
    void RemoveRow(int row) override;
    bool ArrangeRows(const std::vector<int>& order) override;
};

// Adds rows to a store so that they keep the rules' order and duplicate rule at a
// constant cost per row: the engine remembers that the rows are in that shape, and
// how long the texts of each column are, until the owner says they changed. Inside
// an update rows that arrive out of order would each move the rows after them, so
// they wait at the end instead and are put in place together afterwards, giving the
// rows and lengths that adding them one by one gives.
class TRowEngine {
public:
    enum TAddResult { arRefused, arPlaced, arWaiting };

    TRowRules Rules;

    // Adds a row (caption values[0], sub-items the rest), padding every row to the
    // same number of sub-items and applying the rules. arRefused for no values or on
    // a failure of the store (the rows added so far stay); arWaiting when the row
    // waits at the end (updating is true and the rows were in shape or others wait).
    TAddResult AddRow(TRowStore& store, const QStringList& values, bool updating);
    // Puts the waiting rows in place.
    void PlaceWaitingRows(TRowStore& store);
    int WaitingRows() const { return FWaitingRows; }
    // Removes every row whose caption repeats the one above it (the current order).
    void RemoveDuplicateRows(TRowStore& store);
    // The store was emptied.
    void Reset();
    // The rows were changed, rearranged or their rules changed by someone else: the
    // next AddRow takes them all in again.
    void RowsChanged() { FRowsInShape = false; }
    bool RowsInShape() const { return FRowsInShape; }
    // The length, in character cells, of the longest text of a column (0 = caption).
    int LongestCells(int column) const;

    // Display width of a text in character cells: a character outside ASCII takes
    // two, as a double-byte character does on a Chinese system.
    static int TextCells(QStringView text);

private:
    void AddRowToWholeList(TRowStore& store, const QStringList& values);
    void AddRowInPlace(TRowStore& store, QStringList values);
    void AddWaitingRow(TRowStore& store, QStringList values);
    // Pads the row to the list's sub-items and inserts it at row (its place in the
    // order when row < 0), counting its texts. The row where it stands, or -1 when
    // a change handler refused or rewrote it (the list is then out of shape).
    int InsertCountedRow(TRowStore& store, int row, QStringList values);
    int SortedInsertPosition(const TRowStore& store, const QStringList& values) const;
    std::vector<QStringList> RowTexts(const TRowStore& store) const;
    // The rows (indexes into texts) in the list order: those before first are in
    // that order already and stay ahead of equal ones.
    std::vector<int> StableOrder(const std::vector<QStringList>& texts, int first) const;
    // The rows that adding the waiting rows one at a time keeps, in list order.
    std::vector<int> RowsKeptOneByOne(const TRowStore& store, int waiting) const;
    // Every row sorted, then those whose caption repeats the row above dropped.
    std::vector<int> RowsKeptByWholeList(const TRowStore& store) const;
    // Puts these rows in this order and removes the others.
    void KeepRows(TRowStore& store, const std::vector<int>& kept);
    void PadRowsTo(TRowStore& store, int subItemCount);
    void RemoveDuplicateNeighbours(TRowStore& store, int row);
    void RemoveRow(TRowStore& store, int row);
    void RecountTexts(const TRowStore& store);
    void CountRowTexts(const QStringList& row, int delta);
    void CountText(int column, int cells, int delta);

    bool FRowsInShape = true;
    int FWaitingRows = 0;
    int FMaxSubItems = 0;
    // FCellCounts[column][cells]: how many texts of the column are that long.
    std::vector<std::vector<int>> FCellCounts;
    std::vector<int> FLongest;
};

}  // namespace kv
