// TfrmBaseOpt: the system page's job options, the environment entries of the job,
// the required fields by generation mode, rights and scheme properties, and the
// submission. The periodic page lives in BaseOptPeriod.cpp.
#include "jobs/BaseOpt.h"

#include <QImage>
#include <QPainter>
#include <QPointer>

#include <exception>

#include "components/BtChkBox.h"
#include "components/ExtPage.h"
#include "components/F2Button.h"
#include "components/KvRadioButton.h"
#include "components/KvRadioGroup.h"
#include "components/KvSpin.h"
#include "components/SelectPnl.h"
#include "language/LibRTTI.h"
#include "localize/CodeConverter.h"
#include "platform/CreateControl.h"
#include "platform/Buttons.h"
#include "platform/DateTime.h"
#include "platform/ExtCtrls.h"
#include "platform/Graphics.h"
#include "platform/ListView.h"
#include "platform/Mask.h"
#include "platform/Menus.h"
#include "platform/PageControl.h"
#include "platform/SocketConnection.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "runtime/LibStrs.h"
#if KV_EDITION >= 9
#include "jobs/KvNotify.h"
#include "jobs/KvNotifyXml.h"
#endif

namespace kv {

namespace {

// The server object every call of a job form goes to.
constexpr const char* kReportCounterServer = "ReportCounterS.dmReportCounter";
// The code page the request's texts are decoded from on their way to the server.
constexpr int kRequestCodePage = 936;

// The two OK-button pictures: a check mark, with an arrow out of a door for
// "close after submitting".
QImage OkPicture(bool exit) {
    // Draws one of the two OK pictures on an 18×18 ARGB image filled with transparency, so only
    // the strokes show. Both pictures share the green check mark; the exit flag picks the second
    // mark.
    QImage image(18, 18, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The check runs from (2,9) down to (6,13), then up to (13,4), which leaves the bottom-right
    // corner free for the second mark.
    painter.setPen(QPen(QColor(0, 128, 0), 2.2));
    painter.drawPolyline(QPolygonF({QPointF(2, 9), QPointF(6, 13), QPointF(13, 4)}));
    // With exit, a blue line at y=14 from x=10 to 17 ends in an arrowhead at (17,14). Without it,
    // a small red ring fills the square from 11 to 17.
    if (exit) {
        painter.setPen(QPen(QColor(0, 0, 160), 1.6));
        painter.drawLine(QPointF(10, 14), QPointF(17, 14));
        painter.drawPolyline(QPolygonF({QPointF(14, 11), QPointF(17, 14), QPointF(14, 17)}));
    } else {
        painter.setPen(QPen(QColor(160, 0, 0), 1.6));
        painter.drawEllipse(QRectF(11, 11, 6, 6));
    }
    return image;
}

// A missing button counts as up, so FillEnvironment can ask about btnPeriod without a null check.
bool ButtonDown(TSpeedButton* button) { return button && button->Down(); }

// A whole number 0..max from an input's text; false when it is none.
bool ReadTimePart(const QString& text, int max, int& value) {
    bool ok = false;
    // Trimming lets " 7 " read as 7. An empty or non-numeric text makes toInt fail, which gives
    // false.
    value = text.trimmed().toInt(&ok);
    // Both bounds are inclusive: with max 23, "23" passes, while "24" and "-1" fail.
    return ok && value >= 0 && value <= max;
}

// The page of the option pages a control lies on (its parents up to the page
// control or the form).
TTabSheet* PageOf(TControl* control) {
    // Walks up the parents, and the first tab sheet found wins. The walk stops at a page control
    // or at the form, so a control outside every sheet (for example on Panel1) gives null.
    for (TControl* c = control; c; c = c->Parent()) {
        if (auto* page = qobject_cast<TTabSheet*>(c)) return page;
        if (qobject_cast<TPageControl*>(c) || qobject_cast<TForm*>(c)) return nullptr;
    }
    return nullptr;
}

}  // namespace

// ---- creation ---------------------------------------------------------------------------

TfrmBaseOpt::TfrmBaseOpt(TComponent* AOwner) : TfrmBaseGene(AOwner) {
    // Builds the system page's inputs on tsOption2 at fixed coordinates. PrepareSystemPage later
    // moves them again to allow for the group caption.
    grpGenTime = CreateControl<TGroupBox>(this, "grpGenTime", tsOption2, 8, 41, 220, 115);
    grpGenTime->SetCaption(QStringLiteral("生成时间"));
    rdoRealTime = CreateControl<TKvRadioButton>(this, "rdoRealTime", grpGenTime, 5, 12, 200, 17);
    rdoRealTime->SetCaption(QStringLiteral("实时生成信息"));
    rdoRealTime->SetHint(QStringLiteral("信息需要立即生成"));
    rdoQueue = CreateControl<TKvRadioButton>(this, "rdoQueue", grpGenTime, 5, 28, 200, 17);
    rdoQueue->SetCaption(QStringLiteral("放入工作队列"));
    rdoQueue->SetHint(QStringLiteral("排入工作队列等候运行"));
    rdoExceptTime = CreateControl<TKvRadioButton>(this, "rdoExceptTime", grpGenTime, 5, 43, 200, 17);
    rdoExceptTime->SetCaption(QStringLiteral("在下列时间生成信息"));
    rdoExceptTime->SetHint(QStringLiteral("按设置时间生成报表"));
    for (TControl* c : std::initializer_list<TControl*>{rdoRealTime, rdoQueue, rdoExceptTime}) c->SetShowHint(true);
    // Queue mode is the default. This matches pnlTime starting disabled and no time inputs being
    // required.
    rdoQueue->SetChecked(true);

    pnlTime = CreateControl<TPanel>(this, "pnlTime", grpGenTime, 15, 60, 200, 50);
    pnlTime->SetBevelOuter(bvNone);
    pnlTime->SetCaption(QString());
    pnlTime->SetParentColor(true);
    // The date and time inputs stay disabled until rdoExceptTimeClick enables them.
    pnlTime->SetEnabled(false);
    edDate = CreateControl<TMaskEdit>(this, "edDate", pnlTime, 1, 1, 85, 21);
    edDate->SetHint(QStringLiteral("[F2]日期快手"));
    edDate->SetShowHint(true);
    btnDate = CreateControl<TF2Button>(this, "btnDate", pnlTime, 87, 1, 21, 21);
    btnDate->SetHint(QStringLiteral("日期快手"));
    btnDate->SetShowHint(true);
    btnDate->SetGlyphIndex(9);
    btnDate->SetF2Control(edDate);
    // Each time spin gets the range 0..max, at most two characters and "00" to start.
    // ComposeRunTime checks the same bounds again on the typed text through ReadTimePart.
    auto timeSpin = [](TKvSpinEdit* spin, int max) {
        spin->SetMinValue(0);
        spin->SetMaxValue(max);
        spin->SetMaxLength(2);
        spin->SetTextValue(QStringLiteral("00"));
    };
    edHour = CreateControl<TKvSpinEdit>(this, "edHour", pnlTime, 1, 27, 34, 21);
    timeSpin(edHour, 23);
    edMin = CreateControl<TKvSpinEdit>(this, "edMin", pnlTime, 64, 27, 34, 21);
    timeSpin(edMin, 59);
    edSec = CreateControl<TKvSpinEdit>(this, "edSec", pnlTime, 130, 27, 34, 21);
    timeSpin(edSec, 59);
    lblHour = CreateControl<TLabel>(this, "lblHour", pnlTime, 36, 32, 14, 13);
    lblHour->SetCaption(QStringLiteral("时"));
    lblMin = CreateControl<TLabel>(this, "lblMin", pnlTime, 100, 32, 14, 13);
    lblMin->SetCaption(QStringLiteral("分"));
    lblSec = CreateControl<TLabel>(this, "lblSec", pnlTime, 165, 32, 14, 13);
    lblSec->SetCaption(QStringLiteral("秒"));

    chkNotify = CreateControl<TBitCheckBox>(this, "chkNotify", tsOption2, 10, 162, 95, 17);
    chkNotify->SetCaption(QStringLiteral("完成后通知"));
    btnNotify = CreateControl<TF2Button>(this, "btnNotify", tsOption2, 108, 156, 23, 23);
    btnNotify->SetHint(QStringLiteral("选择需要通知的用户"));
    btnNotify->SetShowHint(true);
    btnNotify->SetGlyphIndex(39);
    // Enabled only while chkNotify is checked (see chkNotifyClick).
    btnNotify->SetEnabled(false);

    grpAlarm = CreateControl<TGroupBox>(this, "grpAlarm", tsOption2, 236, 41, 100, 64);
    grpAlarm->SetCaption(QStringLiteral("通知方式"));
    chkAlarm = CreateControl<TCheckBox>(this, "chkAlarm", grpAlarm, 8, 20, 88, 17);
    chkAlarm->SetCaption(QStringLiteral("显示讯息"));
    chkKvPager = CreateControl<TCheckBox>(this, "chkKvPager", grpAlarm, 8, 40, 88, 17);
    chkKvPager->SetCaption(QStringLiteral("B.B.CALL"));
#if KV_EDITION >= 9
    // The recipient dialog replaces the two notice kinds.
    grpAlarm->SetVisible(false);
    chkAlarm->SetVisible(false);
    chkKvPager->SetVisible(false);
#endif

    // The periodic tab joins pgOption hidden; Initialize shows it to match btnPeriod.
    // CollectSchemeProperties and SetRequiredFields treat this page like tsOption2, as this form's
    // own page.
    tsPeriodOption = CreateNamed<TTabSheet>(this, QStringLiteral("tsPeriodOption"));
    tsPeriodOption->SetPageControl(pgOption);
    tsPeriodOption->SetCaption(QStringLiteral("周期性设置"));
    tsPeriodOption->SetTabVisible(false);

    btnPeriod = CreateControl<TSpeedButton>(this, "btnPeriod", Panel1, 8, 9, 75, 25);
    btnPeriod->SetCaption(QStringLiteral("周期性"));
    btnPeriod->SetHint(QStringLiteral("周期性工作设置"));
    btnPeriod->SetShowHint(true);
    // A group index together with AllowAllUp makes btnPeriod a toggle that can also be up. Its
    // Down state chooses periodic handling in FillEnvironment and rdoExceptTimeClick.
    btnPeriod->SetGroupIndex(2);
    btnPeriod->SetAllowAllUp(true);
    // The narrow drop-arrow button; FormShow moves it flush against btnOk's right edge.
    btnSpd = CreateControl<TSpeedButton>(this, "btnSpd", Panel1, 405, 9, 13, 25);
    btnSpd->SetCaption(QStringLiteral("▾"));

    pmOKExit = CreateNamed<TPopupMenu>(this, QStringLiteral("pmOKExit"));
    miOKExit = CreateNamed<TMenuItem>(this, QStringLiteral("miOKExit"));
    miOKExit->SetCaption(QStringLiteral("处理后直接退出作业(&C)"));
    pmOKExit->Items()->Add(miOKExit);
    miOKNoExit = CreateNamed<TMenuItem>(this, QStringLiteral("miOKNoExit"));
    miOKNoExit->SetCaption(QStringLiteral("处理后并不退出作业(&B)"));
    pmOKExit->Items()->Add(miOKNoExit);
    TBitmap stay;
    stay.FromQImage(OkPicture(false));
    TBitmap leave;
    leave.FromQImage(OkPicture(true));
#if KV_EDITION >= 9
    // The two hidden buttons only carry the pictures.
    btnOK01 = CreateControl<TBitBtn>(this, "btnOK01", Panel1, 170, 9, 75, 25);
    // btnOK01 carries the "stay" picture and btnOK02 the "leave" picture; the menu items below
    // take their bitmaps from these two buttons.
    btnOK01->SetGlyph(&stay);
    btnOK01->SetVisible(false);
    btnOK02 = CreateControl<TBitBtn>(this, "btnOK02", Panel1, 250, 9, 75, 25);
    btnOK02->SetGlyph(&leave);
    btnOK02->SetVisible(false);
    // The hidden btnOK02 submits just as btnOk does.
    btnOK02->OnClick = [this](TObject* s) { btnOkClick(s); };
    miOKExit->SetBitmap(btnOK02->Glyph());
    miOKNoExit->SetBitmap(btnOK01->Glyph());
#else
    // This edition keeps them at the indexes 5 and 6 of the list; blank cells
    // hold the places before them.
    QImage blank(ImageList1->Width(), ImageList1->Height(), QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    while (ImageList1->Count() < 5)
        if (ImageList1->Add(blank) < 0) break;
    miOKExit->SetImageIndex(ImageList1->Add(OkPicture(true)));
    miOKNoExit->SetImageIndex(ImageList1->Add(OkPicture(false)));
    pmOKExit->SetImages(ImageList1);
    miOKExit->SetBitmap(&leave);
    miOKNoExit->SetBitmap(&stay);
#endif

    // Real-time and queue modes share one handler, because neither needs a run time.
    rdoQueue->OnClick = [this](TObject* s) { rdoQueueClick(s); };
    rdoRealTime->OnClick = [this](TObject* s) { rdoQueueClick(s); };
    rdoExceptTime->OnClick = [this](TObject* s) { rdoExceptTimeClick(s); };
    edDate->OnEnter = [this](TObject* s) { edDateEnter(s); };
    edDate->OnExit = [this](TObject* s) { edDateExit(s); };
    btnSpd->OnClick = [this](TObject* s) { btnSpdClick(s); };
    miOKExit->OnClick = [this](TObject* s) { miOKExitClick(s); };
    miOKNoExit->OnClick = [this](TObject* s) { miOKNoExitClick(s); };
    chkNotify->OnClick = [this](TObject* s) { chkNotifyClick(s); };
    btnNotify->OnClick = [this](TObject* s) { btnNotifyClick(s); };
    btnPeriod->OnClick = [this](TObject* s) { btnPeriodClick(s); };

    // Called last, once tsPeriodOption, btnPeriod and the rest of the system page exist.
    CreatePeriodComponents();
}

TfrmBaseOpt::~TfrmBaseOpt() = default;

void TfrmBaseOpt::FormCreate(TObject* Sender) {
    TfrmBaseGene::FormCreate(Sender);
#if KV_EDITION >= 9
    // btnOk starts with the "leave" picture, matching FExitAfterSubmit set to true below.
    btnOk->SetGlyph(btnOK02->Glyph());
#else
    btnOk->SetGlyph(miOKExit->Bitmap());
#endif
    edDate->SetTextValue(QString());
    FExitAfterSubmit = true;
}

void TfrmBaseOpt::FormShow(TObject* Sender) {
    TfrmBaseGene::FormShow(Sender);
    // On every show, after the base show, btnSpd takes btnOk's top and height and sits at its
    // right edge, keeping its own width.
    btnSpd->SetBounds(btnOk->Left() + btnOk->Width(), btnOk->Top(), btnSpd->Width(), btnOk->Height());
}

void TfrmBaseOpt::FormDestroy(TObject* Sender) {
    TfrmBaseGene::FormDestroy(Sender);
    // The base destroy runs first; FDynamicFields is emptied after it.
    FDynamicFields.clear();
}

// ---- virtual operations ---------------------------------------------------------------------

void TfrmBaseOpt::PrepareSystemPage() {
    // Read before the base call runs, so the layout below happens only on the first preparation.
    const bool first = !SystemPagePrepared();
    TfrmBaseGene::PrepareSystemPage();
    if (!first) return;
    // The form is kept at least 340 wide and 275 high; a larger size is left as it is.
    if (Height() < 275) SetHeight(275);
    if (Width() < 340) SetWidth(340);
    edPrintDate->SetTabOrder(0);
    grpGenTime->SetBounds(8, 41, 220, 115);
    // Each radio row moves down by kGroupCaptionDrop from its constructor position: rdoRealTime
    // goes from y=12 to 12+kGroupCaptionDrop, for example.
    rdoRealTime->SetBounds(5, 12 + kGroupCaptionDrop, rdoRealTime->Width(), rdoRealTime->Height());
    rdoQueue->SetBounds(5, 28 + kGroupCaptionDrop, rdoQueue->Width(), rdoQueue->Height());
    rdoExceptTime->SetBounds(5, 43 + kGroupCaptionDrop, rdoExceptTime->Width(), rdoExceptTime->Height());
    rdoRealTime->SetTabOrder(0);
    rdoQueue->SetTabOrder(1);
    rdoExceptTime->SetTabOrder(2);
    pnlTime->SetBounds(15, 60 + kGroupCaptionDrop, 200, 50);
    edDate->SetBounds(1, 1, edDate->Width(), edDate->Height());
    // btnDate is placed again relative to edDate, which has just moved.
    btnDate->AlignToControl();
    edHour->SetBounds(1, 27, edHour->Width(), edHour->Height());
    edMin->SetBounds(64, 27, edMin->Width(), edMin->Height());
    edSec->SetBounds(130, 27, edSec->Width(), edSec->Height());
    lblHour->SetBounds(36, 32, lblHour->Width(), lblHour->Height());
    lblMin->SetBounds(100, 32, lblMin->Width(), lblMin->Height());
    lblSec->SetBounds(165, 32, lblSec->Width(), lblSec->Height());
    chkNotify->SetBounds(10, 162, chkNotify->Width(), chkNotify->Height());
    // With the UI code page "437", the notify button sits at x=160 instead of 108.
    const int notifyLeft = GetUICodePage() == QLatin1String("437") ? 160 : 108;
    btnNotify->SetBounds(notifyLeft, 156, btnNotify->Width(), btnNotify->Height());
}

void TfrmBaseOpt::DeclareProgram() {
    TfrmBaseGene::DeclareProgram();
    // The same three date inputs are handled by LookupControl below.
    SetDateFields(QStringLiteral("edDate,meStartDate,meEndDate"));
    FEnvCount = 12;
    FLookupFlags = 4;
}

void TfrmBaseOpt::ConfigureConnection(TSocketConnection* connection) {
    TfrmBaseGene::ConfigureConnection(connection);
    // Every call made through this connection goes to kReportCounterServer.
    connection->SetServerName(QString::fromLatin1(kReportCounterServer));
}

void TfrmBaseOpt::LookupControl(std::uint16_t key, TWinControl* control) {
    TfrmBaseGene::LookupControl(key, control);
    if (!control) return;
    // For the three date inputs only, the text is replaced with PickDate's result, seeded with the
    // current text. Any other control gets only the base lookup.
    if (control == edDate || control == meStartDate || control == meEndDate) {
        // Each of the three is created or named as a mask edit, so the cast matches their type.
        auto* edit = static_cast<TMaskEdit*>(control);
        edit->SetTextValue(PickDate(edit->Text(), true));
    }
}

bool TfrmBaseOpt::Initialize(const Variant& params) {
    // The recipients are cleared even when opening fails, so an earlier job's recipients never
    // carry over.
    const bool opened = TfrmBaseGene::Initialize(params);
    FRecipientsXml.clear();
    if (!opened) return false;
    edDate->SetTextValue(QString());
    // A form whose program code does not fit opened without a server and closes
    // itself: there is nothing to ask for rights.
    if (!IsEmptyValue(FAppServer)) QueryRights();
    // The form shows itself only when it is not running as a library.
    if (!IsLibrary()) SetVisible(true);
    // The periodic tab appears only if btnPeriod is already down at this point.
    tsPeriodOption->SetTabVisible(btnPeriod->Down());
    FPeriodPageFresh = true;
    return true;
}

void TfrmBaseOpt::QueryRights() {
    try {
        // Asks for rights with the database name, user ID, program code and an empty fourth
        // argument, and hands the answer to ApplyRights. A thrown error is recorded rather than
        // passed on, and the form stays open.
        const Variant answer = FAppServer.Call(
            "GetPower", Variant::ArrayOf({Variant(FDbName.toStdString()), Variant(FUserID.toStdString()),
                                          Variant(FProgramCode.toStdString()), Variant("")}));
        ApplyRights(answer);
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
    }
}

void TfrmBaseOpt::AfterRightsLoaded() {
    // The scheme properties are collected after the base has handled the rights. If the list is
    // still empty afterwards, the condition panel is hidden.
    TfrmBaseGene::AfterRightsLoaded();
    CollectSchemeProperties();
    if (SchemeFieldList().isEmpty()) pnlCondition->SetVisible(false);
}

void TfrmBaseOpt::CollectSchemeProperties() {
    // Starts from the current list and appends one "name.suffix;" entry per qualifying input.
    QString list = SchemeFieldList();
    for (int p = 0; p < pgOption->PageCount(); ++p) {
        TTabSheet* page = pgOption->Pages(p);
        // Only the report's own pages count; the system and periodic pages are skipped.
        if (page == tsOption2 || page == tsPeriodOption) continue;
        // Inputs are visited in tab order, and unnamed ones are skipped.
        for (TWinControl* control : page->GetTabOrderList()) {
            if (control->Name().isEmpty()) continue;
            // The inputs inside a selection panel or a radio group belong to it:
            // the panel's style or the group's index stands for them.
            bool inner = false;
            // Climbs from the control's parent up to the page. Any selection panel or radio group
            // on the way marks the control as inner.
            for (TWinControl* p2 = control->Parent(); p2 && p2 != page; p2 = p2->Parent())
                if (qobject_cast<TSelectPanel*>(p2) || qobject_cast<TKvRadioGroup*>(p2)) inner = true;
            if (inner) continue;
            QString suffix;
            // The memo test comes before the TCustomEdit test, so memos are left out even where
            // they also count as edits.
            if (qobject_cast<TSelectPanel*>(control))
                suffix = QStringLiteral(".style");
            else if (qobject_cast<TCustomMemo*>(control))
                continue;
            else if (qobject_cast<TCustomEdit*>(control))
                suffix = QStringLiteral(".text");
            else if (qobject_cast<TCustomComboBox*>(control) || qobject_cast<TKvRadioGroup*>(control))
                suffix = QStringLiteral(".itemindex");
            else if (qobject_cast<TCheckBox*>(control) || qobject_cast<TBitCheckBox*>(control) ||
                     qobject_cast<TRadioButton*>(control))
                suffix = QStringLiteral(".checked");
            else
                continue;
            // A combo box named cboKind, for example, adds "cboKind.itemindex;".
            list += control->Name() + suffix + QLatin1Char(';');
        }
    }
    SetSchemeFieldList(list);
}

QString TfrmBaseOpt::ComputerName() { return QString::fromStdString(GetComputerName()); }

// ---- required fields ------------------------------------------------------------------------

void TfrmBaseOpt::SetRequiredFields(const QString& names) {
    // Merges the given names with entries carried over from the current list. FModeRequiredUpdate
    // chooses which entries carry over: outside a mode update, this form's own inputs stay and the
    // report's are replaced; during one, the reverse.
    QString addition;
    // A name the given list holds already is not added again.
    QStringList added;
    // A given entry may be "name;flag", so only the part before ';' is compared.
    for (const QString& given : names.split(QLatin1Char(','))) added << given.section(QLatin1Char(';'), 0, 0).trimmed();
    // Each entry of the current list is "name" or "name;flag".
    for (const QString& raw : RequiredFields().split(QLatin1Char(','))) {
        const QStringList pieces = raw.split(QLatin1Char(';'));
        const QString name = pieces.value(0).trimmed();
        if (name.isEmpty()) continue;
        auto* control = qobject_cast<TWinControl*>(FindComponent(name));
        // Names that match no windowed control are dropped, and so are names already given or
        // already carried over.
        if (!control || added.contains(name)) continue;
        TTabSheet* page = PageOf(control);
        QString entry;
        if (page == tsOption2 || page == tsPeriodOption) {
            // This form's own inputs: a mode handler replaces them with its list.
            if (FModeRequiredUpdate) continue;
            entry = name;
        } else {
            // The report's inputs stay, with their flag, when a mode changes.
            if (!FModeRequiredUpdate) continue;
            entry = name;
            if (pieces.size() > 1 && !pieces.value(1).trimmed().isEmpty()) entry += QLatin1Char(';') + pieces.value(1).trimmed();
        }
        added << name;
        if (!addition.isEmpty()) addition += QLatin1Char(',');
        addition += entry;
    }
    // Example outside a mode update: current list "edDate,edCust;1" and names "edCust". edDate, on
    // tsOption2, is kept, and edCust is already given, so the result is "edCust,edDate". The given
    // names always come first.
    QString list = names.trimmed();
    if (!addition.isEmpty()) list = list.isEmpty() ? addition : list + QLatin1Char(',') + addition;
    TfrmBaseGene::SetRequiredFields(list);
}

void TfrmBaseOpt::InstallRequiredFields(const QStringList& members) {
    QStringList present;
    // Empty members are dropped, so {"", "edDate"} becomes "edDate", and {} clears this form's own
    // inputs.
    for (const QString& m : members)
        if (!m.trimmed().isEmpty()) present << m.trimmed();
    // The flag holds only for this call, making SetRequiredFields keep the report's entries and
    // replace the system ones.
    FModeRequiredUpdate = true;
    SetRequiredFields(present.join(QLatin1Char(',')));
    FModeRequiredUpdate = false;
}

QStringList TfrmBaseOpt::CheckedButtonNames() const { return TfrmBaseGene::CheckedButtonNames(); }

void TfrmBaseOpt::RequiredCheckFailed(TControl* button) {
    TfrmBaseGene::RequiredCheckFailed(button);
    // OK refused: periodic mode stays as it was (controls and required list), so
    // the next OK cannot slip through as a one-off job. A press of the periodic
    // button itself that found an input empty is taken back.
    if (button == btnPeriod && btnPeriod->Down() && !tsPeriodOption->TabVisible()) btnPeriod->SetDown(false);
}

// ---- generation mode ------------------------------------------------------------------------

void TfrmBaseOpt::rdoQueueClick(TObject*) {
    // Real-time and queue modes turn the time inputs off and drop the time requirement. The empty
    // install then leaves only the report's entries on the required list.
    pnlTime->SetEnabled(false);
    FTimeRequiredFields.clear();
    InstallRequiredFields({});
}

void TfrmBaseOpt::rdoExceptTimeClick(TObject*) {
    pnlTime->SetEnabled(true);
    // edDate becomes required. When btnPeriod is down, the cycle and range lists are joined with
    // it; empty lists among them are dropped by InstallRequiredFields.
    FTimeRequiredFields = QStringLiteral("edDate");
    if (btnPeriod->Down())
        InstallRequiredFields({FCycleRequiredFields, FRangeRequiredFields, FTimeRequiredFields});
    else
        InstallRequiredFields({FTimeRequiredFields});
}

void TfrmBaseOpt::edDateEnter(TObject*) {}

void TfrmBaseOpt::edDateExit(TObject*) {}

// ---- the environment ---------------------------------------------------------------------------

bool TfrmBaseOpt::ComposeRunTime(double& moment) {
    // The stored date must be exactly eight characters, read as four-digit year, two-digit month
    // and two-digit day. Every time part must also pass ReadTimePart, or no moment is produced.
    const std::optional<QString> day = ToStoredDate(edDate->Text(), DateStyle());
    int hour = 0, minute = 0, second = 0;
    if (!day || day->size() != 8 || !ReadTimePart(edHour->Text(), 23, hour) ||
        !ReadTimePart(edMin->Text(), 59, minute) || !ReadTimePart(edSec->Text(), 59, second))
        return false;
    TDateTime date = 0;
    TDateTime time = 0;
    // TryEncodeDate refuses impossible dates, such as month 13 or a 31st in a 30-day month. The
    // time is encoded with zero milliseconds.
    if (!TryEncodeDate(day->left(4).toInt(), day->mid(4, 2).toInt(), day->mid(6, 2).toInt(), date) ||
        !TryEncodeTime(hour, minute, second, 0, time))
        return false;
    // moment is written only on success, so a caller's value stays untouched on false.
    moment = ComposeDateTime(date, time);
    return true;
}

bool TfrmBaseOpt::FillEnvironment(Variant& environment, int count) {
    // The base fills the environment first; if it fails, nothing here is written.
    if (!TfrmBaseGene::FillEnvironment(environment, count)) return false;
    const bool periodic = ButtonDown(btnPeriod);
    // Slot 9 gets the lowercased job kind only in periodic mode.
    if (periodic) environment[9] = Variant(FJobKind.toLower().toStdString());
    // Slot 11 defaults to now. Mode 2 replaces it with the composed run time.
    environment[11] = Variant::Date(Now());
    // Slot 10 holds the mode: queue 0, real time 1, and any other state (the timed button) 2.
    int mode = 2;
    if (rdoQueue->Checked())
        mode = 0;
    else if (rdoRealTime->Checked())
        mode = 1;
    environment[10] = Variant(static_cast<std::int32_t>(mode));
    if (mode == 2) {
        double moment = 0;
        bool refused = false;
        // Periodic jobs use the periodic composer, which can also set refused. One-off jobs use
        // ComposeRunTime.
        const bool composed = periodic ? ComposePeriodicRunTime(moment, refused) : ComposeRunTime(moment);
        if (refused) {
            // A schedule that can never run was refused with its own message.
            environment[10] = Variant(std::int32_t{0});
            return false;
        }
        if (!composed) {
            environment[10] = Variant(std::int32_t{0});
            // The error code is followed by two message texts, separated by ';'.
            ShowMessageCode(QStringLiteral("E;000005;") + Messages().MessageText(QStringLiteral("I"), QStringLiteral("000009")) +
                            QLatin1Char(';') + Messages().MessageText(QStringLiteral("I"), QStringLiteral("000010")));
            return false;
        }
        environment[11] = Variant::Date(moment);
    }
#if KV_EDITION >= 9
    // The recipients' XML is sent only while chkNotify is checked; otherwise an empty string goes
    // in its place.
    environment[12] = Variant(chkNotify->Checked() ? FRecipientsXml.toStdString() : std::string());
#else
    // This edition sends the notice kinds as one number.
    const bool message = chkAlarm->Checked();
    const bool pager = chkKvPager->Checked();
    // Both kinds give 4, pager alone 3, message alone 2, and neither 1.
    const std::int32_t notice = message && pager ? 4 : pager ? 3 : message ? 2 : 1;
    environment[12] = Variant(notice);
#endif
    return true;
}

// ---- submission --------------------------------------------------------------------------------

void TfrmBaseOpt::btnOkClick(TObject*) {
    // The guard notices if the form is destroyed during a call or dialog. After each such step the
    // method returns at once when self is gone.
    const QPointer<TfrmBaseOpt> self(this);
    if (!BuildRequest() || !self) return;
    QString answer;
    QString caught;
    try {
        // FRequest is converted from the request code page before it goes to the server. Any
        // std::exception becomes the answer "ERROR", and its text is kept.
        const Variant request = CodePageToWide(FRequest, kRequestCodePage);
        answer = QString::fromStdString(FAppServer.Call("Request", request).ToString());
    } catch (const std::exception& e) {
        answer = QStringLiteral("ERROR");
        caught = QString::fromUtf8(e.what());
    }
    if (!self) return;
    // An empty answer carries no job number: it is a failure like "ERROR".
    const bool failed = answer.trimmed().isEmpty() || answer.compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0;
    if (failed) {
        // The server whose Request just failed may fail again here; its own
        // description wins, the caught error's text stands in for it.
        QString description;
        try {
            description = QString::fromStdString(FAppServer.Get("ErrorDescript").ToString());
        } catch (const std::exception& e) {
            if (caught.isEmpty()) caught = QString::fromUtf8(e.what());
        }
        // Fallback order: the server's description, then the caught text, then the answer itself.
        // For example, if Request threw "timeout" and ErrorDescript came back empty, the message
        // shows "timeout".
        if (description.trimmed().isEmpty()) description = caught;
        if (description.trimmed().isEmpty() && !answer.trimmed().isEmpty()) description = answer;
        ShowMessageCode(QStringLiteral("E;000013;") + description);
        return;
    }
    // When ShowJobMessage is false, the minus-signed code is used; either way the job number
    // follows it.
    ShowMessageCode((ShowJobMessage() ? QStringLiteral("I;000004;") : QStringLiteral("I;-000004;")) + answer);
    if (!self) return;
    // Result slot 1 holds the answer. FSubmitted keeps a later cancel from setting result code 2.
    SetResult(1, Variant(answer.toStdString()));
    FSubmitted = true;
    // The form closes only in "leave" mode; otherwise it stays open for another job.
    if (FExitAfterSubmit) Close();
}

void TfrmBaseOpt::btnCancelClick(TObject* Sender) {
    const QPointer<TfrmBaseOpt> self(this);
    // The base cancel may destroy the form, so the guard is checked before any field is touched.
    TfrmBaseGene::btnCancelClick(Sender);
    if (!self) return;
    // A job this form registered stays registered: the host must not read
    // "cancelled" for it.
    if (!FSubmitted) FResultCode = 2;
}

// ---- exit or stay ------------------------------------------------------------------------------

void TfrmBaseOpt::btnSpdClick(TObject*) {
    // The menu opens at btnOk's bottom-left corner, converted to screen coordinates.
    const QPoint corner = btnOk->ClientToScreen(QPoint(0, btnOk->Height()));
    pmOKExit->Popup(corner.x(), corner.y());
}

void TfrmBaseOpt::miOKExitClick(TObject*) {
    // The choice sticks for later OK presses, the button's picture follows it, and the click
    // submits at once.
    FExitAfterSubmit = true;
    btnOk->SetGlyph(miOKExit->Bitmap());
    btnOk->Click();
}

void TfrmBaseOpt::miOKNoExitClick(TObject*) {
    // Same as miOKExitClick, but the form stays open after a successful submit.
    FExitAfterSubmit = false;
    btnOk->SetGlyph(miOKNoExit->Bitmap());
    btnOk->Click();
}

// ---- completion notice -------------------------------------------------------------------------

void TfrmBaseOpt::chkNotifyClick(TObject*) {
    // The recipient button follows the check box in both directions.
    btnNotify->SetEnabled(chkNotify->Checked());
#if KV_EDITION >= 9
    // Until someone else is chosen, the user who submits is told.
    if (chkNotify->Checked() && FRecipientsXml.isEmpty()) FRecipientsXml = DefaultRecipientsXml(FUserID);
#endif
}

#if KV_EDITION >= 9
void TfrmBaseOpt::ReadPortalSettings() {
    // A missing answer keeps what the field had.
    auto read = [this](const char* sql, QString& field) {
        // Runs SimpleSQL with the query and the column name. The answer is expected as a
        // one-dimensional array of rows, and the first cell of the first row is used.
        const Variant answer = GetCounterValue(QStringLiteral("SimpleSQL"), Variant::ArrayOf({Variant(sql), Variant("MA003")}));
        // A non-array answer, a multi-dimensional one or an empty one returns here and leaves the
        // field unchanged.
        if (!answer.IsArray() || answer.DimCount() != 1 || answer.HighBound() < answer.LowBound()) return;
        const Variant& row = answer[answer.LowBound()];
        if (!row.IsArray() || row.HighBound() < row.LowBound()) return;
        field = QString::fromStdString(row[row.LowBound()].ToString());
    };
    read("SELECT MA003 FROM KVNINTMA WHERE MA001='StartupPortal' ", FPortalStartup);
    read("SELECT MA003 FROM KVNINTMA WHERE MA001='Portal WS' ", FPortalServiceAddress);
}
#endif

void TfrmBaseOpt::btnNotifyClick(TObject*) {
#if KV_EDITION >= 9
    const QPointer<TfrmBaseOpt> self(this);
    try {
        // The portal settings are read again on every press, before the dialog opens.
        ReadPortalSettings();
        NotifySettings settings;
        settings.PortalStartup = FPortalStartup;
        settings.PortalServiceAddress = FPortalServiceAddress;
        settings.UserID = FUserID;
        settings.CompanyID = FCompanyID;
        // The lookup captures only the guard; if the form is gone, it returns an empty Variant.
        settings.LookupSystemUser = [self]() -> Variant {
            Variant rows;
            if (self) self->FetchLookupData(QStringLiteral("KVNMA"), QStringLiteral("04"), rows, false, QString(), Variant(""));
            return rows;
        };
        // The dialog starts from the current XML. Only a returned choice replaces it, so a
        // dismissed dialog keeps the earlier recipients.
        const std::optional<QString> chosen = RunNotifyDialog(this, settings, FRecipientsXml);
        if (self && chosen) FRecipientsXml = *chosen;
    } catch (const std::exception& e) {
        // An error is recorded only while the form still exists.
        if (self) RecordError(QString::fromUtf8(e.what()));
    }
#endif
}

}  // namespace kv
