/*
 * Lists the report runs in a folder by the stems of their PDFs, collects the files each run
 * actually has, and polls for a queued job's run. WaitForJobRun rescans the job's stems every
 * kPollMs until one has a workbook or the time runs out.
 */
#include "ReportRuns.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include "kv/ReportFiles.h"

namespace kv::host {

namespace {

constexpr int kPollMs = 200;

// An empty path counts as absent, and isFile rejects directories.
bool Exists(const std::string& path) { return !path.empty() && QFileInfo(QString::fromStdString(path)).isFile(); }

}  // namespace

std::set<std::string> ReportRunStems(const std::string& folder) {
    std::set<std::string> stems;
    const QDir dir(QString::fromStdString(folder));
    for (const QString& file : dir.entryList({QStringLiteral("*.pdf")}, QDir::Files))
        if (!file.endsWith(QLatin1String(".print.pdf"))) stems.insert(file.chopped(4).toStdString());
    return stems;
}

QStringList ReportRunFiles(const std::string& folder, const std::string& stem) {
    QStringList files;
    for (const ReportFileKind kind : {ReportFileKind::Pdf, ReportFileKind::Workbook, ReportFileKind::Html})
        if (const std::string path = ReportStemPath(folder, stem, kind); Exists(path))
            files << QString::fromStdString(path);
    return files;
}

std::string WaitForJobRun(const std::string& folder, const std::string& jobNo, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The module writes each file under a temporary name and renames it, so a
        // file that is there is whole.
        for (const std::string& stem : FindReportStems(folder, jobNo, ReportKeyOf(jobNo)))
            if (Exists(ReportStemPath(folder, stem, ReportFileKind::Workbook))) return stem;
        // The scan runs before this check, so a limit of zero or less still looks once.
        if (clock.elapsed() >= milliseconds) return {};
        // Lets queued events such as timers run while the host waits.
        QCoreApplication::processEvents();
        QThread::msleep(kPollMs);
    }
}

}  // namespace kv::host
