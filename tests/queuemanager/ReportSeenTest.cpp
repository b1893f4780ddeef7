// The payroll report as its reader sees it: the real server module writes a run,
// the queue manager shows its PDF, the report page serves its web page. Both are
// grabbed as screenshots to look at.
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>

#include "QueueManager.h"
#include "ReportViewPage.h"
#include "ReportViewer.h"
#include "SampleDatabase.h"
#include "TestSupport.h"
#include "kv/Library.h"
#include "kv/ReportFiles.h"
#include "kv/ServerModule.h"

namespace kv {
namespace {

// Builds the path as BinDir plus "/screenshots" and creates that folder first, because
// QImage::save does not create missing directories. The image format follows the file suffix, and
// the result of save is returned so the caller can assert on it.
bool SaveShot(const QImage& shot, const QString& name) {
    const QString dir = QString::fromStdString(test::BinDir()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return shot.save(dir + QLatin1Char('/') + name);
}

// The whole month of October for company C01, brief layout, as the dialog asks for
// a web report ("CR": the web page too).
Variant PayrollJob(const std::string& jobNo) {
    // The condition array is filled at indexes 1 through 10 only. Slot 5 holds the year-month
    // "202610" of the October run, and slots 7 and 8 carry the sign-off and footer numbers with
    // their lines.
    Variant c = Variant::Array(1, 10);
    c[1] = Variant::ArrayOf({"\x04", "C01", "C01"});
    c[2] = Variant();
    c[3] = Variant();
    c[4] = Variant::ArrayOf({1, "简要"});
    c[5] = "202610";
    c[6] = Variant::ArrayOf({3, "全月"});
    c[7] = Variant::ArrayOf({"每页打印", false, "S01", "制表:", "审核:", "核准:"});
    c[8] = Variant::ArrayOf({"每页打印", false, "F01", "本报表仅供公司内部使用", "", ""});
    c[9] = Variant::ArrayOf({1, "公历 YYYYMMDD"});
    c[10] = "20261213";
    // The job number and its ReportKeyOf key both sit in this job array, so the report file names
    // derived later depend on the same number.
    return Variant::ArrayOf(
        {jobNo, "A", "C01", "DS", "Payroll", c, 1, "CR", ReportKeyOf(jobNo), 9, true, "936"});
}

TEST(ReportSeen, TheServerModulesRunOpensInTheViewerAndOnTheReportPage) {
    test::TempDir dir;
    // The sample database path and report folder both point into the temporary directory. With
    // KVN_QUEUEMANAGER_HEADLESS at "0" the test expects a real viewer window among the top-level
    // widgets below.
    test::ScopedEnv env;
    const std::string folder = dir.Path() + "/Report";
    env.Set("KVN_SAMPLE_DB", dir.File("Payroll.sqlite"));
    env.Set("KVN_REPORT_DIR", folder);
    env.Set("KVN_QUEUEMANAGER_HEADLESS", "0");
    // The database must exist before the server module runs the job against it.
    workcenter::EnsureSampleDatabase(QString::fromStdString(dir.File("Payroll.sqlite")));

    std::string error;
    // The module is loaded from the test binary directory, and a load failure puts its error text
    // into the assertion message.
    void* module = LoadLibraryByName(test::BinDir() + "/HRWR07S.so", &error);
    ASSERT_NE(module, nullptr) << error;
    auto get = reinterpret_cast<GetSvrControllerFn>(GetProcAddress(module, kGetSvrControllerExport));
    ASSERT_NE(get, nullptr);
    const std::string jobNo = "20261213000042";
    TSvrController* controller = get();
    ASSERT_NE(controller, nullptr);
    EXPECT_NO_THROW(controller->RunJob(PayrollJob(jobNo)));
    // The Finish text is kept so that an OpenReport failure below can show what the module said.
    // Release comes only after Finish.
    const std::string finish = controller->Finish();
    controller->Release();

    // The design button's opening of the run.
    queuemanager::TQueueManager qm;
    // The inner array repeats the job number, its key, the user "DS" and 9 from the job sent
    // above, so the queue manager opens that same run.
    const Variant argument = Variant::ArrayOf(
        {Variant::ArrayOf({jobNo, ReportKeyOf(jobNo), "DS", 9}), "DS", true});
    ASSERT_EQ(qm.OpenReport(argument), 0) << qm.ErrorDescript() << " / " << finish;
    // The main table name is built from program, job number, key and extension "A". Both the PDF
    // shown and the workbook offered are expected under that one name in the report folder.
    const std::string mainTable = ReportMainTable("HRWR07", jobNo, ReportKeyOf(jobNo), "A");
    EXPECT_EQ(qm.LastShown(), ReportFilePath(folder, mainTable, ReportFileKind::Pdf));
    EXPECT_EQ(qm.LastWorkbook(), ReportFilePath(folder, mainTable, ReportFileKind::Workbook));
    queuemanager::TReportViewer* viewer = nullptr;
    // If several viewers are open, the last one in the list is used.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<queuemanager::TReportViewer*>(w)) viewer = v;
    ASSERT_NE(viewer, nullptr);
    EXPECT_GE(viewer->PageCount(), 1);
    EXPECT_TRUE(viewer->OpenWorkbookAction()->isEnabled());
    viewer->resize(1000, 760);
    QImage shot;
    QElapsedTimer clock;
    clock.start();
    // The loop polls for up to 3 s. Each pass pumps events for 50 ms, grabs the viewer and counts
    // dark pixels (gray below 100), sampling every second pixel from y=60 to half the height
    // across the middle three fifths of the width. At 1000x760 that covers x 200..799 and y
    // 60..379, which is 48,000 samples. More than 100 dark samples is taken as a rendered page.
    while (clock.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        shot = viewer->grab().toImage();
        int dark = 0;
        for (int y = 60; y < shot.height() / 2; y += 2)
            for (int x = shot.width() / 5; x < shot.width() * 4 / 5; x += 2)
                if (qGray(shot.pixel(x, y)) < 100) ++dark;
        if (dark > 100) break;
    }
    EXPECT_TRUE(SaveShot(shot, QStringLiteral("queuemanager-payroll.png")));
    // The viewer is deleted here so the window does not outlive the test.
    delete viewer;

    // The web button's address, values percent-encoded as the dialog sends them.
    const auto enc = [](const std::string& v) { return QUrl::toPercentEncoding(QString::fromStdString(v)).toStdString(); };
    appserver::HttpRequest request;
    request.method = "GET";
    request.path = appserver::kReportViewPath;
    request.query = "UserID=DS&CompanyID=C01&DbName=" + enc("芬摩 & Co") + "&Culture=zh-CHS&ReportID=HRWR07&ExtName=A" +
                    "&MainTable=" + enc(mainTable) + "&IsPageBreak='N'&SendKey=20261213093000";
    const appserver::HttpAnswer page = appserver::ReportViewAnswer(request, folder);
    ASSERT_EQ(page.status, 200) << page.body;
    // The page shows the decoded name with its "&" escaped for HTML.
    EXPECT_NE(page.body.find("数据库: 芬摩 &amp; Co"), std::string::npos);
    // QTextDocument renders the HTML offscreen at 1000 px wide. The image is the document height
    // plus 10 px, capped at 1400 px.
    QTextDocument document;
    document.setHtml(QString::fromStdString(page.body));
    document.setTextWidth(1000);
    EXPECT_NE(document.toPlainText().indexOf(QStringLiteral("报表 HRWR07")), -1);
    QImage web(1000, qMin(1400, static_cast<int>(document.size().height()) + 10), QImage::Format_RGB32);
    web.fill(Qt::white);
    QPainter painter(&web);
    document.drawContents(&painter, QRectF(0, 0, web.width(), web.height()));
    painter.end();
    EXPECT_TRUE(SaveShot(web, QStringLiteral("reportview-payroll.png")));
}

}  // namespace
}  // namespace kv
