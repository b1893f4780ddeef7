/*
 * Writes and reads the saved-value text of a selection panel as one string. EncodeSelectValue
 * joins the style name, the sp_UserChoice flag and either the rows field or begin and end with
 * 0x03. DecodeSelectValue splits on 0x03 and reads the fields back in that order, choosing the
 * list or range form from the style and flag. Both call the rows-field functions for the list
 * form.
 */
#include "components/SelectValue.h"

namespace kv {

namespace {

constexpr QChar kFieldSep(0x03);
constexpr QChar kRowEnd(0x04);
constexpr QChar kSubItemSep(0x01);

}  // namespace

QString EncodeSelectRows(const std::vector<QStringList>& rows) {
    QString text;
    for (const QStringList& row : rows) {
        for (qsizetype k = 0; k < row.size(); ++k) {
            // The separator goes before each sub-item only, so a row {"a", "b"} is written as a,
            // 0x01, b, 0x04, and a caption-only row has no 0x01.
            if (k > 0) text += kSubItemSep;
            text += row.at(k);
        }
        text += kRowEnd;
    }
    return text;
}

std::vector<QStringList> DecodeSelectRows(const QString& field) {
    // Every piece between row ends is a row, the last one too when its 0x04 is
    // missing; empty pieces are no rows.
    std::vector<QStringList> rows;
    for (const QString& piece : field.split(kRowEnd, Qt::SkipEmptyParts))
        rows.push_back(piece.split(kSubItemSep, Qt::KeepEmptyParts));
    return rows;
}

QString EncodeSelectValue(const TSelectValue& value) {
    QStringList fields{value.Style};
    // A choice with no value is written as True, the range form.
    if (value.Style == QLatin1String("sp_UserChoice"))
        fields.append(value.Choice.value_or(true) ? QStringLiteral("True") : QStringLiteral("False"));
    if (value.HasRows) {
        fields.append(EncodeSelectRows(value.Rows));
    } else {
        fields.append(value.Begin);
        fields.append(value.End);
    }
    return fields.join(kFieldSep);
}

TSelectValue DecodeSelectValue(const QString& text) {
    const QStringList fields = text.split(kFieldSep, Qt::KeepEmptyParts);
    // Fields past the end read as empty, so a short or truncated text still decodes.
    auto field = [&fields](qsizetype index) { return index < fields.size() ? fields.at(index) : QString(); };
    TSelectValue value;
    value.Style = field(0);
    qsizetype next = 1;
    if (value.Style == QLatin1String("sp_UserChoice")) {
        const QString choice = field(1);
        if (choice == QLatin1String("True"))
            value.Choice = true;
        else if (choice == QLatin1String("False"))
            value.Choice = false;
        next = 2;
    }
    const bool listForm = value.Style == QLatin1String("sp_Discrete") ||
                          (value.Style == QLatin1String("sp_UserChoice") && value.Choice == false);
    if (listForm) {
        value.HasRows = true;
        // For "sp_Discrete" plus one rows field there are two fields and next is 1, so the text is
        // not damaged.
        value.Rows = DecodeSelectRows(field(next));
        // Exactly the fields up to the rows: a missing rows field or a stray
        // separator means the text was damaged.
        value.RowsDamaged = fields.size() != next + 1;
    } else if (value.Style == QLatin1String("sp_Range") || value.Choice == true) {
        // Reached for sp_Range or a True choice; a sp_UserChoice whose flag is neither True nor
        // False, or an unknown style, reads neither begin/end nor rows.
        value.Begin = field(next);
        value.End = field(next + 1);
    }
    return value;
}

}  // namespace kv
