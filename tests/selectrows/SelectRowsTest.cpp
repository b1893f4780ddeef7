// The rows of a selection list without widgets or an application object: the
// order and duplicate rule against a plain reference computation, one row at a
// time and with rows waiting in an update, and the saved-value text both ways.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "RowReference.h"
#include "components/SelectRows.h"
#include "components/SelectValue.h"

namespace kv {
namespace {

// Separates the fields of the saved-value text: the style, the optional choice, and then either
// the two range ends or the rows field, as the cases below show.
const QChar kF(0x03);
// Closes each row in the rows field. A last row without it is still read, as the damaged cases
// show.
const QChar kR(0x04);
// Separates a row's caption from its sub-items and the sub-items from each other. An empty
// trailing sub-item still gets its separator.
const QChar kS(0x01);

// Under case-insensitive duplicates the later "B" replaces the earlier "b" row, sub-item "1" and
// all, and still reports arPlaced. Each row is padded with empty texts to the widest row seen, two
// columns here, and an empty row is refused.
TEST(SelectRows, RunWithoutAnApplicationObject) {
    TRowList rows;
    TRowEngine engine;
    engine.Rules.Sorted = true;
    engine.Rules.Duplicates = TRowDuplicates::CaseInsensitive;
    EXPECT_EQ(engine.AddRow(rows, {"b", "1"}, false), TRowEngine::arPlaced);
    EXPECT_EQ(engine.AddRow(rows, {"B"}, false), TRowEngine::arPlaced);
    EXPECT_EQ(engine.AddRow(rows, {"a"}, false), TRowEngine::arPlaced);
    EXPECT_EQ(engine.AddRow(rows, {}, false), TRowEngine::arRefused);
    EXPECT_EQ(rows.Rows, (std::vector<QStringList>{{"a", ""}, {"B", ""}}));
    // Everything above ran with no application object ever created.
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

// Ties on the sort column fall back to the caption and then to the sub-items in order. With column
// 1, rows "a,1" and "b,1" tie on "1" and the caption puts "a" first. A descending sort reverses
// the tie-break as well, so "b,1" comes before "a,1".
TEST(SelectRows, SortColumnDecidesTheComparedColumns) {
    struct Case {
        int column;
        bool ascending;
        std::vector<QStringList> expected;
    };
    // Two rows share caption "a" so caption ties get exercised. The engine's default duplicate
    // rule keeps both, since every expected list has four rows. "C" sorts after "b" although it is
    // upper case.
    const std::vector<QStringList> input{{"b", "1", "x"}, {"a", "2", "x"}, {"C", "0", "y"}, {"a", "1", "x"}};
    const Case cases[] = {
        {0, true, {{"a", "1", "x"}, {"a", "2", "x"}, {"b", "1", "x"}, {"C", "0", "y"}}},
        // Equal in sub-item 1: by caption, then by sub-item 0.
        {2, true, {{"a", "1", "x"}, {"a", "2", "x"}, {"b", "1", "x"}, {"C", "0", "y"}}},
        {1, true, {{"C", "0", "y"}, {"a", "1", "x"}, {"b", "1", "x"}, {"a", "2", "x"}}},
        {1, false, {{"a", "2", "x"}, {"b", "1", "x"}, {"a", "1", "x"}, {"C", "0", "y"}}},
    };
    for (const Case& c : cases) {
        TRowList rows;
        TRowEngine engine;
        engine.Rules.Sorted = true;
        engine.Rules.SortColumn = c.column;
        engine.Rules.Ascending = c.ascending;
        // Not in an update, so each row is placed as it is added.
        for (const QStringList& row : input) engine.AddRow(rows, row, false);
        EXPECT_EQ(rows.Rows, c.expected) << "column " << c.column << " ascending " << c.ascending;
    }
}

TEST(SelectRows, DuplicateCaptionsByCaseRule) {
    struct Case {
        TRowDuplicates mode;
        int rows;
    };
    // Only the case-insensitive rule takes "abc" and "ABC" as one caption. CheckCase and None both
    // keep two rows.
    for (const Case& c : {Case{TRowDuplicates::CaseInsensitive, 1}, Case{TRowDuplicates::CheckCase, 2},
                          Case{TRowDuplicates::None, 2}}) {
        TRowList rows;
        TRowEngine engine;
        engine.Rules.Sorted = true;
        engine.Rules.Duplicates = c.mode;
        engine.AddRow(rows, {"abc", "1"}, false);
        engine.AddRow(rows, {"ABC", "2"}, false);
        EXPECT_EQ(rows.RowCount(), c.rows) << static_cast<int>(c.mode);
        // In these three cases SameCaptions is true only for CaseInsensitive, matching the row
        // counts above.
        EXPECT_EQ(engine.Rules.SameCaptions("abc", "ABC"), c.mode == TRowDuplicates::CaseInsensitive);
    }
    // Removing duplicates afterwards compares neighbours in the current order only.
    TRowList rows;
    // "A" directly follows "a" and is dropped, so the first one stays. The last "a" has "b" before
    // it and survives.
    rows.Rows = {{"a"}, {"A"}, {"b"}, {"a"}};
    TRowEngine engine;
    engine.Rules.Duplicates = TRowDuplicates::CaseInsensitive;
    engine.RemoveDuplicateRows(rows);
    EXPECT_EQ(rows.Rows, (std::vector<QStringList>{{"a"}, {"b"}, {"a"}}));
    // After the removal the engine does not report the rows as in shape, and two "a" rows are
    // still in the list.
    EXPECT_FALSE(engine.RowsInShape());
}

// Every rule, rows added one at a time or waiting in an update, and rows taken away
// by someone else half-way: the rows and the longest texts are those of the plain
// rule after every row.
TEST(SelectRows, AddRowGivesTheRowsAndLengthsOfTheWholeListRule) {
    // One combination of rules. Between them the seven modes cover each duplicate rule, unsorted
    // lists, sorts on sub-item columns and a descending sort.
    struct Mode {
        TRowDuplicates dup;
        bool sorted;
        int sortColumn;
        bool ascending;
    };
    const Mode modes[] = {{TRowDuplicates::CaseInsensitive, true, 0, true}, {TRowDuplicates::CheckCase, true, 0, true},
                          {TRowDuplicates::None, true, 0, true},            {TRowDuplicates::None, false, 0, true},
                          {TRowDuplicates::CaseInsensitive, true, 2, true}, {TRowDuplicates::CheckCase, true, 1, false},
                          {TRowDuplicates::CaseInsensitive, false, 0, true}};
    // Captions pair letters with their other case and include non-Latin texts, so the duplicate
    // and case rules come up often.
    const QStringList captions{"a", "A", "b", "B", "ab", "Ab", "c", "甲", "乙", "z"};
    // Sub-items of differing lengths, the empty one included, drive the longest-cell counts. The
    // fifth text is three characters long.
    const QStringList subs{"", "x", "X", "yy", "长文本", "q"};
    for (const bool inUpdate : {false, true}) {
        for (const Mode& mode : modes) {
            SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(mode.dup) << " sorted " << mode.sorted
                                              << " column " << mode.sortColumn << " in update " << inUpdate);
            TRowList rows;
            TRowEngine engine;
            // The braced values fill the rule fields in their declared order, and the reference
            // below is set up field by field to match.
            engine.Rules = {mode.sorted, mode.sortColumn, mode.ascending, mode.dup};
            ReferenceList ref;
            ref.sorted = mode.sorted;
            ref.mode = mode.dup;
            ref.sortColumn = mode.sortColumn;
            ref.ascending = mode.ascending;
            // A fixed seed per mode makes every run draw the same rows, so a failing step repeats.
            std::mt19937 random(1234 + mode.sortColumn + static_cast<int>(mode.dup) * 7 + (mode.sorted ? 1 : 0));
            // Besides the rows, compares each column's longest text length with the reference,
            // which starts every column from zero.
            auto check = [&](int step) {
                ASSERT_EQ(rows.Rows, ref.rows) << "step " << step;
                // The column count comes from the first reference row because all rows share one
                // padded width. An empty list gives zero columns and no length checks.
                const size_t columns = ref.rows.empty() ? 0 : static_cast<size_t>(ref.rows.front().size());
                std::vector<int> longest;
                for (size_t c = 0; c < columns; ++c) longest.push_back(engine.LongestCells(static_cast<int>(c)));
                ASSERT_EQ(longest, ref.LongestCells(std::vector<int>(columns, 0))) << "step " << step;
            };
            for (int step = 0; step < 60; ++step) {
                // Each row has a caption and zero to three sub-items, so widths vary and padding
                // is exercised.
                QStringList values{captions[static_cast<int>(random() % captions.size())]};
                const int extra = static_cast<int>(random() % 4);
                for (int k = 0; k < extra; ++k) values.append(subs[static_cast<int>(random() % subs.size())]);
                // Placing the waiting rows first puts every row in the store, so removing row 0
                // takes the same row the reference erases.
                if (step == 30) {
                    // A row taken away from outside: the next row takes them all in again.
                    engine.PlaceWaitingRows(rows);
                    rows.RemoveRow(0);
                    engine.RowsChanged();
                    ref.rows.erase(ref.rows.begin());
                    ASSERT_NO_FATAL_FAILURE(check(step));
                }
                const TRowEngine::TAddResult added = engine.AddRow(rows, values, inUpdate);
                // The row after the change from outside takes the whole list in; the
                // ones after it wait again.
                ASSERT_EQ(added, inUpdate && step != 30 ? TRowEngine::arWaiting : TRowEngine::arPlaced);
                ref.Add(values);
                // Waiting rows are not yet in the store, so per-step checks are made only outside
                // an update.
                if (!inUpdate) {
                    ASSERT_NO_FATAL_FAILURE(check(step));
                }
            }
            if (inUpdate) {
                // Rows added after step 30 are still waiting, so the count is positive before they
                // are placed.
                EXPECT_GT(engine.WaitingRows(), 0);
                engine.PlaceWaitingRows(rows);
                EXPECT_EQ(engine.WaitingRows(), 0);
                ASSERT_NO_FATAL_FAILURE(check(60));
                // In shape again: the next row goes in place.
                ASSERT_EQ(engine.AddRow(rows, {"ab", "x"}, false), TRowEngine::arPlaced);
                ref.Add({"ab", "x"});
                ASSERT_NO_FATAL_FAILURE(check(61));
            }
        }
    }
}

// A store whose handler rewrites texts, as a list view's change handler may: the
// engine notices and takes the whole list in again.
class RewritingStore : public TRowList {
public:
    // Only the caption "rewrite" is stored differently, as "zz". Every other row goes to the base
    // store unchanged.
    void InsertRow(int row, const QStringList& values) override {
        QStringList held = values;
        if (held.first() == "rewrite") held.first() = "zz";
        TRowList::InsertRow(row, held);
    }
};

// Once "rewrite" is stored as "zz" the engine reports the rows out of shape. The next add takes
// the whole list in, sorts it as a, m, zz, and measures the stored texts, so the longest caption
// is 2 ("zz"), not 7.
TEST(SelectRows, RewrittenRowsAreTakenInAgain) {
    RewritingStore rows;
    TRowEngine engine;
    engine.Rules.Sorted = true;
    engine.Rules.Duplicates = TRowDuplicates::CheckCase;
    engine.AddRow(rows, {"m"}, false);
    engine.AddRow(rows, {"rewrite"}, false);
    EXPECT_FALSE(engine.RowsInShape());
    engine.AddRow(rows, {"a"}, false);
    EXPECT_TRUE(engine.RowsInShape());
    EXPECT_EQ(rows.Rows, (std::vector<QStringList>{{"a"}, {"m"}, {"zz"}}));
    EXPECT_EQ(engine.LongestCells(0), 2);
}

// ---- saved value ------------------------------------------------------------------------

TEST(SelectValue, EncodesAndDecodesEveryForm) {
    struct Case {
        TSelectValue value;
        QString text;
    };
    // A range value: style and optional choice with begin and end texts, and no rows.
    auto range = [](const char* style, std::optional<bool> choice, const char* begin, const char* end) {
        TSelectValue v;
        v.Style = style;
        v.Choice = choice;
        v.Begin = begin;
        v.End = end;
        return v;
    };
    // A list value: HasRows is set and the rows are given.
    auto list = [](const char* style, std::optional<bool> choice, std::vector<QStringList> rows) {
        TSelectValue v;
        v.Style = style;
        v.Choice = choice;
        v.HasRows = true;
        v.Rows = std::move(rows);
        return v;
    };
    // The encoded text is the style and a field separator. For sp_UserChoice, "True" or "False"
    // and another separator follow. Then come either begin and end split by a field separator, or
    // the rows, each closed by the row end. An empty range keeps both separators, and an empty
    // list keeps only the first.
    const Case cases[] = {
        {range("sp_Range", std::nullopt, "001", "099"), QString("sp_Range") + kF + "001" + kF + "099"},
        {range("sp_Range", std::nullopt, "", ""), QString("sp_Range") + kF + kF},
        {list("sp_Discrete", std::nullopt, {{"A", "x", ""}, {"B", "y", "z"}}),
         QString("sp_Discrete") + kF + "A" + kS + "x" + kS + kR + "B" + kS + "y" + kS + "z" + kR},
        {list("sp_Discrete", std::nullopt, {}), QString("sp_Discrete") + kF},
        {list("sp_Discrete", std::nullopt, {{"", "empty caption"}}),
         QString("sp_Discrete") + kF + kS + "empty caption" + kR},
        {range("sp_UserChoice", true, "001", "099"), QString("sp_UserChoice") + kF + "True" + kF + "001" + kF + "099"},
        {list("sp_UserChoice", false, {{"甲"}, {"乙"}}), QString("sp_UserChoice") + kF + "False" + kF + "甲" + kR + "乙" + kR},
    };
    for (const Case& c : cases) {
        // Each case must round-trip: encoding gives the exact text, and decoding gives back every
        // field with no damage.
        EXPECT_EQ(EncodeSelectValue(c.value), c.text);
        const TSelectValue read = DecodeSelectValue(c.text);
        EXPECT_EQ(read.Style, c.value.Style);
        EXPECT_EQ(read.Choice, c.value.Choice);
        EXPECT_EQ(read.Begin, c.value.Begin);
        EXPECT_EQ(read.End, c.value.End);
        EXPECT_EQ(read.HasRows, c.value.HasRows);
        EXPECT_EQ(read.Rows, c.value.Rows);
        EXPECT_FALSE(read.RowsDamaged) << c.text.toStdString();
    }
    // Empty pieces between rows are no rows; unknown texts hold nothing.
    EXPECT_EQ(DecodeSelectRows(QString(kR) + "A" + kR + kR + "B" + kR), (std::vector<QStringList>{{"A"}, {"B"}}));
    // Empty text, text with no known style, and a user choice that is neither "True" nor "False"
    // each decode to no rows and no choice.
    for (const QString& text : {QString(), QString("garbage"), QString("sp_UserChoice") + kF + "Maybe" + kF + "1"}) {
        const TSelectValue read = DecodeSelectValue(text);
        EXPECT_FALSE(read.HasRows);
        EXPECT_FALSE(read.Choice.has_value());
    }
}

// Damage is the frame around the rows: the rows field missing or followed by more
// fields. What the rows field there is holds is read all the same, the last row
// without its closing 0x04 too.
TEST(SelectValue, DamagedListValuesKeepWhatCanBeRead) {
    struct Case {
        QString text;
        std::vector<QStringList> rows;
        bool damaged;
    };
    // Prefixes up to the rows field for both list styles. The user-choice one carries "False", the
    // choice that goes with rows in the cases above.
    const QString discrete = QString("sp_Discrete") + kF;
    const QString userList = QString("sp_UserChoice") + kF + "False" + kF;
    // A bare style has no rows field and counts as damaged. A text that ends without a row end is
    // not damaged. A field separator after the rows is damage, and only the rows before it are
    // kept.
    const Case cases[] = {
        {QString("sp_Discrete"), {}, true},
        {discrete + "A" + kS + "x", {{"A", "x"}}, false},
        {discrete + "A" + kS + "x" + kR + "B", {{"A", "x"}, {"B"}}, false},
        {discrete + "A" + kR + kF + "B" + kR, {{"A"}}, true},
        {discrete + kF, {}, true},
        {QString("sp_UserChoice") + kF + "False", {}, true},
        {userList + "A" + kS + "x", {{"A", "x"}}, false},
        {userList + "A" + kR + kF + "B" + kR, {{"A"}}, true},
    };
    for (const Case& c : cases) {
        const TSelectValue read = DecodeSelectValue(c.text);
        // Every list style reports rows even when the text is damaged.
        EXPECT_TRUE(read.HasRows) << c.text.toStdString();
        EXPECT_EQ(read.Rows, c.rows) << c.text.toStdString();
        EXPECT_EQ(read.RowsDamaged, c.damaged) << c.text.toStdString();
    }
}

}  // namespace
}  // namespace kv
