/*
 * Keeps rows of texts in a chosen order under an optional duplicate rule. TRowRules decides how
 * two rows compare and when two captions repeat, TRowList holds rows in memory, and TRowEngine
 * adds rows to a TRowStore either in place (a binary search for the position, then a check of the
 * two neighbours) or by taking the whole list in again (stable sort, drop repeats, KeepRows). The
 * engine also keeps, per column, a count of texts by width in cells, so the longest width is known
 * after each add or removal without scanning the rows. Rows added during an update are appended
 * and counted at once, then put in place together by PlaceWaitingRows as if they had come one by
 * one. FRowsInShape says whether the store is known to be sorted and free of repeats; a caught
 * failure or a row the store changed clears it.
 */
#include "components/SelectRows.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <set>
#include <stdexcept>
#include <utility>

namespace kv {

namespace {

// A row shorter than the column reads as a shared empty string, so a reference can be returned
// without copying.
const QString& ValueText(const QStringList& row, int column) {
    static const QString empty;
    return column < row.size() ? row.at(column) : empty;
}

// thread_local gives each thread its own case-insensitive collator, built on first use.
const QCollator& CaseInsensitiveCollator() {
    static thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// Orders many rows as TRowRules::Compare does, with the compared texts of all rows
// copied side by side into one buffer: sorting many rows then reads memory in far
// fewer places than going through each row's own strings.
class TRowOrder {
public:
    // Two passes: the first sums the lengths so FTexts is reserved once, the second appends each
    // row's compared columns and records (start, length). Example: rows ["b","x"] and ["a","yy"]
    // compared on columns 0 and 1 give FTexts "bxayy" and spans (0,1), (1,1), (2,1), (3,2).
    TRowOrder(const std::vector<QStringList>& rows, const TRowRules& rules)
        : FRules(rules), FColumns(rules.ComparedColumns()) {
        qsizetype size = 0;
        for (const QStringList& row : rows)
            for (int column : FColumns) size += ValueText(row, column).size();
        FTexts.reserve(size);
        FSpans.reserve(rows.size() * static_cast<size_t>(FColumns.count));
        for (const QStringList& row : rows)
            for (int column : FColumns) {
                const QString& text = ValueText(row, column);
                FSpans.push_back({FTexts.size(), text.size()});
                FTexts += text;
            }
    }
    // Strictly before, so the comparison is a strict weak order fit for std::stable_sort and
    // std::inplace_merge.
    bool Before(int a, int b) const {
        return FRules.Compare([this, a](int c) { return Text(a, c); }, [this, b](int c) { return Text(b, c); }) < 0;
    }

private:
    // Finds the column's slot among the compared columns (at most three) and returns a view into
    // the shared buffer, so no string is copied.
    QStringView Text(int row, int column) const {
        int slot = 0;
        while (FColumns.columns[slot] != column) ++slot;
        const auto& [start, length] = FSpans[static_cast<size_t>(row) * static_cast<size_t>(FColumns.count) +
                                             static_cast<size_t>(slot)];
        return QStringView(FTexts).mid(start, length);
    }
    const TRowRules& FRules;
    TRowRules::TCompared FColumns;
    QString FTexts;
    std::vector<std::pair<qsizetype, qsizetype>> FSpans;
};

}  // namespace

// ---- TRowRules ------------------------------------------------------------------------

TRowRules::TCompared TRowRules::ComparedColumns() const {
    // The sort column first, then the caption or first sub-item to break ties. SortColumn 0 or
    // below compares columns 0, 1; SortColumn 1 compares 1, 0; SortColumn 3 compares 3, 0, 1; the
    // count says how many entries are used.
    if (SortColumn <= 0) return {{0, 1, 0}, 2};
    if (SortColumn == 1) return {{1, 0, 0}, 2};
    return {{SortColumn, 0, 1}, 3};
}

// Locale-aware and case-insensitive: "apple" and "Apple" compare equal here, and the tie goes to
// the next column or to the stable order.
int TRowRules::CompareText(QStringView a, QStringView b) { return CaseInsensitiveCollator().compare(a, b); }

int TRowRules::CompareRows(const QStringList& a, const QStringList& b) const {
    return Compare([&a](int c) -> const QString& { return ValueText(a, c); },
                   [&b](int c) -> const QString& { return ValueText(b, c); });
}

// Under the case-insensitive rule "abc" and "ABC" share the key "ABC" (upper-cased in the current
// locale); otherwise the caption is its own key.
QString TRowRules::DuplicateKey(const QString& caption) const {
    return Duplicates == TRowDuplicates::CaseInsensitive ? QLocale().toUpper(caption) : caption;
}

// With no duplicate rule even identical captions never count as the same.
bool TRowRules::SameCaptions(const QString& a, const QString& b) const {
    return Duplicates != TRowDuplicates::None && DuplicateKey(a) == DuplicateKey(b);
}

// ---- TRowList ---------------------------------------------------------------------------

QString TRowList::Text(int row, int column) const { return ValueText(Rows[static_cast<size_t>(row)], column); }

// Element 0 is the caption, so the sub-items are the rest.
int TRowList::SubItemCount(int row) const { return static_cast<int>(Rows[static_cast<size_t>(row)].size()) - 1; }

void TRowList::InsertRow(int row, const QStringList& values) {
    // Empty values become a single empty caption, so SubItemCount never goes below zero.
    Rows.insert(Rows.begin() + row, values.isEmpty() ? QStringList{QString()} : values);
}

void TRowList::AddEmptySubItems(int row, int count) {
    QStringList& values = Rows[static_cast<size_t>(row)];
    for (int i = 0; i < count; ++i) values.append(QString());
}

void TRowList::RemoveRow(int row) { Rows.erase(Rows.begin() + row); }

bool TRowList::ArrangeRows(const std::vector<int>& order) {
    // Only a permutation is taken: same length and each index in range exactly once; otherwise the
    // rows stay as they are and the answer is false.
    if (order.size() != Rows.size()) return false;
    std::vector<char> seen(Rows.size(), 0);
    for (int row : order) {
        if (row < 0 || row >= RowCount() || seen[static_cast<size_t>(row)]) return false;
        seen[static_cast<size_t>(row)] = 1;
    }
    std::vector<QStringList> arranged;
    arranged.reserve(Rows.size());
    for (int row : order) arranged.push_back(std::move(Rows[static_cast<size_t>(row)]));
    Rows = std::move(arranged);
    return true;
}

// ---- TRowEngine -------------------------------------------------------------------------

int TRowEngine::TextCells(QStringView text) {
    int cells = 0;
    // Example: "ab中" counts 1 + 1 + 2 = 4. It counts UTF-16 units, so a surrogate pair counts 4.
    for (QChar ch : text) cells += ch.unicode() < 0x80 ? 1 : 2;
    return cells;
}

int TRowEngine::LongestCells(int column) const {
    // Zero for a column never counted.
    return column >= 0 && column < static_cast<int>(FLongest.size()) ? FLongest[static_cast<size_t>(column)] : 0;
}

TRowEngine::TAddResult TRowEngine::AddRow(TRowStore& store, const QStringList& values, bool updating) {
    // Three outcomes: refused (no values, or a std::exception thrown), waiting (during an update,
    // when the rows are in shape or rows already wait), placed. Outside the shape and with nothing
    // waiting, even an update takes the whole list in at once.
    if (values.isEmpty()) return arRefused;
    try {
        if (updating && (FRowsInShape || FWaitingRows > 0)) {
            AddWaitingRow(store, values);
            return arWaiting;
        }
        if (FRowsInShape)
            AddRowInPlace(store, values);
        else
            AddRowToWholeList(store, values);
        return arPlaced;
    } catch (const std::exception&) {
        // The store may be partly changed, so the next add takes the whole list in again.
        FRowsInShape = false;
        return arRefused;
    }
}

void TRowEngine::Reset() {
    FWaitingRows = 0;
    FMaxSubItems = 0;
    FCellCounts.clear();
    FLongest.clear();
    // No counts and in shape, which describes an empty store.
    FRowsInShape = true;
}

// The new row goes at the end, every row is padded to the widest, then the whole list is sorted
// and cleared of repeats. EndChanges runs on both the normal and the throwing path. The counts are
// rebuilt afterwards because they did not describe the list before.
void TRowEngine::AddRowToWholeList(TRowStore& store, const QStringList& values) {
    store.BeginChanges();
    try {
        store.InsertRow(store.RowCount(), values);
        int most = 0;
        for (int i = 0; i < store.RowCount(); ++i) most = std::max(most, store.SubItemCount(i));
        PadRowsTo(store, most);
        KeepRows(store, RowsKeptByWholeList(store));
    } catch (...) {
        store.EndChanges();
        throw;
    }
    store.EndChanges();
    RecountTexts(store);
    FRowsInShape = true;
}

int TRowEngine::InsertCountedRow(TRowStore& store, int row, QStringList values) {
    // Pads every row when the new one is wider and pads the new one when it is narrower, so all
    // rows share FMaxSubItems sub-items. A negative row asks for the sorted position; the result
    // is the index, or -1 when the store holds other texts.
    const int subItems = static_cast<int>(values.size()) - 1;
    if (subItems > FMaxSubItems) PadRowsTo(store, subItems);
    while (values.size() - 1 < FMaxSubItems) values.append(QString());
    if (row < 0) row = SortedInsertPosition(store, values);
    store.InsertRow(row, values);
    // A change handler may have refused or rewritten the texts: the row is then
    // not where the order wants it, and the whole list is taken in next time.
    const QStringList held = store.Row(row);
    if (held != values) {
        FRowsInShape = false;
        // The inserted texts were never counted, so the counts come from the store itself.
        RecountTexts(store);
        return -1;
    }
    CountRowTexts(held, +1);
    return row;
}

void TRowEngine::AddRowInPlace(TRowStore& store, QStringList values) {
    const int row = InsertCountedRow(store, -1, std::move(values));
    // Neighbours are checked only when the row landed with the texts it was given.
    if (row >= 0) RemoveDuplicateNeighbours(store, row);
}

void TRowEngine::AddWaitingRow(TRowStore& store, QStringList values) {
    // Waiting rows are appended and put in order as a whole at the end.
    ++FWaitingRows;
    // Counted at once so the widths include it before placing. A -1 result has cleared
    // FRowsInShape, and PlaceWaitingRows then takes the whole list in.
    InsertCountedRow(store, store.RowCount(), std::move(values));
}

void TRowEngine::PlaceWaitingRows(TRowStore& store) {
    if (FWaitingRows == 0) return;
    // The waiting count is cleared before any work, so a throw leaves no stale count behind.
    const int waiting = std::exchange(FWaitingRows, 0);
    store.BeginChanges();
    try {
        if (FRowsInShape) {
            KeepRows(store, RowsKeptOneByOne(store, waiting));
        } else {
            int most = 0;
            for (int i = 0; i < store.RowCount(); ++i) most = std::max(most, store.SubItemCount(i));
            PadRowsTo(store, most);
            KeepRows(store, RowsKeptByWholeList(store));
            RecountTexts(store);
        }
        FRowsInShape = true;
    } catch (const std::exception&) {
        FRowsInShape = false;
        RecountTexts(store);
    }
    store.EndChanges();
}

void TRowEngine::RemoveDuplicateRows(TRowStore& store) {
    if (Rules.Duplicates == TRowDuplicates::None) return;
    // Waiting rows are placed first so the scan sees the final order. The walk from the bottom
    // keeps the rows still to check where they are. Example: A, a, A under the case-insensitive
    // rule loses rows 2 and 1. The counts are not updated here; FRowsInShape false makes the next
    // add recount.
    PlaceWaitingRows(store);
    store.BeginChanges();
    for (int i = store.RowCount() - 1; i >= 1; --i)
        if (Rules.SameCaptions(store.Text(i, 0), store.Text(i - 1, 0))) store.RemoveRow(i);
    store.EndChanges();
    FRowsInShape = false;
}

std::vector<QStringList> TRowEngine::RowTexts(const TRowStore& store) const {
    std::vector<QStringList> texts;
    texts.reserve(static_cast<size_t>(store.RowCount()));
    for (int i = 0; i < store.RowCount(); ++i) texts.push_back(store.Row(i));
    return texts;
}

std::vector<int> TRowEngine::StableOrder(const std::vector<QStringList>& texts, int first) const {
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    // Unsorted rules keep the arrival order.
    if (!Rules.Sorted) return order;
    const TRowOrder rowOrder(texts, Rules);
    auto before = [&rowOrder](int a, int b) { return rowOrder.Before(a, b); };
    // The rows before first are in order already: sort the others (they mostly
    // come in order) and merge, the earlier rows first among equals.
    const auto middle = order.begin() + first;
    if (!std::is_sorted(middle, order.end(), before)) std::stable_sort(middle, order.end(), before);
    // std::inplace_merge is stable and puts the first range first among equals, as inserting each
    // later row after its equals does.
    std::inplace_merge(order.begin(), middle, order.end(), before);
    return order;
}

std::vector<int> TRowEngine::RowsKeptOneByOne(const TRowStore& store, int waiting) const {
    const std::vector<QStringList> texts = RowTexts(store);
    const int count = static_cast<int>(texts.size());
    // The waiting rows are the last ones in the store.
    const int first = count - waiting;
    const std::vector<int> order = StableOrder(texts, first);
    if (Rules.Duplicates == TRowDuplicates::None) return order;
    // Each row, in the order they came, goes where a stable sort puts it among
    // the rows kept so far (ranks in the final order); a duplicate of the row
    // below it removes that row, a duplicate of the row above it is itself
    // removed, as AddRowInPlace does.
    std::vector<int> rank(static_cast<size_t>(count));
    // rank[row] is the row's position in the final order.
    for (int r = 0; r < count; ++r) rank[static_cast<size_t>(order[static_cast<size_t>(r)])] = r;
    std::vector<QString> keys;
    keys.reserve(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r)
        keys.push_back(Rules.DuplicateKey(texts[static_cast<size_t>(order[static_cast<size_t>(r)])].first()));
    auto same = [&keys](int r1, int r2) { return keys[static_cast<size_t>(r1)] == keys[static_cast<size_t>(r2)]; };
    // The set holds ranks, so neighbours in the set are neighbours among the kept rows in final
    // order. The earlier rows are in order, so their ranks rise and the end hint inserts each in
    // constant time. Example: kept A (rank 0), waiting "a" (rank 1, equal to A under the collator)
    // then "B" (rank 2), case-insensitive: "a" repeats A above it and goes; "B" stays.
    std::set<int> kept;
    for (int row = 0; row < first; ++row) kept.insert(kept.end(), rank[static_cast<size_t>(row)]);
    for (int row = first; row < count; ++row) {
        const int r = rank[static_cast<size_t>(row)];
        const auto at = kept.insert(r).first;
        // Below first, then above, as RemoveDuplicateNeighbours checks them.
        if (const auto below = std::next(at); below != kept.end() && same(*below, r)) kept.erase(below);
        if (at != kept.begin() && same(r, *std::prev(at))) kept.erase(at);
    }
    std::vector<int> rows;
    rows.reserve(kept.size());
    for (int r : kept) rows.push_back(order[static_cast<size_t>(r)]);
    return rows;
}

std::vector<int> TRowEngine::RowsKeptByWholeList(const TRowStore& store) const {
    const std::vector<QStringList> texts = RowTexts(store);
    const std::vector<int> order = StableOrder(texts, 0);
    if (Rules.Duplicates == TRowDuplicates::None) return order;
    // The first row of each run of repeated captions in sorted order is kept.
    auto caption = [&order, &texts](size_t r) -> const QString& {
        return texts[static_cast<size_t>(order[r])].first();
    };
    std::vector<int> rows;
    for (size_t r = 0; r < order.size(); ++r)
        if (r == 0 || !Rules.SameCaptions(caption(r), caption(r - 1))) rows.push_back(order[r]);
    return rows;
}

void TRowEngine::KeepRows(TRowStore& store, const std::vector<int>& kept) {
    // The kept rows come first in the given order and the others after them. A refused arrangement
    // throws, which AddRow and PlaceWaitingRows catch.
    const int count = store.RowCount();
    std::vector<int> arranged;
    arranged.reserve(static_cast<size_t>(count));
    std::vector<char> keep(static_cast<size_t>(count), 0);
    for (int row : kept) {
        keep[static_cast<size_t>(row)] = 1;
        arranged.push_back(row);
    }
    // The others go to the end, in their order, and leave from there: each
    // removal then moves nothing.
    for (int row = 0; row < count; ++row)
        if (!keep[static_cast<size_t>(row)]) arranged.push_back(row);
    if (!store.ArrangeRows(arranged)) throw std::logic_error("rows to keep are not rows of the list");
    while (store.RowCount() > static_cast<int>(kept.size())) RemoveRow(store, store.RowCount() - 1);
}

int TRowEngine::SortedInsertPosition(const TRowStore& store, const QStringList& values) const {
    const int count = store.RowCount();
    // The first row that comes strictly after the new one. Example: captions a, b, b, c and a new
    // "b": the last row comes after, so low 0, high 3; mid 1 "b" is not after, low 2; mid 2 is not
    // after, low 3. The result 3 puts it after both "b" rows.
    if (!Rules.Sorted || count == 0) return count;
    // Where a stable sort puts a row added last: after every row that does not
    // come after it. Rows mostly arrive in order, so the end is tried first.
    auto after = [&](int index) {
        return Rules.Compare([&values](int c) -> const QString& { return ValueText(values, c); },
                             [&store, index](int c) { return store.Text(index, c); }) < 0;
    };
    if (!after(count - 1)) return count;
    int low = 0;
    int high = count - 1;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (after(mid))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

// Padding cells are empty: each counts as width 0 in column k + 1 (column 0 is the caption).
// FMaxSubItems only grows here.
void TRowEngine::PadRowsTo(TRowStore& store, int subItemCount) {
    for (int i = 0; i < store.RowCount(); ++i) {
        const int has = store.SubItemCount(i);
        if (has >= subItemCount) continue;
        store.AddEmptySubItems(i, subItemCount - has);
        for (int k = has; k < subItemCount; ++k) CountText(k + 1, 0, +1);
    }
    FMaxSubItems = std::max(FMaxSubItems, subItemCount);
}

void TRowEngine::RemoveDuplicateNeighbours(TRowStore& store, int row) {
    if (Rules.Duplicates == TRowDuplicates::None) return;
    // The rows were free of repeats before: only the new row's neighbours can
    // repeat, and the walk from the bottom meets the pair below it first.
    if (row + 1 < store.RowCount() && Rules.SameCaptions(store.Text(row + 1, 0), store.Text(row, 0)))
        RemoveRow(store, row + 1);
    // When the row below is removed the new row's index still holds, so it can then be checked
    // against the row above.
    if (row > 0 && Rules.SameCaptions(store.Text(row, 0), store.Text(row - 1, 0))) RemoveRow(store, row);
}

void TRowEngine::RemoveRow(TRowStore& store, int row) {
    // Counted down first, while the row can still be read.
    CountRowTexts(store.Row(row), -1);
    store.RemoveRow(row);
}

void TRowEngine::RecountTexts(const TRowStore& store) {
    FCellCounts.clear();
    FLongest.clear();
    FMaxSubItems = 0;
    for (int i = 0; i < store.RowCount(); ++i) {
        FMaxSubItems = std::max(FMaxSubItems, store.SubItemCount(i));
        CountRowTexts(store.Row(i), +1);
    }
}

void TRowEngine::CountRowTexts(const QStringList& row, int delta) {
    for (int column = 0; column < row.size(); ++column) CountText(column, TextCells(row.at(column)), delta);
}

// counts[cells] is how many texts of the column have that width. Adding raises the longest to at
// least the new width; removing walks down to the next width still present. Example: widths 3, 5,
// 5 give 5; removing one 5 keeps 5; removing the other walks 5, 4, 3.
void TRowEngine::CountText(int column, int cells, int delta) {
    if (column >= static_cast<int>(FCellCounts.size())) {
        FCellCounts.resize(static_cast<size_t>(column) + 1);
        FLongest.resize(static_cast<size_t>(column) + 1, 0);
    }
    auto& counts = FCellCounts[static_cast<size_t>(column)];
    if (cells >= static_cast<int>(counts.size())) counts.resize(static_cast<size_t>(cells) + 1, 0);
    counts[static_cast<size_t>(cells)] += delta;
    int& longest = FLongest[static_cast<size_t>(column)];
    if (delta > 0) {
        longest = std::max(longest, cells);
    } else {
        while (longest > 0 && counts[static_cast<size_t>(longest)] <= 0) --longest;
    }
}

}  // namespace kv
