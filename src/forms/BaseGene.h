// The option dialog every report-request program is built on: the frame (option
// pages, the condition-scheme list, OK and Cancel), the host's parameters and
// services, the connection to the application server, the request, and the
// virtual operations through which the job layer, the report layer and the
// concrete report form plug in. Each layer overrides an operation and calls the
// inherited one first unless its own contract says otherwise.
//
// Contracts every layer relies on:
// - Initialize runs once per form; a refused parameter array or a program code
//   that does not fit the form's name posts the form a close request (the form
//   goes away when events are next handled), so Initialize returns before that.
// - Host services are optional: a missing service gives the empty or Unassigned
//   answer and the dialog goes on.
// - Operations that catch an exception record its text in the message history
//   (RecordError) instead of raising; user-facing problems are message codes.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "forms/BaseGeneU.h"
#include "forms/KVForm.h"
#include "forms/OptionDates.h"
#include "forms/OptionFormIntf.h"
#include "forms/OptionText.h"
#include "kv/Variant.h"

#include <unordered_map>

namespace kv {

class TBitBtn;
class TClientDataSet;
class TControl;
class TDBLabel;
class TExtPageControl;
class TF2Button;
class TImageList;
class TLabel;
class TListItem;
class TListView;
class TMaskEdit;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TSelectPanel;
class TSocketConnection;
class TSimpleObjectBroker;
class TSplitter;
class TTabSheet;
class TToolBar;
class TToolButton;

// The ProgID the dialog creates itself when it runs outside the plug-in library.
inline constexpr const char* kWorkCenterManagerProgId = "FenmorWorkCenter.Manager";
// The built-in host parameters of an executable test harness.
inline constexpr const char* kHarnessUserID = "796";
inline constexpr const char* kHarnessCompanyID = "SDTest60";
inline constexpr const char* kHarnessDbName = "SDTest60";
// The version a program reports unless its form sets its own.
inline constexpr const char* kDefaultProgramVersion = "870401-0.00.00";
// How long the dialog's hints stay up (milliseconds).
inline constexpr int kHintHidePauseMs = 500000;

// A module file name ends in ".so" (any case): the form runs inside the plug-in
// library rather than in an executable test harness.
bool IsLibraryModule(const QString& path);
// The program code a module's file name carries: the name without its extension,
// less the library's one-letter suffix (or an executable's two), at least six
// characters kept.
QString ProgramCodeFromModule(const QString& path, bool library);
// The texts of a lookup row's columns from its low bound, up to index 3 unless
// allColumns: what a lookup puts into a selection panel's list.
QStringList LookupRowColumns(const Variant& row, bool allColumns);

class TfrmBaseGene : public TKVForm, public IOptionForm, public IGeneMessageSite {
    Q_OBJECT
    Q_PROPERTY(kv::TNotifyEvent OnDateFieldEnter READ OnDateFieldEnter)
    Q_PROPERTY(kv::TNotifyEvent OnDateFieldExit READ OnDateFieldExit)
    Q_PROPERTY(kv::TNotifyEvent OnRequiredExit READ OnRequiredExit)
    Q_PROPERTY(bool WantLog READ WantLog WRITE SetWantLog)
public:
    explicit TfrmBaseGene(TComponent* AOwner);
    ~TfrmBaseGene() override;

    // ---- components, in resource order ---------------------------------------------
    TExtPageControl* pgOption = nullptr;
    TTabSheet* tsOption1 = nullptr;
    TTabSheet* tsOption2 = nullptr;
    TDBLabel* lblToday = nullptr;
    TMaskEdit* edPrintDate = nullptr;
    TF2Button* btnPrintDate = nullptr;
    TPanel* Panel1 = nullptr;
    TBitBtn* btnOk = nullptr;
    TBitBtn* btnCancel = nullptr;
    TPanel* pnlCondition = nullptr;
    TSplitter* Splitter1 = nullptr;
    TLabel* lblCondition = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TToolButton* btnInsert = nullptr;
    TToolButton* btnOpen = nullptr;
    TToolButton* btnDelete = nullptr;
    TToolButton* ToolButton1 = nullptr;
    TListView* lstCondition = nullptr;
    TPopupMenu* mnList = nullptr;
    TMenuItem* N7 = nullptr;
    TMenuItem* N8 = nullptr;
    TMenuItem* N9 = nullptr;
    TMenuItem* N10 = nullptr;
    TPopupMenu* muOperation = nullptr;
    TMenuItem* N2 = nullptr;
    TMenuItem* N3 = nullptr;
    TSocketConnection* MainMidas = nullptr;
    // Present for forms that balance over several servers; ConfigureSocket clears it.
    TSimpleObjectBroker* ObjBroker = nullptr;
    TClientDataSet* ClientDataSet1 = nullptr;
    TImageList* ImageList1 = nullptr;
    TImageList* ImageList2 = nullptr;

    // ---- IOptionForm -------------------------------------------------------------------
    TObject* AsSender() override { return static_cast<TComponent*>(this); }
    // ModuleFile := path; outside a library the built-in harness parameters
    // initialise the form at once.
    void SetModuleFile(const QString& path) override;
    void SetHostObject(const Variant& host) override { FHostObject = host; }
    // The request entry: wrapped is [flag, request]; element 1 goes to
    // ApplyHostRequestValue. Anything else is ignored.
    void ApplyHostRequest(const Variant& wrapped) override;
    QString UserID() const override { return FUserID; }
    QString CompanyID() const override { return FCompanyID; }
    QString ProgramCode() const override { return FProgramCode; }
    QString ProgramName() const override { return FProgramName; }
    QString ProgramVersion() const override { return FProgramVersion; }
    std::int32_t ResultCode() const override { return FResultCode; }
    Variant ResultData() const override { return FResultData; }
    TNotifyEvent OnShow() const override { return TForm::OnShow; }
    void SetOnShow(TNotifyEvent handler) override { TForm::OnShow = std::move(handler); }
    TNotifyEvent OnHide() const override { return TForm::OnHide; }
    void SetOnHide(TNotifyEvent handler) override { TForm::OnHide = std::move(handler); }
    TNotifyEvent OnDestroy() const override { return TForm::OnDestroy; }
    void SetOnDestroy(TNotifyEvent handler) override { TForm::OnDestroy = std::move(handler); }
    bool IsVisible() const override { return Visible(); }
    void SetVisible(bool visible) override { TKVForm::SetVisible(visible); }
    bool IsMinimized() const override;
    void ShowNormal() override;
    void BringToForeground() override { TForm::BringToForeground(); }
    WindowHandle Handle() override;
    int ShowModal() override { return TKVForm::ShowModal(); }
    bool IsDestroying() const override { return FDestroying || TComponent::IsDestroying(); }
    void Destroy() override;

    // ---- IGeneMessageSite ---------------------------------------------------------------
    QString MessageCaption() const override { return Caption(); }
    TWinControl* MessageActiveControl() const override { return ActiveControl(); }
    TWinControl* MessageCancelButton() const override;
    Variant MessageHostObject() const override { return FHostObject; }
    TCodeConverter* MessageConverter() const override { return KvConverter; }
    void ReleaseMouseCapture(TWinControl* control) override;
    void FocusMessageControl(TWinControl* control) override;

    // ---- virtual operations, in slot order ------------------------------------------------
    // Lays out the system page (tsOption2) once.
    virtual void PrepareSystemPage();
    // Builds Request from every layer; false (with the message shown) when a
    // layer fails or leaves a slot unfilled, Request then unchanged.
    virtual bool BuildRequest();
    // Declares the program: date controls, job kind, counts, program code.
    virtual void DeclareProgram();
    // A phrase from the host's phrase window into control's text.
    virtual void PickPhrase(TWinControl* control);
    // Declares the required controls by a comma list of names. The input checks
    // that use the list belong to the validation layer.
    virtual void SetRequiredFields(const QString& names);
    // Runs the program's server module in this process for one job.
    virtual bool RunServerJob(const QString& jobNo, const QString& programCode, const QString& fileBase,
                              const Variant& flag, const Variant& conditions, const QString& dbName,
                              const QString& jobKind, const QString& serverClassName, const QString& userID,
                              const QString& companyID, const QString& extName);
#if KV_EDITION >= 9
    // Every client data set the form owns shows its fields for the interface:
    // labels converted once, and string and memo fields without handlers of
    // their own get a display handler (stored text to the interface) and an
    // entry handler (entered text back). Stored values stay as the server sent
    // them: code that reads values (FieldByName) converts them where it reads
    // them, so no text is converted twice.
    virtual void HookDataSetTexts();
#endif
    // Obtains the host's services and declares the program.
    virtual void PrepareEnvironment();
    // The host parameter array [user ID, company ID, database name, host window,
    // reserved]; false when refused (see the failure table in BaseGene.cpp).
    bool Initialize(const Variant& params) override;
    virtual void ReservedHook1() {}
    // The values of the option slots; the base fills the last slot with the
    // print date.
    virtual bool BuildConditions(Variant& conditions, int count);
    // Values supplied by a host request; the base declines them.
    virtual bool ApplyValues(const Variant& values);
    virtual void ReservedHook2() {}
    // Environment entries 1 to 9.
    virtual bool FillEnvironment(Variant& environment, int count);
    // The [caption, control name] pairs of the option slots; the base fills the
    // last slot with the print date's.
    virtual bool BuildConditionCaptions(Variant& captions, int count);
    // After ApplyRights: nothing in the base.
    virtual void AfterRightsLoaded() {}
    // Lookup rows through the host's lookup window; Unassigned without one.
    virtual void FetchLookupData(const QString& table, const QString& key, Variant& result, bool multiple,
                                 const QString& extra, const Variant& params);
    // Where a layer names the server object (ServerName) of the connection; the
    // base names none, so the base connects to no server.
    virtual void ConfigureConnection(TSocketConnection* connection);
    // Loads the user's scheme list from the condition server: false without one;
    // a server error is raised (the show handler records it, never raises it).
    // When the server cannot be asked, the list keeps what it showed.
    virtual bool LoadSchemeList();
    virtual bool AfterSchemeOpened() { return true; }
    // A host command of mode 3 and above; the base does nothing and succeeds.
    virtual bool RunHostCommand(int mode);
    virtual void BeforeRestoreValue(TComponent* control, const QString& line);
    virtual void AfterRestoreValue(TComponent* control, const QString& line);

    // ---- dynamically bound ------------------------------------------------------------------
    // F2 in control (or a lookup request from its button): focus it; for the print
    // date, the host's date picker.
    virtual void LookupControl(std::uint16_t key, TWinControl* control);
    virtual void ConnectHostServices();
    virtual void ConnectLookupService();

    // ---- operations descendants call -------------------------------------------------------
    void SetOptionCount(int n);
    void SetProgramCode(const QString& code);
    void SetIdentity(const Variant& params);
    void SetDateFields(const QString& names);
    void SetYearMonthFields(const QString& names);
    void ShowMessageCode(const QString& text) { FMessages.ShowMessageCode(text); }
    void RecordError(const QString& text) { FMessages.RecordError(text); }
    TModalResult ShowMessageById(const QString& kind, const QString& id, const std::vector<Variant>& params,
                                 int lastIndex) {
        return FMessages.ShowMessageById(kind, id, params, lastIndex);
    }
    TGeneMessages& Messages() { return FMessages; }
    QString ProgramCodeFromFile() const;

    // ---- host services ----------------------------------------------------------------------
    // A system setting through the counter service; the empty name fills the cache.
    QString GetSysParam(const QString& name);
    int GetDateFormatKind();
    QString GetDateSeparator();
    // The date type and separator of the system settings.
    TDateStyle DateStyle() { return {GetDateFormatKind(), GetDateSeparator()}; }
    bool QueryTableRow(const QString& table, const QString& key, bool query, Variant& row, const Variant& params);
    bool CheckTableValue(const QString& table, const Variant& key, const QString& kind, int index,
                         Variant& result, const Variant& params);
    void LookupToControl(TWinControl* control, const QString& table, const QString& key);
    void LookupToPanel(TWinControl* control, const QString& table, bool allColumns, const QString& extra,
                       const Variant& params, const QString& key);
    // The host's date picker started at text; without a lookup service, or when
    // the picker is left, the text passed in.
    QString PickDate(const QString& text, bool wholeDate);
#if KV_EDITION >= 9
    Variant GetCounterValue(const QString& name, const Variant& argument);
#endif
    // The rights answer of the application server ("GetPower").
    void ApplyRights(const Variant& answer);
    // Reads the client configuration into MainMidas; false when the
    // configuration (or this initialisation) has already failed.
    bool ConfigureSocket();
    bool ConnectServer();

    // ---- host requests ----------------------------------------------------------------------
    // request = [mode, [check flag, [names, values]]].
    void ApplyHostRequestValue(const Variant& request);
    bool CheckHostNames(const Variant& data);

    // ---- state ---------------------------------------------------------------------------------
    bool WantLog() const { return FWantLog; }
    void SetWantLog(bool on) { FWantLog = on; }
    TNotifyEvent OnDateFieldEnter() const { return FOnDateFieldEnter; }
    TNotifyEvent OnDateFieldExit() const { return FOnDateFieldExit; }
    TNotifyEvent OnRequiredExit() const { return FOnRequiredExit; }

    const Variant& HostObject() const { return FHostObject; }
    const Variant& CounterService() const { return FCounterService; }
    const Variant& ValidatorService() const { return FValidatorService; }
    const Variant& LookupService() const { return FLookupService; }
    const Variant& AppServer() const { return FAppServer; }
    const QString& DbName() const { return FDbName; }
    WindowHandle HostWindow() const { return FHostWindow; }
    const QString& CaptionName() const { return FCaptionName; }
    const QString& SystemTitle() const { return FSystemTitle; }
    const QString& ServerClassName() const { return FServerClassName; }
    const QString& JobKind() const { return FJobKind; }
    int EnvCount() const { return FEnvCount; }
    int OptionCount() const { return FOptionCount; }
    int BaseOptionCount() const { return FBaseOptionCount; }
    int LookupFlags() const { return FLookupFlags; }
    int VersionType() const { return FVersionType; }
    int ProductID() const { return FProductID; }
    const QString& ModuleFile() const { return FModuleFile; }
    bool InProcessServer() const { return FInProcessServer; }
    bool ShowJobMessage() const { return FShowJobMessage; }
    bool AutoRun() const { return FAutoRun; }
    bool CheckNamesFlag() const { return FCheckNamesFlag; }
    const Variant& HostOptions() const { return FHostOptions; }
    bool RequestBuilt() const { return FRequestBuilt; }
    bool SystemPagePrepared() const { return FSystemPagePrepared; }
    TWinControl* LastFocused() const { return FMessages.LastFocused(); }
    const Variant& Request() const { return FRequest; }
    const QString& RequiredFields() const { return FRequiredFields; }
    const QString& DateFields() const { return FDateFields; }
    const QString& YearMonthFields() const { return FYearMonthFields; }
    const QStringList& SettingsCache() const { return FSettingsCache; }
    const QString& RightsText() const { return FRightsText; }
    bool RightsFlagA() const { return FRightsFlagA; }
    bool RightsFlagB() const { return FRightsFlagB; }
    const QString& BaseLimited() const { return FBaseLimited; }
    // The six fields of the rights answer's first element, and its elements 2 and 3.
    const QStringList& RightsFields() const { return FRightsFields; }
    const Variant& RightsPart2() const { return FRightsPart2; }
    const Variant& RightsPart3() const { return FRightsPart3; }
    // The scheme-load error the show handler recorded, empty when none.
    const QString& SchemeListError() const { return FSchemeListError; }
    const std::vector<QPointer<TWinControl>>& PageEndControls() const { return FPageEndControls; }
    bool IsLibrary() const { return IsLibraryModule(FModuleFile); }

    // ---- condition schemes (BaseGeneSchemes.cpp) ----------------------------------------------
    // What a scheme stores of the inputs, as "control.property;" items (the job
    // layer collects it).
    const QString& SchemeFieldList() const { return FSchemeFieldList; }
    void SetSchemeFieldList(const QString& list) { FSchemeFieldList = list; }
    // One dynamic-date entry per date input the save dialog offered, in its order.
    QStringList& DynamicDateEntries() { return FDynamicDateEntries; }
    const QStringList& DynamicDateEntries() const { return FDynamicDateEntries; }
    // The option-text functions' view of this form: its controls, date inputs,
    // date style, dynamic dates and the restore hooks.
    TOptionContext OptionContext();
    // Saves the inputs as scheme name (replacing a scheme of that name when
    // replace) through the condition server. False when the name cannot be
    // stored, the walk fails or the server refuses; SchemeSaveError says why.
    bool CaptureOptions(const QString& name, bool replace);
    const QString& SchemeSaveError() const { return FSchemeSaveError; }
    // Puts a scheme's field list and value text back into the controls; false at
    // the first line that does not fit the form.
    bool RestoreOptions(const QString& fieldList, const QString& values);
    QString SchemeDateValue(TComponent* control);
    bool GetPanelValues(TSelectPanel* panel, Variant& values, int index);
    // The scheme name a list item stands for, as the server stores it (the
    // caption shows it converted for the interface, which need not convert back
    // to the same name); Empty for an item that is no scheme.
    Variant SchemeKeyName(const TListItem* item) const;
    // Renaming in place: the new caption S may be set back to the old one.
    virtual void lstConditionEdited(TObject* Sender, TListItem* Item, QString& S);

    void SetResult(std::int32_t code, const Variant& data) {
        FResultCode = code;
        FResultData = data;
    }

    // ---- input checks (BaseGeneValidation.cpp) ------------------------------------------
    // Required inputs are painted in this pale yellow and checked when the user
    // confirms; date and year-month inputs get their masks when entered and are
    // checked when left. The handlers the inputs and buttons had are kept and run
    // after a passing check.

    // The required-input colour (hexadecimal AFFFFF).
    static constexpr std::int32_t kRequiredColor = 11534335;
    // True when an input of the required list is empty: "E;000037" is shown, the
    // input's page becomes the active page and an enabled input takes the focus.
    // Entries whose flag says "painted only" and names of no component are skipped.
    bool RequiredInputMissing(const QString& list);
    // Entering: gives a date (year-month) input its mask. Leaving: false, with
    // "E;000005" shown and the first failing edit focused, when an edit holds a
    // text that is no valid date (year-month). Accepts selection panels, mask edits
    // and edits; another control is a programming error, said in a plain message.
    bool CheckDateInput(TControl* control, bool entering);
    bool CheckYearMonthInput(TControl* control, bool entering);
    // Whether a control's text counts as empty: without a Text property never;
    // under a mask that keeps its literals, when it shows only the mask's blank
    // picture; otherwise when it is blank.
    bool IsEmptyInput(TControl* control);
    // Records the colours of the inputs below container (a selection panel as its
    // three inputs), and puts recorded colours back.
    void SaveColors(TWinControl* container);
    void RestoreColors(TWinControl* container);
    // The page guard: runs the current exit handler of control (of its selection
    // panel when it sits in one) with ValidationFailed cleared first.
    void RunExitCheck(TWinControl* control);
    // Routes a confirmation button's click through the required-input check. The
    // handler the button had the first time is the one run after a passing check.
    void RouteThroughRequiredCheck(TControl* button);
    bool ValidationFailed() const { return FValidationFailed; }
    // name=colour lines; a selection panel as name.edBegin, name.edFinal, name.ListBox.
    const QStringList& SavedColors() const { return FSavedColors; }

    // ---- keys and pages (BaseGeneKeys.cpp) ------------------------------------------------
    // F1: the help topic of ProgramCode through the host's CallHelp; false when the
    // code names no help or the host cannot show it.
    bool ShowHelp();
    // The module file's properties in a small dialog of our own (a modal run).
    void ShowFileProperties();
    // Enter in this control (or in the end edit or list of this selection panel, or
    // in a button of this radio group) selects the next page.
    void AddPageEndControl(TWinControl* control);
    // The help topic of a program code ("HRWR07" gives "12070000"); empty when the
    // code names no help.
    static QString HelpTopic(const QString& programCode);

    // ---- pasted lists (BaseGeneKeys.cpp) ---------------------------------------------------
    // The table and key whose validator check a code pasted into panel's list must
    // pass (QueryTableRow with [code]). A list without one takes pasted codes as
    // they are.
    void SetPasteCheck(TSelectPanel* panel, const QString& table, const QString& key);
    // Adds codes to panel's list at once: each known code (when the panel has a
    // check) becomes a lookup row, in one update; codes that are unknown or already
    // listed are named together in one message ("W;000004"). Returns the number of
    // rows added.
    virtual int PasteCodes(TSelectPanel* panel, const QStringList& codes);

public slots:
    void FormCreate(kv::TObject* Sender) override;
    void FormShow(kv::TObject* Sender) override;
    virtual void FormClose(kv::TObject* Sender, kv::TCloseAction& Action);
    virtual void FormDestroy(kv::TObject* Sender);
    virtual void btnOkClick(kv::TObject* Sender);
    virtual void btnCancelClick(kv::TObject* Sender);
    // Keys and pages (BaseGeneKeys.cpp).
    virtual void FormKeyDown(kv::TObject* Sender, std::uint16_t& Key, kv::TShiftState Shift);
    virtual void FormKeyPress(kv::TObject* Sender, QChar& Key);
    virtual void pgOptionChange(kv::TObject* Sender);
    virtual void pgOptionChanging(kv::TObject* Sender, bool& AllowChange);
    virtual void tsOption2Show(kv::TObject* Sender);
    // Condition schemes: open, delete, save and the four view styles.
    virtual void btnOpenClick(kv::TObject* Sender);
    virtual void btnDeleteClick(kv::TObject* Sender);
    virtual void btnInsertClick(kv::TObject* Sender);
    virtual void ViewIconExecute(kv::TObject* Sender);
    virtual void ViewSmallIconExecute(kv::TObject* Sender);
    virtual void ViewListExecute(kv::TObject* Sender);
    virtual void ViewReportExecute(kv::TObject* Sender);
    // Steps ToolButton1's tag through the four styles, by the handlers' names.
    virtual void ToolButton1Click(kv::TObject* Sender);

protected:
    // The form resource: every component of the frame, in resource order, with
    // its designed properties and event bindings.
    void CreateComponents();
    void WndProc(TMessage& message) override;
    void FocusChanged(TWinControl* control) override;
    // The scheme list's event bindings (part of the form resource).
    void BindSchemeHandlers();
    // An error of a scheme operation: shown in an error box and recorded.
    void ShowSchemeError(const QString& text);

    // The handlers behind OnDateFieldEnter, OnDateFieldExit and OnRequiredExit.
    virtual void DateFieldEnter(TObject* Sender);
    virtual void DateFieldExit(TObject* Sender);
    virtual void RequiredExit(TObject* Sender);
    // The buttons routed through the required check, and those whose click runs
    // it; a layer with a button of its own adds it to both.
    virtual QStringList ConfirmationButtonNames() const;
    virtual QStringList CheckedButtonNames() const;
    // A confirmation click found a required input empty (the input is focused).
    // The base leaves everything as it was, so a caller's mode stays as the user set it.
    virtual void RequiredCheckFailed(TControl* button);
    // Binds the frame's key, page and check handlers (at the end of the resource).
    void BindKeysAndChecks();
    // A paste request of a selection panel (WM_PASTELIST); true when answered.
    bool AnswerPasteRequest(TMessage& message);

    // The print date as stored (YYYYMMDD), empty when the input is empty or a part
    // of it is missing.
    QString PrintDateValue();
    // A text from the language file of this class chain's base section.
    QString BaseText(const QString& key, const QString& fallback);
    // Values to and from the server's encoding.
    Variant ToDatabase(const Variant& value);
    Variant FromDatabase(const Variant& value);
    // The new-file check of a server module candidate: the host's listing of its
    // central copy decides whether it is brought up to date first (Retry or Abort
    // asked when a step fails). True when file may be loaded; otherwise the
    // reason is recorded in the message history.
    virtual bool ServerModuleReady(const QString& file);

    Variant FHostObject;
    Variant FCounterService;
    Variant FValidatorService;
    Variant FLookupService;
    Variant FAppServer;
    QString FUserID;
    QString FCompanyID;
    QString FDbName;
    WindowHandle FHostWindow = 0;
    QString FProgramCode;
    QString FProgramName;
    QString FCaptionName;
    QString FSystemTitle;
    QString FProgramVersion;
    QString FServerClassName;
    QString FJobKind;
    int FEnvCount = 0;
    int FOptionCount = 0;
    int FBaseOptionCount = 0;
    int FLookupFlags = 0;
    int FVersionType = 0;
    int FProductID = 3;
    QString FModuleFile;
    bool FInProcessServer = false;
    bool FInitializeRan = false;
    bool FShowJobMessage = true;
    bool FAutoRun = false;
    bool FCheckNamesFlag = true;
    Variant FHostOptions;
    bool FRequestBuilt = false;
    bool FSystemPagePrepared = false;
    bool FValidationFailed = false;
    bool FWantLog = false;
    std::int32_t FResultCode = 0;
    Variant FResultData;
    Variant FRequest;
    QString FRequiredFields;
    QString FDateFields;
    QString FYearMonthFields;
    QStringList FSettingsCache;
    bool FSettingsLoaded = false;
    QString FRightsText;
    QStringList FRightsFields;
    Variant FRightsPart2;
    Variant FRightsPart3;
    bool FRightsFlagA = false;
    bool FRightsFlagB = false;
    QString FBaseLimited;
    QString FSchemeListError;
    QStringList FDynamicDateEntries;
    QString FSchemeFieldList;
    QString FSchemeSaveError;
    // Each scheme item's name as stored (see SchemeKeyName).
    std::unordered_map<const TListItem*, Variant> FSchemeNames;
    std::vector<QPointer<TWinControl>> FPageEndControls;

    // Input checks: the handlers the hooks replaced, by "name.OnEnter", "name.OnExit"
    // and "name.OnClick"; the controls hooked now; the colours at initialisation.
    std::map<QString, TNotifyEvent> FSavedDateHandlers;
    std::map<QString, TNotifyEvent> FSavedClickHandlers;
    QStringList FSavedColors;
    // Pasted lists: the check of each panel.
    struct TPasteCheck {
        QPointer<TSelectPanel> Panel;
        QString Table;
        QString Key;
    };
    std::vector<TPasteCheck> FPasteChecks;

private:
    void HookDateInputs(const QString& names);
    void UnhookDateInputs(const QString& names);
    // The date event of Sender: its check, then the handler it had.
    void RunDateEvent(TWinControl* control, bool entering);
    bool CheckDateLikeInput(TControl* control, bool entering, bool yearMonth);
    void PaintRequired(TComponent* component, int part);
    void FocusInput(TWinControl* control);
    bool IsPageEndControl(TWinControl* control) const;
    void SelectNextPageUnlessLast();
    TNotifyEvent FOnDateFieldEnter;
    TNotifyEvent FOnDateFieldExit;
    TNotifyEvent FOnRequiredExit;
    bool FDestroying = false;
    bool FCleanedUp = false;
    void ReleaseConnections();
    TGeneMessages FMessages;
};

}  // namespace kv
