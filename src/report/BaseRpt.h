// The report layer of the option dialog: what every printed report shares (the
// output choices, the date style printed in the report, footer and sign-off lines
// from the server's tables, the report's font) and the three buttons that produce
// the report at once instead of queueing it: direct query, design (the queue
// manager's viewer) and web report (the report web site in the desktop's browser).
//
// Contracts:
// - OutputFlags is never 0: unticking the last output keeps the previous set and
//   says "I;000005". It is the bit set handed to the server module (1 report
//   file, 2 HTML, 4 direct print).
// - A run succeeds only when the server module ran: RunServerJob false or raising
//   is the failure "产生报表失败!" with the messages, and nothing is opened.
// - A design or web run whose registration failed ("E;000013") stops there: no
//   status update and no viewer for a report that was never produced.
// - Every run starts with empty message logs, so what it shows is its own.
// - The web address carries every value percent-encoded; the site is asked with a
//   bounded wait before the browser is opened, and the dialog never hangs on it.
// - Edition 7 has no web report and no direct-query lock.
#pragma once

#include "jobs/BaseOpt.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace kv {

class TBitCheckBox;
class TComboBox;
class TDBLabel;
class TEdit;
class TGroupBox;
class TfrmRunningWinC;

// Where the report's pieces meet in the web report address.
struct TWebReportAddress {
    QString Site;  // the report site's root, e.g. "http://127.0.0.1:8211"
    QString UserID;
    QString CompanyID;
    QString DbName;
    QString UICodePage;
    QString ProgramCode;
    QString JobNo;
    QString ReportKey;
    QString ExtName;
    QDateTime SendTime;
};
// The report page's address: the site, "/Server/ReportView.aspx" and the query;
// user, company, database, extension and main table values percent-encoded.
QString WebReportUrl(const TWebReportAddress& address);
// "en" for code page 437, "zh-CHS" for 936, "zh-CHT" otherwise.
QString WebReportCulture(const QString& uiCodePage);

class TfrmBaseRpt : public TfrmBaseOpt {
    Q_OBJECT
public:
    explicit TfrmBaseRpt(TComponent* AOwner);
    ~TfrmBaseRpt() override;

    // ---- components of the system page and the button panel ------------------------
    TDBLabel* lblDateType = nullptr;
    TComboBox* cboDateType = nullptr;
    TGroupBox* grpGenType = nullptr;
    TBitCheckBox* chkView = nullptr;
    TBitCheckBox* chkHTML = nullptr;
    TBitCheckBox* chkDirectPrint = nullptr;
    TGroupBox* grpNote = nullptr;
    TLabel* lblNoteID = nullptr;
    TEdit* edNoteID = nullptr;
    TF2Button* btnNote = nullptr;
    TLabel* lblNote1 = nullptr;
    TLabel* lblNote2 = nullptr;
    TLabel* lblNote3 = nullptr;
    TEdit* edNote1 = nullptr;
    TEdit* edNote2 = nullptr;
    TEdit* edNote3 = nullptr;
    TBitCheckBox* chkNoteEPPrint = nullptr;
    TGroupBox* grpSignIn = nullptr;
    TLabel* lblSignInID = nullptr;
    TEdit* edSignInID = nullptr;
    TF2Button* btnSignIn = nullptr;
    TLabel* lblSignIn1 = nullptr;
    TLabel* lblSignIn2 = nullptr;
    TLabel* lblSignIn3 = nullptr;
    TEdit* edSignIn1 = nullptr;
    TEdit* edSignIn2 = nullptr;
    TEdit* edSignIn3 = nullptr;
    TBitCheckBox* chkSignInEPPrint = nullptr;
    TBitBtn* btnQuery = nullptr;
    TBitBtn* btnDesign = nullptr;
    // Edition 9 only (nullptr in edition 7).
    TBitBtn* btnWebDesign = nullptr;

    // ---- virtual operations of the layers below ---------------------------------------
    void PrepareSystemPage() override;
    void DeclareProgram() override;
    bool Initialize(const Variant& params) override;
    bool BuildConditions(Variant& conditions, int count) override;
    bool BuildConditionCaptions(Variant& captions, int count) override;
    bool FillEnvironment(Variant& environment, int count) override;
    void LookupControl(std::uint16_t key, TWinControl* control) override;
    // Mode 3 presses btnDesign, mode 4 btnQuery, unless that button is disabled;
    // the form then closes.
    bool RunHostCommand(int mode) override;
    void CollectSchemeProperties() override;

    // ---- operations of this layer ----------------------------------------------------------
    // ExtName := Text trimmed, upper case, its first 10 characters.
    void SetExtName(const QString& text);
    // Clears the footer edits, then fills them from the footer table; an empty ID
    // is accepted. An unknown ID is false ("W;000004" with the field's name when
    // warn), true without warn.
    bool LoadFooter(const QString& id, bool warn);
    bool LoadSignOff(const QString& id, bool warn);
    // The program's footer and sign-off defaults from the report settings.
    void LoadReportDefaults();
    // The font of form-type reports by the interface conversion kind.
    void ChooseReportFont();
    // Enables the run buttons by the server kind, the period button and the
    // program's direct-query lock.
    void ApplyRunButtonStates();

    // ---- state ---------------------------------------------------------------------------------
    int OutputFlags() const { return FOutputFlags; }
    const QString& ExtName() const { return FExtName; }
    const QString& ReportFontName() const { return FReportFontName; }
    int ReportFontSize() const { return FReportFontSize; }
    int ReportWidth() const { return FReportWidth; }
    const QString& LastLookupID() const { return FLastLookupID; }
    // The address of the last web run (empty before one).
    const QString& LastWebAddress() const { return FLastWebAddress; }
    // The job number of the last run (empty for a direct query without logging).
    const QString& LastJobNo() const { return FLastJobNo; }

    // ---- outside the process: replaceable by tests ----------------------------------------
    // Asks the report site for address; true when it answered with a success
    // status within the wait. why: the failure when false.
    std::function<bool(const QString& address, QString& why)> ProbeWebSite;
    // Hands address to the desktop's browser; false when none takes it.
    std::function<bool(const QString& address)> OpenBrowser;
    // How long the site check waits at most (milliseconds).
    int WebProbeTimeoutMs = 5000;

public slots:
    void FormCreate(kv::TObject* Sender) override;
    void FormShow(kv::TObject* Sender) override;
    void btnPeriodClick(kv::TObject* Sender) override;
    virtual void chkOutputClick(kv::TObject* Sender);
    virtual void edLookupIDEnter(kv::TObject* Sender);
    virtual void edNoteIDExit(kv::TObject* Sender);
    virtual void edSignInIDExit(kv::TObject* Sender);
    virtual void btnQueryClick(kv::TObject* Sender);
    virtual void btnDesignClick(kv::TObject* Sender);
    virtual void btnWebDesignClick(kv::TObject* Sender);

protected:
    QStringList ConfirmationButtonNames() const override;
    QStringList CheckedButtonNames() const override;

    // A text of this layer's language section.
    QString ReportText(const QString& key, const QString& fallback);
    // The six items of a footer or sign-off entry.
    static Variant NoteEntry(TBitCheckBox* every, TEdit* id, TEdit* l1, TEdit* l2, TEdit* l3);
    // The program table's direct-query lock for this program (edition 9).
    bool DirectQueryLocked();

    // ---- report execution (BaseRptRun.cpp) --------------------------------------------------
    // Registers the run with the application server: the job number, or empty
    // with the failure shown ("E;000013" with the server's description).
    QString RegisterRun();
    // Runs the server module for jobNo; false with "产生报表失败!" and the
    // messages shown when it did not run.
    bool ProduceReport(const QString& jobNo, const QString& jobKind);
    void UpdateRunStatus(const QString& jobNo);
    void ShowNotice();
    void CloseNotice();
    void ShowFailure(const QString& key, const QString& fallback, bool withMessages);
    // Opens the report of jobNo in the queue manager's viewer.
    void OpenInViewer(const QString& jobNo);
    // The web report's site, address check and browser; false when the report
    // could not be opened (and that was said).
    bool OpenWebReport(const QString& jobNo);

    int FOutputFlags = 1;
    QString FExtName;
    QString FReportFontName;
    int FReportFontSize = 0;
    int FReportWidth = 0;
    QString FLastLookupID;
    QString FLastWebAddress;
    QString FLastJobNo;
    std::unique_ptr<TfrmRunningWinC> FNotice;
    // Set while a run is in progress: host commands and second clicks wait.
    bool FRunning = false;
};

}  // namespace kv
