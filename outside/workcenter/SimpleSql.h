// The counter's "SIMPLESQL" operation: one read-only SELECT on the sample company
// database, for the settings the dialog reads by SQL (the portal switch and
// address). The statement runs on a connection of its own opened read-only, where
// the database compiles only reading statements and an allow-list of functions,
// and stops any statement that runs past its time budget.
#pragma once

#include <QString>

#include "kv/Variant.h"

namespace kv::workcenter {

inline constexpr int kSimpleSqlMaxRows = 10000;
inline constexpr int kSimpleSqlMaxLength = 65536;
// A settings query answers at once; one that runs longer is stopped with an error.
inline constexpr int kSimpleSqlTimeBudgetMs = 1000;
// No text or blob made while the statement runs may be larger.
inline constexpr int kSimpleSqlMaxValueBytes = 1 << 20;

// The check made before the database sees the statement: why it is refused, empty
// when it is one statement beginning with SELECT or WITH. What it may read and call
// is judged by RunSimpleSql's connection.
QString SimpleSqlRefusal(const QString& sql);

// The rows of the statement as an array of row arrays. With a column name each row
// holds that column alone; with an empty one, every column. No rows: Empty.
// Raises EOleError for a refused statement ("SIMPLESQL refused: why"), one stopped
// after kSimpleSqlTimeBudgetMs ("SIMPLESQL stopped"), an unknown column, more than
// kSimpleSqlMaxRows rows, or a database error.
Variant RunSimpleSql(const QString& databasePath, const QString& sql, const QString& column);

}  // namespace kv::workcenter
