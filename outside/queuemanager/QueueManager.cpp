#include "QueueManager.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

#include <cstdio>
#include <strings.h>

#include "ReportViewer.h"
#include "kv/ReportFiles.h"

namespace kv::queuemanager {

namespace {

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A key of the argument as text: texts and numbers are keys, Empty and Null are
// the empty key; arrays, objects and the rest are no key at all.
bool KeyText(const Variant& v, std::string& out) {
    switch (v.Type()) {
    case VarType::Empty:
    case VarType::Null: out.clear(); return true;
    case VarType::String:
    case VarType::Bytes:
    case VarType::Int:
    case VarType::Double: out = v.ToString(); return true;
    default: return false;
    }
}

// A job number or file base is printable ASCII without separators: anything else
// is no job's name, and saying so is clearer than searching for it.
bool IsPlainKey(const std::string& key) {
    if (key.size() > kMaxKeyBytes) return false;
    for (const char c : key)
        if (c <= ' ' || c > '~' || c == '/' || c == '\\') return false;
    return key.find("..") == std::string::npos;
}

// The file, resolved, lies in the folder, resolved; a link out of it does not count.
bool InsideFolder(const QString& file, const QString& folder) {
    const QString canonicalFile = QFileInfo(file).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return !canonicalFile.isEmpty() && !canonicalFolder.isEmpty() &&
           canonicalFile.startsWith(canonicalFolder + QLatin1Char('/')) && QFileInfo(canonicalFile).isFile();
}

void Record(const QString& folder, const QString& pdf, const QString& workbook) {
    const QString line = QStringLiteral("%1\tshown\t%2\t%3\n")
                             .arg(QDateTime::currentDateTime().toString(Qt::ISODate), pdf,
                                  workbook.isEmpty() ? QStringLiteral("-") : workbook);
    QFile log(QDir(folder).filePath(QStringLiteral("QueueManagerC.log")));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text) || log.write(line.toUtf8()) < 0)
        std::fprintf(stderr, "QueueManagerC: cannot write %s\n", log.fileName().toLocal8Bit().constData());
    std::fprintf(stderr, "QueueManagerC: report %s\n", pdf.toLocal8Bit().constData());
}

// The window's title: the run's name as the server wrote it, escapes undone.
QString TitleOf(const std::string& stem) {
    return QStringLiteral("Report ") + QString::fromUtf8(QByteArray::fromPercentEncoding(QByteArray::fromStdString(stem)));
}

}  // namespace

bool IsHeadless() {
    const QByteArray flag = qgetenv("KVN_QUEUEMANAGER_HEADLESS").trimmed();
    if (flag == "1") return true;
    if (flag == "0") return false;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

int TQueueManager::Fail(int code, std::string why) {
    error_ = std::move(why);
    return code;
}

int TQueueManager::OpenReport(const Variant& argument) {
    error_.clear();
    lastShown_.clear();
    lastWorkbook_.clear();
    if (!argument.IsArray() || argument.DimCount() != 1 || argument.ElementCount() < 1)
        return Fail(kBadArgument, "OpenReport expects [[JobNo, FileBase, UserID, ProductID], UserID, true]");
    const Variant& run = argument[argument.LowBound()];
    if (!run.IsArray() || run.DimCount() != 1 || run.ElementCount() < 2)
        return Fail(kBadArgument, "OpenReport expects [JobNo, FileBase, UserID, ProductID] as its first element");
    std::string jobNo, fileBase;
    if (!KeyText(run[run.LowBound()], jobNo) || !KeyText(run[run.LowBound() + 1], fileBase))
        return Fail(kBadArgument, "the job number and the file base must be texts");
    if (!IsPlainKey(jobNo)) return Fail(kBadArgument, "not a job number: " + jobNo.substr(0, kMaxKeyBytes));
    if (!IsPlainKey(fileBase)) return Fail(kBadArgument, "not a report file base: " + fileBase.substr(0, kMaxKeyBytes));
    if (fileBase.empty()) fileBase = ReportKeyOf(jobNo);

    const std::string folder = ReportFolder();
    const std::vector<std::string> stems = FindReportStems(folder, jobNo, fileBase);
    if (stems.empty())
        return Fail(kNoReport, "no report of job \"" + jobNo + "\" (file base \"" + fileBase + "\") in " + folder);
    const std::string& stem = stems.front();
    const QString pdf = Q(ReportStemPath(folder, stem, ReportFileKind::Pdf));
    if (pdf.isEmpty() || !InsideFolder(pdf, Q(folder)))
        return Fail(kNoReport, "the report of job \"" + jobNo + "\" is not a file in " + folder);
    QString workbook = Q(ReportStemPath(folder, stem, ReportFileKind::Workbook));
    if (workbook.isEmpty() || !InsideFolder(workbook, Q(folder))) workbook.clear();

    if (IsHeadless()) {
        // The same verdict on the file as the window would give.
        QString why;
        if (!IsReadablePdf(pdf, &why))
            return Fail(kCannotOpen, "the report " + pdf.toStdString() + " cannot be opened: " + why.toStdString());
        Record(Q(folder), pdf, workbook);
    } else {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            return Fail(kCannotOpen, "the viewer opens only on the application's main thread");
        auto* viewer = new TReportViewer(TitleOf(stem), workbook);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        QString why;
        if (!viewer->Load(pdf, &why)) {
            delete viewer;
            return Fail(kCannotOpen, "the report " + pdf.toStdString() + " cannot be opened: " + why.toStdString());
        }
        viewer->show();
        viewer->raise();
        viewer->activateWindow();
    }
    lastShown_ = pdf.toStdString();
    lastWorkbook_ = workbook.toStdString();
    return kOpened;
}

Variant TQueueManager::Invoke(const std::string& member, InvokeKind kind, std::vector<Variant>& args) {
    if (SameName(member, "OpenReport") && kind == InvokeKind::Method) {
        if (args.size() != 1) throw EOleError("OpenReport takes one argument");
        try {
            return Variant(OpenReport(args[0]));
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            // An argument array that answers oddly is a bad argument, not a crash.
            return Variant(Fail(kBadArgument, std::string("OpenReport: ") + e.what()));
        }
    }
    if (kind == InvokeKind::Get && args.empty()) {
        if (SameName(member, "ErrorDescript")) return Variant(error_);
        if (SameName(member, "LastShown")) return Variant(lastShown_);
        if (SameName(member, "LastWorkbook")) return Variant(lastWorkbook_);
    }
    throw EOleError(std::string(kQueueManagerProgId) + " has no member " + member);
}

Variant CreateQueueManager() {
    if (!QCoreApplication::instance()) {
        // A host without Qt: the application lives on the calling thread for the
        // rest of the process; without a display it runs offscreen.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "QueueManagerC";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);  // NOLINT: intentionally never freed
    }
    return Variant(std::make_shared<TQueueManager>());
}

}  // namespace kv::queuemanager
