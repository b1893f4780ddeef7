// The rows both selection benchmarks add: in order, as a lookup window hands them
// over, every tenth one repeating its predecessor in other letter case; shuffled
// (with a fixed seed) for the runs that add them out of order.
#pragma once

#include <QLatin1Char>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <random>
#include <vector>

namespace kv {

inline std::vector<QStringList> MakeRows(int count, bool shuffled) {
    std::vector<QStringList> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int key = i % 10 == 9 ? i - 1 : i;
        QString caption = QStringLiteral("E%1").arg(key, 7, 10, QLatin1Char('0'));
        if (key != i) caption = caption.toLower();
        rows.push_back({caption, QStringLiteral("员工%1").arg(i % 997), QString(i % 13, QLatin1Char('x'))});
    }
    if (shuffled) std::shuffle(rows.begin(), rows.end(), std::mt19937(42));
    return rows;
}

}  // namespace kv
