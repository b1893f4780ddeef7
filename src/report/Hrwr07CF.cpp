// TfrmHrwr07: the payroll report's six conditions, their lookups and the payroll
// setting that decides whether a half-month period can be chosen.
#include "report/Hrwr07CF.h"

#include <QPointer>

#include <exception>

#include "components/ExtPage.h"
#include "components/KvRadioGroup.h"
#include "components/SelectPnl.h"
#include "forms/OptionDates.h"
#include "forms/OptionText.h"
#include "platform/CreateControl.h"
#include "platform/Mask.h"
#include "platform/PageControl.h"
#include "language/LibRTTI.h"
#include "platform/StdCtrls.h"

namespace kv {

namespace {

// The employee numbers are at most this long.
constexpr int kEmployeeKeyLength = 10;

// Builds one select panel on tsOption1. All panels share the same styling, and only the bounds,
// caption, tab order, choice flag, glyph and lookup hint differ. The nine child hints put
// "[F2]"+what on the even slots 2, 4 and 6 and the bare `what` on slots 3, 5 and 7.
TSelectPanel* MakePanel(TfrmHrwr07* form, const char* name, int left, int top, int width, int height,
                        const QString& caption, int tab, bool choice, int glyph, const QString& what) {
    auto* panel = CreatePlaced<TSelectPanel>(form, QString::fromLatin1(name), form->tsOption1);
    panel->SetOtherWidth(353);
    panel->SetOtherHeight(45);
    panel->SetStyle(TSelectPanel::sp_UserChoice);
    panel->SetBounds(left, top, width, height);
    panel->SetCaption(caption);
    panel->SetTabOrder(tab);
    panel->SetUserChoice(choice);
    panel->SetGlyphIndex(glyph);
    panel->BeginWords()->SetStrings({QStringLiteral("起"), QStringLiteral("起")});
    panel->FinalWords()->SetStrings({QStringLiteral("止"), QStringLiteral("止")});
    panel->SetHintWord(QStringLiteral("区间选择"));
    panel->SetDateSign(QStringLiteral("/"));
    panel->SetShowColumnHeader(false);
    panel->SetColumnsAutoSize(true);
    panel->SetCanOpenWin(true);
    panel->SetHideSelection(false);
    panel->SetUseDiscard(false);
    panel->SetValueType(TSelectPanel::vt_String);
    const QString f2 = QStringLiteral("[F2]") + what;
    panel->ChildHints()->SetStrings({QStringLiteral("用户自定输入方式"), f2, what, f2, what, f2, what,
                                     QStringLiteral("多选-删除一笔信息"), QStringLiteral("多选-删除己选信息")});
    return panel;
}

// A pair of the one-based position and the text. cbo06 at index 2 gives [3, "全月"], and an
// unselected control (index -1) gives [0, text].
Variant Choice(int index, const QString& text) {
    return Variant::ArrayOf({Variant(static_cast<std::int32_t>(index + 1)), Variant(text.toStdString())});
}

// A pair of the shown caption and the control's name. For me05 and cbo06 the caption comes from
// their labels, but the entry names the control that holds the value.
Variant CaptionEntry(const QString& caption, const char* name) {
    return Variant::ArrayOf({Variant(caption.toStdString()), Variant(name)});
}

}  // namespace

// Lays out every control at fixed positions on tsOption1, with tab orders 0 to 5 following the six
// conditions.
TfrmHrwr07::TfrmHrwr07(TComponent* AOwner) : TfrmBaseRpt(AOwner) {
    SetName(QStringLiteral("frmHRWR07"));
    SetWidth(567);
    SetHeight(461);
    sp01 = MakePanel(this, "sp01", 6, 3, 162, 116, QStringLiteral("选择公司"), 0, false, 8, QStringLiteral("公司信息查询"));
    sp02 = MakePanel(this, "sp02", 175, 2, 162, 116, QStringLiteral("选择部门编号"), 1, false, 78,
                     QStringLiteral("部门信息查询"));
    // sp03 is the only panel created with user choice on; sp01 and sp02 pass false.
    sp03 = MakePanel(this, "sp03", 6, 128, 162, 114, QStringLiteral("选择员工编号"), 2, true, 39,
                     QStringLiteral("员工信息查询"));
    rg04 = CreatePlaced<TKvRadioGroup>(this, QStringLiteral("rg04"), tsOption1);
    rg04->SetBounds(6, 251, 150, 42);
    rg04->SetCaption(QStringLiteral("选择打印"));
    rg04->SetColumns(2);
    rg04->Items()->SetStrings({QStringLiteral("简要"), QStringLiteral("明细")});
    // Starts on the brief layout, so ExtName becomes "A" unless the user switches.
    rg04->SetItemIndex(0);
    rg04->SetTabOrder(3);
    lbl05 = CreatePlaced<TLabel>(this, QStringLiteral("lbl05"), tsOption1);
    lbl05->SetBounds(6, 304, 84, 13);
    lbl05->SetCaption(QStringLiteral("输入发薪年月 "));
    me05 = CreatePlaced<TMaskEdit>(this, QStringLiteral("me05"), tsOption1);
    me05->SetBounds(90, 301, 64, 21);
    me05->SetTabOrder(4);
    lbl05->SetFocusControl(me05);
    lbl06 = CreatePlaced<TLabel>(this, QStringLiteral("lbl06"), tsOption1);
    lbl06->SetBounds(6, 330, 56, 13);
    lbl06->SetCaption(QStringLiteral("选择期间"));
    cbo06 = CreatePlaced<TComboBox>(this, QStringLiteral("cbo06"), tsOption1);
    cbo06->SetBounds(65, 326, 75, 21);
    // A drop-down list takes no typed text, so Text() is always one of the three items.
    cbo06->SetStyle(csDropDownList);
    cbo06->Items()->SetStrings({QStringLiteral("上半月"), QStringLiteral("下半月"), QStringLiteral("全月")});
    cbo06->SetTabOrder(5);
    lbl06->SetFocusControl(cbo06);
}

TfrmHrwr07::~TfrmHrwr07() = default;

// The version is assigned after the base FormCreate has run.
void TfrmHrwr07::FormCreate(TObject* Sender) {
    TfrmBaseRpt::FormCreate(Sender);
    FProgramVersion = QString::fromLatin1(kHrwr07Version);
}

// The six options match indices 1 to 6, which BuildConditions and BuildConditionCaptions fill.
// me05 is declared both as a year-month field and as a required field.
void TfrmHrwr07::DeclareProgram() {
    TfrmBaseRpt::DeclareProgram();
    SetOptionCount(6);
    SetYearMonthFields(QStringLiteral("me05"));
    SetRequiredFields(QStringLiteral("me05"));
}

// The setup below runs even when the base returns false. Only an exception in it turns a true
// result into false, and the error is recorded.
bool TfrmHrwr07::Initialize(const Variant& params) {
    bool result = TfrmBaseRpt::Initialize(params);
    try {
        sp03->BeginEdit()->SetMaxLength(kEmployeeKeyLength);
        sp03->EndEdit()->SetMaxLength(kEmployeeKeyLength);
        // Index 2, full month, is the default, and it is the only value while the combo is
        // disabled.
        cbo06->SetItemIndex(2);
        Variant setting;
        // The PALMA value for key "01" lands in `setting`. Only a text equal to "Y" enables the
        // half-month choice; any other value or type leaves it off.
        CheckTableValue(QStringLiteral("PALMA"), Variant("01"), QStringLiteral("N"), 3, setting, Variant::ArrayOf({Variant("")}));
        const bool halfMonth = setting.IsText() && QString::fromStdString(setting.ToString()) == QLatin1String("Y");
        cbo06->SetEnabled(halfMonth);
        // The page's end control is cbo06 only when it can take focus; otherwise it is me05.
        AddPageEndControl(halfMonth ? static_cast<TWinControl*>(cbo06) : static_cast<TWinControl*>(me05));
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
        result = false;
    }
    return result;
}

// ExtName is chosen before the base builds its conditions. An index other than 0 or 1 leaves
// ExtName as it was.
bool TfrmHrwr07::BuildConditions(Variant& conditions, int count) {
    if (rg04->ItemIndex() == 0)
        SetExtName(QStringLiteral("A"));
    else if (rg04->ItemIndex() == 1)
        SetExtName(QStringLiteral("B"));
    if (!TfrmBaseRpt::BuildConditions(conditions, count)) return false;
    try {
        // Any panel that cannot be read stops the build with false, and conditions 4 to 6 are left
        // unfilled.
        if (!GetPanelValues(sp01, conditions, 1) || !GetPanelValues(sp02, conditions, 2) ||
            !GetPanelValues(sp03, conditions, 3))
            return false;
        const int layout = rg04->ItemIndex();
        // The index is checked before Strings() is called: -1 gives an empty text, stored as [0,
        // ""].
        conditions[4] = Choice(layout, layout >= 0 && layout < rg04->Items()->Count() ? rg04->Items()->Strings(layout) : QString());
        // A text that cannot be converted under DateStyle() is stored as an empty string instead
        // of failing the build.
        conditions[5] = Variant(ToStoredYearMonth(me05->Text(), DateStyle()).value_or(QString()).toStdString());
        conditions[6] = Choice(cbo06->ItemIndex(), cbo06->Text());
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// Uses the same indices 1 to 6 as BuildConditions, so each caption sits beside its value.
bool TfrmHrwr07::BuildConditionCaptions(Variant& captions, int count) {
    if (!TfrmBaseRpt::BuildConditionCaptions(captions, count)) return false;
    try {
        captions[1] = CaptionEntry(sp01->Caption(), "sp01");
        captions[2] = CaptionEntry(sp02->Caption(), "sp02");
        captions[3] = CaptionEntry(sp03->Caption(), "sp03");
        captions[4] = CaptionEntry(rg04->Caption(), "rg04");
        captions[5] = CaptionEntry(lbl05->Caption(), "me05");
        captions[6] = CaptionEntry(lbl06->Caption(), "cbo06");
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TfrmHrwr07::LookupControl(std::uint16_t key, TWinControl* control) {
    // The base lookup may end with this form destroyed. QPointer then turns null, and nothing
    // below touches the form.
    const QPointer<TfrmHrwr07> self(this);
    TfrmBaseRpt::LookupControl(key, control);
    if (!self || !control) return;
    TSelectPanel* owner = nullptr;
    // Walks up the Owner chain, because the key can arrive on an edit inside a panel. A control
    // that sits in no panel ends with owner null, and no lookup follows.
    for (TComponent* c = control; c && !owner; c = c->Owner()) owner = qobject_cast<TSelectPanel*>(c);
    // The company and department panels look up into the control itself. The employee panel fills
    // the whole panel, starting from the control's current Text.
    if (owner == sp01)
        LookupToControl(control, QStringLiteral("TAXMA"), QStringLiteral("01"));
    else if (owner == sp02)
        LookupToControl(control, QStringLiteral("CMSME"), QStringLiteral("01"));
    else if (owner == sp03)
        LookupToPanel(control, QStringLiteral("CMSMV"), false, GetStrPropByName(control, QStringLiteral("Text")),
                      Variant::ArrayOf({Variant("")}), QStringLiteral("01"));
}

}  // namespace kv
