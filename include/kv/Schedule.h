// The rules of periodic jobs: when a job first runs, when it runs next, and the
// value each dynamic date option takes on a run. The option dialog builds the
// request with them and previews the coming runs; the application server repeats
// the job with the same ones. They work on the arrays exactly as they travel in the
// request, so there is one reading of them. Plain C++ (no Qt): the server and
// outside modules link it with the SDK alone.
//
// Units and shapes:
// - A day is a YYYYMMDD text of eight ASCII digits forming a real date in
//   0001-01-01..9999-12-31; a month is YYYYMM. A moment is YYYYMMDDHHMMSS.
// - Weekdays are 0 = Sunday .. 6 = Saturday here (the index of the weekday lists).
// - Numbers in the arrays may arrive as Int, as a Double with a whole value, or as
//   texts (String or Bytes: the request may already be in the database code page;
//   every text these rules read is ASCII) holding an optional sign and digits,
//   blanks around allowed. The hourly interval may be any finite number or text.
//
// Error policy: nothing here raises. Readers return nullopt and, when `why` is
// given, put a plain-words reason there ("every 0 days", "no weekday", ...).
// Day functions return the empty text for anything they cannot compute (bad
// input, the hourly kind where a day is asked for, a result past 9999-12-31).
//
// Decisions:
// - Hourly jobs: the first run is the submission moment and each run is the
//   interval later; the dynamic fields of an hourly run follow that run's day.
// - No computable first run day (bad start day, unreadable recurrence): FirstRunDay
//   gives the empty text and NextRuns an empty list with the reason; the dialog
//   refuses the submission.
// - A range whose end day lies before the first run day (or, for hourly jobs,
//   before the submission day) has no run: NextRuns gives an empty list with the
//   reason and the dialog refuses the submission.
// - A dynamic field that cannot be shifted (its option index is not in the value
//   array, a range field's value is not a range, a shift leaves the calendar) makes
//   ApplyDynamicDates fail as a whole with the reason; the values are never sent
//   half-shifted or emptied.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kv/Variant.h"

namespace kv::schedule {

// ---- recurrence and cycle range ---------------------------------------------

enum class RecurrenceKind { Days = 0, Weeks = 1, Months = 2, Hours = 3 };

inline constexpr int kLastOrdinal = 4;  // ordinal index of "the last" weekday of a month

struct Recurrence {
    RecurrenceKind kind = RecurrenceKind::Days;
    int every = 1;              // N days, N weeks or M months; >= 1 (not used by Hours)
    bool onWeekday = false;     // Months: false = on monthDay, true = on the ordinal weekday
    int weekday = 0;            // Weeks and Months on a weekday: 0 = Sunday .. 6 = Saturday
    int monthDay = 1;           // Months on a day: 1..31 (a shorter month uses its last day)
    int ordinal = 0;            // Months on a weekday: 0..3 first..fourth, kLastOrdinal = last
    double hours = 1;           // Hours: the interval, > 0 and at least one second
};

// The recurrence array as the dialog builds it (index 0 the kind, index 1 its
// parameters; see the table in the dialog's periodic page). nullopt with a reason
// for any other shape or value out of range (weekday 0..6, day 1..31, ordinal 0..4,
// every >= 1, hours from one second to 1e8 hours).
std::optional<Recurrence> ReadRecurrence(const Variant& array, std::string* why = nullptr);

enum class RangeEnd { None = 0, AfterRuns = 1, OnDay = 2 };

struct CycleRange {
    std::string start;          // YYYYMMDD
    RangeEnd end = RangeEnd::None;
    int runs = 0;               // AfterRuns: the number of runs, >= 1
    std::string endDay;         // OnDay: YYYYMMDD, the last day a run may fall on
};

struct Period {
    int hour = 0;               // time of day of the runs of kinds Days..Months
    int minute = 0;
    Recurrence recurrence;
    CycleRange range;
};

// The 4-element period array: 0 "Y", 1 "HH:MM" (hour 0..23, minute 0..59),
// 2 the recurrence array, 3 the range array ((start, 0), (start, 1, N) or
// (start, 2, end)). nullopt with a reason for anything else.
std::optional<Period> ReadPeriod(const Variant& periodArray, std::string* why = nullptr);

// ---- run days -----------------------------------------------------------------

// The first run day on or after the start day (days: the start day; weeks: the
// first day with the weekday in the start's week or, when that has passed, N weeks
// on from it; months: day D or the ordinal weekday of the start's month, or of the
// month M-1 / M months on). Empty for the hourly kind and any failure.
std::string FirstRunDay(const std::string& startYYYYMMDD, const Recurrence& recurrence);

// The run day after a run day: days +N; weeks +N weeks (same weekday); months on
// day D: M months on, day D or that month's last day; on a weekday: the ordinal
// (or last) weekday of the month M months on. Empty for the hourly kind, a bad day
// or a result past 9999-12-31.
std::string NextRunDay(const std::string& runDay, const Recurrence& recurrence);

struct Run {
    std::string day;            // YYYYMMDD
    int hour = 0;
    int minute = 0;
    int second = 0;             // only hourly runs with a fractional interval have one

    std::string Time() const;   // "HH:MM"
    std::string Moment() const; // YYYYMMDDHHMMSS
    bool operator==(const Run&) const = default;
};

// Upper bound of NextRuns' count: a larger count is treated as this one, so no
// schedule ("every 1 hour until 9999") makes it run long.
inline constexpr int kMaxRuns = 10000;

// The first `count` runs of the period, in order, within its cycle range (no end,
// at most N runs, no run after the end day). Days..Months: each on its run day at
// the period's hour and minute; submissionMoment is not used. Hours: the first run
// is submissionMoment (YYYYMMDDHHMMSS, required) and each next one the interval
// later. Fewer runs when the range ends sooner. An empty list means nothing can
// run, and `why` says why (bad start day, end day before the first run day, a
// count below 1, a bad submission moment for an hourly job, ...); a list cut short
// by the calendar's end (9999-12-31) is not an error.
std::vector<Run> NextRuns(const Period& period, int count, const std::string& submissionMoment,
                          std::string* why = nullptr);

// The run after `previous` (same rules as NextRuns, the end day respected; the
// count of runs is the caller's to keep). nullopt with a reason when there is none.
std::optional<Run> RunAfter(const Period& period, const Run& previous, std::string* why = nullptr);

// ---- dynamic dates ------------------------------------------------------------

// The dynamic date shift: base YYYYMMDD, or YYYYMM (fewer than 7 characters: the
// month N1 months on, as YYYYMM; unit, N2 and mode play no part). unitIndex "0"
// weeks, "1" months; modeIndex "0" adds N2 days, "1" goes to the first and "2" to
// the last day of the reached week (Sunday..Saturday) or month. Months keep the
// day, lowered to the month's last day when needed. N1 and N2 are whole numbers
// as texts (blanks around allowed); N2 is read only in mode "0". Empty for an
// invalid base, an unknown unit or mode, a needed number that is not a whole
// number, or a result outside 0001..9999.
std::string ShiftDynamicDate(const std::string& base, const std::string& n1,
                             const std::string& unitIndex, const std::string& n2,
                             const std::string& modeIndex);

// One side of a dynamic field: the shift applied to the run day. When all of n1,
// mode and n2 are 0 the value is the run day (or month) itself.
struct DateShift {
    bool changes = false;       // "Y": the value follows the run day; "N": it stays
    int n1 = 0;                 // weeks or months
    int unit = 0;               // 0 weeks, 1 months
    int mode = 0;               // 0 add n2 days, 1 first day, 2 last day
    int n2 = 0;                 // days (mode 0)

    bool operator==(const DateShift&) const = default;
};

// One ETX (char 3) separated dynamic-field record with its option index appended:
// single date "1", control, flag, N1, unit, mode, N2, "D"/"M", option index;
// date range "0", control, begin flag, begin N1, unit, mode, N2, end flag, end N1,
// unit, mode, N2, "D"/"M", option index. Further appended indexes are ignored.
struct DynamicField {
    bool range = false;         // kind "0": a range field (begin and end)
    std::string control;        // the control's name
    DateShift shift;            // the single date, or the begin of a range
    DateShift endShift;         // range only: the end
    bool month = false;         // "M": the value is YYYYMM; "D": YYYYMMDD
    int optionIndex = 0;        // index in the option-value array

    bool operator==(const DynamicField&) const = default;
};

// One record; nullopt with a reason for a wrong field count, kind, flag or "D"/"M"
// field, a missing or negative option index, or a number, unit or mode that is not
// valid where the record uses it (fields of a side that does not change, and unit,
// mode and N2 of a month field, are not read).
std::optional<DynamicField> ReadDynamicField(const std::string& record, std::string* why = nullptr);

// The record text of a field (the option index appended when withOptionIndex).
std::string FormatDynamicField(const DynamicField& field, bool withOptionIndex = true);

// The dynamic-field array: index 0 the count n (0..the array's high bound), 1..n the
// records (elements after n are ignored). nullopt with a reason when any is wrong.
std::optional<std::vector<DynamicField>> ReadDynamicFields(const Variant& dynamicArray,
                                                           std::string* why = nullptr);

// A copy of the option values with every dynamic field set for the run day
// (YYYYMMDD): a single field's value becomes the shifted day (or month); a range
// field's value must be a range triple [0x04, begin, end] and gets a new begin and/or
// end. A value keeps its text kind (Bytes stay Bytes). nullopt with a reason when
// the run day or any record is bad, an option index is outside the value array or
// set by two fields, a range field's value is no range, or a shift leaves the
// calendar; the input is never changed.
std::optional<Variant> ApplyDynamicDates(const Variant& optionValues, const Variant& dynamicArray,
                                         const std::string& runDay, std::string* why = nullptr);

// The value each dynamic field takes on a run day, in record order, for showing.
struct DynamicValue {
    std::string control;
    bool range = false;
    bool month = false;
    std::string value;          // single field
    std::string begin, end;     // range field (an unchanged side shows the kept value)
};

// What ApplyDynamicDates gives for the run day, read back per field (so what is
// shown is what is sent). nullopt with the reason exactly when ApplyDynamicDates fails.
std::optional<std::vector<DynamicValue>> DynamicValuesForRun(const Variant& optionValues,
                                                             const Variant& dynamicArray,
                                                             const std::string& runDay,
                                                             std::string* why = nullptr);

// The coming runs of a request's period and dynamic-field arrays with the dynamic
// values of each: ReadPeriod, NextRuns and DynamicValuesForRun together. An empty
// list with the reason when any of them fails.
struct PreviewRun {
    Run run;
    std::vector<DynamicValue> values;
};
std::vector<PreviewRun> Preview(const Variant& periodArray, const Variant& dynamicArray,
                                const Variant& optionValues, int count,
                                const std::string& submissionMoment, std::string* why = nullptr);

}  // namespace kv::schedule
