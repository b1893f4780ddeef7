// TfrmBaseRpt: the report layer's components, its request entries, the footer and
// sign-off lookups, the run-button states and the host commands. The runs
// themselves live in BaseRptRun.cpp.
#include "report/BaseRpt.h"

#include <QPointer>

#include <exception>

#include "components/BtChkBox.h"
#include "components/DBLabel.h"
#include "components/F2Button.h"
#include "forms/RunningWinCF.h"
#include "localize/CodeConverter.h"
#include "platform/CreateControl.h"
#include "platform/Buttons.h"
#include "platform/ExtCtrls.h"
#include "platform/Mask.h"
#include "platform/PageControl.h"
#include "platform/StdCtrls.h"

namespace kv {

namespace {

// Moves a control and keeps its current width or height for any size given as negative. For
// example, Place(c, 8, 9) on a 50x13 label calls SetBounds(8, 9, 50, 13).
void Place(TControl* c, int left, int top, int width = -1, int height = -1) {
    c->SetBounds(left, top, width < 0 ? c->Width() : width, height < 0 ? c->Height() : height);
}

// The width the design adds for the web report button.
constexpr int kWebButtonWidth = 80;
// The longest extension name SetExtName keeps. A longer text is cut to its first ten characters
// after it is trimmed and upper-cased.
constexpr int kMaxExtName = 10;

}  // namespace

// Builds the report layer's controls on top of the option dialog's, then binds their handlers. The
// date-type list, output boxes and two note groups go on tsOption2, and the run buttons go on
// Panel1. PrepareSystemPage places these controls again when the page is first prepared.
TfrmBaseRpt::TfrmBaseRpt(TComponent* AOwner) : TfrmBaseOpt(AOwner) {
    SetWidth(603);
    SetHeight(457);
    btnOk->SetCaption(QStringLiteral("后台处理"));
    btnOk->SetHint(QStringLiteral("后台处理"));

    lblDateType = CreateControl<TDBLabel>(this, "lblDateType", tsOption2, 224, 9, 50, 13);
    lblDateType->SetCaption(QStringLiteral("日期类型"));
    cboDateType = CreateControl<TComboBox>(this, "cboDateType", tsOption2, 280, 5, 145, 21);
    cboDateType->SetStyle(csDropDownList);
    // Item order matters. BuildConditions sends ItemIndex + 1 as the date style, and Initialize
    // drops the last two items together.
    for (const char* item : {"公历 YYYYMMDD", "公历 MMDDYYYY", "公历 DDMMYYYY", "民国年 YYMMDD", "民国年 YYYMMDD"})
        cboDateType->Items()->Add(QString::fromUtf8(item));
    cboDateType->SetItemIndex(0);
    lblDateType->SetFocusControl(cboDateType);

    grpGenType = CreateControl<TGroupBox>(this, "grpGenType", tsOption2, 242, 31, 146, 62);
    grpGenType->SetCaption(QStringLiteral("报表生成选项"));
    grpGenType->SetHint(QStringLiteral("信息生成的类型"));
    grpGenType->SetShowHint(true);
    chkView = CreateControl<TBitCheckBox>(this, "chkView", grpGenType, 8, 13, 120, 15);
    chkView->SetCaption(QStringLiteral("生成报表"));
    chkView->SetHint(QStringLiteral("生成报表档"));
    chkView->SetChecked(true);
    chkHTML = CreateControl<TBitCheckBox>(this, "chkHTML", grpGenType, 8, 28, 120, 15);
    chkHTML->SetCaption(QStringLiteral("可供网页浏览"));
    chkHTML->SetHint(QStringLiteral("直接生成HTML"));
    chkDirectPrint = CreateControl<TBitCheckBox>(this, "chkDirectPrint", grpGenType, 8, 43, 120, 15);
    chkDirectPrint->SetCaption(QStringLiteral("直接打印"));
    // Direct print starts disabled and nothing here enables it. Its box still adds bit 4 in
    // chkOutputClick.
    chkDirectPrint->SetEnabled(false);
    for (TControl* c : std::initializer_list<TControl*>{chkView, chkHTML, chkDirectPrint}) c->SetShowHint(true);

    // Builds one note group: a group box, an ID label, edit and lookup button, three line labels
    // and edits, and the every-page box. The reference parameters hand each control back to the
    // caller's fields. The names drop groupName's first three characters, so "grpNote" gives
    // edNoteID, edNote1 to edNote3, btnNote and chkNoteEPPrint. CollectSchemeProperties reads
    // these names.
    auto noteGroup = [this](const char* groupName, const char* caption, TGroupBox*& group, TLabel*& lblID,
                            TEdit*& edID, TF2Button*& button, TLabel* (&labels)[3], TEdit* (&edits)[3],
                            TBitCheckBox*& every, const QString& idHint, const QString& buttonHint,
                            const QStringList& lineCaptions, const QString& everyCaption, int top) {
        const QString prefix = QString::fromLatin1(groupName).mid(3);  // "Note" or "SignIn"
        group = CreatePlaced<TGroupBox>(this, QString::fromLatin1(groupName), tsOption2);
        group->SetBounds(8, top, 420, 99);
        group->SetCaption(QString::fromUtf8(caption));
        lblID = CreatePlaced<TLabel>(this, QStringLiteral("lbl") + prefix + QStringLiteral("ID"), group);
        lblID->SetBounds(22, 16, 28, 13);
        lblID->SetCaption(QStringLiteral("编号"));
        edID = CreatePlaced<TEdit>(this, QStringLiteral("ed") + prefix + QStringLiteral("ID"), group);
        edID->SetBounds(53, 12, 65, 21);
        // The ID edit takes at most six characters, and each line edit takes at most 255.
        edID->SetMaxLength(6);
        edID->SetHint(idHint);
        edID->SetShowHint(true);
        button = CreatePlaced<TF2Button>(this, QStringLiteral("btn") + prefix, group);
        button->SetBounds(119, 12, 21, 21);
        button->SetGlyphIndex(81);
        button->SetHint(buttonHint);
        button->SetShowHint(true);
        // Rows sit 20 pixels apart. Labels have tops 39, 59 and 79, and edits 34, 54 and 74. Each
        // edit is 365 wide from left 53, so it ends at 418 inside the 420-wide group.
        for (int i = 0; i < 3; ++i) {
            labels[i] = CreatePlaced<TLabel>(this, QStringLiteral("lbl") + prefix + QString::number(i + 1), group);
            labels[i]->SetBounds(10, 39 + 20 * i, 40, 13);
            labels[i]->SetCaption(lineCaptions[i]);
            edits[i] = CreatePlaced<TEdit>(this, QStringLiteral("ed") + prefix + QString::number(i + 1), group);
            edits[i]->SetBounds(53, 34 + 20 * i, 365, 21);
            edits[i]->SetMaxLength(255);
        }
        every = CreatePlaced<TBitCheckBox>(this, QStringLiteral("chk") + prefix + QStringLiteral("EPPrint"), group);
        every->SetBounds(148, 15, 261, 17);
        every->SetCaption(everyCaption);
    };
    // The lambda takes array references, so local arrays receive the three labels and edits; they
    // are then copied into the separately named fields.
    TLabel* noteLabels[3];
    TEdit* noteEdits[3];
    noteGroup("grpNote", "页脚", grpNote, lblNoteID, edNoteID, btnNote, noteLabels, noteEdits, chkNoteEPPrint,
              QStringLiteral("[F2]页脚信息查询"), QStringLiteral("页脚信息查询"),
              {QStringLiteral("页脚一"), QStringLiteral("页脚二"), QStringLiteral("页脚三")}, QStringLiteral("每页打印页脚"),
              152);
    lblNote1 = noteLabels[0], lblNote2 = noteLabels[1], lblNote3 = noteLabels[2];
    edNote1 = noteEdits[0], edNote2 = noteEdits[1], edNote3 = noteEdits[2];
    TLabel* signLabels[3];
    TEdit* signEdits[3];
    // The sign-off group starts at top 256. That is the footer group's 152 plus its 99 height plus
    // a 5-pixel gap.
    noteGroup("grpSignIn", "签核", grpSignIn, lblSignInID, edSignInID, btnSignIn, signLabels, signEdits,
              chkSignInEPPrint, QStringLiteral("[F2]签核信息查询"), QStringLiteral("签核信息查询"),
              {QStringLiteral("签核一"), QStringLiteral("签核二"), QStringLiteral("签核三")}, QStringLiteral("每页打印签核"),
              256);
    lblSignIn1 = signLabels[0], lblSignIn2 = signLabels[1], lblSignIn3 = signLabels[2];
    edSignIn1 = signEdits[0], edSignIn2 = signEdits[1], edSignIn3 = signEdits[2];

    btnQuery = CreateControl<TBitBtn>(this, "btnQuery", Panel1, 170, 9, 75, 25);
    btnQuery->SetCaption(QStringLiteral("直接查询"));
    btnQuery->SetHint(QStringLiteral("直接查询"));
    btnDesign = CreateControl<TBitBtn>(this, "btnDesign", Panel1, 250, 9, 75, 25);
    btnDesign->SetCaption(QStringLiteral("设计报表"));
    btnDesign->SetHint(QStringLiteral("设计报表"));
    for (TControl* c : std::initializer_list<TControl*>{btnQuery, btnDesign}) c->SetShowHint(true);
#if KV_EDITION >= 9
    // The web button is made only in editions 9 and up. Code outside these blocks tests
    // btnWebDesign for null before using it.
    btnWebDesign = CreateControl<TBitBtn>(this, "btnWebDesign", Panel1, 98, 9, 70, 25);
    btnWebDesign->SetCaption(QStringLiteral("web报表"));
    btnWebDesign->SetHint(QStringLiteral("web报表"));
    btnWebDesign->SetShowHint(true);
    btnWebDesign->OnClick = [this](TObject* s) { btnWebDesignClick(s); };
#endif
    // Bound before the required check routes the buttons (it keeps these handlers).
    btnQuery->OnClick = [this](TObject* s) { btnQueryClick(s); };
    btnDesign->OnClick = [this](TObject* s) { btnDesignClick(s); };

    // All three output boxes share one handler. It rebuilds FOutputFlags from all three boxes each
    // time, so the clicked box matters only when it must be re-checked.
    for (TBitCheckBox* box : {chkView, chkHTML, chkDirectPrint})
        box->OnClick = [this](TObject* s) { chkOutputClick(s); };
    // Entering either ID edit records its text. The exit handlers reload only when the text has
    // changed, so tabbing through without edits neither queries nor clears the lines.
    for (TEdit* edit : {edNoteID, edSignInID}) edit->OnEnter = [this](TObject* s) { edLookupIDEnter(s); };
    edNoteID->OnExit = [this](TObject* s) { edNoteIDExit(s); };
    edSignInID->OnExit = [this](TObject* s) { edSignInIDExit(s); };
    // Links each lookup button to its ID edit; FormShow links them again each time the form shows.
    btnNote->SetF2Control(edNoteID);
    btnSignIn->SetF2Control(edSignInID);
}

TfrmBaseRpt::~TfrmBaseRpt() = default;

// Clears the extension name and the recorded lookup ID after the base setup. The web button goes
// 15 pixels right of btnPeriod on the same top: a period button at left 10, 80 wide, puts it at
// left 105.
void TfrmBaseRpt::FormCreate(TObject* Sender) {
    TfrmBaseOpt::FormCreate(Sender);
    FExtName.clear();
    FLastLookupID.clear();
    if (btnWebDesign) Place(btnWebDesign, btnPeriod->Left() + btnPeriod->Width() + 15, btnPeriod->Top());
}

void TfrmBaseRpt::FormShow(TObject* Sender) {
    TfrmBaseOpt::FormShow(Sender);
    btnNote->SetF2Control(edNoteID);
    btnSignIn->SetF2Control(edSignInID);
#if KV_EDITION >= 9
    // The web button hides only when SYS181 reads exactly "N". Any other value, an empty one
    // included, shows it.
    btnWebDesign->SetVisible(GetSysParam(QStringLiteral("SYS181")) != QLatin1String("N"));
#endif
}

// ---- virtual operations ---------------------------------------------------------------------

void TfrmBaseRpt::DeclareProgram() {
    // FBaseOptionCount of 4 reserves trailing condition slots that BuildConditions fills from the
    // end. FillEnvironment writes slots 13 and 14.
    TfrmBaseOpt::DeclareProgram();
    FEnvCount = 14;
    FBaseOptionCount = 4;
    SetOptionCount(0);
    FJobKind = QStringLiteral("R");
    // Output starts as the report view alone (bit 1), matching chkView being checked in the
    // constructor.
    FOutputFlags = 1;
    const int kind = GetDateFormatKind();
    // Date format kinds count from 1, so kind 3 selects item 2. A kind outside 1 to the item count
    // falls back to the first item.
    cboDateType->SetItemIndex(kind >= 1 && kind <= cboDateType->Items()->Count() ? kind - 1 : 0);
    for (TEdit* edit : {edNote1, edNote2, edNote3, edSignIn1, edSignIn2, edSignIn3}) edit->SetMaxLength(255);
#if KV_EDITION >= 9
    // Widens the form by the web button's width so the button row still fits.
    SetWidth(Width() + kWebButtonWidth);
#endif
}

// Report defaults load only when the base Initialize succeeded. An exception from those steps is
// recorded and turns the result false. Button states are applied either way, so the run buttons
// match the period button even after a failed start.
bool TfrmBaseRpt::Initialize(const Variant& params) {
    bool result = TfrmBaseOpt::Initialize(params);
    if (result) {
        try {
            LoadReportDefaults();
            if (FJobKind == QLatin1String("F")) {
                // Kind "F" jobs carry three more slots (font name, size and printable width). The
                // option count and the base count both grow by three so that BuildConditions' n-6
                // to n-4 land on them. Direct query is hidden for these jobs.
                SetOptionCount(FOptionCount + 3);
                FBaseOptionCount += 3;
                btnQuery->SetVisible(false);
            }
            // Only Gregorian styles where the company does not use the ROC year.
            if (GetSysParam(QStringLiteral("SYS026")) == QLatin1String("2") && cboDateType->Items()->Count() == 5) {
                cboDateType->Items()->Delete(4);
                cboDateType->Items()->Delete(3);
                if (cboDateType->ItemIndex() < 0) cboDateType->SetItemIndex(0);
            }
            ChooseReportFont();
        } catch (const std::exception& e) {
            RecordError(QString::fromUtf8(e.what()));
            result = false;
        }
    }
    ApplyRunButtonStates();
    return result;
}

// A pressed period button disables every run button. Otherwise query and design follow
// InProcessServer and the web button is enabled. The lock is checked last so it can still disable
// query.
void TfrmBaseRpt::ApplyRunButtonStates() {
    if (btnPeriod->Down()) {
        btnQuery->SetEnabled(false);
        btnDesign->SetEnabled(false);
        if (btnWebDesign) btnWebDesign->SetEnabled(false);
        return;
    }
    btnQuery->SetEnabled(InProcessServer());
    btnDesign->SetEnabled(InProcessServer());
    if (btnWebDesign) btnWebDesign->SetEnabled(true);
    if (DirectQueryLocked()) btnQuery->SetEnabled(false);
}

// Looks up the upper-cased program code with ADMMB query 11. The lock holds only when the row has
// a fourth entry that reads "Y" once trimmed. A failed query or a shorter row, e.g. bounds 0 to 2,
// leaves query unlocked.
bool TfrmBaseRpt::DirectQueryLocked() {
#if KV_EDITION >= 9
    Variant row;
    if (!QueryTableRow(QStringLiteral("ADMMB"), QStringLiteral("11"), false, row,
                       Variant::ArrayOf({Variant(FProgramCode.toUpper().toStdString())})))
        return false;
    if (!row.IsArray() || row.DimCount() != 1 || row.HighBound() < row.LowBound() + 3) return false;
    return QString::fromStdString(row[row.LowBound() + 3].ToString()).trimmed() == QLatin1String("Y");
#else
    return false;
#endif
}

// The base handler may close and destroy the form. The guarded pointer is then null, so button
// states are applied only to a living form.
void TfrmBaseRpt::btnPeriodClick(TObject* Sender) {
    const QPointer<TfrmBaseRpt> self(this);
    TfrmBaseOpt::btnPeriodClick(Sender);
    if (self) ApplyRunButtonStates();
}

// Both lookup buttons are enabled first, so without a CMSMT row both groups stay editable. Row
// entries used: 0 footer ID, 1 footer flag, 3 to 5 footer lines, 6 sign-off ID, 7 its flag, 9 to
// 11 its lines. A missing column reads empty, so a missing flag disables its button.
void TfrmBaseRpt::LoadReportDefaults() {
    btnNote->SetEnabled(true);
    btnSignIn->SetEnabled(true);
    Variant row;
    if (QueryTableRow(QStringLiteral("CMSMT"), QStringLiteral("01"), false, row,
                      Variant::ArrayOf({Variant(FProgramCode.toStdString())})) &&
        row.IsArray() && row.DimCount() == 1 && row.HighBound() >= row.LowBound()) {
        const int low = row.LowBound();
        auto at = [&](int i) {
            if (low + i > row.HighBound()) return QString();
            QString text = QString::fromStdString(row[low + i].ToString());
            if (IsUIConverting()) text = KvConverter->ConvertText(KvConverter->UIConvertKind(), text);
            return text;
        };
        edNoteID->SetTextValue(at(0));
        edNote1->SetTextValue(at(3));
        edNote2->SetTextValue(at(4));
        edNote3->SetTextValue(at(5));
        btnNote->SetEnabled(at(1).trimmed() == QLatin1String("Y"));
        edSignInID->SetTextValue(at(6));
        edSignIn1->SetTextValue(at(9));
        edSignIn2->SetTextValue(at(10));
        edSignIn3->SetTextValue(at(11));
        btnSignIn->SetEnabled(at(7).trimmed() == QLatin1String("Y"));
    }
    // A group's edits become read-only exactly when its button is disabled, so fixed lines can be
    // neither looked up nor typed over.
    for (TEdit* edit : {edNoteID, edNote1, edNote2, edNote3}) edit->SetReadOnly(!btnNote->Enabled());
    for (TEdit* edit : {edSignInID, edSignIn1, edSignIn2, edSignIn3}) edit->SetReadOnly(!btnSignIn->Enabled());
}

// Without a converter the kind is taken as ckNone. Any kind not listed leaves FReportFontName as
// it was.
void TfrmBaseRpt::ChooseReportFont() {
    switch (KvConverter ? KvConverter->UIConvertKind() : ckNone) {
    case ckNone: FReportFontName = QStringLiteral("宋体"); break;
    // A Traditional-Chinese face where the system itself is Big5.
    case ckGBToBig5:
        FReportFontName = GetSystemCodePage() == QLatin1String("950") ? QStringLiteral("PMingLiU") : QStringLiteral("MingLiU");
        break;
    case ckGBFont: FReportFontName = QStringLiteral("SimSun"); break;
    default: break;
    }
}

// For example, " pdf " becomes "PDF", and "abcdefghijkl" becomes "ABCDEFGHIJ".
void TfrmBaseRpt::SetExtName(const QString& text) { FExtName = text.trimmed().toUpper().left(kMaxExtName); }

void TfrmBaseRpt::PrepareSystemPage() {
    // Read before the base call, which may mark the page prepared. The layout below runs only on
    // the first preparation.
    const bool first = !SystemPagePrepared();
    TfrmBaseOpt::PrepareSystemPage();
    if (!first) return;
    // Enlarges the form to at least 585x460; a larger form keeps its size.
    if (Width() < 585) SetWidth(585);
    if (Height() < 460) SetHeight(460);
    Place(lblToday, 8, 9);
    Place(edPrintDate, 70, 5, 75);
    edPrintDate->SetTabOrder(0);
    btnPrintDate->AlignToControl();
    Place(lblDateType, 224, 9);
    Place(cboDateType, 280, 5);
    cboDateType->SetTabOrder(1);
    Place(grpGenTime, grpGenTime->Left(), 31, 225);
    grpGenTime->SetTabOrder(2);
    // Lowered below the caption, as the generation-time group's buttons are; the
    // group grows by as much so that the last box keeps its room.
    Place(grpGenType, 242, 31, 146, 62 + kGroupCaptionDrop);
    grpGenType->SetTabOrder(3);
    Place(chkView, 8, 13 + kGroupCaptionDrop);
    Place(chkHTML, 8, 28 + kGroupCaptionDrop);
    Place(chkDirectPrint, 8, 43 + kGroupCaptionDrop);
    Place(chkNotify, 241, 120);
    chkNotify->SetTabOrder(4);
    Place(btnNotify, 350, 116);
    Place(grpNote, 8, 152, 420, 99);
    grpNote->SetTabOrder(5);
    Place(grpSignIn, 8, 256, 420, 99);
    grpSignIn->SetTabOrder(6);
    Place(lblNoteID, 22, 16);
    Place(lblSignInID, 22, 16);
    Place(edNoteID, 53, 12, 65);
    Place(edSignInID, 53, 12, 65);
    btnNote->AlignToControl();
    btnSignIn->AlignToControl();
    Place(chkNoteEPPrint, 148, 15, 261);
    // No width is given here, so the sign-off box keeps the 261 it was created with; its top is
    // 16, not 15.
    Place(chkSignInEPPrint, 148, 16);
    // The sign-off labels sit one pixel higher than the footer labels and one pixel further left
    // (x 9). The edits use the same rows in both groups.
    const int noteTops[] = {39, 59, 79};
    const int signTops[] = {38, 58, 78};
    TLabel* noteLabels[] = {lblNote1, lblNote2, lblNote3};
    TLabel* signLabels[] = {lblSignIn1, lblSignIn2, lblSignIn3};
    TEdit* noteEdits[] = {edNote1, edNote2, edNote3};
    TEdit* signEdits[] = {edSignIn1, edSignIn2, edSignIn3};
    for (int i = 0; i < 3; ++i) {
        Place(noteLabels[i], 10, noteTops[i]);
        Place(signLabels[i], 9, signTops[i]);
        Place(noteEdits[i], 53, 34 + 20 * i, 365);
        Place(signEdits[i], 53, 34 + 20 * i, 365);
    }
}

// ---- request entries ----------------------------------------------------------------------------

Variant TfrmBaseRpt::NoteEntry(TBitCheckBox* every, TEdit* id, TEdit* l1, TEdit* l2, TEdit* l3) {
    // A six-entry array: the every-page caption and checked state, the ID, then the three lines.
    return Variant::ArrayOf({Variant(every->Caption().toStdString()), Variant(every->Checked()),
                             Variant(id->Text().toStdString()), Variant(l1->Text().toStdString()),
                             Variant(l2->Text().toStdString()), Variant(l3->Text().toStdString())});
}

// The base fills its part first; the report entries are written from the array's end, n = count +
// FBaseOptionCount. With count 5 and base 4, n is 9: sign-off goes to 6, footer to 7 and date type
// to 8.
bool TfrmBaseRpt::BuildConditions(Variant& conditions, int count) {
    if (!TfrmBaseOpt::BuildConditions(conditions, count)) return false;
    try {
        const int n = count + FBaseOptionCount;
        if (FJobKind == QLatin1String("F")) {
            conditions[n - 6] = Variant(FReportFontName.toStdString());
            conditions[n - 5] = Variant(static_cast<std::int32_t>(FReportFontSize));
            conditions[n - 4] = Variant(static_cast<std::int32_t>(FReportWidth));
        }
        conditions[n - 3] = NoteEntry(chkSignInEPPrint, edSignInID, edSignIn1, edSignIn2, edSignIn3);
        conditions[n - 2] = NoteEntry(chkNoteEPPrint, edNoteID, edNote1, edNote2, edNote3);
        // The date entry pairs a 1-based style with the shown text, so the first item sends 1.
        conditions[n - 1] = Variant::ArrayOf({Variant(static_cast<std::int32_t>(cboDateType->ItemIndex() + 1)),
                                              Variant(cboDateType->Text().toStdString())});
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// Mirrors BuildConditions slot for slot. Each caption is paired with its control's name, and the
// font entries pair with an empty name.
bool TfrmBaseRpt::BuildConditionCaptions(Variant& captions, int count) {
    if (!TfrmBaseOpt::BuildConditionCaptions(captions, count)) return false;
    try {
        const int n = count + FBaseOptionCount;
        if (FJobKind == QLatin1String("F")) {
            captions[n - 6] = Variant::ArrayOf({Variant(ReportText(QStringLiteral("sFont"), QStringLiteral("字型")).toStdString()), Variant("")});
            captions[n - 5] = Variant::ArrayOf(
                {Variant(ReportText(QStringLiteral("sFontSize"), QStringLiteral("字型大小")).toStdString()), Variant("")});
            captions[n - 4] = Variant::ArrayOf(
                {Variant(ReportText(QStringLiteral("sRepWidth"), QStringLiteral("报表可印宽度")).toStdString()), Variant("")});
        }
        captions[n - 3] = Variant::ArrayOf({Variant(grpSignIn->Caption().toStdString()), Variant("grpSignIn")});
        captions[n - 2] = Variant::ArrayOf({Variant(grpNote->Caption().toStdString()), Variant("grpNote")});
        captions[n - 1] = Variant::ArrayOf({Variant(lblDateType->Caption().toStdString()), Variant("cboDateType")});
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

bool TfrmBaseRpt::FillEnvironment(Variant& environment, int count) {
    if (!TfrmBaseOpt::FillEnvironment(environment, count)) return false;
    // Masking with 7 keeps the three output bits: view 1, HTML 2, print 4. View plus HTML sends 3.
    environment[13] = Variant(static_cast<std::int32_t>(FOutputFlags & 7));
    environment[14] = Variant(FExtName.toStdString());
    return true;
}

// Appends each named edit of the two note groups as "name.text;" and each check box as
// "name.checked;", e.g. "edNote1.text;chkNoteEPPrint.checked;". Unnamed controls and other kinds
// are skipped.
void TfrmBaseRpt::CollectSchemeProperties() {
    TfrmBaseOpt::CollectSchemeProperties();
    QString list = SchemeFieldList();
    for (TGroupBox* group : {grpNote, grpSignIn}) {
        for (int i = 0; i < group->ControlCount(); ++i) {
            TControl* control = group->Controls(i);
            if (control->Name().isEmpty()) continue;
            if (qobject_cast<TEdit*>(control))
                list += control->Name() + QStringLiteral(".text;");
            else if (qobject_cast<TBitCheckBox*>(control) || qobject_cast<TCheckBox*>(control))
                list += control->Name() + QStringLiteral(".checked;");
        }
    }
    SetSchemeFieldList(list);
}

QString TfrmBaseRpt::ReportText(const QString& key, const QString& fallback) {
    QString text;
    GetLangText(QStringLiteral("TfrmBaseRpt"), key, text, true, fallback);
    return text;
}

// ---- outputs --------------------------------------------------------------------------------------

void TfrmBaseRpt::chkOutputClick(TObject* Sender) {
    // Only HTML checked gives 2. Unchecking the last box gives 0, which leaves FOutputFlags as it
    // was.
    const int flags = (chkView->Checked() ? 1 : 0) | (chkHTML->Checked() ? 2 : 0) | (chkDirectPrint->Checked() ? 4 : 0);
    if (flags != 0) {
        FOutputFlags = flags;
        return;
    }
    // The box stays as the flags say: a report always has an output.
    if (auto* box = dynamic_cast<TBitCheckBox*>(Sender)) box->SetChecked(true);
    ShowMessageCode(QStringLiteral("I;000005"));
}

// ---- footer and sign-off -------------------------------------------------------------------------

void TfrmBaseRpt::edLookupIDEnter(TObject* Sender) {
    if (auto* edit = dynamic_cast<TEdit*>(Sender)) FLastLookupID = edit->Text();
}

void TfrmBaseRpt::edNoteIDExit(TObject*) {
    // Skips the lookup when the text is unchanged since the edit was entered. On a failed lookup,
    // focus returns to the edit unless the warning destroyed the form.
    if (edNoteID->Text() == FLastLookupID) return;
    const QPointer<TfrmBaseRpt> self(this);
    if (!LoadFooter(edNoteID->Text(), true) && self) edNoteID->SetFocus();
}

void TfrmBaseRpt::edSignInIDExit(TObject*) {
    if (edSignInID->Text() == FLastLookupID) return;
    const QPointer<TfrmBaseRpt> self(this);
    if (!LoadSignOff(edSignInID->Text(), true) && self) edSignInID->SetFocus();
}

namespace {

// Clears the ID and the three lines first, so a failed lookup leaves the group blank. An empty ID
// succeeds with nothing shown. A found row fills lines from entries 1 to 3 and writes the typed ID
// back. Without warn a miss still returns true; with warn it shows W;000004 with the catalogue's
// name and returns false.
bool LoadNote(TfrmBaseRpt* form, const QString& type, const QString& catalogueId, const QString& id, bool warn,
              TEdit* edID, TEdit* l1, TEdit* l2, TEdit* l3,
              const std::function<bool(const Variant&, Variant&)>& query) {
    for (TEdit* edit : {edID, l1, l2, l3}) edit->SetTextValue(QString());
    if (id.isEmpty()) return true;
    Variant row;
    if (query(Variant::ArrayOf({Variant(type.toStdString()), Variant(id.toStdString())}), row) && row.IsArray() &&
        row.DimCount() == 1) {
        const int low = row.LowBound();
        auto at = [&](int i) {
            return low + i <= row.HighBound() ? QString::fromStdString(row[low + i].ToString()) : QString();
        };
        edID->SetTextValue(id);
        l1->SetTextValue(at(1));
        l2->SetTextValue(at(2));
        l3->SetTextValue(at(3));
        return true;
    }
    if (!warn) return true;
    const QString name = form->Messages().MessageText(QStringLiteral("R"), catalogueId);
    form->ShowMessageCode(QStringLiteral("W;000004;") + name);
    return false;
}

}  // namespace

// Footers are type "1" in CMSMS query 01, named by catalogue entry 100235 in the warning.
bool TfrmBaseRpt::LoadFooter(const QString& id, bool warn) {
    return LoadNote(this, QStringLiteral("1"), QStringLiteral("100235"), id, warn, edNoteID, edNote1, edNote2, edNote3,
                    [this](const Variant& params, Variant& row) {
                        return QueryTableRow(QStringLiteral("CMSMS"), QStringLiteral("01"), false, row, params);
                    });
}

// Sign-offs are type "2" in the same query, named by catalogue entry 100236.
bool TfrmBaseRpt::LoadSignOff(const QString& id, bool warn) {
    return LoadNote(this, QStringLiteral("2"), QStringLiteral("100236"), id, warn, edSignInID, edSignIn1, edSignIn2,
                    edSignIn3, [this](const Variant& params, Variant& row) {
                        return QueryTableRow(QStringLiteral("CMSMS"), QStringLiteral("01"), false, row, params);
                    });
}

// Handles F2 on either ID edit, and other controls go to the base.
void TfrmBaseRpt::LookupControl(std::uint16_t key, TWinControl* control) {
    const bool note = control == edNoteID;
    if (!note && control != edSignInID) {
        TfrmBaseOpt::LookupControl(key, control);
        return;
    }
    // A disabled button means the program fixes these lines.
    if (!(note ? btnNote : btnSignIn)->Enabled()) return;
    Variant result;
    FetchLookupData(QStringLiteral("CMSMS"), QStringLiteral("01"), result, false, QString(),
                    Variant::ArrayOf({Variant(note ? "1" : "2")}));
    // A result whose first element is an array holds several rows, and the first row is taken;
    // otherwise the result itself is the row. Lines come from entries 2 to 4, not 1 to 3 as in
    // LoadNote.
    if (!result.IsArray() || result.DimCount() != 1 || result.HighBound() < result.LowBound()) return;
    // One row, or the first of several.
    Variant first = result[result.LowBound()];
    const Variant row = first.IsArray() ? first : result;
    if (!row.IsArray() || row.DimCount() != 1) return;
    const int low = row.LowBound();
    auto at = [&](int i) {
        return low + i <= row.HighBound() ? QString::fromStdString(row[low + i].ToString()) : QString();
    };
    TEdit* id = note ? edNoteID : edSignInID;
    TEdit* lines[] = {note ? edNote1 : edSignIn1, note ? edNote2 : edSignIn2, note ? edNote3 : edSignIn3};
    id->SetTextValue(at(0));
    // Recording the new ID keeps the following exit from querying it again.
    FLastLookupID = id->Text();
    for (int i = 0; i < 3; ++i) lines[i]->SetTextValue(at(2 + i));
}

// ---- host commands -----------------------------------------------------------------------------

bool TfrmBaseRpt::RunHostCommand(int mode) {
    // The base command runs first and may close the form, hence the guard. Mode 3 presses design
    // and mode 4 presses query; other modes press nothing. The form then closes, and the result is
    // always true.
    const QPointer<TfrmBaseRpt> self(this);
    TfrmBaseOpt::RunHostCommand(mode);
    // Pressed as a user presses it: a button the dialog disabled (no server in
    // this process, the direct-query lock, a periodic job) does not run, or the
    // host could run what the dialog forbids.
    TBitBtn* button = mode == 3 ? btnDesign : mode == 4 ? btnQuery : nullptr;
    if (self && button && button->Enabled()) button->Click();
    if (self) Close();
    return true;
}

QStringList TfrmBaseRpt::ConfirmationButtonNames() const {
    QStringList names = TfrmBaseOpt::ConfirmationButtonNames();
#if KV_EDITION >= 9
    // The web button's name is added once, never duplicated.
    if (!names.contains(QStringLiteral("btnWebDesign"))) names << QStringLiteral("btnWebDesign");
#endif
    return names;
}

QStringList TfrmBaseRpt::CheckedButtonNames() const {
    QStringList names = TfrmBaseOpt::CheckedButtonNames();
#if KV_EDITION >= 9
    if (!names.contains(QStringLiteral("btnWebDesign"))) names << QStringLiteral("btnWebDesign");
#endif
    return names;
}

}  // namespace kv
