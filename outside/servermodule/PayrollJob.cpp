/*
 * Turns the host's 12-element job array into a PayrollJob, checking each element and raising
 * EJobArrayError that names the element on any mismatch. ReadPayrollJob slices the array with
 * Reader::Items and reads every element through one Reader. It sets the Reader's code page from
 * element 11 first, so that each later text conversion can fall back to the decoder for that code
 * page before repairing bytes to U+FFFD. Panel conditions arrive either as request arrays led by a
 * mark character or as saved-value text split on control characters. Both forms end up in a
 * PanelFilter, which Accepts later matches keys against.
 */
#include "PayrollJob.h"

#include <algorithm>
#include <cstdio>

#include "kv/Utf8.h"

namespace kv::payroll {

namespace {

// kRangeMark and kRowEnd are the same byte but never meet: the first is compared with a whole
// array element, the second splits saved-value text.
const char kRangeMark = '\x04';
const char kListMark = '\x05';
const char kFieldSeparator = '\x03';
const char kRowEnd = '\x04';
const char kSubItem = '\x01';

// Being [[noreturn]] lets Text's default case and Integer's catch block end without a return
// statement.
[[noreturn]] void Fail(const std::string& what) { throw EJobArrayError("payroll job: " + what); }

// Invalid sequences become U+FFFD, one per byte, so a damaged text still shows.
std::string RepairUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The lead byte gives the sequence length, and 0 marks a continuation byte or a byte of
        // 0xF8 and above. For example, "A" followed by a lone 0xC3 at the end keeps the A; 0xC3
        // asks for 2 bytes but only 1 remains, so it becomes a single U+FFFD.
        std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length && i + length <= bytes.size() && IsValidUtf8(bytes.substr(i, length))) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// Only ASCII space, tab, CR and LF count as blank. The text is taken by value so callers can move
// into it; the end is cut first, then the start.
std::string Trimmed(std::string text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    return text.substr(start);
}

// Always returns at least one part, even for an empty text, so callers may read [0] without
// checking. An empty text gives {""}, and two separators in a row give an empty part between them.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

// An empty text is false; a sign or a space also makes it false, so callers strip '-' themselves.
bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Years run from 1 to 9999. February gets its 29th day only in leap years: 2000 is leap (divisible
// by 400), while 1900 is not (divisible by 100 but not by 400).
bool ValidDate(int y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    return d <= days[m - 1] + (m == 2 && LeapYear(y) ? 1 : 0);
}

// Holds only a reference to the decoder, so the decoder must outlive the Reader. codePage must be
// set before Text meets bytes that are not UTF-8.
class Reader {
public:
    Reader(const CodePageDecoder& decode) : decode_(decode) {}
    std::string codePage;

    // A text element: text, a number (as its decimal text), or nothing ("").
    std::string Text(const Variant& v, const std::string& what) const {
        switch (v.Type()) {
        case VarType::Empty:
        case VarType::Null: return {};
        case VarType::String:
        case VarType::Bytes: {
            const std::string bytes = v.ToString();
            if (IsValidUtf8(bytes)) return bytes;
            if (decode_) {
                const std::string decoded = decode_(bytes, codePage);
                if (IsValidUtf8(decoded)) return decoded;
            }
            return RepairUtf8(bytes);
        }
        case VarType::Int: return std::to_string(v.ToInt());
        case VarType::Bool: return v.ToBool() ? "True" : "False";
        default: Fail(what + " must be a text, not " + Kind(v));
        }
    }

    int Integer(const Variant& v, const std::string& what) const {
        if (v.IsArray() || v.Type() == VarType::Dispatch) Fail(what + " must be a whole number, not " + Kind(v));
        // Accepts only a whole double within int range: 3.0 gives 3, while 3.5 raises. NaN also
        // raises, because every comparison with it is false.
        if (v.Type() == VarType::Double) {
            const double d = v.ToDouble();
            if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != static_cast<double>(static_cast<int>(d)))
                Fail(what + " must be a whole number");
            return static_cast<int>(d);
        }
        // A text may carry one leading '-' and at most nine digits, so stoi cannot overflow.
        // "-123" gives -123, while "+5" and "1234567890" raise.
        if (v.IsText()) {
            const std::string text = Trimmed(Text(v, what));
            const bool negative = !text.empty() && text[0] == '-';
            const std::string digits = negative ? text.substr(1) : text;
            if (!AllDigits(digits) || digits.size() > 9) Fail(what + " must be a whole number, not \"" + text + "\"");
            const int value = std::stoi(digits);
            return negative ? -value : value;
        }
        // Any other kind goes through ToInt, and any exception from it is rethrown as
        // EJobArrayError.
        try {
            return v.ToInt();
        } catch (const std::exception&) {
            Fail(what + " must be a whole number, not " + Kind(v));
        }
    }

    // The text is compared without regard to case, and a blank text means false. For non-text
    // values other than Boolean, any nonzero whole number is true, so 2.0 reads as true.
    bool Boolean(const Variant& v, const std::string& what) const {
        if (v.IsText()) {
            std::string text = Trimmed(Text(v, what));
            std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
            if (text == "true" || text == "y" || text == "1") return true;
            if (text == "false" || text == "n" || text == "0" || text.empty()) return false;
            Fail(what + " must be true or false, not \"" + text + "\"");
        }
        if (v.Type() == VarType::Bool) return v.ToBool();
        return Integer(v, what) != 0;
    }

    // [index, text] of a radio group or a drop-down list.
    std::pair<int, std::string> Choice(const Variant& v, const std::string& what) const {
        const std::vector<Variant> items = Items(v, what, 1);
        return {Integer(items[0], what + " (its index)"), items.size() > 1 ? Text(items[1], what + " (its text)") : ""};
    }

    // Empty or Null gives the defaults. Element 0 (the caption) is never read. At most three lines
    // are taken, from elements 3 to 5; lines that are blank after trimming are dropped, but the
    // lines kept are not trimmed.
    NoteBlock Note(const Variant& v, const std::string& what) const {
        NoteBlock note;
        if (v.IsEmpty() || v.IsNull()) return note;
        const std::vector<Variant> items = Items(v, what, 2);
        note.everyPage = Boolean(items[1], what + " (every page)");
        if (items.size() > 2) note.id = Trimmed(Text(items[2], what + " (its number)"));
        for (std::size_t i = 3; i < items.size() && i < 6; ++i) {
            std::string line = Text(items[i], what + " (line " + std::to_string(i - 2) + ")");
            if (!Trimmed(line).empty()) note.lines.push_back(std::move(line));
        }
        return note;
    }

    // A text is a saved panel value; an array must start with a single mark character. A list with
    // no usable rows stays Kind::All and so accepts everything.
    PanelFilter Panel(const Variant& v, const std::string& what) const {
        PanelFilter filter;
        if (v.IsEmpty() || v.IsNull()) return filter;
        if (v.IsText()) return SavedPanelValue(Text(v, what), what);
        const std::vector<Variant> items = Items(v, what, 1);
        // A first element that is not text gives an empty mark, which then fails the list check
        // below.
        const std::string mark = items[0].IsText() ? items[0].ToString() : std::string();
        if (mark == std::string(1, kRangeMark)) {
            if (items.size() != 3) Fail(what + ": a range has a begin and an end");
            filter.kind = PanelFilter::Kind::Range;
            filter.begin = Trimmed(Text(items[1], what + " (range begin)"));
            filter.end = Trimmed(Text(items[2], what + " (range end)"));
            return filter;
        }
        if (mark != std::string(1, kListMark)) Fail(what + " is neither a range [0x04, begin, end] nor a list [0x05, rows]");
        for (std::size_t i = 1; i < items.size(); ++i) {
            const std::string row = what + " (row " + std::to_string(i) + ")";
            // Each row is either its caption or an array whose first element is the caption.
            const Variant caption = items[i].IsArray() ? Items(items[i], row, 1)[0] : items[i];
            AddKey(filter, Text(caption, row));
        }
        if (!filter.keys.empty()) filter.kind = PanelFilter::Kind::List;
        return filter;
    }

    // Copies from LowBound to HighBound, so the first element is always at index 0 whatever the
    // array's lower bound is.
    static std::vector<Variant> Items(const Variant& v, const std::string& what, std::size_t atLeast) {
        if (!v.IsArray() || v.DimCount() != 1) Fail(what + " must be a one-dimensional array, not " + Kind(v));
        std::vector<Variant> items;
        for (int i = v.LowBound(); i <= v.HighBound(); ++i) items.push_back(v[i]);
        if (items.size() < atLeast)
            Fail(what + " must have at least " + std::to_string(atLeast) + " element" + (atLeast > 1 ? "s" : ""));
        return items;
    }

    // Used only to build error messages; a type not listed here reads as "a value".
    static std::string Kind(const Variant& v) {
        switch (v.Type()) {
        case VarType::Empty: return "nothing";
        case VarType::Null: return "null";
        case VarType::Bool: return "a Boolean";
        case VarType::Int: return "an integer";
        case VarType::Double: return "a number";
        case VarType::Date: return "a date";
        case VarType::String:
        case VarType::Bytes: return "a text";
        case VarType::Array: return "an array";
        case VarType::Dispatch: return "an object";
        }
        return "a value";
    }

private:
    // Keys are trimmed, and empty or repeated keys are dropped. First-seen order is kept, and the
    // search for repeats is linear.
    static void AddKey(PanelFilter& filter, std::string key) {
        key = Trimmed(std::move(key));
        if (!key.empty() && std::find(filter.keys.begin(), filter.keys.end(), key) == filter.keys.end())
            filter.keys.push_back(std::move(key));
    }

    // Each row ends with kRowEnd, and its caption is the text before the first kSubItem. For
    // example, "A", 0x01, "x", 0x04, "B", 0x04 gives the keys A and B; the empty piece after the
    // last row end is skipped.
    static void AddRows(PanelFilter& filter, const std::string& rows) {
        for (const std::string& row : Split(rows, kRowEnd))
            if (!row.empty()) AddKey(filter, Split(row, kSubItem)[0]);
        if (!filter.keys.empty()) filter.kind = PanelFilter::Kind::List;
    }

    static PanelFilter SavedPanelValue(const std::string& text, const std::string& what) {
        PanelFilter filter;
        if (Trimmed(text).empty()) return filter;
        const std::vector<std::string> fields = Split(text, kFieldSeparator);
        const std::string style = Trimmed(fields[0]);
        // A missing field reads as "", so an sp_Range without bounds is a range that is open at
        // both ends and accepts everything.
        auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
        auto range = [&](std::size_t first) {
            filter.kind = PanelFilter::Kind::Range;
            filter.begin = Trimmed(field(first));
            filter.end = Trimmed(field(first + 1));
        };
        if (style == "sp_Range") {
            range(1);
        } else if (style == "sp_Discrete") {
            AddRows(filter, field(1));
        } else if (style == "sp_UserChoice") {
            // A user choice has True or False in field 1: True reads a range from fields 2 and 3,
            // and False reads rows from field 2.
            const std::string choice = Trimmed(field(1));
            if (choice == "True") range(2);
            else if (choice == "False") AddRows(filter, field(2));
            else Fail(what + ": a saved user-choice value needs True or False, not \"" + choice + "\"");
        } else {
            // The style is cut to 40 bytes and then repaired, so the message stays valid UTF-8
            // even when the cut splits a character.
            Fail(what + " is no selection panel value (style \"" + RepairUtf8(style.substr(0, 40)) + "\")");
        }
        return filter;
    }

    const CodePageDecoder& decode_;
};

}  // namespace

bool PanelFilter::Accepts(std::string_view key) const {
    switch (kind) {
    case Kind::All: return true;
    // Keys are compared byte by byte as text, not as numbers: "10" comes before "9", so the range
    // "1".."5" accepts "10". An empty bound leaves that side open.
    case Kind::Range: return (begin.empty() || key >= begin) && (end.empty() || key <= end);
    case Kind::List: return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
    return false;
}

// Elements are read in this order: the code page first, because any later Text call may need it to
// decode code-page bytes.
PayrollJob ReadPayrollJob(const Variant& job, const CodePageDecoder& decode) {
    if (!job.IsArray() || job.DimCount() != 1)
        Fail("the job must be a one-dimensional array, not " + Reader::Kind(job));
    // atLeast is 0 here because the exact count is checked on the next line.
    const std::vector<Variant> e = Reader::Items(job, "the job", 0);
    if (e.size() != 12)
        Fail("a report job has 12 elements [JobNo, ExtName, CompanyID, UserID, DbName, Conditions, Flag, JobKind, "
             "FileBase, ProductID, RequestBuilt, UI code page], this one has " +
             std::to_string(e.size()));
    Reader r(decode);
    r.codePage = Trimmed(r.Text(e[11], "the UI code page (element 11)"));
    PayrollJob out;
    out.uiCodePage = r.codePage;
    out.jobNo = r.Text(e[0], "JobNo (element 0)");
    out.extName = Trimmed(r.Text(e[1], "ExtName (element 1)"));
    out.companyID = Trimmed(r.Text(e[2], "CompanyID (element 2)"));
    out.userID = Trimmed(r.Text(e[3], "UserID (element 3)"));
    out.dbName = Trimmed(r.Text(e[4], "DbName (element 4)"));
    // An empty Flag means file output only. A Boolean is 1 or 0. Otherwise only the low three bits
    // are kept: 13 gives 5, which is file plus print, and 0 sets no output bit.
    if (e[6].IsEmpty()) {
        out.outputs = kOutputFile;
    } else {
        const int flag = e[6].Type() == VarType::Bool ? (e[6].ToBool() ? 1 : 0) : r.Integer(e[6], "Flag (element 6)");
        if (flag < 0) Fail("Flag (element 6) must not be negative");
        out.outputs = flag & 7;
    }
    out.jobKind = Trimmed(r.Text(e[7], "JobKind (element 7)"));
    // Upper-casing makes a "cr" JobKind count as "CR" for PayrollJob::Html.
    std::transform(out.jobKind.begin(), out.jobKind.end(), out.jobKind.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    out.fileBase = r.Text(e[8], "FileBase (element 8)");
    // An empty ProductID gives 0; any other value must be a whole number.
    out.productID = e[9].IsEmpty() ? 0 : r.Integer(e[9], "ProductID (element 9)");
    out.requestBuilt = r.Boolean(e[10], "RequestBuilt (element 10)");

    // Needs at least 10 conditions and ignores any beyond that; condition(n) counts from 1.
    const std::vector<Variant> c = Reader::Items(e[5], "Conditions (element 5)", 10);
    auto condition = [&](int index) -> const Variant& { return c[static_cast<std::size_t>(index - 1)]; };
    out.companies = r.Panel(condition(1), "condition 1 (companies)");
    out.departments = r.Panel(condition(2), "condition 2 (departments)");
    out.employees = r.Panel(condition(3), "condition 3 (employees)");

    const auto [layout, layoutText] = r.Choice(condition(4), "condition 4 (layout)");
    if (layout != 1 && layout != 2) Fail("condition 4 (layout) must be 1 (brief) or 2 (detailed), not " + std::to_string(layout));
    out.layout = layout;
    out.layoutText = layoutText;

    // Exactly six digits are required, with the month checked through ValidDate on day 1. "202413"
    // and "000001" raise, and "202405" is stored as 202405.
    const std::string yearMonth = Trimmed(r.Text(condition(5), "condition 5 (pay year-month)"));
    if (yearMonth.size() != 6 || !AllDigits(yearMonth) || !ValidDate(std::stoi(yearMonth.substr(0, 4)), std::stoi(yearMonth.substr(4)), 1))
        Fail("condition 5 (pay year-month) must be YYYYMM, not \"" + yearMonth + "\"");
    out.yearMonth = std::stoi(yearMonth);

    const auto [period, periodText] = r.Choice(condition(6), "condition 6 (period)");
    if (period < 1 || period > 3) Fail("condition 6 (period) must be 1, 2 or 3, not " + std::to_string(period));
    out.period = period;
    out.periodText = periodText;

    out.signOff = r.Note(condition(7), "condition 7 (sign-off)");
    out.footer = r.Note(condition(8), "condition 8 (footer)");
    const auto [dateType, dateTypeText] = r.Choice(condition(9), "condition 9 (date type)");
    (void)dateTypeText;
    if (dateType < 1 || dateType > 5) Fail("condition 9 (date type) must be 1 to 5, not " + std::to_string(dateType));
    out.dateType = dateType;

    // An empty print date is allowed and later means the day of the run. A non-empty one is
    // checked by formatting it, since FormatPrintDate returns "" for anything that is not a real
    // date.
    out.printDate = Trimmed(r.Text(condition(10), "condition 10 (print date)"));
    if (!out.printDate.empty() && FormatPrintDate(out.printDate, 1).empty())
        Fail("condition 10 (print date) must be YYYYMMDD, not \"" + out.printDate + "\"");
    return out;
}

// For 20240305: type 2 gives "03/05/2024" and type 3 gives "05/03/2024". Type 4 gives "13/03/05"
// (113 % 100) and type 5 gives "113/03/05". Type 1 and any unlisted type give "2024/03/05".
std::string FormatPrintDate(const std::string& date, int dateType) {
    if (date.size() != 8 || !AllDigits(date)) return {};
    const int y = std::stoi(date.substr(0, 4)), m = std::stoi(date.substr(4, 2)), d = std::stoi(date.substr(6, 2));
    if (!ValidDate(y, m, d)) return {};
    char text[32];
    switch (dateType) {
    case 2: std::snprintf(text, sizeof text, "%02d/%02d/%04d", m, d, y); break;
    case 3: std::snprintf(text, sizeof text, "%02d/%02d/%04d", d, m, y); break;
    case 4:
    case 5: {
        // Minguo years count from 1912; earlier dates keep the Gregorian year.
        const int minguo = y > 1911 ? y - 1911 : y;
        // The short style keeps the year's last two digits, as a two-digit field can.
        if (dateType == 4) std::snprintf(text, sizeof text, "%02d/%02d/%02d", minguo % 100, m, d);
        else std::snprintf(text, sizeof text, "%03d/%02d/%02d", minguo, m, d);
        break;
    }
    default: std::snprintf(text, sizeof text, "%04d/%02d/%02d", y, m, d); break;
    }
    return text;
}

}  // namespace kv::payroll
