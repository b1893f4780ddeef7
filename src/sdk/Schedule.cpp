/*
 * Reads scheduling settings from Variant arrays, checks them, and computes run times and per-run
 * date values. ReadPeriod turns a four-element array into a Period: a time of day, a Recurrence,
 * and a start and end rule. NextRuns, RunAfter, FirstRunDay and NextRunDay walk the calendar from
 * that Period using std::chrono days limited to years 0001..9999, with YYYYMMDD texts throughout.
 * Dynamic fields are records split at kFieldSep that say how a date option moves relative to a run
 * day; ReadDynamicFields parses them and Apply rewrites the option values for ApplyDynamicDates,
 * DynamicValuesForRun and Preview. Failures return empty results and, when a string pointer is
 * given, a reason through Say.
 */
#include "kv/Schedule.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

namespace kv::schedule {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// Separates the fields of a dynamic-field record in both SplitFields and FormatDynamicField, which
// keeps reading and writing in step.
constexpr char kFieldSep = '\x03';
// IsRange looks for this text at index 0 of an option value to treat it as a date range.
constexpr std::string_view kRangeMark = "\x04";
constexpr long long kSecondsPerDay = 86400;

// why may be null, so callers that only need success or failure can pass nullptr. A later Say
// overwrites an earlier reason.
void Say(std::string* why, std::string text) {
    if (why)
        *why = std::move(text);
}

// ---- numbers and texts ----------------------------------------------------------

std::string_view TrimBlanks(std::string_view s) {
    // Every byte up to and including space counts as a blank, so tabs, newlines and other control
    // bytes are trimmed too.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// An optional sign and ASCII digits, nothing else, within int range.
std::optional<int> WholeNumber(std::string_view s) {
    // Accumulates in long long and stops once the magnitude passes INT_MAX + 1, which is what lets
    // "-2147483648" through. That text reaches 2147483648 in the loop and negation brings it into
    // range, whereas "2147483648" passes the loop and fails the final check. A bare sign or an
    // empty text is refused.
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i == s.size())
        return std::nullopt;
    long long value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        value = value * 10 + (s[i] - '0');
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<int> WholeNumberField(std::string_view s) {
    return WholeNumber(TrimBlanks(s));
}

// A number as the arrays carry it: Int, a Double with a whole value, or a text.
std::optional<int> WholeOf(const Variant& v) {
    // A Double counts only when it is finite, has no fraction and lies within int range, so 3.0
    // gives 3 and 3.5 gives none. Texts go through the trimmed whole-number reading.
    switch (v.Type()) {
    case VarType::Int:
        return v.ToInt();
    case VarType::Double: {
        const double d = v.ToDouble();
        if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
            d > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(d);
    }
    case VarType::String:
    case VarType::Bytes:
        return WholeNumberField(v.ToString());
    default:
        return std::nullopt;
    }
}

// Accepts Int, Double and numeric text. A leading '+' is dropped by hand because from_chars does
// not take it, and the whole trimmed text must be consumed, so "1.5h" fails. NaN and infinities
// are refused for every type.
std::optional<double> FloatOf(const Variant& v) {
    double d = 0;
    switch (v.Type()) {
    case VarType::Int:
        d = v.ToInt();
        break;
    case VarType::Double:
        d = v.ToDouble();
        break;
    case VarType::String:
    case VarType::Bytes: {
        // from_chars: the same reading whatever the process locale is.
        const std::string text = v.ToString();
        std::string_view s = TrimBlanks(text);
        if (!s.empty() && s.front() == '+')
            s.remove_prefix(1);
        if (s.empty())
            return std::nullopt;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        if (ec != std::errc() || end != s.data() + s.size())
            return std::nullopt;
        break;
    }
    default:
        return std::nullopt;
    }
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<std::string> TextOf(const Variant& v) {
    if (!v.IsText())
        return std::nullopt;
    return v.ToString();
}

// A value for showing: texts as they are, numbers in their usual form.
std::string ShownText(const Variant& v) {
    // A conversion error for one of the listed types becomes an empty text. Arrays and all other
    // types also give an empty text.
    switch (v.Type()) {
    case VarType::String:
    case VarType::Bytes:
    case VarType::Bool:
    case VarType::Int:
    case VarType::Double:
    case VarType::Date:
        try {
            return v.ToString();
        } catch (const EVariantError&) {
            return {};
        }
    default:
        return {};
    }
}

// A 1-D array that has every index from 0 to `last`.
bool HasIndexes(const Variant& v, int last) {
    // LowBound <= 0 and HighBound >= last together guarantee that indexes 0..last can be read.
    // Extra elements above last are allowed and ignored.
    return v.IsArray() && v.DimCount() == 1 && v.LowBound() <= 0 && v.HighBound() >= last;
}

std::string Digits(long long value, int width) {
    char buf[32];
    // '*' takes the width from the argument and zero-pads to it: Digits(7, 2) gives "07" and
    // Digits(2024, 4) gives "2024". Wider values are not cut.
    std::snprintf(buf, sizeof buf, "%0*lld", width, value);
    return buf;
}

// ---- calendar -----------------------------------------------------------------------

constexpr int kMinYear = 1;
// These bounds apply to every day the module produces or accepts. ParseDay, AddDays and AddMonths
// refuse anything outside year 1 to 9999, which keeps YYYY texts four digits long.
constexpr int kMaxYear = 9999;

sys_days FirstCalendarDay() {
    return sys_days{std::chrono::year{kMinYear} / 1 / 1};
}

sys_days LastCalendarDay() {
    return sys_days{std::chrono::year{kMaxYear} / 12 / 31};
}

// dayCount is the number of days since 1970-01-01, the sys_days epoch, so earlier dates are
// negative.
bool InCalendar(long long dayCount) {
    return dayCount >= FirstCalendarDay().time_since_epoch().count() &&
           dayCount <= LastCalendarDay().time_since_epoch().count();
}

std::optional<sys_days> DayOf(long long dayCount) {
    if (!InCalendar(dayCount))
        return std::nullopt;
    return sys_days{days{dayCount}};
}

bool AllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads the digits without checks. Callers first confirm that the text is all ASCII digits and
// short enough for an int.
int TwoOrFour(std::string_view s) {
    int v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

// Exactly eight ASCII digits forming a real date in 0001..9999.
std::optional<sys_days> ParseDay(std::string_view s) {
    // A four-digit year allows 0000, which the y < kMinYear test refuses. ok() rejects dates such
    // as month 13 or 20230230.
    if (s.size() != 8 || !AllDigits(s))
        return std::nullopt;
    const int y = TwoOrFour(s.substr(0, 4));
    const unsigned m = static_cast<unsigned>(TwoOrFour(s.substr(4, 2)));
    const unsigned d = static_cast<unsigned>(TwoOrFour(s.substr(6, 2)));
    const year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
    if (y < kMinYear || !ymd.ok())
        return std::nullopt;
    return sys_days{ymd};
}

// Inverse of ParseDay for days inside the calendar. The result is always 8 digits because years
// stay within 1..9999.
std::string DayText(sys_days d) {
    const year_month_day ymd{d};
    return Digits(static_cast<int>(ymd.year()), 4) + Digits(static_cast<unsigned>(ymd.month()), 2) +
           Digits(static_cast<unsigned>(ymd.day()), 2);
}

long long Count(sys_days d) {
    return d.time_since_epoch().count();
}

std::optional<sys_days> AddDays(sys_days d, long long n) {
    return DayOf(Count(d) + n);
}

// 0 = Sunday .. 6 = Saturday.
int Weekday0(sys_days d) {
    // c_encoding already numbers Sunday as 0, which matches the weekday fields of Recurrence.
    return static_cast<int>(std::chrono::weekday{d}.c_encoding());
}

// A month as a running number: year * 12 + (month - 1).
struct MonthIndex {
    // Example: March 2024 is 2024 * 12 + 2 = 24290. Year() gives 24290 / 12 = 2024 and Month()
    // gives 24290 % 12 + 1 = 3. Only non-negative values arise, so plain division is correct.
    long long value = 0;
    int Year() const { return static_cast<int>(value / 12); }
    unsigned Month() const { return static_cast<unsigned>(value % 12) + 1; }
};

MonthIndex MonthOf(sys_days d) {
    const year_month_day ymd{d};
    return {static_cast<long long>(static_cast<int>(ymd.year())) * 12 +
            static_cast<unsigned>(ymd.month()) - 1};
}

// Refuses results outside January 0001..December 9999 instead of wrapping, so callers treat
// nullopt as running off the calendar.
std::optional<MonthIndex> AddMonths(MonthIndex m, long long n) {
    const MonthIndex r{m.value + n};
    if (r.value < static_cast<long long>(kMinYear) * 12 ||
        r.value > static_cast<long long>(kMaxYear) * 12 + 11)
        return std::nullopt;
    return r;
}

unsigned LastDayNumber(MonthIndex m) {
    using namespace std::chrono;
    return static_cast<unsigned>(
        year_month_day_last{year{m.Year()}, month_day_last{month{m.Month()}}}.day());
}

// Clamps the day to the month's length, so day 31 of February 2023 gives 20230228. Monthly
// recurrences and last-day shifts rely on this.
sys_days DayIn(MonthIndex m, unsigned dayNumber) {
    using namespace std::chrono;
    return sys_days{year{m.Year()} / month{m.Month()} / day{std::min(dayNumber, LastDayNumber(m))}};
}

// The ordinal (0..3) or last (kLastOrdinal) weekday W of a month; such a day
// always lies inside the month.
sys_days NthWeekday(MonthIndex m, int ordinal, int weekday) {
    // For the last one, step back from the month's final day: if that day is a Thursday (4) and W
    // is Monday (1), back = (4 - 1 + 7) % 7 = 3. Otherwise step forward from the 1st: a Wednesday
    // (3) start and Monday (1) give forward 5, so ordinal 0 is the 6th and ordinal 1 the 13th.
    if (ordinal == kLastOrdinal) {
        const sys_days last = DayIn(m, 31);
        const int back = (Weekday0(last) - weekday + 7) % 7;
        return last - days{back};
    }
    const sys_days first = DayIn(m, 1);
    const int forward = (weekday - Weekday0(first) + 7) % 7;
    return first + days{forward + 7 * ordinal};
}

// ---- recurrence -------------------------------------------------------------------

long long IntervalSeconds(double hours) {
    // Rounds to whole seconds: 1.5 hours is 5400 seconds, while 0.0001 hours rounds to 0, which
    // CheckRecurrence refuses.
    return std::llround(hours * 3600.0);
}

// The longest interval that still leaves room to add it to any moment of the
// calendar without overflow: far beyond any schedule.
constexpr double kMaxHours = 1e8;

// Validates a Recurrence built by hand as well as one read by ReadRecurrence. Only the fields of
// the chosen kind are checked; the others are ignored. FirstRunDay and NextRunDay call it with a
// null why and simply fail.
bool CheckRecurrence(const Recurrence& r, std::string* why) {
    switch (r.kind) {
    case RecurrenceKind::Days:
        if (r.every < 1)
            return Say(why, "every " + std::to_string(r.every) + " days"), false;
        return true;
    case RecurrenceKind::Weeks:
        if (r.every < 1)
            return Say(why, "every " + std::to_string(r.every) + " weeks"), false;
        if (r.weekday < 0 || r.weekday > 6)
            return Say(why, "weekday " + std::to_string(r.weekday) + " is not 0 (Sunday) to 6"), false;
        return true;
    case RecurrenceKind::Months:
        if (r.every < 1)
            return Say(why, "every " + std::to_string(r.every) + " months"), false;
        if (!r.onWeekday) {
            if (r.monthDay < 1 || r.monthDay > 31)
                return Say(why, "day " + std::to_string(r.monthDay) + " of the month is not 1 to 31"), false;
            return true;
        }
        if (r.ordinal < 0 || r.ordinal > kLastOrdinal)
            return Say(why, "weekday ordinal " + std::to_string(r.ordinal) + " is not 0 to 4"), false;
        if (r.weekday < 0 || r.weekday > 6)
            return Say(why, "weekday " + std::to_string(r.weekday) + " is not 0 (Sunday) to 6"), false;
        return true;
    case RecurrenceKind::Hours:
        if (!std::isfinite(r.hours) || r.hours <= 0)
            return Say(why, "hour interval is not a positive number"), false;
        if (r.hours > kMaxHours)
            return Say(why, "hour interval is too large"), false;
        if (IntervalSeconds(r.hours) < 1)
            return Say(why, "hour interval is shorter than a second"), false;
        return true;
    }
    Say(why, "unknown recurrence kind");
    return false;
}

// Tells a missing value ("no number of days") apart from one that is present but not whole
// ("number of days is not a whole number"). The number must then be at least 1.
std::optional<int> ReadEvery(const Variant& v, const char* unit, std::string* why) {
    const auto n = WholeOf(v);
    if (!n) {
        Say(why, std::string(v.IsEmpty() || v.IsNull() ? "no number of " : "number of ") + unit +
                     (v.IsEmpty() || v.IsNull() ? "" : " is not a whole number"));
        return std::nullopt;
    }
    if (*n < 1) {
        Say(why, "every " + std::to_string(*n) + " " + unit);
        return std::nullopt;
    }
    return n;
}

std::optional<int> ReadSmall(const Variant& v, const char* what, int low, int high, std::string* why) {
    if (v.IsEmpty() || v.IsNull()) {
        Say(why, std::string("no ") + what);
        return std::nullopt;
    }
    const auto n = WholeOf(v);
    if (!n || *n < low || *n > high) {
        Say(why, std::string(what) + " is not a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high));
        return std::nullopt;
    }
    return n;
}

// ---- dynamic fields ---------------------------------------------------------------

std::vector<std::string_view> SplitFields(std::string_view record) {
    // Always returns at least one element: an empty record gives one empty field, and "a" followed
    // by two separators gives three fields with the last two empty. ReadDynamicField relies on
    // f[0] existing.
    std::vector<std::string_view> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = record.find(kFieldSep, from);
        if (at == std::string_view::npos) {
            out.push_back(record.substr(from));
            return out;
        }
        out.push_back(record.substr(from, at - from));
        from = at + 1;
    }
}

// One side of a field from its five fields (flag, N1, unit, mode, N2).
std::optional<DateShift> ReadShift(const std::vector<std::string_view>& f, std::size_t at, bool month,
                                   const std::string& side, std::string* why) {
    // Reads f[at] to f[at+4]; the caller has already checked that the record is long enough. A
    // flag of N stops at once. For a month field only N1 is read, and unit, mode and N2 keep their
    // DateShift defaults.
    DateShift s;
    if (f[at] != "Y" && f[at] != "N") {
        Say(why, side + " change flag is not Y or N");
        return std::nullopt;
    }
    s.changes = f[at] == "Y";
    if (!s.changes)
        return s;
    const auto n1 = WholeNumberField(f[at + 1]);
    if (!n1) {
        Say(why, side + " N1 is not a whole number");
        return std::nullopt;
    }
    s.n1 = *n1;
    if (month)
        return s;  // a month only moves by N1 months
    const auto unit = WholeNumberField(f[at + 2]);
    if (!unit || *unit < 0 || *unit > 1) {
        Say(why, side + " unit is not 0 (weeks) or 1 (months)");
        return std::nullopt;
    }
    s.unit = *unit;
    const auto mode = WholeNumberField(f[at + 3]);
    if (!mode || *mode < 0 || *mode > 2) {
        Say(why, side + " mode is not 0 (add days), 1 (first day) or 2 (last day)");
        return std::nullopt;
    }
    s.mode = *mode;
    // N2 is read only for mode 0. The first-day and last-day modes ignore it, so that field may
    // hold anything.
    if (s.mode == 0) {
        const auto n2 = WholeNumberField(f[at + 4]);
        if (!n2) {
            Say(why, side + " N2 is not a whole number");
            return std::nullopt;
        }
        s.n2 = *n2;
    }
    return s;
}

// Always writes all five fields, including unit, mode and N2 for month fields and for unchanged
// sides, so records keep a fixed length.
std::string ShiftFields(const DateShift& s) {
    const std::string sep(1, kFieldSep);
    return std::string(s.changes ? "Y" : "N") + sep + std::to_string(s.n1) + sep +
           std::to_string(s.unit) + sep + std::to_string(s.mode) + sep + std::to_string(s.n2);
}

// The value of one side for a run: the base itself when nothing moves.
std::optional<std::string> ShiftedValue(const std::string& base, const DateShift& s) {
    // Zero N1, mode 0 and zero N2 mean no movement, so the base is returned without a round trip
    // through ShiftDynamicDate. Otherwise the numbers are passed as text, and an empty answer,
    // which ShiftDynamicDate gives when the result leaves the calendar or the input is not
    // understood, becomes nullopt.
    if (s.n1 == 0 && s.mode == 0 && s.n2 == 0)
        return base;
    std::string r = ShiftDynamicDate(base, std::to_string(s.n1), std::to_string(s.unit),
                                     std::to_string(s.n2), std::to_string(s.mode));
    if (r.empty())
        return std::nullopt;
    return r;
}

// The new value keeps the text kind of the one it replaces.
Variant LikeText(const Variant& old, std::string text) {
    // Bytes stays Bytes; every other old type, including non-text ones, yields a String.
    return old.Type() == VarType::Bytes ? Variant::Bytes(std::move(text)) : Variant(std::move(text));
}

// A range option is a 1-D array with at least indexes 0..2: the mark at 0, the begin date at 1 and
// the end date at 2.
bool IsRange(const Variant& v) {
    return HasIndexes(v, 2) && v[0].IsText() && v[0].ToString() == kRangeMark;
}

struct Applied {
    Variant values;
    std::vector<DynamicField> fields;
};

// Order matters here: the run day and all records are validated before anything is written. With
// no fields, the option values are returned as they came, without the array check below.
std::optional<Applied> Apply(const Variant& optionValues, const Variant& dynamicArray,
                             const std::string& runDay, std::string* why) {
    if (!ParseDay(runDay)) {
        Say(why, "the run day \"" + runDay + "\" is not a valid date");
        return std::nullopt;
    }
    auto fields = ReadDynamicFields(dynamicArray, why);
    if (!fields)
        return std::nullopt;
    Applied out{optionValues, std::move(*fields)};
    if (out.fields.empty())
        return out;
    if (!optionValues.IsArray() || optionValues.DimCount() != 1) {
        Say(why, "the option values are not a one-dimensional array");
        return std::nullopt;
    }
    Variant& values = out.values;
    // One option, one rule: a second field would overwrite the first, and a range
    // field's value could turn into a plain date under it.
    for (std::size_t i = 0; i < out.fields.size(); ++i)
        for (std::size_t k = 0; k < i; ++k)
            if (out.fields[k].optionIndex == out.fields[i].optionIndex) {
                Say(why, "dynamic fields " + out.fields[k].control + " and " + out.fields[i].control +
                             " both set option " + std::to_string(out.fields[i].optionIndex));
                return std::nullopt;
            }
    for (const DynamicField& f : out.fields) {
        const std::string name = "dynamic field " + f.control;
        if (f.optionIndex < values.LowBound() || f.optionIndex > values.HighBound()) {
            Say(why, name + ": option index " + std::to_string(f.optionIndex) +
                         " is outside the option values (" + std::to_string(values.LowBound()) + ".." +
                         std::to_string(values.HighBound()) + ")");
            return std::nullopt;
        }
        // Month fields shift the run day's YYYYMM part, because ShiftDynamicDate takes a
        // six-character base as a month.
        const std::string base = f.month ? runDay.substr(0, 6) : runDay;
        Variant& v = values[f.optionIndex];
        if (!f.range) {
            // An unchanged single field keeps whatever value the option already had.
            if (!f.shift.changes)
                continue;
            const auto shifted = ShiftedValue(base, f.shift);
            if (!shifted) {
                Say(why, name + ": the shift from " + base + " leaves the calendar");
                return std::nullopt;
            }
            v = LikeText(v, *shifted);
            continue;
        }
        if (!IsRange(v)) {
            Say(why, name + ": the option value is not a date range");
            return std::nullopt;
        }
        // Index 1 takes the begin shift and index 2 the end shift. Each side is shifted from the
        // same run-day base, not from the other side.
        const std::pair<const DateShift*, int> sides[] = {{&f.shift, 1}, {&f.endShift, 2}};
        for (const auto& [s, index] : sides) {
            if (!s->changes)
                continue;
            const auto shifted = ShiftedValue(base, *s);
            if (!shifted) {
                Say(why, name + ": the " + (index == 1 ? "begin" : "end") + " shift from " + base +
                             " leaves the calendar");
                return std::nullopt;
            }
            v[index] = LikeText(v[index], *shifted);
        }
    }
    return out;
}

// ---- runs -------------------------------------------------------------------------

struct Moment {
    long long seconds = 0;  // since 1970-01-01 00:00:00
};

// Takes exactly YYYYMMDDHHMMSS. The date goes through ParseDay and the time parts are bounded, so
// a second of 60 is refused.
std::optional<Moment> ParseMoment(std::string_view s) {
    if (s.size() != 14 || !AllDigits(s))
        return std::nullopt;
    const auto day = ParseDay(s.substr(0, 8));
    const int h = TwoOrFour(s.substr(8, 2)), m = TwoOrFour(s.substr(10, 2)),
              sec = TwoOrFour(s.substr(12, 2));
    if (!day || h > 23 || m > 59 || sec > 59)
        return std::nullopt;
    return Moment{Count(*day) * kSecondsPerDay + h * 3600LL + m * 60LL + sec};
}

// Splits with floor semantics: seconds = -1 gives dayCount 0 and rest -1, which is corrected to
// day -1 (19691231) at 23:59:59. A moment outside the calendar gives nullopt, which ends a run of
// hourly runs.
std::optional<Run> RunAt(Moment m) {
    long long dayCount = m.seconds / kSecondsPerDay;
    long long rest = m.seconds % kSecondsPerDay;
    if (rest < 0) {
        rest += kSecondsPerDay;
        --dayCount;
    }
    const auto day = DayOf(dayCount);
    if (!day)
        return std::nullopt;
    return Run{DayText(*day), static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
               static_cast<int>(rest % 60)};
}

Moment MomentOf(const Run& r) {
    // Dereferences ParseDay without checking, so r.day must already be a valid day. RunAfter
    // checks this, and NextRuns only produces such days.
    return Moment{Count(*ParseDay(r.day)) * kSecondsPerDay + r.hour * 3600LL + r.minute * 60LL + r.second};
}

// Applies the same rules ReadPeriod does, so a Period built in code is held to them too. Hour and
// minute ranges are checked here, not when the HH:MM text is read.
bool CheckPeriod(const Period& p, std::string* why) {
    if (p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59) {
        Say(why, "the time of day is not HH:MM within 00:00..23:59");
        return false;
    }
    if (!CheckRecurrence(p.recurrence, why))
        return false;
    if (!ParseDay(p.range.start)) {
        Say(why, "the start day \"" + p.range.start + "\" is not a valid date");
        return false;
    }
    switch (p.range.end) {
    case RangeEnd::None:
        return true;
    case RangeEnd::AfterRuns:
        if (p.range.runs < 1) {
            Say(why, "an end after " + std::to_string(p.range.runs) + " runs");
            return false;
        }
        return true;
    case RangeEnd::OnDay:
        if (!ParseDay(p.range.endDay)) {
            Say(why, "the end day \"" + p.range.endDay + "\" is not a valid date");
            return false;
        }
        return true;
    }
    Say(why, "unknown kind of cycle range end");
    return false;
}

// The None and AfterRuns ends never stop by day here; the run-count limit is applied in NextRuns.
bool PastEnd(const Period& p, const std::string& day) {
    return p.range.end == RangeEnd::OnDay && day > p.range.endDay;  // YYYYMMDD order is date order
}

// Hourly runs add the interval to the full moment, so day, hour, minute and second can all move.
// Other kinds move only the day and reset the time to the period's hour and minute, with second 0.
std::optional<Run> NextOf(const Period& p, const Run& previous) {
    if (p.recurrence.kind == RecurrenceKind::Hours)
        return RunAt(Moment{MomentOf(previous).seconds + IntervalSeconds(p.recurrence.hours)});
    const std::string day = NextRunDay(previous.day, p.recurrence);
    if (day.empty())
        return std::nullopt;
    return Run{day, p.hour, p.minute, 0};
}

}  // namespace

// ---- public: recurrence and period ------------------------------------------------------

std::optional<Recurrence> ReadRecurrence(const Variant& array, std::string* why) {
    // Expects [kind, parameters], with kind 0..3 taken as the numeric value of RecurrenceKind.
    // Days takes a count; Weeks takes an array [weeks, weekday]. Months takes [choice, months,
    // day] when choice is 0, or [choice, months, ordinal, weekday] when it is 1. Hours takes a
    // number that may have a fraction.
    if (!HasIndexes(array, 1)) {
        Say(why, "the recurrence is not an array of a kind and its parameters");
        return std::nullopt;
    }
    const auto kind = WholeOf(array[0]);
    if (!kind || *kind < 0 || *kind > 3) {
        Say(why, "unknown recurrence kind");
        return std::nullopt;
    }
    Recurrence r;
    r.kind = static_cast<RecurrenceKind>(*kind);
    const Variant& p = array[1];
    switch (r.kind) {
    case RecurrenceKind::Days: {
        const auto every = ReadEvery(p, "days", why);
        if (!every)
            return std::nullopt;
        r.every = *every;
        break;
    }
    case RecurrenceKind::Weeks: {
        if (!p.IsArray()) {
            Say(why, "the weekly recurrence is not an array of weeks and weekday");
            return std::nullopt;
        }
        if (!HasIndexes(p, 0)) {
            Say(why, "no number of weeks");
            return std::nullopt;
        }
        const auto every = ReadEvery(p[0], "weeks", why);
        if (!every)
            return std::nullopt;
        if (!HasIndexes(p, 1)) {
            Say(why, "no weekday");
            return std::nullopt;
        }
        const auto weekday = ReadSmall(p[1], "weekday", 0, 6, why);
        if (!weekday)
            return std::nullopt;
        r.every = *every;
        r.weekday = *weekday;
        break;
    }
    case RecurrenceKind::Months: {
        if (!HasIndexes(p, 1)) {
            Say(why, "the monthly recurrence is not an array of its choice and months");
            return std::nullopt;
        }
        const auto choice = ReadSmall(p[0], "monthly choice", 0, 1, why);
        if (!choice)
            return std::nullopt;
        const auto every = ReadEvery(p[1], "months", why);
        if (!every)
            return std::nullopt;
        r.every = *every;
        r.onWeekday = *choice == 1;
        if (!r.onWeekday) {
            if (!HasIndexes(p, 2)) {
                Say(why, "no day of the month");
                return std::nullopt;
            }
            const auto day = ReadSmall(p[2], "day of the month", 1, 31, why);
            if (!day)
                return std::nullopt;
            r.monthDay = *day;
            break;
        }
        if (!HasIndexes(p, 2)) {
            Say(why, "no weekday ordinal");
            return std::nullopt;
        }
        const auto ordinal = ReadSmall(p[2], "weekday ordinal", 0, kLastOrdinal, why);
        if (!ordinal)
            return std::nullopt;
        if (!HasIndexes(p, 3)) {
            Say(why, "no weekday");
            return std::nullopt;
        }
        const auto weekday = ReadSmall(p[3], "weekday", 0, 6, why);
        if (!weekday)
            return std::nullopt;
        r.ordinal = *ordinal;
        r.weekday = *weekday;
        break;
    }
    case RecurrenceKind::Hours: {
        const auto hours = FloatOf(p);
        if (!hours) {
            Say(why, p.IsEmpty() || p.IsNull() ? "no hour interval" : "hour interval is not a number");
            return std::nullopt;
        }
        r.hours = *hours;
        break;
    }
    }
    // The shared checks run again here. For Hours this adds the positive, size and one-second
    // limits, since FloatOf accepts any finite number.
    if (!CheckRecurrence(r, why))
        return std::nullopt;
    return r;
}

// Layout: ["Y", "HH:MM", recurrence array, range array]. The range is [start YYYYMMDD, end kind
// 0..2], plus a run count or end day at index 2 for the kinds that need one.
std::optional<Period> ReadPeriod(const Variant& periodArray, std::string* why) {
    if (!HasIndexes(periodArray, 3)) {
        Say(why, "the period is not an array of four elements (0..3)");
        return std::nullopt;
    }
    const auto mark = TextOf(periodArray[0]);
    if (!mark || *mark != "Y") {
        Say(why, "the period is not marked \"Y\"");
        return std::nullopt;
    }
    Period p;
    const auto time = TextOf(periodArray[1]);
    // A time that is not text, and one without ':', both give the same HH:MM message.
    const std::size_t colon = time ? time->find(':') : std::string::npos;
    if (colon == std::string::npos) {
        Say(why, "the time of day is not HH:MM");
        return std::nullopt;
    }
    const std::string_view hh = std::string_view(*time).substr(0, colon);
    const std::string_view mm = std::string_view(*time).substr(colon + 1);
    // One or two digits on each side, so "7:5" reads as 07:05. Values such as "25:00" pass here
    // and are refused later by CheckPeriod.
    if (hh.empty() || hh.size() > 2 || mm.empty() || mm.size() > 2 || !AllDigits(hh) || !AllDigits(mm)) {
        Say(why, "the time of day is not HH:MM");
        return std::nullopt;
    }
    p.hour = TwoOrFour(hh);
    p.minute = TwoOrFour(mm);

    std::string reason;
    // Reads into a local reason so the recurrence's message can be prefixed before it reaches why.
    const auto recurrence = ReadRecurrence(periodArray[2], &reason);
    if (!recurrence) {
        Say(why, "recurrence: " + reason);
        return std::nullopt;
    }
    p.recurrence = *recurrence;

    const Variant& range = periodArray[3];
    if (!HasIndexes(range, 1)) {
        Say(why, "the cycle range is not an array of a start day and an end kind");
        return std::nullopt;
    }
    const auto start = TextOf(range[0]);
    if (!start || !ParseDay(*start)) {
        Say(why, "the start day is not a valid YYYYMMDD date");
        return std::nullopt;
    }
    p.range.start = *start;
    const auto end = WholeOf(range[1]);
    if (!end || *end < 0 || *end > 2) {
        Say(why, "unknown kind of cycle range end");
        return std::nullopt;
    }
    p.range.end = static_cast<RangeEnd>(*end);
    if (p.range.end == RangeEnd::AfterRuns) {
        if (!HasIndexes(range, 2)) {
            Say(why, "no number of runs for the end after N runs");
            return std::nullopt;
        }
        const auto runs = WholeOf(range[2]);
        if (!runs || *runs < 1) {
            Say(why, "the number of runs is not a whole number of at least 1");
            return std::nullopt;
        }
        p.range.runs = *runs;
    } else if (p.range.end == RangeEnd::OnDay) {
        const auto endDay = HasIndexes(range, 2) ? TextOf(range[2]) : std::nullopt;
        if (!endDay || !ParseDay(*endDay)) {
            Say(why, "the end day is not a valid YYYYMMDD date");
            return std::nullopt;
        }
        p.range.endDay = *endDay;
    }
    if (!CheckPeriod(p, why))
        return std::nullopt;
    return p;
}

// ---- public: run days and runs ----------------------------------------------------------

std::string FirstRunDay(const std::string& startYYYYMMDD, const Recurrence& r) {
    // Hourly recurrences have no run day and give an empty text. So does a start that is not a
    // date, or a recurrence that fails its checks.
    const auto start = ParseDay(startYYYYMMDD);
    if (!start || r.kind == RecurrenceKind::Hours || !CheckRecurrence(r, nullptr))
        return {};
    std::optional<sys_days> first;
    switch (r.kind) {
    case RecurrenceKind::Days:
        first = start;
        break;
    case RecurrenceKind::Weeks: {
        // The weekday still to come in the start's week, else in the N-th week on.
        const int startWeekday = Weekday0(*start);
        // Example: a Wednesday (3) start with Monday (1) every 2 weeks: 1 < 3, so weeks = 2 and
        // the offset is 14 - 2 = 12 days. Friday (5) every 2 weeks gives weeks = 1 and an offset
        // of 7 + 2 = 9 days.
        const long long weeks = r.weekday < startWeekday ? r.every : r.every - 1LL;
        first = AddDays(*start, 7 * weeks + (r.weekday - startWeekday));
        break;
    }
    case RecurrenceKind::Months: {
        const MonthIndex startMonth = MonthOf(*start);
        if (!r.onWeekday) {
            const unsigned startDay = static_cast<unsigned>(year_month_day{*start}.day());
            // The first month is every - 1 months on when the month day has not yet passed, and
            // every months on otherwise. From 20240115, day 20 every 1 gives 20240120, day 10
            // gives 20240210, and day 20 every 3 gives 20240320.
            const long long months =
                static_cast<unsigned>(r.monthDay) >= startDay ? r.every - 1LL : r.every;
            const auto month = AddMonths(startMonth, months);
            if (month)
                first = DayIn(*month, static_cast<unsigned>(r.monthDay));
            break;
        }
        // The candidate in the (every - 1)-th month may fall before the start; in that case the
        // month every months on is used instead.
        const auto month = AddMonths(startMonth, r.every - 1LL);
        if (!month)
            break;
        const sys_days candidate = NthWeekday(*month, r.ordinal, r.weekday);
        if (candidate >= *start) {
            first = candidate;
            break;
        }
        const auto later = AddMonths(startMonth, r.every);
        if (later)
            first = NthWeekday(*later, r.ordinal, r.weekday);
        break;
    }
    case RecurrenceKind::Hours:
        break;
    }
    return first ? DayText(*first) : std::string();
}

// Steps from the given run day. The monthly day is re-clamped from monthDay each time, so day 31
// gives 20240131, 20240229, 20240331 rather than staying on the 29th.
std::string NextRunDay(const std::string& runDay, const Recurrence& r) {
    const auto day = ParseDay(runDay);
    if (!day || r.kind == RecurrenceKind::Hours || !CheckRecurrence(r, nullptr))
        return {};
    std::optional<sys_days> next;
    switch (r.kind) {
    case RecurrenceKind::Days:
        next = AddDays(*day, r.every);
        break;
    case RecurrenceKind::Weeks:
        next = AddDays(*day, 7LL * r.every);
        break;
    case RecurrenceKind::Months: {
        const auto month = AddMonths(MonthOf(*day), r.every);
        if (month)
            next = r.onWeekday ? NthWeekday(*month, r.ordinal, r.weekday)
                               : DayIn(*month, static_cast<unsigned>(r.monthDay));
        break;
    }
    case RecurrenceKind::Hours:
        break;
    }
    return next ? DayText(*next) : std::string();
}

// Two digits each: hour 7 and minute 5 give "07:05".
std::string Run::Time() const {
    return Digits(hour, 2) + ":" + Digits(minute, 2);
}

// The 14-digit YYYYMMDDHHMMSS form that ParseMoment reads back.
std::string Run::Moment() const {
    return day + Digits(hour, 2) + Digits(minute, 2) + Digits(second, 2);
}

// Returns at most count runs, capped by kMaxRuns and, for AfterRuns, by the range's run count.
// Hourly periods start at the submission moment itself. Other kinds start at the FirstRunDay of
// the range start and ignore submissionMoment.
std::vector<Run> NextRuns(const Period& period, int count, const std::string& submissionMoment,
                          std::string* why) {
    std::vector<Run> runs;
    if (count < 1) {
        Say(why, "no runs were asked for");
        return runs;
    }
    if (!CheckPeriod(period, why))
        return runs;
    int limit = std::min(count, kMaxRuns);
    if (period.range.end == RangeEnd::AfterRuns)
        limit = std::min(limit, period.range.runs);

    std::optional<Run> run;
    if (period.recurrence.kind == RecurrenceKind::Hours) {
        const auto moment = ParseMoment(submissionMoment);
        if (!moment) {
            Say(why, "the submission moment \"" + submissionMoment + "\" is not YYYYMMDDHHMMSS");
            return runs;
        }
        run = RunAt(*moment);
    } else {
        const std::string first = FirstRunDay(period.range.start, period.recurrence);
        if (first.empty()) {
            Say(why, "no first run day: the next run day after " + period.range.start +
                         " lies past the calendar's end");
            return runs;
        }
        run = Run{first, period.hour, period.minute, 0};
    }
    // An end day before the very first run is reported as an error. Later runs past the end only
    // stop the loop, without a reason.
    if (PastEnd(period, run->day)) {
        Say(why, "the end day " + period.range.endDay + " lies before the first run day " + run->day);
        return runs;
    }
    // Capped at 64, so a large limit reserves no more than 64 slots up front.
    runs.reserve(static_cast<std::size_t>(std::min(limit, 64)));
    // The loop also stops when NextOf returns nullopt at the calendar's end. The next run is
    // computed only while another is still wanted.
    while (run && !PastEnd(period, run->day) && static_cast<int>(runs.size()) < limit) {
        runs.push_back(*run);
        if (static_cast<int>(runs.size()) < limit)
            run = NextOf(period, *run);
    }
    return runs;
}

// The previous run's parts are checked here because MomentOf assumes a valid day. The result
// respects the end day, but an AfterRuns count is not checked here.
std::optional<Run> RunAfter(const Period& period, const Run& previous, std::string* why) {
    if (!CheckPeriod(period, why))
        return std::nullopt;
    if (!ParseDay(previous.day) || previous.hour < 0 || previous.hour > 23 || previous.minute < 0 ||
        previous.minute > 59 || previous.second < 0 || previous.second > 59) {
        Say(why, "the previous run \"" + previous.Moment() + "\" is not a valid moment");
        return std::nullopt;
    }
    const auto next = NextOf(period, previous);
    if (!next) {
        Say(why, "the next run lies past the calendar's end");
        return std::nullopt;
    }
    if (PastEnd(period, next->day)) {
        Say(why, "the next run day " + next->day + " lies after the end day " + period.range.endDay);
        return std::nullopt;
    }
    return next;
}

// ---- public: dynamic dates ---------------------------------------------------------------

std::string ShiftDynamicDate(const std::string& base, const std::string& n1, const std::string& unitIndex,
                             const std::string& n2, const std::string& modeIndex) {
    // N1 is read first because both branches need it; N2 is read only where mode 0 uses it.
    const auto first = WholeNumberField(n1);
    if (!first)
        return {};
    if (base.size() < 7) {
        // A month: N1 months on; the rest plays no part.
        if (base.size() != 6 || !AllDigits(base))
            return {};
        // Example: "202311" with N1 "3" gives 202402. Appending "01" only makes ParseDay accept
        // the month.
        const auto day = ParseDay(base + "01");
        const auto month = day ? AddMonths(MonthOf(*day), *first) : std::nullopt;
        if (!month)
            return {};
        return Digits(month->Year(), 4) + Digits(month->Month(), 2);
    }
    const auto day = ParseDay(base);
    if (!day)
        return {};
    std::optional<sys_days> result;
    // For months, the day of the month is kept and clamped, so 20240131 plus one month is
    // 20240229. Then mode 0 adds N2 days, mode 1 takes the 1st and mode 2 the last day of that
    // month.
    if (unitIndex == "1") {
        const auto month = AddMonths(MonthOf(*day), *first);
        if (!month)
            return {};
        const sys_days reached = DayIn(*month, static_cast<unsigned>(year_month_day{*day}.day()));
        if (modeIndex == "0") {
            const auto plus = WholeNumberField(n2);
            if (!plus)
                return {};
            result = AddDays(reached, *plus);
        } else if (modeIndex == "1") {
            result = DayIn(*month, 1);
        } else if (modeIndex == "2") {
            result = DayIn(*month, 31);
        }
    } else if (unitIndex == "0") {
        // For weeks, mode 0 adds 7 * N1 + N2 days in one step. Modes 1 and 2 first move N1 weeks,
        // then go to that week's Sunday or Saturday: from Wednesday 20240103 with N1 1 the result
        // is 20240110, then 20240107 or 20240113.
        const long long weeks = 7LL * *first;
        if (modeIndex == "0") {
            const auto plus = WholeNumberField(n2);
            if (!plus)
                return {};
            result = AddDays(*day, weeks + *plus);
        } else if (modeIndex == "1" || modeIndex == "2") {
            // Weeks run from Sunday to Saturday.
            const auto reached = AddDays(*day, weeks);
            if (reached)
                result = AddDays(*reached, (modeIndex == "1" ? 0 : 6) - Weekday0(*reached));
        }
    }
    // A unit or mode outside these texts leaves result empty, as does any step that leaves the
    // calendar, and then an empty text is returned.
    return result ? DayText(*result) : std::string();
}

// Field layout: kind, control, begin shift (5 fields), an end shift (5 more) for ranges, D or M,
// then the option index. That makes 9 fields for a single date and 14 for a range, and fields
// after those are ignored. A record exactly one field short is taken to lack only its index, which
// is the form FormatDynamicField writes without it.
std::optional<DynamicField> ReadDynamicField(const std::string& record, std::string* why) {
    const auto f = SplitFields(record);
    DynamicField field;
    if (f[0] != "1" && f[0] != "0") {
        Say(why, "the record's kind is not 1 (single date) or 0 (date range)");
        return std::nullopt;
    }
    field.range = f[0] == "0";
    const std::size_t need = field.range ? 14 : 9;
    if (f.size() < need) {
        Say(why, f.size() == need - 1 ? "the record has no option index"
                                      : "the record has " + std::to_string(f.size()) + " fields, not " +
                                            std::to_string(need));
        return std::nullopt;
    }
    field.control = std::string(f[1]);
    if (field.control.empty()) {
        Say(why, "the record names no control");
        return std::nullopt;
    }
    // The D/M field sits just before the index: field 7 for a single date, field 12 for a range.
    const std::size_t unitField = need - 2;  // "D" or "M"
    if (f[unitField] != "D" && f[unitField] != "M") {
        Say(why, field.control + ": the field kind is not D (day) or M (month)");
        return std::nullopt;
    }
    field.month = f[unitField] == "M";
    const auto begin = ReadShift(f, 2, field.month, field.control + (field.range ? ": begin" : ":"), why);
    if (!begin)
        return std::nullopt;
    field.shift = *begin;
    if (field.range) {
        const auto end = ReadShift(f, 7, field.month, field.control + ": end", why);
        if (!end)
            return std::nullopt;
        field.endShift = *end;
    }
    const auto index = WholeNumberField(f[need - 1]);
    if (!index || *index < 0) {
        Say(why, field.control + ": the option index is not a whole number of at least 0");
        return std::nullopt;
    }
    field.optionIndex = *index;
    return field;
}

// Writes the layout ReadDynamicField reads. Without the option index the record is one field
// short.
std::string FormatDynamicField(const DynamicField& field, bool withOptionIndex) {
    const std::string sep(1, kFieldSep);
    std::string r = std::string(field.range ? "0" : "1") + sep + field.control + sep + ShiftFields(field.shift);
    if (field.range)
        r += sep + ShiftFields(field.endShift);
    r += sep + (field.month ? "M" : "D");
    if (withOptionIndex)
        r += sep + std::to_string(field.optionIndex);
    return r;
}

// Expects [count, record 1, ..., record count]; elements after the last counted record are
// ignored. A failing record's reason is prefixed with its 1-based position.
std::optional<std::vector<DynamicField>> ReadDynamicFields(const Variant& dynamicArray, std::string* why) {
    if (!HasIndexes(dynamicArray, 0)) {
        Say(why, "the dynamic fields are not an array starting with their count");
        return std::nullopt;
    }
    const auto count = WholeOf(dynamicArray[0]);
    if (!count || *count < 0) {
        Say(why, "the count of dynamic fields is not a whole number of at least 0");
        return std::nullopt;
    }
    if (*count > dynamicArray.HighBound()) {
        Say(why, "the count of dynamic fields (" + std::to_string(*count) + ") is larger than the array (" +
                     std::to_string(dynamicArray.HighBound()) + ")");
        return std::nullopt;
    }
    std::vector<DynamicField> fields;
    fields.reserve(static_cast<std::size_t>(*count));
    for (int i = 1; i <= *count; ++i) {
        const auto text = TextOf(dynamicArray[i]);
        std::string reason;
        const auto field = text ? ReadDynamicField(*text, &reason) : std::nullopt;
        if (!field) {
            Say(why, "dynamic field " + std::to_string(i) + ": " + (text ? reason : "not a text"));
            return std::nullopt;
        }
        fields.push_back(*field);
    }
    return fields;
}

std::optional<Variant> ApplyDynamicDates(const Variant& optionValues, const Variant& dynamicArray,
                                         const std::string& runDay, std::string* why) {
    // Only the rewritten option values are kept; the parsed fields are dropped.
    auto applied = Apply(optionValues, dynamicArray, runDay, why);
    if (!applied)
        return std::nullopt;
    return std::move(applied->values);
}

// Gives, in record order, the shown text of each field's option after shifting: begin and end for
// ranges, a single value otherwise.
std::optional<std::vector<DynamicValue>> DynamicValuesForRun(const Variant& optionValues,
                                                             const Variant& dynamicArray,
                                                             const std::string& runDay, std::string* why) {
    const auto applied = Apply(optionValues, dynamicArray, runDay, why);
    if (!applied)
        return std::nullopt;
    std::vector<DynamicValue> shown;
    shown.reserve(applied->fields.size());
    for (const DynamicField& f : applied->fields) {
        DynamicValue v;
        v.control = f.control;
        v.range = f.range;
        v.month = f.month;
        const Variant& value = applied->values[f.optionIndex];
        if (f.range) {
            v.begin = ShownText(value[1]);
            v.end = ShownText(value[2]);
        } else {
            v.value = ShownText(value);
        }
        shown.push_back(std::move(v));
    }
    return shown;
}

// Each run is computed from the same original optionValues, not from the previous run's result.
// Any failure gives an empty list with why set, even when one run's dynamic values fail after
// others succeeded.
std::vector<PreviewRun> Preview(const Variant& periodArray, const Variant& dynamicArray,
                                const Variant& optionValues, int count,
                                const std::string& submissionMoment, std::string* why) {
    std::vector<PreviewRun> out;
    const auto period = ReadPeriod(periodArray, why);
    if (!period)
        return out;
    const std::vector<Run> runs = NextRuns(*period, count, submissionMoment, why);
    for (const Run& run : runs) {
        auto values = DynamicValuesForRun(optionValues, dynamicArray, run.day, why);
        if (!values)
            return {};
        out.push_back({run, std::move(*values)});
    }
    return out;
}

}  // namespace kv::schedule
