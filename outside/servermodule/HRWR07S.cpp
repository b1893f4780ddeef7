// The payroll report's server module: the option dialog loads it by name
// (HRWR07S.so), takes a controller from GetSvrController and runs one job
// through it. A job reads the pay rows for the request's conditions and writes
// the report into the report folder (kv/ReportFiles.h): always the PDF and the
// workbook, the web page and the printout when asked. Finish hands back what
// was produced, or why not.
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStringDecoder>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "PayrollData.h"
#include "PayrollJob.h"
#include "PayrollReport.h"
#include "kv/ReportFiles.h"
#include "kv/ServerModule.h"

namespace kv::payroll {
namespace {

const char* const kProgramCode = "HRWR07";

// Fonts and PDF pages need a GUI application object. A host without one gets a
// headless one (kept for the process); a host with a console-only object cannot
// be given one, and is told so.
void EnsureGuiApplication() {
    if (QCoreApplication::instance()) {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            throw std::runtime_error("the payroll report needs a Qt GUI application object for its fonts and pages");
        return;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "HRWR07S";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);  // NOLINT: intentionally never freed
}

std::string DecodeCodePage(std::string_view bytes, const std::string& codePage) {
    const char* encoding = codePage == "950" ? "Big5" : codePage == "936" || codePage.empty() ? "GB18030" : nullptr;
    if (!encoding) return {};
    QStringDecoder decoder(encoding);
    if (!decoder.isValid()) return {};
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return decoder.hasError() ? std::string() : text.toStdString();
}

class TPayrollController final : public TSvrController {
public:
    std::string Finish() override {
        std::string text;
        for (const std::string& line : messages_) text += (text.empty() ? "" : "\n") + line;
        return text;
    }

    void RunJob(const Variant& job) override {
        try {
            Run(job);
        } catch (const std::exception& e) {
            Note(std::string("the payroll report was not made: ") + e.what());
            SaveMessages();
            throw;
        }
        SaveMessages();
    }

    void Release() override { delete this; }

private:
    void Note(std::string line) { messages_.push_back(std::move(line)); }

    void Run(const Variant& jobArray) {
        // A second job on the same controller must not file its messages under the first one's name.
        mainTable_.clear();
        folder_.clear();
        EnsureGuiApplication();
        const PayrollJob job = ReadPayrollJob(jobArray, DecodeCodePage);
        const std::string fileBase = job.fileBase.empty() ? ReportKeyOf(job.jobNo) : job.fileBase;
        mainTable_ = ReportMainTable(kProgramCode, job.jobNo, fileBase, job.extName);
        folder_ = ReportFolder();

        const PayrollData data = QueryPayroll(job, DatabasePathFor(job.dbName));
        const ReportDocument doc = BuildDocument(job, data, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString());
        if (!QDir().mkpath(QString::fromStdString(folder_)))
            throw std::runtime_error("cannot create the report folder " + folder_);
        auto path = [&](ReportFileKind kind) {
            return QString::fromStdString(ReportFilePath(folder_, mainTable_, kind));
        };
        Note(data.lines.isEmpty() ? "no data for these conditions: the report says so"
                                  : "payroll report: " + std::to_string(data.lines.size()) + " employees");
        WritePdf(doc, path(ReportFileKind::Pdf));
        Note("report: " + path(ReportFileKind::Pdf).toStdString());
        WriteWorkbook(doc, path(ReportFileKind::Workbook));
        Note("workbook: " + path(ReportFileKind::Workbook).toStdString());
        if (job.Html()) {
            WriteHtml(doc, path(ReportFileKind::Html));
            Note("web page: " + path(ReportFileKind::Html).toStdString());
        }
        if (job.Print()) {
            const QString where = PrintReport(doc, path(ReportFileKind::PrintPdf));
            Note("printed: " + where.toStdString());
        }
    }

    // The messages beside the report, for the viewer and the web page; a run
    // whose job could not be read has no name to file them under.
    void SaveMessages() {
        if (mainTable_.empty() || folder_.empty()) return;
        if (!QDir().mkpath(QString::fromStdString(folder_))) return;
        QSaveFile file(QString::fromStdString(ReportFilePath(folder_, mainTable_, ReportFileKind::Messages)));
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(QByteArray::fromStdString(Finish() + "\n"));
        file.commit();
    }

    std::vector<std::string> messages_;
    std::string mainTable_, folder_;
};

}  // namespace
}  // namespace kv::payroll

extern "C" __attribute__((visibility("default"))) kv::TSvrController* GetSvrController() {
    try {
        return new kv::payroll::TPayrollController;
    } catch (...) {
        return nullptr;
    }
}
