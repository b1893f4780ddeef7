// The rows and column lengths the literal list rule gives, computed the plain way:
// append the row, pad every row, sort (stable), drop each row whose caption repeats
// the one above, lengths from the longest texts. Tests of the selection rows and of
// the selection panel's list compare against it.
#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

#include "components/SelectRows.h"

namespace kv {

struct ReferenceList {
    std::vector<QStringList> rows;
    int sortColumn = 0;
    bool ascending = true;
    bool sorted = false;
    TRowDuplicates mode = TRowDuplicates::None;

    static int Cells(const QString& s) {
        int n = 0;
        for (QChar ch : s) n += ch.unicode() < 0x80 ? 1 : 2;
        return n;
    }
    int Compare(const QStringList& a, const QStringList& b) const {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<int> order = sortColumn == 0 ? std::vector<int>{0, 1}
                                 : sortColumn == 1 ? std::vector<int>{1, 0}
                                                   : std::vector<int>{sortColumn, 0, 1};
        for (int c : order) {
            const int r = collator.compare(a.value(c), b.value(c));
            if (r != 0) return ascending ? r : -r;
        }
        return 0;
    }
    bool Same(const QString& a, const QString& b) const {
        if (mode == TRowDuplicates::CheckCase) return a == b;
        if (mode == TRowDuplicates::CaseInsensitive) return QLocale().toUpper(a) == QLocale().toUpper(b);
        return false;
    }
    void Add(const QStringList& values) {
        rows.push_back(values);
        qsizetype most = 0;
        for (const QStringList& r : rows) most = std::max(most, r.size());
        for (QStringList& r : rows)
            while (r.size() < most) r.append(QString());
        if (sorted)
            std::stable_sort(rows.begin(), rows.end(),
                             [this](const QStringList& a, const QStringList& b) { return Compare(a, b) < 0; });
        for (size_t i = rows.size() - 1; i >= 1 && i < rows.size(); --i)
            if (Same(rows[i].at(0), rows[i - 1].at(0))) rows.erase(rows.begin() + static_cast<long>(i));
    }
    // The longest text of each of the first count columns, in cells, a caption of
    // at least captionCells[c] cells included.
    std::vector<int> LongestCells(const std::vector<int>& captionCells) const {
        std::vector<int> cells;
        for (size_t c = 0; c < captionCells.size(); ++c) {
            int longest = captionCells[c];
            for (const QStringList& r : rows) longest = std::max(longest, Cells(r.value(static_cast<int>(c))));
            cells.push_back(longest);
        }
        return cells;
    }
    std::vector<int> Widths(const QStringList& captions, int cell) const {
        std::vector<int> captionCells;
        for (const QString& caption : captions) captionCells.push_back(Cells(caption));
        std::vector<int> widths = LongestCells(captionCells);
        for (int& w : widths) w *= cell;
        return widths;
    }
};

}  // namespace kv
