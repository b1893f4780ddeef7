// The payroll report's job as the option dialog hands it to the server module:
// the 12-element job array [JobNo, ExtName, CompanyID, UserID, DbName,
// Conditions, Flag, JobKind, FileBase, ProductID, RequestBuilt, UI code page] read
// into plain values. The array comes from outside the module (a host, a queued
// request), so every element is checked and a wrong shape raises EJobArrayError
// naming the element; nothing here touches a file or a database. No Qt: the fuzz
// target drives the reader alone.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kv/Variant.h"

namespace kv::payroll {

class EJobArrayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A selection panel's value: everything (no value, or a list without rows), a
// range (an empty end is open), or a list of keys (the rows' captions, trimmed).
struct PanelFilter {
    enum class Kind { All, Range, List };
    Kind kind = Kind::All;
    std::string begin, end;
    std::vector<std::string> keys;

    bool Accepts(std::string_view key) const;
};

// Footer or sign-off: [check box caption, every page, number, line 1..3].
struct NoteBlock {
    bool everyPage = false;
    std::string id;
    std::vector<std::string> lines;  // the non-empty lines, in order
};

// Output bits of the job's Flag element.
enum OutputBits { kOutputFile = 1, kOutputHtml = 2, kOutputPrint = 4 };

struct PayrollJob {
    std::string jobNo, extName, companyID, userID, dbName, jobKind, fileBase, uiCodePage;
    int outputs = kOutputFile;  // Flag's three low bits; a Boolean true is 1
    int productID = 0;
    bool requestBuilt = false;

    PanelFilter companies, departments, employees;
    int layout = 1;  // 1 brief, 2 detailed
    std::string layoutText;
    int yearMonth = 0;  // YYYYMM
    int period = 3;     // 1 first half, 2 second half, 3 whole month (every period of the month)
    std::string periodText;
    NoteBlock signOff, footer;
    int dateType = 1;       // 1 YYYY/MM/DD, 2 MM/DD/YYYY, 3 DD/MM/YYYY, 4 and 5 Minguo year (2 or 3 digits)
    std::string printDate;  // YYYYMMDD; empty means the day of the run

    bool Html() const { return (outputs & kOutputHtml) || jobKind == "CR"; }
    bool Print() const { return (outputs & kOutputPrint) != 0; }
};

// Turns a text of the given code page ("936", "950", ...) that is not UTF-8 into
// UTF-8. Without one, such bytes become U+FFFD.
using CodePageDecoder = std::function<std::string(std::string_view bytes, const std::string& codePage)>;

// Reads the job array. EJobArrayError with a message naming the element for an
// array of another shape or kind, a value of the wrong kind, a pay year-month that
// is not YYYYMM, a period outside 1..3, a layout outside 1..2, a date type outside
// 1..5 or a print date that is not a real YYYYMMDD date. Condition texts may be
// UTF-8 or code-page bytes; panel values are the request's entries ([0x04, begin,
// end], [0x05, row, ...]) or a panel's saved-value text (fields split by 0x03,
// rows ended by 0x04, sub-items led by 0x01).
PayrollJob ReadPayrollJob(const Variant& job, const CodePageDecoder& decode = {});

// A print date (YYYYMMDD) in the date type's style with '/' between the parts;
// "" for a text that is not a date.
std::string FormatPrintDate(const std::string& yyyymmdd, int dateType);

}  // namespace kv::payroll
