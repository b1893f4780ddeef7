/*
 * Tests the queue manager, which finds the report a run wrote and then shows it or records it. The
 * fixture points KVN_REPORT_DIR at a fresh folder, writes a registry file that maps the queue
 * manager's ProgID to its library, and turns on headless mode. WriteRun then lays down a PDF, and
 * optionally a workbook, at the paths the report naming functions give. Tests call OpenReport
 * directly on a TQueueManager or by name through a late-bound Variant. They check the return code,
 * ErrorDescript, LastShown, LastWorkbook, the log file and any TReportViewer windows.
 */
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "QueueManager.h"
#include "ReportViewer.h"
#include "TestSupport.h"
#include "kv/Automation.h"
#include "kv/ReportFiles.h"
#include "kv/Variant.h"

namespace kv {
namespace {

using queuemanager::TQueueManager;
using queuemanager::TReportViewer;

// Beside the other suites' screenshots (WidgetTestSupport.h is the platform's).
bool SaveScreenshot(const QImage& shot, const QString& name) {
    // The screenshots folder under the binary directory is created if needed. The result is false
    // if the image could not be written.
    const QString dir = QString::fromStdString(test::BinDir()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return shot.save(dir + QLatin1Char('/') + name);
}

// A PDF of `pages` pages, each with a heading and a few rows, as a report looks.
void WritePdf(const std::string& path, int pages) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QPdfWriter writer(QString::fromStdString(path));
    // At 72 dots per inch, the drawing coordinates below are in points.
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // The writer starts on its first page, so newPage is called only before each later page.
        if (page > 0) writer.newPage();
        QFont font = painter.font();
        font.setPointSize(18);
        painter.setFont(font);
        painter.drawText(40, 60, QStringLiteral("Payroll report, page %1").arg(page + 1));
        font.setPointSize(11);
        painter.setFont(font);
        // Employee numbers run on across pages: on page index 1, row 0 reads E1012, Employee 13,
        // 5000.00.
        for (int row = 0; row < 12; ++row)
            painter.drawText(40, 110 + row * 22, QStringLiteral("E%1   Employee %2   %3.00")
                                                     .arg(1000 + page * 12 + row)
                                                     .arg(page * 12 + row + 1)
                                                     .arg(5000 + row * 125));
        painter.drawRect(30, 30, 480, 400);
    }
}

// A report folder of its own (KVN_REPORT_DIR), the queue manager's library by ProgID
// in a registry file, and the headless switch as the test asks.
class QueueManagerTest : public ::testing::Test {
protected:
    // Every test gets its own report folder. The registry file maps the ProgID to the built
    // library, so a lookup by ProgID reaches the code under test.
    void SetUp() override {
        folder_ = temp_.Path() + "/Report";
        std::filesystem::create_directories(folder_);
        env_.Set("KVN_REPORT_DIR", folder_);
        env_.Set("KVN_REGISTRY", test::WriteFile(temp_.Path() + "/registry.reg",
                                                 test::RegistryText(queuemanager::kQueueManagerProgId,
                                                                    test::BinDir() + "/QueueManagerC.so")));
        env_.Set("KVN_QUEUEMANAGER_HEADLESS", "1");
    }
    // Viewer windows a test opened are deleted, so the next test's window checks start empty.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TReportViewer*>(w)) delete w;
    }

    // Writes the run's PDF (and workbook) the way the server module names them.
    std::string WriteRun(const std::string& jobNo, int pages = 2, bool workbook = true,
                         const std::string& program = "HRWR07", const std::string& ext = "") {
        // The table name joins the program, the job number, the key derived from it and the
        // extension name. The PDF and workbook paths both come from that name, so they differ only
        // in kind.
        const std::string table = ReportMainTable(program, jobNo, ReportKeyOf(jobNo), ext);
        const std::string pdf = ReportFilePath(folder_, table, ReportFileKind::Pdf);
        WritePdf(pdf, pages);
        if (workbook) test::WriteFile(ReportFilePath(folder_, table, ReportFileKind::Workbook), "PK\x03\x04 workbook");
        return pdf;
    }

    // Builds the argument OpenReport expects. An outer array holds an inner run array, made of job
    // number, file base and two fixed values, followed by two more fixed values.
    static Variant Argument(const Variant& jobNo, const Variant& fileBase) {
        return Variant::ArrayOf({Variant::ArrayOf({jobNo, fileBase, Variant("DS"), Variant(9)}), Variant("DS"), Variant(true)});
    }

    test::TempDir temp_;
    test::ScopedEnv env_;
    std::string folder_;
};

TEST_F(QueueManagerTest, OpensTheRunsReportByProgIdAndRecordsItHeadless) {
    const std::string pdf = WriteRun("20261213001");
    // The expected workbook path is the PDF path with its last four characters, ".pdf", replaced
    // by ".xlsx".
    const std::string workbook = pdf.substr(0, pdf.size() - 4) + ".xlsx";
    // The object is created by ProgID through the registry file and then called by member name,
    // the way a host would call it.
    Variant qm = CreateOleObject("QueueManagerC.Class1");
    ASSERT_TRUE(qm.ToDispatch());

    EXPECT_EQ(qm.Call("OpenReport", Argument("20261213001", "202612130001")).ToInt(), 0);
    EXPECT_EQ(qm.Get("ErrorDescript").ToString(), "");
    EXPECT_EQ(qm.Get("LastShown").ToString(), pdf);
    EXPECT_EQ(qm.Get("lastworkbook").ToString(), workbook);  // members by name, without regard to case

    // Each shown report adds one tab-separated line to the log, ending in the PDF path and the
    // workbook path.
    const std::string log = test::ReadFile(folder_ + "/QueueManagerC.log");
    EXPECT_NE(log.find("\tshown\t" + pdf + "\t" + workbook + "\n"), std::string::npos) << log;
    // Calling CloseReport through late binding raises EOleError.
    EXPECT_THROW(qm.Call("CloseReport"), EOleError);
    // Headless means no window at all.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TReportViewer*>(w), nullptr);
}

TEST_F(QueueManagerTest, TheNewestRunOfAJobWinsAndAMissingWorkbookIsNoFailure) {
    // Same job, file base and program: a direct query without logging ("", "0001")
    // run twice, the second time with another extension name and no workbook.
    const std::string first = WriteRun("", 1, true, "HRWR07", "A");
    // The first PDF is dated an hour back, so the second is newer even on a file system with
    // coarse timestamps.
    std::filesystem::last_write_time(first, std::filesystem::last_write_time(first) - std::chrono::hours(1));
    const std::string second = WriteRun("", 1, false, "HRWR07", "B");
    TQueueManager qm;
    // A null job number behaves like an empty one. The second run had no workbook, so LastWorkbook
    // is empty while the call still returns 0.
    EXPECT_EQ(qm.OpenReport(Argument(Variant(), "0001")), 0) << qm.ErrorDescript();
    EXPECT_EQ(qm.LastShown(), second);
    EXPECT_EQ(qm.LastWorkbook(), "");
    // An empty file base is the job number's own.
    EXPECT_EQ(qm.OpenReport(Argument("", "")), 0) << qm.ErrorDescript();
    EXPECT_EQ(qm.LastShown(), second);
}

TEST_F(QueueManagerTest, AMissingReportIsACodeAndAReasonNotAWindow) {
    WriteRun("20261213001");
    TQueueManager qm;
    // A job number that has no file gives kNoReport, and the reason names the job number that was
    // looked for.
    EXPECT_EQ(qm.OpenReport(Argument("20261213002", "202612130001")), queuemanager::kNoReport);
    EXPECT_NE(qm.ErrorDescript().find("20261213002"), std::string::npos) << qm.ErrorDescript();
    EXPECT_EQ(qm.LastShown(), "");
    // A failed run's "ERROR" job number finds nothing either, and says so.
    EXPECT_EQ(qm.OpenReport(Argument("ERROR", "ERROR0001")), queuemanager::kNoReport);
    // The reason goes once the next opening succeeds.
    EXPECT_EQ(qm.OpenReport(Argument("20261213001", "202612130001")), 0);
    EXPECT_EQ(qm.ErrorDescript(), "");
    // No report folder at all.
    test::ScopedEnv gone("KVN_REPORT_DIR", temp_.Path() + "/NoSuchFolder");
    EXPECT_EQ(qm.OpenReport(Argument("20261213001", "202612130001")), queuemanager::kNoReport);
}

TEST_F(QueueManagerTest, HostileArgumentsNeverOpenAFileOutsideTheReportFolder) {
    // A report outside the folder that a path trick would reach, and one inside
    // that is a link to it.
    const std::string outside = temp_.Path() + "/secret";
    // Two PDFs sit outside the report folder. A symbolic link inside the folder, under a name the
    // naming functions would produce, points at one of them.
    WritePdf(outside + ".pdf", 1);
    WritePdf(temp_.Path() + "/HRWR07x0001.pdf", 1);
    const std::string linked = ReportFilePath(folder_, ReportMainTable("HRWR07", "LINKED", ReportKeyOf("LINKED"), ""),
                                              ReportFileKind::Pdf);
    std::filesystem::create_symlink(outside + ".pdf", linked);

    Variant twoDims = Variant::Array2(0, 1, 0, 1);
    Variant nested = Variant::ArrayOf({Variant::ArrayOf({Variant::ArrayOf({"x"}), "0001"})});
    // The length is given so the string keeps the embedded NUL and the bytes after it: 8 digits,
    // the NUL and 4 more characters make 13.
    const std::string nul("20261213\0../x", 13);
    // These arguments are refused as kBadArgument: malformed shapes, and job numbers or file bases
    // that carry separators, "..", a NUL, a line break or excessive length. A wildcard, or a link
    // that leaves the folder, passes those checks but finds no report.
    const struct {
        const char* what;
        Variant argument;
        int expected;
    } cases[] = {
        {"nothing", Variant(), queuemanager::kBadArgument},
        {"a number", Variant(7), queuemanager::kBadArgument},
        {"a text", Variant("20261213001"), queuemanager::kBadArgument},
        {"an empty array", Variant::ArrayOf(std::vector<Variant>{}), queuemanager::kBadArgument},
        {"a flat array", Variant::ArrayOf({"20261213001", "202612130001", "DS", 9}), queuemanager::kBadArgument},
        {"a short run", Variant::ArrayOf({Variant::ArrayOf({"20261213001"})}), queuemanager::kBadArgument},
        {"two dimensions", twoDims, queuemanager::kBadArgument},
        {"an array as job number", nested, queuemanager::kBadArgument},
        {"a parent folder", Argument("../../secret", ""), queuemanager::kBadArgument},
        {"a folder", Argument("/tmp/secret", ""), queuemanager::kBadArgument},
        {"a backslash", Argument("..\\secret", ""), queuemanager::kBadArgument},
        {"two dots", Argument("x", ".."), queuemanager::kBadArgument},
        {"a NUL", Argument(Variant(nul), "0001"), queuemanager::kBadArgument},
        {"a line break", Argument("2026\n1213", "0001"), queuemanager::kBadArgument},
        {"a long job number", Argument(std::string(10000, '9'), ""), queuemanager::kBadArgument},
        {"a wildcard", Argument("*", "*"), queuemanager::kNoReport},
        {"a link out of the folder", Argument("LINKED", ""), queuemanager::kNoReport},
    };
    TQueueManager qm;
    // After every case, the reason is filled in and nothing has been shown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qm.OpenReport(c.argument), c.expected);
        EXPECT_FALSE(qm.ErrorDescript().empty());
        EXPECT_EQ(qm.LastShown(), "");
    }
    // Through late binding too, where the argument count is the caller's mistake.
    Variant object(std::make_shared<TQueueManager>());
    EXPECT_EQ(object.Call("OpenReport", Argument("../../secret", "")).ToInt(), queuemanager::kBadArgument);
    EXPECT_THROW(object.Call("OpenReport"), EOleError);
    // Nothing was shown, so no log file was ever created.
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/QueueManagerC.log"));
}

TEST_F(QueueManagerTest, ShowsTheReportInAViewerWindowWithTheWorkbookBesideIt) {
    // This overrides the fixture's headless setting, so a real viewer window opens.
    env_.Set("KVN_QUEUEMANAGER_HEADLESS", "0");
    const std::string pdf = WriteRun("20261213007", 3);
    TQueueManager qm;
    ASSERT_EQ(qm.OpenReport(Argument("20261213007", "202612130001")), 0) << qm.ErrorDescript();
    TReportViewer* viewer = nullptr;
    // The last viewer found among the top-level widgets is the one this test just opened.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<TReportViewer*>(w)) viewer = v;
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->PageCount(), 3);
    // The window title holds the program, job number and file base run together.
    EXPECT_TRUE(viewer->windowTitle().contains(QStringLiteral("HRWR0720261213007202612130001")))
        << viewer->windowTitle().toStdString();
    EXPECT_TRUE(viewer->OpenWorkbookAction()->isEnabled());
    EXPECT_EQ(viewer->Workbook().toStdString(), qm.LastWorkbook());
    viewer->GoToPage(2);
    EXPECT_EQ(viewer->CurrentPage(), 2);
    viewer->GoToPage(7);  // past the end: stays
    EXPECT_EQ(viewer->CurrentPage(), 2);

    // Shown, then painted once the pages have been rendered: the offscreen grab is
    // the screenshot of the viewer.
    viewer->GoToPage(0);
    viewer->resize(820, 640);
    QImage shot;
    QElapsedTimer clock;
    clock.start();
    // Rendering can lag behind showing. For up to three seconds, events are pumped and the window
    // grabbed again until more than 50 sampled pixels in the middle are dark, with gray below 100.
    while (clock.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        shot = viewer->grab().toImage();
        // Rendered text makes dark pixels in the middle of the page.
        int dark = 0;
        // Every second pixel in each direction is sampled, over the middle half of the width and
        // the height.
        for (int y = shot.height() / 4; y < shot.height() * 3 / 4; y += 2)
            for (int x = shot.width() / 4; x < shot.width() * 3 / 4; x += 2)
                if (qGray(shot.pixel(x, y)) < 100) ++dark;
        if (dark > 50) break;
    }
    // The last grab is saved even if the wait ran out.
    EXPECT_TRUE(SaveScreenshot(shot, QStringLiteral("queuemanager-viewer.png")));

    // A window closed by its user goes away with its document.
    QPointer<TReportViewer> watch(viewer);
    viewer->close();
    // Processing deferred deletes lets the closed viewer be destroyed, and the QPointer turns null
    // once it is.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(QueueManagerTest, AReportThatIsNoPdfIsACodeAndNoWindowShownOrNot) {
    const std::string pdf = WriteRun("20261213009", 1, false);
    // The PDF is overwritten with plain text, so the report file exists but cannot be read as a
    // PDF.
    test::WriteFile(pdf, "not a pdf at all");
    // Both with and without a window, the result must be kCannotOpen, no shown path and no viewer.
    for (const char* headless : {"0", "1"}) {
        SCOPED_TRACE(headless);
        test::ScopedEnv mode("KVN_QUEUEMANAGER_HEADLESS", headless);
        TQueueManager qm;
        EXPECT_EQ(qm.OpenReport(Argument("20261213009", "202612130001")), queuemanager::kCannotOpen);
        EXPECT_NE(qm.ErrorDescript().find("cannot be opened"), std::string::npos) << qm.ErrorDescript();
        EXPECT_EQ(qm.LastShown(), "");
        for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TReportViewer*>(w), nullptr);
    }
    // A failed open writes no log.
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/QueueManagerC.log"));
}

}  // namespace
}  // namespace kv
