// The date conventions of the option dialog: what a date or year-month input
// looks like (its edit mask, its empty text) and how its text becomes the stored
// form that requests, schemes and the server use (YYYYMMDD, YYYYMM), and back.
//
// Free functions over an explicit date style, so that they serve any form: the
// option dialog passes its system settings (date type "Sys001", separator
// "Sys002"). Date types: 1 Y-M-D, 2 M-D-Y, 3 D-M-Y with four-digit years; 4 and 5
// Y-M-D with the Minguo year (year - 1911) of two resp. three digits. Only the
// first character of the separator counts, as in FormatDate.
//
// Invalid input reaches callers as std::nullopt, never as a garbled text: an
// input that is blank (only blanks and separators) is the empty stored value, an
// input that is filled but does not read as a whole date or year-month is no
// value at all. Callers decide whether that is an error to show.
#pragma once

#include <QString>

#include <optional>

namespace kv {

struct TDateStyle {
    int Kind = 1;                   // date type 1..5; another number shows as type 1
    QString Separator = QStringLiteral("/");
};

// ---- what an input looks like --------------------------------------------------

// Edit mask of a date input: "9999/99/99;1; " for type 1 and "/", the year
// positions as wide as the type shows the year (4, 2 for type 4, 3 for type 5),
// month and day first for types 2 and 3. A separator that is a mask character is
// written as a literal.
QString DateMask(const TDateStyle& style);
// Edit mask of a year-month input: "9999/99;1; " for type 1 and "/".
QString YearMonthMask(const TDateStyle& style);
// What a date input under DateMask shows when nothing is typed: blanks where the
// digits go, the separators in place ("    /  /  " for type 1 and "/").
QString EmptyDateText(const TDateStyle& style);
QString EmptyYearMonthText(const TDateStyle& style);

// ---- display text -> stored text -----------------------------------------------

// The stored YYYYMMDD of a date input's text. Leading and trailing blanks are
// ignored; a text that is empty or holds only the separators of EmptyDateText
// gives "". Otherwise the text must be three whole numbers in the type's order,
// separated by the separator (without a separator: by the mask's widths, so that
// "20040315" reads under type 1), naming a day that IsValidStorageDate accepts:
// eight digits, a real day, within the supported range. Anything else, a part
// missing ("2004/03/  "), letters, 31 February, a year below 1000, gives nullopt.
std::optional<QString> ToStoredDate(const QString& text, const TDateStyle& style);
// The stored YYYYMM of a year-month input's text, by the same rules with two
// parts; a month outside 1..12 or an unreadable part gives nullopt.
std::optional<QString> ToStoredYearMonth(const QString& text, const TDateStyle& style);

// ---- stored text -> display text -----------------------------------------------

// A stored YYYYMMDD shown in the date type with the separator; "" when the text is
// not a stored date (an input is then left empty rather than filled with junk).
QString StoredDateText(const QString& stored, const TDateStyle& style);
// A stored YYYYMM shown as a year-month; "" when it is not one.
QString StoredYearMonthText(const QString& stored, const TDateStyle& style);

}  // namespace kv
