/*
 * Builds the base option dialog a host program opens, connects it to an application server and
 * gathers the request it hands back. SetModuleFile or the host calls Initialize, which resets the
 * form's state, takes identity and host window from the parameter array, checks the form name
 * against the program code and connects. The virtual operations (DeclareProgram, BuildConditions
 * and the like) shape the options, and BuildRequest collects environment, captions and values into
 * FRequest. ApplyHostRequest can fill controls from host data and press OK or run a command.
 * ReleaseConnections, reached from both destructor and FormDestroy, does its work once.
 */
#include "forms/BaseGene.h"

#include <QFileInfo>
#include <QPointer>

#include <exception>

#include "components/DBLabel.h"
#include "components/ExtPage.h"
#include "components/F2Button.h"
#include "components/SelectPnl.h"
#include "kv/Automation.h"
#include "language/LibRTTI.h"
#include "localize/CodeConverter.h"
#include "platform/Buttons.h"
#include "platform/ClientDataSet.h"
#include "platform/CreateControl.h"
#include "platform/ExtCtrls.h"
#include "platform/ImgList.h"
#include "platform/ListView.h"
#include "platform/Mask.h"
#include "platform/Menus.h"
#include "platform/PageControl.h"
#include "platform/SocketConnection.h"
#include "platform/StdCtrls.h"
#include "platform/ToolBar.h"
#include "runtime/LibStrs.h"

namespace kv {

namespace {

// The language section of the texts this class brings.
const QString kBaseSection = QStringLiteral("TfrmBaseGene");

// Creates a component under owner and parent with the given name; the names passed here are ASCII,
// so the Latin-1 conversion keeps them as written.
template <class T>
T* Make(TComponent* owner, const char* name, TWinControl* parent) {
    return CreatePlaced<T>(owner, QString::fromLatin1(name), parent);
}

// Creates a named menu item, captions it and adds it under parent, returning it so the caller can
// keep it in a field.
TMenuItem* MenuItem(TComponent* owner, TMenuItem* parent, const char* name, const QString& caption) {
    auto* item = CreateNamed<TMenuItem>(owner, QString::fromLatin1(name));
    item->SetCaption(caption);
    parent->Add(item);
    return item;
}

}  // namespace

// True only for a path whose suffix is "so" in any case and that has a base name: "abc123.SO"
// passes, ".so" has an empty base name and fails.
bool IsLibraryModule(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("so"), Qt::CaseInsensitive) == 0 &&
           !QFileInfo(path).completeBaseName().isEmpty();
}

// Drops the extension, then one trailing character for a library or two otherwise, never below
// six: "abc1234.so" gives "abc123", "abc12345" as an executable gives "abc123", and "abc.so" keeps
// "abc".
QString ProgramCodeFromModule(const QString& path, bool library) {
    const QString file = QFileInfo(path).fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    QString code = dot > 0 ? file.left(dot) : file;
    const qsizetype keep = std::max<qsizetype>(6, code.size() - (library ? 1 : 2));
    return code.left(keep);
}

namespace {
// A one-dimensional array with at least one element; bounds 1..0 count as empty.
bool IsNonEmptyArray(const Variant& value) {
    return value.IsArray() && value.DimCount() == 1 && value.HighBound() >= value.LowBound();
}
}  // namespace

// ---- creation ---------------------------------------------------------------------------

TfrmBaseGene::TfrmBaseGene(TComponent* AOwner) : TKVForm(AOwner), FMessages(*this, this) {
    CreateComponents();
    BindSchemeHandlers();
}

// ReleaseConnections checks FCleanedUp, so running here after FormDestroy already did changes
// nothing.
TfrmBaseGene::~TfrmBaseGene() { ReleaseConnections(); }

void TfrmBaseGene::CreateComponents() {
    SetBorderStyle(bsSizeable);
    // It closes through its buttons and keys: no system menu, so no close box.
    SetBorderIcons(TBorderIcons(biMaximize));
    SetBounds(0, 0, 509, 355);

    // The bottom bar for OK and Cancel, then the left scheme panel and its splitter; the option
    // pages created after them take the remaining client area.
    Panel1 = Make<TPanel>(this, "Panel1", this);
    Panel1->SetAlign(alBottom);
    Panel1->SetHeight(43);
    Panel1->SetCaption(QString());
    Panel1->SetBevelOuter(bvNone);

    pnlCondition = Make<TPanel>(this, "pnlCondition", this);
    pnlCondition->SetAlign(alLeft);
    pnlCondition->SetWidth(151);
    pnlCondition->SetCaption(QString());
    pnlCondition->SetBevelOuter(bvNone);

    Splitter1 = Make<TSplitter>(this, "Splitter1", this);
    Splitter1->SetAlign(alLeft);
    // Left set to pnlCondition's width, 151, so the left-aligned splitter stands right after that
    // panel.
    Splitter1->SetLeft(151);
    Splitter1->SetWidth(3);

    pgOption = Make<TExtPageControl>(this, "pgOption", this);
    pgOption->SetAlign(alClient);
    pgOption->SetHint(QStringLiteral("请输入选项条件"));
    pgOption->SetShowHint(true);
    tsOption1 = CreateNamed<TTabSheet>(this, QStringLiteral("tsOption1"));
    tsOption1->SetPageControl(pgOption);
    tsOption1->SetCaption(QStringLiteral("基本选项"));
    tsOption2 = CreateNamed<TTabSheet>(this, QStringLiteral("tsOption2"));
    tsOption2->SetPageControl(pgOption);
    tsOption2->SetCaption(QStringLiteral("系统选项"));

    // The print date controls live on the system page; PrepareSystemPage places them again the
    // first time it runs.
    edPrintDate = Make<TMaskEdit>(this, "edPrintDate", tsOption2);
    edPrintDate->SetBounds(60, 8, 85, 21);
    edPrintDate->SetHint(QStringLiteral("[F2]日期快手"));
    edPrintDate->SetShowHint(true);
    lblToday = Make<TDBLabel>(this, "lblToday", tsOption2);
    lblToday->SetCaption(QStringLiteral("制表日期"));
    lblToday->SetFocusControl(edPrintDate);
    btnPrintDate = Make<TF2Button>(this, "btnPrintDate", tsOption2);
    btnPrintDate->SetHint(QStringLiteral("日期快手"));
    btnPrintDate->SetShowHint(true);
    btnPrintDate->SetGlyphIndex(9);
    btnPrintDate->SetF2Control(edPrintDate);

    btnOk = Make<TBitBtn>(this, "btnOk", Panel1);
    btnOk->SetCaption(QStringLiteral("确定"));
    btnOk->SetHint(QStringLiteral("确定"));
    btnOk->SetShowHint(true);
    btnOk->SetBounds(330, 9, 75, 25);
    btnOk->OnClick = [this](TObject* s) { btnOkClick(s); };
    btnCancel = Make<TBitBtn>(this, "btnCancel", Panel1);
    btnCancel->SetCaption(QStringLiteral("取消"));
    btnCancel->SetHint(QStringLiteral("取消"));
    btnCancel->SetShowHint(true);
    btnCancel->SetCancel(true);
    // In a modal run mrCancel on the button ends the run, which is why btnCancelClick closes only
    // a non-modal form.
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetBounds(418, 9, 75, 25);
    btnCancel->OnClick = [this](TObject* s) { btnCancelClick(s); };

    lblCondition = Make<TLabel>(this, "lblCondition", pnlCondition);
    lblCondition->SetAlign(alTop);
    lblCondition->SetCaption(QStringLiteral(" 条件方案"));

    ImageList1 = CreateNamed<TImageList>(this, QStringLiteral("ImageList1"));
    ImageList1->SetSize(18, 18);
    ImageList2 = CreateNamed<TImageList>(this, QStringLiteral("ImageList2"));
    ImageList2->SetSize(24, 24);

    mnList = CreateNamed<TPopupMenu>(this, QStringLiteral("mnList"));
    N7 = MenuItem(this, mnList->Items(), "N7", QStringLiteral("大型图标(&G)"));
    N7->SetChecked(true);
    N8 = MenuItem(this, mnList->Items(), "N8", QStringLiteral("小型图标(&M)"));
    N9 = MenuItem(this, mnList->Items(), "N9", QStringLiteral("清单(&L)"));
    N10 = MenuItem(this, mnList->Items(), "N10", QStringLiteral("详细信息(&D)"));
    // All four view items are radio items, with N7 the one checked at start.
    for (TMenuItem* item : {N7, N8, N9, N10}) item->SetRadioItem(true);

    ToolBar1 = Make<TToolBar>(this, "ToolBar1", pnlCondition);
    ToolBar1->SetAlign(alTop);
    ToolBar1->SetFlat(true);
    ToolBar1->SetShowCaptions(true);
    ToolBar1->SetImages(ImageList1);
    btnInsert = Make<TToolButton>(this, "btnInsert", ToolBar1);
    btnInsert->SetCaption(QStringLiteral("保存(&S)"));
    btnOpen = Make<TToolButton>(this, "btnOpen", ToolBar1);
    btnOpen->SetCaption(QStringLiteral("开启(&O)"));
    btnDelete = Make<TToolButton>(this, "btnDelete", ToolBar1);
    btnDelete->SetCaption(QStringLiteral("删除(&D)"));
    ToolButton1 = Make<TToolButton>(this, "ToolButton1", ToolBar1);
    ToolButton1->SetCaption(QStringLiteral("ViewIcon"));
    ToolButton1->SetStyle(tbsDropDown);
    ToolButton1->SetDropdownMenu(mnList);

    muOperation = CreateNamed<TPopupMenu>(this, QStringLiteral("muOperation"));
    N2 = MenuItem(this, muOperation->Items(), "N2", QStringLiteral("开启(&O)"));
    N3 = MenuItem(this, muOperation->Items(), "N3", QStringLiteral("删除(&D)"));

    lstCondition = Make<TListView>(this, "lstCondition", pnlCondition);
    lstCondition->SetAlign(alClient);
    // The scheme list sorts by text and cannot be edited in place.
    lstCondition->SetSortType(stText);
    lstCondition->SetReadOnly(true);
    lstCondition->SetLargeImages(ImageList2);
    lstCondition->SetSmallImages(ImageList1);
    lstCondition->SetPopupMenu(muOperation);

    // The connection and the scheme rows are no controls: they live as long as
    // the form and go with it.
    MainMidas = new TSocketConnection(this);
    // The scheme rows come from provider pvdConSave through MainMidas, kept in NCONDITION,
    // CREATOR, PROGRAMME order.
    MainMidas->setObjectName(QStringLiteral("MainMidas"));
    ObjBroker = new TSimpleObjectBroker(this);
    ObjBroker->setObjectName(QStringLiteral("ObjBroker"));
    ClientDataSet1 = new TClientDataSet(this);
    ClientDataSet1->setObjectName(QStringLiteral("ClientDataSet1"));
    ClientDataSet1->SetProviderName(QStringLiteral("pvdConSave"));
    ClientDataSet1->SetIndexFieldNames(QStringLiteral("NCONDITION;CREATOR;PROGRAMME"));
    ClientDataSet1->SetRemoteServer(MainMidas);

    // Closing goes through FormClose, which frees the form, and destruction through FormDestroy,
    // which releases the connections; the date and required-field handlers are kept in members
    // rather than attached to a control here.
    TForm::OnClose = [this](TObject* s, TCloseAction& action) { FormClose(s, action); };
    TForm::OnDestroy = [this](TObject* s) { FormDestroy(s); };
    FOnDateFieldEnter = [this](TObject* s) { DateFieldEnter(s); };
    FOnDateFieldExit = [this](TObject* s) { DateFieldExit(s); };
    FOnRequiredExit = [this](TObject* s) { RequiredExit(s); };
    BindKeysAndChecks();
}

void TfrmBaseGene::FormCreate(TObject* Sender) {
    // The base form's set-up runs first, then this form's state is reset below.
    TKVForm::FormCreate(Sender);
    // A form is named "frm" and its program code, as its class is "Tfrm" and the
    // same code; a class that names no form gets the name from its class.
    if (Name().isEmpty()) SetName(ClassName().mid(1));
    // The process-wide date separator is left alone: the plug-in changes no
    // setting of its host's process. The hint pause times only the hints of the
    // platform's own controls, so the dialog's hints stay up while read.
    Application()->SetHintHidePause(kHintHidePauseMs);
    // Every value a run depends on returns to its start value, before Initialize fills any of
    // them.
    FProgramVersion = QString::fromLatin1(kDefaultProgramVersion);
    FCompanyID.clear();
    FProgramCode.clear();
    FProgramName.clear();
    FRequiredFields.clear();
    FDateFields.clear();
    FYearMonthFields.clear();
    FValidationFailed = false;
    FSystemPagePrepared = false;
    // The message helper starts with the form itself as the last focused control and no page
    // change under way.
    FMessages.SetLastFocused(this);
    FMessages.SetPageChanging(false);
    FShowJobMessage = true;
#if KV_EDITION >= 9
    HookDataSetTexts();
#endif
    FDynamicDateEntries.clear();
    // Each TF2Button the form owns at this point is drawn flat.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* button = qobject_cast<TF2Button*>(Components(i))) button->SetFlat(true);
}

// ---- IOptionForm ----------------------------------------------------------------------

void TfrmBaseGene::SetModuleFile(const QString& path) {
    // Stored first, so ProgramCodeFromFile can read it for a library module too.
    FModuleFile = path;
    if (IsLibraryModule(path)) return;
    // A module that is not a library initialises at once with the harness identity; a library
    // module waits for Initialize to be called separately.
    Initialize(Variant::ArrayOf({kHarnessUserID, kHarnessCompanyID, kHarnessDbName}));
}

void TfrmBaseGene::ApplyHostRequest(const Variant& wrapped) {
    if (!wrapped.IsArray() || wrapped.DimCount() != 1) return;
    // The request value is the element after the low bound: for bounds 0..1 it is element 1, and a
    // one-element array asks for nothing.
    const int element = wrapped.LowBound() + 1;
    if (element > wrapped.HighBound()) return;
    ApplyHostRequestValue(wrapped[element]);
}

bool TfrmBaseGene::IsMinimized() const { return WindowState() == wsMinimized; }

void TfrmBaseGene::ShowNormal() { SetWindowState(wsNormal); }

WindowHandle TfrmBaseGene::Handle() { return static_cast<WindowHandle>(NativeWindowId()); }

void TfrmBaseGene::Destroy() {
    // Set before Free, so code reached while the form is being freed can tell it is going.
    FDestroying = true;
    Free();
}

TWinControl* TfrmBaseGene::MessageCancelButton() const { return btnCancel; }

void TfrmBaseGene::ReleaseMouseCapture(TWinControl* control) { PostLeftButtonUp(control); }

void TfrmBaseGene::FocusMessageControl(TWinControl* control) { control->SetFocus(); }

// ---- messages ------------------------------------------------------------------------------

void TfrmBaseGene::WndProc(TMessage& message) {
    if (message.Msg == WM_LOOKUPREQUEST) {
        // An F2 lookup request carries its control in LParam and is handled here, not passed on.
        LookupControl(VK_F2, ParamControl<TWinControl>(message.LParam));
        return;
    }
    if (AnswerPasteRequest(message)) return;
    if (message.Msg == WM_CLOSE) {
        // WM_CLOSE goes through Close, so OnClose runs and FormClose frees the form.
        Close();
        return;
    }
    // The host's window behind the dialog is repainted at once, so it keeps no
    // stale areas where the dialog was.
    if ((message.Msg == WM_MOVE || message.Msg == WM_SIZE) && FHostWindow) UpdateWindow(FHostWindow);
    TKVForm::WndProc(message);
}

void TfrmBaseGene::FocusChanged(TWinControl* control) {
    TKVForm::FocusChanged(control);
    FMessages.FocusChanged(control);
}

// ---- virtual operations ---------------------------------------------------------------------

void TfrmBaseGene::PrepareSystemPage() {
    // Prepared once per form; the flag is set before the work. The form is then at least 315 by
    // 110.
    if (FSystemPagePrepared) return;
    FSystemPagePrepared = true;
    tsOption2->Font()->SetSize(9);
    if (Height() < 110) SetHeight(110);
    if (Width() < 315) SetWidth(315);
    lblToday->SetBounds(8, 12, lblToday->Width(), lblToday->Height());
    lblToday->SetAutoSize(true);
    edPrintDate->SetBounds(60, 8, 85, edPrintDate->Height());
    // Aligned after the edit has its final bounds.
    btnPrintDate->AlignToControl();
}

void TfrmBaseGene::DeclareProgram() {
    // The base declares one date field, job kind R, nine environment entries (the nine slots
    // FillEnvironment fills), no lookup flags and no options of its own.
    SetDateFields(QStringLiteral("edPrintDate"));
    FJobKind = QStringLiteral("R");
    FEnvCount = 9;
    FLookupFlags = 0;
    SetProgramCode(ProgramCodeFromFile());
    SetOptionCount(0);
}

void TfrmBaseGene::PickPhrase(TWinControl* control) {
    // Does nothing without a control or a lookup service.
    if (!control || IsEmptyValue(FLookupService)) return;
    try {
        Variant answer = FLookupService.Call("GetPhrase", Variant(FUserID.toStdString()),
                                             Variant(FDbName.toStdString()),
                                             Variant(static_cast<std::int32_t>(Handle())));
        if (TextsConverted) answer = FromDatabase(answer);
        const QString text = QString::fromStdString(answer.ToString());
        // An empty answer leaves the control's text as it was.
        if (!text.isEmpty()) SetStrPropByName(control, QStringLiteral("Text"), text);
    } catch (const std::exception& e) {
        // A failed lookup is recorded, not thrown, so the dialog stays usable.
        RecordError(QString::fromStdString(e.what()));
    }
}

#if KV_EDITION >= 9
void TfrmBaseGene::HookDataSetTexts() {
    // The handlers set below outlive this call; each checks the QPointer and, once the converter
    // is gone, passes texts through unchanged.
    const QPointer<TCodeConverter> converter(KvConverter);
    if (!converter) return;
    // The stored text for the interface. A text the translator cannot take is
    // shown as stored rather than breaking the display that asked for it.
    auto toInterface = [converter](const QString& text) {
        if (!converter || text.isEmpty()) return text;
        try {
            return QString::fromStdString(converter->ToInterface(Variant(text.toStdString())).ToString());
        } catch (const std::exception&) {
            return text;
        }
    };
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* dataSet = qobject_cast<TClientDataSet*>(Components(i));
        if (!dataSet) continue;
        // Display updates are held while fields are changed and released afterwards.
        dataSet->DisableControls();
        for (int f = 0; f < dataSet->FieldCount(); ++f) {
            TField* field = dataSet->Fields(f);
            // Labels are converted once now; string and memo values are converted on every read
            // and write.
            field->SetDisplayLabel(toInterface(field->DisplayLabel()));
            if (field->DataType() != ftString && field->DataType() != ftMemo) continue;
            // Handlers a field already has are kept.
            if (!field->OnGetText)
                field->OnGetText = [toInterface](TField* sender, QString& text, bool) {
                    text = toInterface(sender->AsString());
                };
            if (!field->OnSetText)
                field->OnSetText = [converter](TField* sender, const QString& text) {
                    if (!converter) {
                        sender->SetAsString(text);
                        return;
                    }
                    sender->SetAsString(
                        QString::fromStdString(converter->FromInterface(Variant(text.toStdString())).ToString()));
                };
        }
        dataSet->EnableControls();
    }
}
#endif

// Returns false when it already ran, on any exception, or when no server connects; returns true
// once connected, and also when the form name does not match the program code, after posting the
// close.
bool TfrmBaseGene::Initialize(const Variant& params) {
    // One initialisation per form, also when the host sent an empty company ID
    // (the company ID alone would let a second call re-initialise the form under
    // another identity).
    if (!FCompanyID.isEmpty() || FInitializeRan) return false;
    // Set before the try, so a run that throws still blocks a second one.
    FInitializeRan = true;
    try {
        FSettingsCache.clear();
        FSettingsLoaded = false;
        FPageEndControls.clear();
        FCounterService = Variant();
        FValidatorService = Variant();
        FLookupService = Variant();
        FBaseOptionCount = 1;
        // No rights known yet: the empty limitation list, which the host's
        // services read as "no limitation".
        FBaseLimited = CountedListText(QString(), Variant());
        // Clears the last recorded error.
        RecordError(QString());
        edPrintDate->SetTextValue(QString());
        FHostOptions = Variant::Null();
        FAutoRun = false;
        FCheckNamesFlag = true;

        // high is -1 when params is no one-dimensional array. The window comes from index 3; with
        // no index 4 the message is shown and a close is posted.
        const int high = params.IsArray() && params.DimCount() == 1 ? params.HighBound() : -1;
        FHostWindow = 0;
        if (high >= 3) FHostWindow = static_cast<WindowHandle>(static_cast<std::uint32_t>(params[3].ToInt()));
        if (high < 4) {
            ShowMessageCode(QStringLiteral("E;000038"));
            PostMessage(this, WM_CLOSE);
        }

        // Kept hidden while identity and environment are set up.
        Hide();
        SetIdentity(params);
        PrepareEnvironment();

        // Characters 3 to 5 of the form name must equal the first three of the program code, case
        // ignored: "frmABC123" matches "abc123".
        if (Name().mid(3, 3).compare(FProgramCode.left(3), Qt::CaseInsensitive) != 0) {
            ShowMessageCode(QStringLiteral("E;000036"));
            PostMessage(this, WM_CLOSE);
            return true;
        }

        // The connection is closed before it is configured again.
        MainMidas->SetConnected(false);
        bool connected = ConfigureSocket();
        if (connected) {
            ConfigureConnection(MainMidas);
            // Without a server name, ConfigureSocket's result alone decides.
            if (!MainMidas->ServerName().isEmpty()) connected = ConnectServer();
        }
        if (!connected) {
            ShowMessageCode(QStringLiteral("E;000006"));
            return false;
        }
    } catch (const std::exception& e) {
        // Any exception is recorded and reported as false.
        RecordError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TfrmBaseGene::PrepareEnvironment() {
    // The designed colours, before any required list paints an input.
    FSavedColors.clear();
    SaveColors(this);
    ConnectHostServices();
    // VersionType has no fallback: an exception here reaches Initialize, which records it and
    // returns false.
    FVersionType = FHostObject.Get("VersionType").ToInt();
    try {
        FProductID = FHostObject.Get("ProductID").ToInt();
    } catch (const std::exception&) {
        // A host without ProductID counts as product 3.
        FProductID = 3;
    }
    // The program is declared after the host services are connected and before the lookup service.
    DeclareProgram();
    ConnectLookupService();
}

void TfrmBaseGene::SetIdentity(const Variant& params) {
    // Index 0 is the user, 1 the company, 2 the database.
    FUserID = QString::fromStdString(params[0].ToString());
    FCompanyID = QString::fromStdString(params[1].ToString());
    FDbName = QString::fromStdString(params[2].ToString());
}

void TfrmBaseGene::SetOptionCount(int n) {
    // While the count is no more than the base options' count, n counts only the form's own
    // options and the base's are added: base 1, count 0, n 3 gives 4. Once the count is larger, n
    // is taken as the whole count.
    if (FBaseOptionCount >= FOptionCount)
        FOptionCount = n + FBaseOptionCount;
    else
        FOptionCount = n;
}

// The program code follows the module path, e.g. "abc1234.so" gives "abc123".
QString TfrmBaseGene::ProgramCodeFromFile() const { return ProgramCodeFromModule(FModuleFile, IsLibrary()); }

// The hooks below do nothing by default: host values are not applied and host commands report
// success.
bool TfrmBaseGene::ApplyValues(const Variant&) { return false; }

void TfrmBaseGene::ConfigureConnection(TSocketConnection*) {}

bool TfrmBaseGene::RunHostCommand(int) { return true; }

void TfrmBaseGene::BeforeRestoreValue(TComponent*, const QString&) {}

void TfrmBaseGene::AfterRestoreValue(TComponent*, const QString&) {}

bool TfrmBaseGene::ConnectServer() {
    try {
        FAppServer = Variant();
        if (MainMidas->Connected()) MainMidas->Close();
        // A loopback address creates the server object in this process and hands it to the
        // connection instead of opening a socket; FInProcessServer keeps this for
        // ReleaseConnections.
        FInProcessServer = IsLoopbackHost(MainMidas->Address());
        if (FInProcessServer) {
            Variant server = CreateOleObject(MainMidas->ServerName().toStdString());
            MainMidas->SetAppServer(server);
            FAppServer = server;
        } else {
            MainMidas->Open();
            FAppServer = MainMidas->AppServer();
        }
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// ---- show, close, destroy -------------------------------------------------------------------

QString TfrmBaseGene::BaseText(const QString& key, const QString& fallback) {
    QString text;
    // Reads key from the base section of the language texts, falling back to the given text.
    GetLangText(kBaseSection, key, text, true, fallback);
    return text;
}

void TfrmBaseGene::FormShow(TObject* Sender) {
    TKVForm::FormShow(Sender);
    QString caption = FCaptionName;
    if (FProductID == 5) caption += BaseText(QStringLiteral("sPublicVer"), QStringLiteral("-普及版"));
    // Product 5 adds the sPublicVer text; the system title follows in brackets.
    SetCaption(caption + QLatin1Char('[') + FSystemTitle + QLatin1Char(']'));

    // The first page and its first input; the form focuses it once its window shows.
    if (pgOption->PageCount() > 0) {
        // The first page is made active and pgOptionChange is called directly, so that page's
        // set-up runs.
        if (TTabSheet* first = pgOption->FindNextPage(nullptr, true, true)) {
            pgOption->SetActivePage(first);
            pgOptionChange(pgOption);
        }
    }

    // Texts are converted before the columns below are captioned.
    ConvertTexts();

    TListColumns* columns = lstCondition->Columns();
    columns->Clear();
    // Each column is as wide as its caption in the list's font plus a 14-pixel margin.
    const int margin = 14;
    TListColumn* name = columns->Add();
    name->SetCaption(BaseText(QStringLiteral("sProjectName"), QStringLiteral("方案名称")));
    name->SetAlignment(taRightJustify);
    TListColumn* created = columns->Add();
    created->SetCaption(BaseText(QStringLiteral("sCreateTime"), QStringLiteral("创建时间")));
    created->SetAlignment(taLeftJustify);
    // A bitmap's canvas with the list's font does the measuring.
    TBitmap measure;
    measure.Canvas()->Font()->Assign(lstCondition->Font());
    for (TListColumn* column : {name, created})
        column->SetWidth(measure.Canvas()->TextWidth(column->Caption()) + margin);

    // An optional list that cannot load must not make the dialog unusable.
    FSchemeListError.clear();
    try {
        // A failure is kept in FSchemeListError and recorded; the dialog shows without the list.
        LoadSchemeList();
    } catch (const std::exception& e) {
        FSchemeListError = QString::fromUtf8(e.what());
        RecordError(FSchemeListError);
    }
}

// Closing always frees the form.
void TfrmBaseGene::FormClose(TObject*, TCloseAction& Action) { Action = caFree; }

void TfrmBaseGene::btnOkClick(TObject*) {}

void TfrmBaseGene::btnCancelClick(TObject*) {
    // In a modal run the button's modal result ends the run.
    if (!IsModal()) Close();
}

void TfrmBaseGene::FormDestroy(TObject*) { ReleaseConnections(); }

void TfrmBaseGene::ReleaseConnections() {
    // Runs once, whichever of the destructor and FormDestroy comes first.
    if (FCleanedUp) return;
    FCleanedUp = true;
    FSettingsCache.clear();
    FPageEndControls.clear();
    FCounterService = Variant();
    FValidatorService = Variant();
    FLookupService = Variant();
    // A server created in this process is left as it is: it is not this
    // connection's to close.
    if (!FInProcessServer && MainMidas) MainMidas->Close();
    // The server and host references go whether or not the connection was closed.
    FAppServer = Variant();
    FHostObject = Variant();
    FDynamicDateEntries.clear();
}

// ---- lookups ------------------------------------------------------------------------------------

void TfrmBaseGene::LookupControl(std::uint16_t, TWinControl* control) {
    if (!control) return;
    // The control gets focus before any picking starts.
    if (control->CanFocus()) control->SetFocus();
    // Only edPrintDate has a picker here: the date is picked from its current text.
    if (control == edPrintDate) edPrintDate->SetTextValue(PickDate(edPrintDate->Text(), true));
}

// ---- the request ------------------------------------------------------------------------------

QString TfrmBaseGene::PrintDateValue() {
    const QString text = edPrintDate->Text().trimmed();
    const QString separator = GetDateSeparator();
    // An empty text, or one starting or ending with the separator's first character, is a partial
    // date and gives no value.
    if (text.isEmpty() || text.startsWith(separator.left(1)) || text.endsWith(separator.left(1))) return QString();
    // A date that does not read is left out like a date with a part missing;
    // the input checks refuse it before a request is built.
    return ToStoredDate(text, DateStyle()).value_or(QString());
}

bool TfrmBaseGene::BuildRequest() {
    // Refused with no environment entries, or with no options unless the run is automatic.
    if (FEnvCount < 1 || (FOptionCount < 1 && !FAutoRun)) {
        ShowMessageById(QStringLiteral("I"), QStringLiteral("000003"), {Variant("")}, 0);
        return false;
    }
    // Arrays are indexed from 1 to their counts.
    Variant environment = Variant::Array(1, FEnvCount);
    Variant names = Variant::Array(1, FOptionCount);
    Variant values = Variant::Array(1, FOptionCount);
    // The form's own options come first and the base's after them: with 4 options and base 1, own
    // is 3 and the print date takes index 4.
    const int own = FOptionCount - FBaseOptionCount;

    struct Section {
        Variant* Array;
        int Expected;
        const char* Key;
        const char* Fallback;
    };
    const Section sections[] = {
        {&names, FOptionCount, "sOption", "选择条件文字"},
        {&values, FOptionCount, "sOptionInf", "选择条件信息"},
        {&environment, FEnvCount, "sEnvSetting", "环境设置"},
    };
    for (const Section& section : sections) {
        bool filled = false;
        // The section's array picks its builder; a builder that fails has already shown its
        // message.
        if (section.Array == &names)
            filled = BuildConditionCaptions(names, own);
        else if (section.Array == &values)
            filled = BuildConditions(values, own);
        else
            filled = FillEnvironment(environment, FEnvCount);
        if (!filled) return false;
        const Variant& array = *section.Array;
        const QString caption = BaseText(QString::fromLatin1(section.Key), QString::fromUtf8(section.Fallback));
        const int high = array.IsArray() && array.DimCount() == 1 ? array.HighBound() : -1;
        // A wrong size stops the build: 4 options expected but an array ending at 3 shows W;000002
        // with the caption, 4 and 3.
        if (high != section.Expected) {
            ShowMessageById(QStringLiteral("W"), QStringLiteral("000002"),
                            {Variant(caption.toStdString()), Variant(static_cast<std::int32_t>(section.Expected)),
                             Variant(static_cast<std::int32_t>(high))},
                            2);
            return false;
        }
        // The first empty entry is reported with its index.
        for (int i = 1; i <= high; ++i)
            if (IsEmptyValue(array[i])) {
                ShowMessageById(QStringLiteral("W"), QStringLiteral("000003"),
                                {Variant(caption.toStdString()),
                                 Variant(static_cast<std::int32_t>(section.Expected)),
                                 Variant(static_cast<std::int32_t>(i))},
                                2);
                return false;
            }
    }
    // Names and values are converted for the database; the environment is stored as built.
    FRequest = Variant::ArrayOf({environment, ToDatabase(names), ToDatabase(values)});
    return true;
}

bool TfrmBaseGene::BuildConditionCaptions(Variant& captions, int count) {
    // Marked as built when building starts, even if the entry below fails.
    FRequestBuilt = true;
    try {
        // The last slot holds a pair: the label's caption and the control name.
        captions[count + FBaseOptionCount] =
            Variant::ArrayOf({Variant(lblToday->Caption().toStdString()), Variant("edPrintDate")});
    } catch (const std::exception&) {
        ShowMessageCode(QStringLiteral("E;000030;") + FMessages.MessageText(QStringLiteral("I"), QStringLiteral("000011")));
        return false;
    }
    return true;
}

bool TfrmBaseGene::BuildConditions(Variant& conditions, int count) {
    try {
        conditions[count + FBaseOptionCount] = Variant(PrintDateValue().toStdString());
    } catch (const std::exception&) {
        ShowMessageCode(QStringLiteral("E;000030;") + FMessages.MessageText(QStringLiteral("I"), QStringLiteral("000011")));
        return false;
    }
    return true;
}

bool TfrmBaseGene::FillEnvironment(Variant& environment, int) {
    // Program code and job kind are upper-cased; slot 7 is the time of the build.
    environment[1] = Variant(FProgramCode.toUpper().toStdString());
    environment[2] = Variant(static_cast<std::int32_t>(FEnvCount));
    environment[3] = Variant(static_cast<std::int32_t>(FOptionCount));
    environment[4] = Variant(FCompanyID.toStdString());
    environment[5] = Variant(FUserID.toStdString());
    environment[6] = Variant(FDbName.toStdString());
    environment[7] = Variant::Date(Now());
    environment[8] = Variant(FServerClassName.toStdString());
    environment[9] = Variant(FJobKind.toUpper().toStdString());
    return true;
}

// ---- host requests ----------------------------------------------------------------------------

void TfrmBaseGene::ApplyHostRequestValue(const Variant& request) {
    // Stored before any check, so even an unusable request replaces the previous host options.
    FHostOptions = request;
    if (!request.IsArray() || request.DimCount() != 1 || request.HighBound() < request.LowBound()) return;
    const int low = request.LowBound();
    int mode = 0;
    try {
        // The first element is the mode; an unreadable mode leaves everything else unchanged.
        mode = request[low].ToInt();
    } catch (const std::exception&) {
        return;  // no mode it can be read as: the request asks for nothing
    }
    // Job messages show only for modes 0 and 1.
    FShowJobMessage = mode == 0 || mode == 1;
    FAutoRun = false;
    // A request without its check part asks for nothing: no OK press, no command.
    bool ok = false;
    // The check part is an array of a flag and the data: flag true checks control names, false
    // applies the data as values.
    if (low + 1 <= request.HighBound() && IsNonEmptyArray(request[low + 1])) {
        const Variant& part = request[low + 1];
        bool readable = true;
        try {
            FCheckNamesFlag = part[part.LowBound()].ToBool();
        } catch (const std::exception&) {
            readable = false;
        }
        // A missing data element is an empty value, which fails both CheckHostNames and the array
        // check before ApplyValues.
        const Variant data = part.LowBound() + 1 <= part.HighBound() ? part[part.LowBound() + 1] : Variant();
        if (!readable)
            ok = false;
        else if (FCheckNamesFlag)
            ok = CheckHostNames(data);
        else
            ok = IsNonEmptyArray(data) && ApplyValues(data);
        // Mode 1 with the check passed sets FAutoRun; mode 0 never does.
        FAutoRun = ok && mode != 0;
    }
    // Texts are converted once; for system code page 950 the caption is converted too and, outside
    // a library, marked with sExeVer.
    if (!TextsConverted) {
        ConvertTexts();
        if (GetSystemCodePage() == QLatin1String("950")) {
            FCaptionName = KvConverter->ConvertText(KvConverter->UIConvertKind(), FCaptionName);
            if (!IsLibrary())
                FCaptionName += BaseText(QStringLiteral("sExeVer"), QStringLiteral("[您现在运行的是Exe版本!]"));
            SetCaption(FCaptionName + QLatin1Char('[') + FSystemTitle + QLatin1Char(']'));
        }
    }
    // Mode 3 or higher with the check passed runs the host command with no OK press; otherwise an
    // automatic run presses OK.
    if (mode > 2 && ok)
        RunHostCommand(mode);
    else if (FAutoRun)
        btnOk->Click();
}

bool TfrmBaseGene::CheckHostNames(const Variant& data) {
    if (IsEmptyValue(data)) return false;
    // The first element of the data is the array of names.
    bool passed = IsNonEmptyArray(data);
    if (passed) {
        const Variant& names = data[data.LowBound()];
        passed = names.IsArray() && names.DimCount() == 1;
        // The loop stops at the first entry that fails, and counts from 0 whatever the low bound.
        for (int i = 0; passed && i <= names.HighBound(); ++i) {
            try {
                const Variant& entry = names[i];
                // Each entry's second element is the component name; an empty name fails.
                const QString name = QString::fromStdString(entry[entry.LowBound() + 1].ToString());
                TComponent* control = name.isEmpty() ? nullptr : FindComponent(name);
                // A name passes when it finds a selection panel, a combo box, or a component with
                // ItemIndex, Checked, Text or Lines.
                passed = control && (qobject_cast<TSelectPanel*>(control) || qobject_cast<TCustomComboBox*>(control) ||
                                     HasProperty(control, QStringLiteral("ItemIndex")) ||
                                     HasProperty(control, QStringLiteral("Checked")) ||
                                     HasProperty(control, QStringLiteral("Text")) ||
                                     HasProperty(control, QStringLiteral("Lines")));
            } catch (const std::exception&) {
                passed = false;
            }
        }
    }
    // Any failure shows W;000014 once and returns false.
    if (!passed) ShowMessageCode(QStringLiteral("W;000014"));
    return passed;
}

}  // namespace kv
