// The job layer of the option dialog: when the job is generated (work queue, real
// time, or a set date and time), the completion notice, the exit-or-stay choice
// on OK, the periodic page (recurrence, cycle range, dynamic date fields and a
// preview of the coming runs), and the submission of the request to the
// report-counter server object, which answers with a job number.
//
// Contracts:
// - Every server call of the form goes to "ReportCounterS.dmReportCounter".
// - A submission succeeds only with a job number: an "ERROR" answer (any case), an
//   empty or blank answer, or an exception is a failure ("E;000013" with the
//   server's description, or the caught error's text when that cannot be read);
//   nothing else changes and the user may retry.
// - A timed or periodic job whose run time cannot be composed, or whose schedule
//   can never run (no first run day, end day before it), is refused before anything
//   is sent. The dynamic dates of a periodic job are shifted on the copy that is
//   sent; a failure to shift them stops the submission.
// - No process-wide setting of the host changes: dates are read and written with
//   the user's date style and explicit formats.
// - The schedule rules (first run day, next runs, shifts) are those of kv/Schedule.h,
//   the same the server repeats the job with; the preview uses them too.
#pragma once

#include "forms/BaseGene.h"

#include <QStringList>

namespace kv {

class TBitCheckBox;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TKvRadioButton;
class TKvSpinEdit;
class TSpeedButton;

class TfrmBaseOpt : public TfrmBaseGene {
    Q_OBJECT
public:
    explicit TfrmBaseOpt(TComponent* AOwner);
    ~TfrmBaseOpt() override;

    // ---- components of the system page and the button panel ------------------------
    TGroupBox* grpGenTime = nullptr;
    TKvRadioButton* rdoRealTime = nullptr;
    TKvRadioButton* rdoQueue = nullptr;
    TKvRadioButton* rdoExceptTime = nullptr;
    TPanel* pnlTime = nullptr;
    TMaskEdit* edDate = nullptr;
    TF2Button* btnDate = nullptr;
    TKvSpinEdit* edHour = nullptr;
    TKvSpinEdit* edMin = nullptr;
    TKvSpinEdit* edSec = nullptr;
    TLabel* lblHour = nullptr;
    TLabel* lblMin = nullptr;
    TLabel* lblSec = nullptr;
    TBitCheckBox* chkNotify = nullptr;
    TF2Button* btnNotify = nullptr;
    TGroupBox* grpAlarm = nullptr;
    TCheckBox* chkAlarm = nullptr;
    TCheckBox* chkKvPager = nullptr;
    TTabSheet* tsPeriodOption = nullptr;
    TSpeedButton* btnPeriod = nullptr;
    TSpeedButton* btnSpd = nullptr;
#if KV_EDITION >= 9
    TBitBtn* btnOK01 = nullptr;
    TBitBtn* btnOK02 = nullptr;
#endif
    TPopupMenu* pmOKExit = nullptr;
    TMenuItem* miOKExit = nullptr;
    TMenuItem* miOKNoExit = nullptr;

    // ---- components of the periodic page (BaseOptPeriod.cpp) -------------------------
    TGroupBox* grpRunTime = nullptr;
    TLabel* lblRunTime = nullptr;
    TKvSpinEdit* sePeriodHour = nullptr;
    TLabel* lblPeriodHour = nullptr;
    TKvSpinEdit* sePeriodMin = nullptr;
    TLabel* lblPeriodMin = nullptr;
    TGroupBox* grpCycle = nullptr;
    TKvRadioButton* rdoEveryday = nullptr;
    TKvRadioButton* rdoEveryWeek = nullptr;
    TKvRadioButton* rdoEveryMonth = nullptr;
    TPanel* pnDay = nullptr;
    TMaskEdit* meDay = nullptr;
    TPanel* pnWeek = nullptr;
    TMaskEdit* meWeek = nullptr;
    TComboBox* cboDayofWeek = nullptr;
    TPanel* pnMonth = nullptr;
    TKvRadioButton* rdomonth_1 = nullptr;
    TMaskEdit* meMonth_M1 = nullptr;
    TMaskEdit* meMonth_D = nullptr;
    TKvRadioButton* rdomonth_2 = nullptr;
    TMaskEdit* meMonth_M2 = nullptr;
    TComboBox* cbo1Month_M2 = nullptr;
    TComboBox* cbo2Month_M2 = nullptr;
#if KV_EDITION >= 9
    TKvRadioButton* rbEveryHour = nullptr;
    TPanel* pnEveryHour = nullptr;
    TEdit* edEveryHour = nullptr;
#endif
    TGroupBox* grpRange = nullptr;
    TLabel* lblPeriod11 = nullptr;
    TMaskEdit* meStartDate = nullptr;
    TF2Button* btnStartDate = nullptr;
    TKvRadioButton* rbCycleRang_1 = nullptr;
    TKvRadioButton* rbCycleRang_2 = nullptr;
    TMaskEdit* meCycleRang_2 = nullptr;
    TLabel* lblCycleRang_2 = nullptr;
    TKvRadioButton* rbCycleRang_3 = nullptr;
    TMaskEdit* meEndDate = nullptr;
    TF2Button* btnEndDate = nullptr;
    TGroupBox* grpDynamic = nullptr;
    TLabel* lblCondition2 = nullptr;
    TComboBox* cbocondition = nullptr;
    TPanel* pnEdit = nullptr;
    TCheckBox* edChangeDate = nullptr;
    TKvSpinEdit* seDay1 = nullptr;
    TComboBox* cboDay1 = nullptr;
    TComboBox* cboDay2 = nullptr;
    TKvSpinEdit* seDay2 = nullptr;
    TPanel* pnSp = nullptr;
    TCheckBox* spChangeDate_B = nullptr;
    TKvSpinEdit* seDay_B1 = nullptr;
    TComboBox* cboDay_B1 = nullptr;
    TComboBox* cboDay_B2 = nullptr;
    TKvSpinEdit* seDay_B2 = nullptr;
    TCheckBox* spChangeDate_E = nullptr;
    TKvSpinEdit* seDay_E1 = nullptr;
    TComboBox* cboDay_E1 = nullptr;
    TComboBox* cboDay_E2 = nullptr;
    TKvSpinEdit* seDay_E2 = nullptr;
    // The coming runs: day and time, then one column per dynamic field. An
    // impossible schedule shows its reason in lblPreviewReason instead of rows.
    TGroupBox* grpPreview = nullptr;
    TListView* lvPreview = nullptr;
    TLabel* lblPreviewReason = nullptr;

    // ---- virtual operations of TfrmBaseGene --------------------------------------------
    void PrepareSystemPage() override;
    bool BuildRequest() override;
    void DeclareProgram() override;
    // Merges names with the current list by page before passing it on: entries of
    // the other pages stay (with their flag) while a mode handler installs its
    // list; entries of the system and periodic pages are replaced by it.
    void SetRequiredFields(const QString& names) override;
    bool Initialize(const Variant& params) override;
    bool FillEnvironment(Variant& environment, int count) override;
    void AfterRightsLoaded() override;
    void ConfigureConnection(TSocketConnection* connection) override;
    void LookupControl(std::uint16_t key, TWinControl* control) override;

    // ---- virtual operations of this layer, in slot order --------------------------------
    // The server's "GetPower" for this user and program, handed to ApplyRights.
    virtual void QueryRights();
    // Sets the periodic page up (dynamic fields, defaults) at its first showing
    // after an opening, and brings panels and required fields in line later.
    virtual void InitPeriodPage();
    // The recurrence array from the checked choices (Recurrence()).
    virtual void BuildRecurrence();
    // Writes the selected dynamic field's record back from the controls.
    virtual void StoreDynamicField();
    // Appends "name.property;" of every named control of the option pages (not the
    // system or periodic page) to SchemeFieldList, by the control's kind.
    virtual void CollectSchemeProperties();

    // The host name cut to 15 characters, "Unknown" when it cannot be read.
    virtual QString ComputerName();

    // ---- state -----------------------------------------------------------------------------
    bool ExitAfterSubmit() const { return FExitAfterSubmit; }
    const QString& RecipientsXml() const { return FRecipientsXml; }
    void SetRecipientsXml(const QString& xml) { FRecipientsXml = xml; }
    const QString& BaseRequiredFields() const { return FBaseRequiredFields; }
    const QString& TimeRequiredFields() const { return FTimeRequiredFields; }
    const QString& CycleRequiredFields() const { return FCycleRequiredFields; }
    const QString& RangeRequiredFields() const { return FRangeRequiredFields; }
    bool PeriodPageFresh() const { return FPeriodPageFresh; }
    // True once a request of this form was answered with a job number.
    bool Submitted() const { return FSubmitted; }
    const Variant& Recurrence() const { return FRecurrence; }
    const QString& FirstRunDay() const { return FFirstRunDay; }
    // One ETX-separated record per entry of cbocondition (no option index: it is
    // appended only to the copy that is sent).
    const QStringList& DynamicFields() const { return FDynamicFields; }
    bool DynamicFieldEdited() const { return FDynamicFieldEdited; }
    // The period array of the current page settings (time, recurrence, range).
    Variant PeriodArray();
    // The portal settings the recipient dialog was last opened with.
    const QString& PortalStartup() const { return FPortalStartup; }
    const QString& PortalServiceAddress() const { return FPortalServiceAddress; }
    // Recomputes the preview of the coming runs from the page.
    void RefreshPreview();
    // The number of runs the preview shows at most.
    static constexpr int kPreviewRuns = 6;

public slots:
    void FormCreate(kv::TObject* Sender) override;
    void FormShow(kv::TObject* Sender) override;
    void FormDestroy(kv::TObject* Sender) override;
    void btnOkClick(kv::TObject* Sender) override;
    void btnCancelClick(kv::TObject* Sender) override;
    void pgOptionChange(kv::TObject* Sender) override;
    virtual void rdoQueueClick(kv::TObject* Sender);
    virtual void rdoExceptTimeClick(kv::TObject* Sender);
    virtual void edDateEnter(kv::TObject* Sender);
    virtual void edDateExit(kv::TObject* Sender);
    virtual void btnSpdClick(kv::TObject* Sender);
    virtual void miOKExitClick(kv::TObject* Sender);
    virtual void miOKNoExitClick(kv::TObject* Sender);
    virtual void chkNotifyClick(kv::TObject* Sender);
    virtual void btnNotifyClick(kv::TObject* Sender);
    // The periodic page (BaseOptPeriod.cpp).
    virtual void btnPeriodClick(kv::TObject* Sender);
    virtual void tsPeriodOptionShow(kv::TObject* Sender);
    virtual void rdoEverydayClick(kv::TObject* Sender);
    virtual void rdoEveryWeekClick(kv::TObject* Sender);
    virtual void rdoEveryMonthClick(kv::TObject* Sender);
    virtual void rdomonth_1Click(kv::TObject* Sender);
    virtual void rdomonth_2Click(kv::TObject* Sender);
    virtual void rbEveryHourClick(kv::TObject* Sender);
    virtual void rbCycleRang_1Click(kv::TObject* Sender);
    virtual void rbCycleRang_2Click(kv::TObject* Sender);
    virtual void rbCycleRang_3Click(kv::TObject* Sender);
    virtual void meCycleRang_2Change(kv::TObject* Sender);
    virtual void meEndDateChange(kv::TObject* Sender);
    virtual void meEndDateExit(kv::TObject* Sender);
    virtual void meDayExit(kv::TObject* Sender);
    virtual void meMonth_DExit(kv::TObject* Sender);
    virtual void sePeriodHourExit(kv::TObject* Sender);
    virtual void edEveryHourExit(kv::TObject* Sender);
    virtual void edEveryHourKeyPress(kv::TObject* Sender, QChar& Key);
    virtual void cboconditionChange(kv::TObject* Sender);
    virtual void edChangeDateClick(kv::TObject* Sender);
    virtual void spChangeDate_BClick(kv::TObject* Sender);
    virtual void spChangeDate_EClick(kv::TObject* Sender);
    virtual void cboDay2Change(kv::TObject* Sender);
    virtual void cboDay_B2Change(kv::TObject* Sender);
    virtual void cboDay_E2Change(kv::TObject* Sender);
    virtual void seDay1Change(kv::TObject* Sender);
    virtual void seDay_B1Change(kv::TObject* Sender);
    virtual void seDay1Enter(kv::TObject* Sender);
    virtual void seDay_B1Enter(kv::TObject* Sender);
    virtual void seDay_B1Exit(kv::TObject* Sender);

protected:
    // This platform's group box draws its caption above the frame rather than on
    // it: the contents of a captioned group on the system page sit this much lower
    // than designed so that the first row clears the frame.
    static constexpr int kGroupCaptionDrop = 4;

    // A failed required check on OK keeps periodic mode (controls and required
    // list as the user set them); a refused press of btnPeriod leaves it up.
    void RequiredCheckFailed(TControl* button) override;
    QStringList CheckedButtonNames() const override;

    // Installs the required list of the current modes: the members given, empty
    // ones left out with their comma.
    void InstallRequiredFields(const QStringList& members);
    // The run time of a one-off timed job from edDate and the time inputs; false
    // when it does not read.
    bool ComposeRunTime(double& moment);
    // The periodic part of entry 11: runs BuildRecurrence, computes FirstRunDay from
    // meStartDate, copies the run time to the system page. False when the inputs do
    // not read; false with refused set (and the message shown) when the schedule
    // can never run (no first run day, the range ends before it).
    bool ComposePeriodicRunTime(double& moment, bool& refused);
    // Why the page's schedule cannot run (empty when it can): end before the first
    // run day, no first run day.
    QString ScheduleProblem();

    // ---- the periodic page (BaseOptPeriod.cpp) ---------------------------------------------
    void CreatePeriodComponents();
    void ShowCyclePanel(TPanel* panel);
    void LoadDynamicRecord();
    // Enables the inputs of a change flag by the field's kind ("D" or "M").
    void ApplyChangeFlag(TCheckBox* box, bool isRange, bool isEnd);
    void ApplyModeList(TComboBox* mode, TKvSpinEdit* n2);
    // The requested arrays of a periodic job; false with the reason when they
    // cannot be built.
    bool BuildPeriodData(Variant& period, Variant& dynamic, QString& why);
    // The start and end day of the range as YYYYMMDD ("" when unreadable).
    QString StartDayValue();
    QString EndDayValue();
#if KV_EDITION >= 9
    // The two portal settings of the company ("StartupPortal", "Portal WS")
    // through the counter service; a missing answer keeps the old value.
    void ReadPortalSettings();
#endif
    // Input repairs on leaving: a non-zero integer, else the fallback.
    static void RepairCount(TWinControl* control, const QString& fallback);

    bool FExitAfterSubmit = true;
    QString FRecipientsXml;
    QString FPortalStartup;
    QString FPortalServiceAddress;
    QString FBaseRequiredFields;
    QString FTimeRequiredFields;
    QString FCycleRequiredFields;
    QString FRangeRequiredFields;
    bool FModeRequiredUpdate = false;
    bool FPeriodPageFresh = false;
    bool FSubmitted = false;
    Variant FRecurrence;
    QString FFirstRunDay;
    QStringList FDynamicFields;
    bool FDynamicFieldEdited = false;
    // The (caption, control name) pairs of the options, 1..OptionCount.
    Variant FOptionNames;
    // Set while the page's handlers run each other, so that the preview is
    // recomputed once at the end.
    int FPreviewHold = 0;
    // Set while a record is loaded into the controls: the check boxes raise their
    // click when set, which must not write the half-loaded record back.
    bool FLoadingRecord = false;
};

}  // namespace kv
