// The queue manager "QueueManagerC.Class1": opens a report run's files for the
// person who asked for them. The report dialog creates one object per opening and
// calls OpenReport([[JobNo, FileBase, UserID, ProductID], UserID, true]); 0 means
// the report is open.
//
// The run's files are found through kv/ReportFiles.h (the report folder, and the
// runs whose stem holds JobNo + FileBase; the newest wins). The PDF is shown in a
// viewer window of this module (ReportViewer.h) with the workbook offered beside
// it; the window outlives the object, which the caller releases at once.
//
// Headless (no one to look at a window) nothing is shown: the file that would have
// been is recorded instead, in the property LastShown and as one line appended to
// <report folder>/QueueManagerC.log ("<local ISO time>\tshown\t<pdf>\t<xlsx or ->").
// Headless means KVN_QUEUEMANAGER_HEADLESS=1, or, when that variable is not set,
// a Qt platform of "offscreen" or "minimal", or a process without a GUI
// application. KVN_QUEUEMANAGER_HEADLESS=0 shows the window on any platform.
//
// Members (names without regard to case):
//   OpenReport(argument) -> integer: 0 opened, 1 the argument is not of the
//     expected shape, 2 no such report, 3 the report file is no readable PDF
//     (checked headless too, so both modes give one verdict).
//   ErrorDescript (read) -> the reason of the last failure, "" after a success.
//   LastShown, LastWorkbook (read) -> the files of the last opening ("" for none).
#pragma once

#include <string>
#include <vector>

#include "kv/Automation.h"
#include "kv/Variant.h"

namespace kv::queuemanager {

inline constexpr const char* kQueueManagerProgId = "QueueManagerC.Class1";

enum OpenResult : int { kOpened = 0, kBadArgument = 1, kNoReport = 2, kCannotOpen = 3 };

// JobNo and FileBase are at most this long; longer ones are no job's.
inline constexpr std::size_t kMaxKeyBytes = 64;

// Where the opened report goes: a window, or only the record (headless).
bool IsHeadless();

class TQueueManager : public IDispatchObject {
public:
    TQueueManager() = default;
    Variant Invoke(const std::string& member, InvokeKind kind, std::vector<Variant>& args) override;

    int OpenReport(const Variant& argument);
    const std::string& ErrorDescript() const { return error_; }
    const std::string& LastShown() const { return lastShown_; }
    const std::string& LastWorkbook() const { return lastWorkbook_; }

private:
    int Fail(int code, std::string why);

    std::string error_;
    std::string lastShown_;
    std::string lastWorkbook_;
};

// A new queue manager; makes a GUI application first when the process has no Qt
// application at all (a host without Qt).
Variant CreateQueueManager();

}  // namespace kv::queuemanager
