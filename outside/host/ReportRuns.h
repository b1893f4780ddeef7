// The report runs the host sees appear in the report folder (kv/ReportFiles.h):
// what a direct query produced, and the run of a queued job once the server has
// run it.
#pragma once

#include <QString>
#include <QStringList>

#include <set>
#include <string>

namespace kv::host {

// The stems of the runs in folder: every report PDF but direct print's.
std::set<std::string> ReportRunStems(const std::string& folder);

// The files of a run that exist, as the server module names them: the PDF, the
// workbook and the web page.
QStringList ReportRunFiles(const std::string& folder, const std::string& stem);

// Waits at most `milliseconds` for the run of job `jobNo` (its PDF and workbook),
// processing events meanwhile; its stem, or "" when it did not appear in time.
std::string WaitForJobRun(const std::string& folder, const std::string& jobNo, int milliseconds);

}  // namespace kv::host
