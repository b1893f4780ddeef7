// The option text of condition schemes and the selection-panel values of the
// request, over the controls a form owns: what a scheme stores of the inputs
// (the value text, one line per item of the field list), putting such a text
// back, and the entry a selection panel gives in the request's value array.
//
// Free functions over a small context rather than members of the option dialog,
// so that they work on any owner of controls and can be tested without one. They
// reach the controls only by name, through the published properties (LibRTTI)
// and the selection panel's own interface.
//
// Formats (fields of separated texts are numbered from 1):
// - field list: items "control.property" each followed by ';'
//   ("edEmp.text;cbo06.itemindex;sp01.style;");
// - value text: for item i of the field list, line i, each line (the last one
//   too) followed by CR LF;
// - dynamic-date entry, fields separated by 0x03:
//     date edit:        "1", name, shift Y/N, N1, unit, mode, N2, "D"
//     selection panel:  "0", name, begin Y/N, N1, unit, mode, N2,
//                                 end Y/N, N1, unit, mode, N2, "D"
//   (unit "0" weeks, "1" months; mode "0" add N2 days, "1" first day, "2" last
//   day; see ShiftDynamicDate).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "forms/OptionDates.h"
#include "kv/Variant.h"

namespace kv {

class TCodeConverter;
class TComponent;
class TSelectPanel;

// What the option functions need of the form.
struct TOptionContext {
    // Owner of the controls that the field list names.
    TComponent* Root = nullptr;
    // Comma-separated names of the date inputs and of the year-month inputs.
    QString DateFields;
    QString YearMonthFields;
    TDateStyle DateStyle;
    // One dynamic-date entry per date input (see above).
    QStringList DynamicDateEntries;
    // Called for each control about to get a value, and after a value other than
    // a selection panel's was put in. Either may be empty.
    std::function<void(TComponent* control, const QString& line)> BeforeRestoreValue;
    std::function<void(TComponent* control, const QString& line)> AfterRestoreValue;
};

// Whether name is one of the comma-separated names of list (blanks around a name
// and letter case do not matter). A name that merely occurs inside another
// ("Date" in "edDate") is not in the list.
bool NameInList(const QString& name, const QString& list);

// ---- capture ----------------------------------------------------------------------

// What a scheme stores for a date input: the stored YYYYMMDD of a date edit, or
// "begin 0x03 end" of a date selection panel, each moved by the control's
// dynamic-date entry when that asks for a shift. Empty when the control has no
// entry. A text that is no date is stored as the empty date.
QString SchemeDateValue(const TOptionContext& context, TComponent* control);

// The value text of a field list: one line per item, each followed by CR LF.
// Items are cut at ';' (an empty item between two ';' gives an empty line) and
// split at their first '.'; the line is
// - empty for an item that is not "name.property" or names no control;
// - for a control without a published property of that name, a combo box's item
//   index, else empty;
// - integers and characters as decimal text, enumerations by their value name
//   ("True", "False", "sp_Range"), floating-point numbers as text;
// - texts: a date input's (DateFields) through SchemeDateValue, a year-month
//   input's as the stored YYYYMM (empty when it is no year-month), others as
//   they are;
// - empty for any other kind of property.
// A selection panel's Style line goes on with its saved value: for sp_Discrete
// and sp_UserChoice the rest of the saved-value text, for sp_Range 0x03 begin
// 0x03 end, where a date panel's range is its SchemeDateValue.
QString SchemeValueText(const TOptionContext& context, const QString& fieldList);

// ---- saving a scheme ----------------------------------------------------------------

// The server stores a scheme's name in at most this many bytes of the database
// encoding.
constexpr int kSchemeNameMaxBytes = 20;

// A text in the database encoding: converted by the converter's database
// setting, unchanged without a converter.
Variant ToDatabaseText(TCodeConverter* converter, const Variant& value);

// How many bytes the name takes in the database encoding (the converter's
// database code page, 936 without a converter); nullopt when a character has no
// form there, so that the name cannot be stored at all.
std::optional<int> SchemeNameBytes(const QString& name, TCodeConverter* converter);

enum class TSchemeNameError {
    None,
    Empty,       // blank after trimming
    TooLong,     // more than kSchemeNameMaxBytes bytes in the database encoding
    NotStorable, // a character the database encoding has no form for
};

struct TSchemeOwner {
    QString UserID;
    QString ProgramCode;
};

struct TSchemeSaveArgs {
    // None: Args holds the array to send; otherwise Args is empty and nothing
    // should be sent (the caller shows the matching message).
    TSchemeNameError Error = TSchemeNameError::None;
    // The name's bytes in the database encoding (0 when they cannot be counted).
    int NameBytes = 0;
    // [name, user ID, today, program code, field list, value text, replace]
    // (indices 0..6), name and value text in the database encoding: the argument
    // of the condition server's "InsertConTable", which answers an empty text on
    // success and the error otherwise.
    Variant Args;
};

// The save request of a scheme, with the name checked first: a name the server
// cannot store as given is refused here instead of failing (or being cut) there.
// today is the day of saving as YYYYMMDD.
TSchemeSaveArgs SchemeSaveArgs(const QString& name, const TSchemeOwner& owner, const QString& today,
                               const QString& fieldList, const QString& valueText, bool replace,
                               TCodeConverter* converter);

// ---- restore ------------------------------------------------------------------------

// Puts a value text back into the controls of the field list, item by item with
// line by line (lines cut at CR LF). Items that are not "name.property" or name no
// control are passed over (their line with them). A selection panel reads its
// line as a saved value by the style in field 1: sp_Range puts the range in (a
// date panel gets the date mask and the stored dates shown in the date type),
// sp_Discrete and sp_UserChoice read their rows or range. Other controls: by the
// kind of the property (integers, characters, enumerations, floats, texts; a date
// or year-month input gets its mask and the stored value shown in the date type);
// a combo box without that property takes the line as its item index. An item
// whose property is of another kind (an object, a set) is skipped and the walk
// goes on.
// False at the first line that cannot be read (not a number, an unknown value
// name, damaged panel rows): the walk stops there and the inputs already set keep
// their new values. Also false when the owner goes away during a callback.
bool RestoreOptions(const TOptionContext& context, const QString& fieldList, const QString& values);

// ---- request values -----------------------------------------------------------------

// A selection panel's entry in the request's value array: in range mode (sp_Range,
// or sp_UserChoice with the box checked) [0x04, begin, end] with the texts as the
// edits show them; otherwise [0x05, row 1, ..., row n] (indices 0..n), each row
// [caption, sub-item 1, ..., sub-item k].
Variant PanelValue(TSelectPanel* panel);
// Stores PanelValue at values[index]. False, values unchanged, when values is no
// one-dimensional array or index is outside its bounds.
bool GetPanelValues(TSelectPanel* panel, Variant& values, int index);

}  // namespace kv
