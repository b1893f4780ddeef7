// The report runs of TfrmBaseRpt: direct query, design (the queue manager's
// viewer) and web report (the report site in the desktop's browser), and the web
// report address.
#include "report/BaseRpt.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <exception>

#include "forms/RunningWinCF.h"
#include "kv/Automation.h"
#include "kv/ReportFiles.h"
#include "localize/CodeConverter.h"
#include "platform/Buttons.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "runtime/LibStrs.h"

namespace kv {

namespace {

// The code page the request's texts are decoded from on their way to the server.
constexpr int kRequestCodePage = 936;
// The class name CreateOleObject instantiates in OpenInViewer; the run's report is handed to that
// object's OpenReport method.
constexpr const char* kQueueManagerProgId = "QueueManagerC.Class1";
// Sits between the site root and the query in WebReportUrl, so the site must carry no trailing
// slash; OpenWebReport chops them before building the address.
constexpr const char* kReportPage = "/Server/ReportView.aspx";

// The run's file base (the server module and the viewer name it the same way).
QString FileBaseOf(const QString& jobNo) { return QString::fromStdString(ReportKeyOf(jobNo.toStdString())); }

// Every byte outside letters, digits and "-._~" becomes %XX from the UTF-8 form, so "A&B" yields
// "A%26B" and no value can add or split a query field; the result is pure ASCII, so Latin-1
// decoding loses nothing.
QString Encoded(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

// Disables the pressed button for the run and enables it again on every path,
// unless the form went away meanwhile.
class TRunScope {
public:
    // Marks the form as running and disables the button; a null button (the edition 7 path) only
    // sets the flag.
    TRunScope(QObject* form, TControl* button, bool& running) : FForm(form), FButton(button), FRunning(running) {
        FRunning = true;
        if (FButton) FButton->SetEnabled(false);
    }
    // FRunning refers to a member of the form, so when the form was deleted during the run the
    // destructor must touch neither the flag nor the button.
    ~TRunScope() {
        if (!FForm) return;
        FRunning = false;
        if (FButton) FButton->SetEnabled(true);
    }
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

private:
    // Guarded pointers turn null when their object is deleted, which is what the destructor tests.
    QPointer<QObject> FForm;
    QPointer<TControl> FButton;
    bool& FRunning;
};

// The default site check: one GET, bounded in time, without blocking the
// window's events for good.
bool ProbeSite(const QString& address, int timeoutMs, QString& why) {
    // Manager, loop and timer live on the stack; the reply is deleted explicitly below, before the
    // manager it belongs to goes out of scope.
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(address)};
    // The transfer timeout only covers stalls without data; the single-shot timer below bounds the
    // whole request to the same number of milliseconds.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Timeout aborts the reply, abort emits finished, finished quits the loop, and the aborted
    // reply's error makes ok false.
    QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // A reply that already finished has emitted finished, so entering the loop would wait for
    // nothing; while waiting the window still repaints but ignores clicks and keys.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Statuses 200 to 399 count as reachable, so a redirect passes; with no HTTP answer the status
    // reads 0 and the check fails.
    bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 400;
    if (!ok) why = reply->error() != QNetworkReply::NoError ? reply->errorString() : QStringLiteral("HTTP %1").arg(status);
    delete reply;
    return ok;
}

}  // namespace

// Exact comparison: "437" gives "en", "936" gives "zh-CHS", and any other text, including an empty
// one, gives "zh-CHT".
QString WebReportCulture(const QString& uiCodePage) {
    if (uiCodePage == QLatin1String("437")) return QStringLiteral("en");
    if (uiCodePage == QLatin1String("936")) return QStringLiteral("zh-CHS");
    return QStringLiteral("zh-CHT");
}

// Culture and SendKey are left unencoded because they come from fixed words and the 14-digit
// year-to-second timestamp; IsPageBreak is a fixed literal with its quotes.
QString WebReportUrl(const TWebReportAddress& a) {
    const QString mainTable = QString::fromStdString(ReportMainTable(a.ProgramCode.toStdString(), a.JobNo.toStdString(),
                                                                     a.ReportKey.toStdString(), a.ExtName.toStdString()));
    const QStringList query = {
        QStringLiteral("UserID=") + Encoded(a.UserID),
        QStringLiteral("CompanyID=") + Encoded(a.CompanyID),
        QStringLiteral("DbName=") + Encoded(a.DbName),
        QStringLiteral("Culture=") + WebReportCulture(a.UICodePage),
        QStringLiteral("ReportID=") + Encoded(a.ProgramCode),
        QStringLiteral("ExtName=") + Encoded(a.ExtName),
        QStringLiteral("MainTable=") + Encoded(mainTable),
        QStringLiteral("IsPageBreak='N'"),
        QStringLiteral("SendKey=") + a.SendTime.toString(QStringLiteral("yyyyMMddHHmmss")),
    };
    return a.Site + QString::fromLatin1(kReportPage) + QLatin1Char('?') + query.join(QLatin1Char('&'));
}

// ---- shared steps -----------------------------------------------------------------------------

QString TfrmBaseRpt::RegisterRun() {
    // The server call may dispatch events that close the form, so every step after a call checks
    // this pointer first.
    const QPointer<TfrmBaseRpt> self(this);
    QString answer;
    QString caught;
    try {
        // The request is converted from code page 936 into wide text before it is sent.
        const Variant request = CodePageToWide(FRequest, kRequestCodePage);
        answer = QString::fromStdString(
            FAppServer.Call("Request1", request, Variant(ComputerName().toStdString())).ToString());
    } catch (const std::exception& e) {
        // A throwing call is handled exactly like an "ERROR" answer; only its text is kept for the
        // message.
        answer = QStringLiteral("ERROR");
        caught = QString::fromUtf8(e.what());
    }
    // With the form gone nothing is shown and the empty job number stops the caller.
    if (!self) return {};
    // An empty answer carries no job number: a failure like "ERROR".
    if (!answer.trimmed().isEmpty() && answer.compare(QLatin1String("ERROR"), Qt::CaseInsensitive) != 0) return answer;
    // The server whose call just failed may fail again here: the caught error's
    // text stands in for its description.
    QString description;
    // The description is read in a second guarded call; a failure here keeps the first caught text
    // rather than overwriting it.
    try {
        description = QString::fromStdString(FAppServer.Get("ErrorDescript").ToString());
    } catch (const std::exception& e) {
        if (caught.isEmpty()) caught = QString::fromUtf8(e.what());
    }
    // The server's description wins; the caught text is used only when the description is blank.
    if (description.trimmed().isEmpty()) description = caught;
    ShowMessageCode(QStringLiteral("E;000013;") + description);
    return {};
}

bool TfrmBaseRpt::ProduceReport(const QString& jobNo, const QString& jobKind) {
    const QPointer<TfrmBaseRpt> self(this);
    bool ok = false;
    QString caught;
    try {
        // Only the three output bits (masked with 7) reach the server module.
        ok = RunServerJob(jobNo, FProgramCode, FileBaseOf(jobNo), Variant(static_cast<std::int32_t>(FOutputFlags & 7)),
                          FRequest[2], FDbName, jobKind, FServerClassName, FUserID, FCompanyID, FExtName);
    } catch (const std::exception& e) {
        caught = QString::fromUtf8(e.what());
    }
    if (!self) return false;
    if (ok) return true;
    // A thrown error is logged first, so the fallback line below is added only when nothing else
    // explains the failure.
    if (!caught.isEmpty()) RecordError(caught);
    // A module that could not even be found or loaded leaves no message of its own.
    if (Messages().MessageTexts().trimmed().isEmpty())
        RecordError(FProgramCode + QStringLiteral("S.so: ") +
                    ReportText(QStringLiteral("sNoServerModule"), QStringLiteral("服务器模块无法加载或运行")));
    ShowFailure(QStringLiteral("sFailedReason"), QStringLiteral("产生报表失败! 原因: "), true);
    return false;
}

// With withMessages the message log follows the text after a carriage return, converted to the
// interface language when conversion is active.
void TfrmBaseRpt::ShowFailure(const QString& key, const QString& fallback, bool withMessages) {
    QString text = ReportText(key, fallback);
    if (withMessages) {
        QString messages = Messages().MessageTexts();
        if (IsUIConverting()) messages = KvConverter->ConvertText(KvConverter->UIConvertKind(), messages);
        text += QLatin1Char('\r') + messages;
    }
    ShowMessageDialog(text, mtError, MsgDlgButton(mbOK));
}

void TfrmBaseRpt::UpdateRunStatus(const QString& jobNo) {
    try {
        FAppServer.Call("UpdateStatus1", Variant(jobNo.toStdString()), Variant(Messages().MessageTexts().toStdString()),
                        Variant::Date(Now()));
    } catch (const std::exception&) {
        // The report exists; a status the server could not store does not undo it.
    }
}

void TfrmBaseRpt::ShowNotice() {
    // Created once, without owner; FNotice owns it, and CloseNotice destroys it.
    if (!FNotice) FNotice.reset(TForm::Create<TfrmRunningWinC>(nullptr));
    FNotice->Show();
    FNotice->SetRunning(true);
    // Painted at once so the notice is visible before the blocking work that follows.
    FNotice->Repaint();
}

void TfrmBaseRpt::CloseNotice() {
    if (!FNotice) return;
    FNotice->SetRunning(false);
    FNotice.reset();
}

// ---- direct query -----------------------------------------------------------------------------

void TfrmBaseRpt::btnQueryClick(TObject*) {
    // Guards against a second click arriving through an event loop run by the server call or the
    // site check.
    if (FRunning) return;
    const QPointer<TfrmBaseRpt> self(this);
    // Edition 7 leaves the buttons enabled while a run is in progress.
    TRunScope scope(this, KV_EDITION >= 9 ? btnQuery : nullptr, FRunning);
    // What this run shows is its own.
    ShowMessageCode(QString());
    // BuildRequest failing ends the run silently here; the scope re-enables the button.
    if (!BuildRequest() || !self) return;
    QString jobNo;
    // Only logged runs register; otherwise the report is produced with an empty job number.
    if (WantLog()) {
        jobNo = RegisterRun();
        if (!self || jobNo.isEmpty()) return;
    }
    // Set before production, so a failed production still leaves the job number.
    FLastJobNo = jobNo;
    if (!ProduceReport(jobNo, FJobKind) || !self) return;
    QString messages = Messages().MessageTexts();
    // A log of only semicolons and spaces, such as ";;", counts as empty and shows no dialog.
    if (!QString(messages).remove(QLatin1Char(';')).trimmed().isEmpty()) {
        if (IsUIConverting()) messages = KvConverter->ConvertText(KvConverter->UIConvertKind(), messages);
        ShowMessageDialog(messages, mtInformation, MsgDlgButton(mbOK));
    }
}

// ---- design -----------------------------------------------------------------------------------

void TfrmBaseRpt::btnDesignClick(TObject*) {
    if (FRunning) return;
    const QPointer<TfrmBaseRpt> self(this);
    TRunScope scope(this, KV_EDITION >= 9 ? btnDesign : nullptr, FRunning);
    ShowMessageCode(QString());
    if (!BuildRequest() || !self) return;
    // Unlike the direct query, a design run always registers, whatever WantLog says.
    const QString jobNo = RegisterRun();
    // Nothing was registered: there is no report to produce, no status to set
    // and nothing to open.
    if (!self || jobNo.isEmpty()) return;
    FLastJobNo = jobNo;
    FRequestBuilt = false;
    if (!ProduceReport(jobNo, FJobKind) || !self) return;
    // The report exists: the host gets its job, and a later Cancel must not
    // report "cancelled".
    SetResult(1, Variant(jobNo.toStdString()));
    FSubmitted = true;
    // The status carries this run's message log and the current time.
    UpdateRunStatus(jobNo);
    OpenInViewer(jobNo);
}

void TfrmBaseRpt::OpenInViewer(const QString& jobNo) {
    const QPointer<TfrmBaseRpt> self(this);
    ShowNotice();
    Variant manager;
    try {
        manager = CreateOleObject(kQueueManagerProgId);
    } catch (const std::exception& e) {
        if (!self) return;
        RecordError(QString::fromUtf8(e.what()));
        ShowFailure(QStringLiteral("sFailedRunJobQ"), QStringLiteral("启动队列管理员失败! "), false);
        CloseNotice();
        return;
    }
    std::int32_t result = -1;
    QString why;
    try {
        // Shape: [[job number, file base, user, product ID], user, true].
        const Variant argument = Variant::ArrayOf(
            {Variant::ArrayOf({Variant(jobNo.toStdString()), Variant(FileBaseOf(jobNo).toStdString()),
                               Variant(FUserID.toStdString()), Variant(static_cast<std::int32_t>(FProductID))}),
             Variant(FUserID.toStdString()), Variant(true)});
        // Zero means opened; the -1 above remains when the call throws.
        result = manager.Call("OpenReport", argument).ToInt();
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
    }
    // The object is released before the form check so it is dropped on every path.
    manager = Variant();
    if (!self) return;
    if (result != 0) {
        if (!why.isEmpty()) RecordError(why);
        ShowFailure(QStringLiteral("sFailedOpenRep"), QStringLiteral("开启报表失败! "), false);
    }
    CloseNotice();
}

// ---- web report -------------------------------------------------------------------------------

void TfrmBaseRpt::btnWebDesignClick(TObject*) {
#if KV_EDITION >= 9
    if (FRunning) return;
    const QPointer<TfrmBaseRpt> self(this);
    TRunScope scope(this, btnWebDesign, FRunning);
    ShowMessageCode(QString());
    if (!BuildRequest() || !self) return;
    const QString jobNo = RegisterRun();
    if (!self || jobNo.isEmpty()) return;
    FLastJobNo = jobNo;
    FRequestBuilt = false;
    // The web run produces with kind "CR"; the kind is set back to "R" below whether or not
    // production worked, not to the value it had before.
    FJobKind = QStringLiteral("CR");
    const bool produced = ProduceReport(jobNo, FJobKind);
    if (!self) return;
    FJobKind = QStringLiteral("R");
    if (!produced) return;
    SetResult(1, Variant(jobNo.toStdString()));
    FSubmitted = true;
    UpdateRunStatus(jobNo);
    ShowNotice();
    const bool opened = OpenWebReport(jobNo);
    if (!self) return;
    // OpenWebReport returns true after a failed site check it already reported, so this dialog
    // appears only for other failures.
    if (!opened) ShowFailure(QStringLiteral("sFailedOpenRep"), QStringLiteral("开启报表失败! "), false);
    CloseNotice();
#endif
}

bool TfrmBaseRpt::OpenWebReport(const QString& jobNo) {
    try {
        Variant result;
        // A false lookup shows its own dialog and returns false.
        if (!CheckTableValue(QStringLiteral("CMSMA"), Variant("02"), QStringLiteral("N"), -1, result,
                             Variant::ArrayOf({Variant("")}))) {
            ShowMessageDialog(QStringLiteral("WebReportSiteUrl not Exists, Please Check the table WebReportConfig"),
                              mtError, MsgDlgButton(mbOK));
            return false;
        }
        QString site;
        // The site is the first element of a one-dimensional, non-empty array result; any other
        // shape leaves it empty before the trailing slashes are removed.
        if (result.IsArray() && result.DimCount() == 1 && result.HighBound() >= result.LowBound())
            site = QString::fromStdString(result[result.LowBound()].ToString()).trimmed();
        while (site.endsWith(QLatin1Char('/'))) site.chop(1);
        TWebReportAddress address;
        address.Site = site;
        address.UserID = FUserID;
        address.CompanyID = FCompanyID;
        address.DbName = FDbName;
        address.UICodePage = GetUICodePage();
        address.ProgramCode = FProgramCode;
        address.JobNo = jobNo;
        address.ReportKey = FileBaseOf(jobNo);
        address.ExtName = FExtName;
        address.SendTime = QDateTime::currentDateTime();
        FLastWebAddress = WebReportUrl(address);

        QString why;
        // A test hook, when set, replaces the network check and its timeout.
        const bool reachable = ProbeWebSite ? ProbeWebSite(FLastWebAddress, why)
                                            : ProbeSite(FLastWebAddress, WebProbeTimeoutMs, why);
        if (!reachable) {
            if (!why.isEmpty()) RecordError(why);
            ShowFailure(QStringLiteral("sFailedReason"), QStringLiteral("web报表网址配置不正确或无法访问！"), true);
            // Said already: the run counts as handled.
            return true;
        }
        // Strict parsing rejects malformed addresses; the encoded values keep a valid one intact.
        const bool shown = OpenBrowser ? OpenBrowser(FLastWebAddress)
                                       : QDesktopServices::openUrl(QUrl(FLastWebAddress, QUrl::StrictMode));
        return shown;
    } catch (const std::exception& e) {
        // A thrown error is logged and reported as not opened.
        RecordError(QString::fromUtf8(e.what()));
        return false;
    }
}

}  // namespace kv
