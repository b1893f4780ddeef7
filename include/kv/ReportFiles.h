// Where a report run's files live and what they are called, in one place: the
// server module writes them, the queue manager's viewer and the report web page
// read them. No Qt here: every side links the SDK alone.
//
// A run is named by its main table, ProgramCode + JobNo + FileBase + ExtName
// (FileBase being ReportKeyOf(JobNo)); the files beside each other in the report
// folder are
//
//     <safe main table>.pdf           the report (always written)
//     <safe main table>.xlsx          the same rows as a workbook (always written)
//     <safe main table>.html          the web page (only when asked for)
//     <safe main table>.print.pdf     what direct print sent when there was no printer
//     <safe main table>.messages.txt  the module's messages, one UTF-8 line each
//
// JobNo, ExtName and a main table read from a web address come from outside, so
// every name goes through SafeReportName: a hostile value cannot name a file
// outside the report folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

enum class ReportFileKind { Pdf, Workbook, Html, PrintPdf, Messages };

// The report folder, first that applies:
//  1. $KVN_REPORT_DIR when set and not empty;
//  2. the registry value "ServerPath" of HKLM\Software\KVN\Vornik (the file at
//     RegistryFile::DefaultPath()), without trailing separators, + "/Report";
//  3. $XDG_DATA_HOME (else $HOME/.local/share, else /tmp) + "/kvn/Report".
// The folder is only named here, not made; writers create it.
std::string ReportFolder();

// The run's file base: JobNo's first 8 characters (bytes; job numbers are ASCII)
// followed by "0001". An empty JobNo (a direct query without logging) gives "0001".
std::string ReportKeyOf(std::string_view jobNo);

// ProgramCode + JobNo + FileBase + ExtName, as given (not made safe).
std::string ReportMainTable(std::string_view programCode, std::string_view jobNo, std::string_view fileBase,
                            std::string_view extName);

// A file-name stem for `name` that stays inside one folder: ASCII letters,
// digits, '-' and '_' are kept, every other byte becomes "%XX" (upper-case hex),
// so '/', '.', '\' and NUL cannot survive and distinct names stay distinct. A
// stem longer than 160 bytes is cut to 160 and followed by '-' and 16 hex
// digits of a hash of the whole name (file names have a 255-byte limit). An
// empty name gives "%".
std::string SafeReportName(std::string_view name);

// The file name (no folder) for a main table and kind: SafeReportName(mainTable)
// + ".pdf" / ".xlsx" / ".html" / ".print.pdf" / ".messages.txt".
std::string ReportFileName(std::string_view mainTable, ReportFileKind kind);

// folder + "/" + ReportFileName(mainTable, kind).
std::string ReportFilePath(const std::string& folder, std::string_view mainTable, ReportFileKind kind);

// For a reader that knows only JobNo and FileBase (the queue manager's OpenReport
// argument): the safe stems of the runs in `folder` whose report PDF's stem
// contains SafeReportName(jobNo + fileBase), newest file first (ties by name).
// Empty when the folder cannot be read. The stems are file-name stems, already
// safe; pass them to ReportStemPath, not to ReportFilePath.
std::vector<std::string> FindReportStems(const std::string& folder, std::string_view jobNo,
                                         std::string_view fileBase);

// folder + "/" + stem + the kind's suffix, for a stem FindReportStems returned.
// A stem that is not a safe stem (it holds a byte SafeReportName would escape,
// other than '%') gives "".
std::string ReportStemPath(const std::string& folder, std::string_view stem, ReportFileKind kind);

}  // namespace kv
