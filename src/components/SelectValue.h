// The saved-value text of a selection panel, written and read without the panel.
// Fields are separated by 0x03 and led by the style name:
//   sp_Range        begin, end
//   sp_Discrete     rows
//   sp_UserChoice   "True", begin, end   or   "False", rows
// Rows: each row's caption, 0x01 before each sub-item, 0x04 after the row.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace kv {

// Raised when the rows of a list value cannot be read (the rows that could be read
// are in the list nonetheless).
class ESaveValueError : public std::runtime_error {
public:
    ESaveValueError() : std::runtime_error("parse spSaveValue error") {}
};

struct TSelectValue {
    // The style name of field 1 ("sp_Range", "sp_Discrete", "sp_UserChoice"); any
    // other text is a value that holds nothing to read.
    QString Style;
    // sp_UserChoice: True for the range form, False for the list form; none when
    // field 2 is neither.
    std::optional<bool> Choice;
    QString Begin;
    QString End;
    // The list form: the rows, and whether the text around them was damaged (the
    // rows field missing, or more fields after it). Rows then holds what the rows
    // field there is gives; a last row without its closing 0x04 is no damage.
    bool HasRows = false;
    std::vector<QStringList> Rows;
    bool RowsDamaged = false;
};

QString EncodeSelectValue(const TSelectValue& value);
TSelectValue DecodeSelectValue(const QString& text);
// The rows field alone.
QString EncodeSelectRows(const std::vector<QStringList>& rows);
std::vector<QStringList> DecodeSelectRows(const QString& field);

}  // namespace kv
