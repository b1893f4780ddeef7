// TfrmBaseOpt's periodic page: the run time, the recurrence, the cycle range, the
// dynamic date fields and the preview of the coming runs, and what a periodic
// job adds to the request. The schedule rules themselves are kv/Schedule.h's.
#include "jobs/BaseOpt.h"

#include <QPointer>

#include <exception>

#include "components/BtChkBox.h"
#include "components/ExtPage.h"
#include "components/F2Button.h"
#include "components/KvRadioButton.h"
#include "components/KvSpin.h"
#include "components/SelectPnl.h"
#include "kv/Schedule.h"
#include "forms/OptionText.h"
#include "language/LibRTTI.h"
#include "platform/CreateControl.h"
#include "platform/Buttons.h"
#include "platform/DateTime.h"
#include "platform/ExtCtrls.h"
#include "platform/ListView.h"
#include "platform/Mask.h"
#include "platform/PageControl.h"
#include "platform/StdCtrls.h"
#include "runtime/LibStrs.h"

namespace kv {

namespace {

// Separates the fields of a dynamic-field record. Field() counts them from 1, and the order must
// match between collect, StoreDynamicField and cboconditionChange.
const QChar kEtx(3);

// Creates an unnamed, auto-sized caption at left/top. The 10 x 13 bounds only set the position:
// auto-size replaces the width with the text's. No handler or name is attached, so nothing looks
// it up later.
TLabel* StaticText(TComponent* owner, TWinControl* parent, int left, int top, const QString& text) {
    auto* label = CreatePlaced<TLabel>(owner, QString(), parent);
    label->SetBounds(left, top, 10, 13);
    label->SetAutoSize(true);
    label->SetCaption(text);
    return label;
}

// A frameless, captionless panel in its parent's colour. The cycle inputs and dynamic rows sit on
// these so that several panels can share one spot and be swapped by visibility alone.
TPanel* PlainPanel(TComponent* owner, const char* name, TWinControl* parent, int left, int top, int width, int height) {
    auto* panel = CreateControl<TPanel>(owner, name, parent, left, top, width, height);
    panel->SetBevelOuter(bvNone);
    panel->SetCaption(QString());
    panel->SetParentColor(true);
    return panel;
}

// Turns the combo into a drop-down list, so the user can pick but not type. It adds the UTF-8
// items in order and selects the first, so a filled combo starts at index 0, never -1.
// BuildRecurrence and the dynamic records send these indexes, not the texts.
void Fill(TComboBox* combo, std::initializer_list<const char*> items) {
    combo->SetStyle(csDropDownList);
    for (const char* item : items) combo->Items()->Add(QString::fromUtf8(item));
    combo->SetItemIndex(0);
}

// The seven day names in list order. Both weekday combos are filled from it, so a weekday's index
// is the same in each.
const std::initializer_list<const char*> kWeekdays = {"星期日", "星期一", "星期二", "星期三",
                                                      "星期四", "星期五", "星期六"};

// A non-zero whole number, as the count inputs must hold.
bool IsNonZeroInteger(const QString& text) {
    // The text is trimmed before it is parsed. "", "0", "abc" and "1.5" give false; " 7 " and "-3"
    // give true, because only zero and non-numbers are refused.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value != 0;
}

// Field n, counted from 1, of an ETX-separated record. A field past the last, or any field of an
// empty record, reads as "". ApplyChangeFlag and RefreshPreview rely on that when an index has no
// record.
QString Field(const QString& record, int n) { return record.section(kEtx, n - 1, n - 1); }

// The date-time parts of a moment, spelt as the schedule rules spell them.
QString StoredDay(TDateTime moment) {
    // The four-digit year is followed by a zero-padded month and day. Two such strings therefore
    // compare in time order as plain text, which the end-day checks use (end >= start, end <
    // FFirstRunDay).
    int year = 0, month = 0, day = 0;
    DecodeDate(moment, year, month, day);
    return QString::asprintf("%04d%02d%02d", year, month, day);
}

QString StoredMoment(TDateTime moment) {
    // Milliseconds are dropped. The 14 characters are YYYYMMDDhhmmss, so left(8) is the day,
    // mid(8, 2) the hour and mid(10, 2) the minute, as pgOptionChange reads them.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDateTime(moment, year, month, day, hour, minute, second, msec);
    return QString::asprintf("%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute, second);
}

// The schedule rules take std::string, so every call into kv/Schedule.h goes through this.
std::string Std(const QString& s) { return s.toStdString(); }

// A whole number 0..max from an input's text; false when it is none.
bool ReadPart(const QString& text, int max, int& value) {
    // The value is written even when it fails the range check. Callers must use it only on true.
    // With max 23, "24" and "-1" give false and " 9 " gives 9.
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok && value >= 0 && value <= max;
}

}  // namespace

// ---- components ------------------------------------------------------------------------------

void TfrmBaseOpt::CreatePeriodComponents() {
    // Every group of this page is placed on the periodic tab sheet, which has to exist before this
    // runs.
    TTabSheet* page = tsPeriodOption;

    // The run time of a periodic job. It is copied to the system page's hour and minute by
    // pgOptionChange and ComposePeriodicRunTime, and written as "hh:mm" by PeriodArray.
    grpRunTime = CreateControl<TGroupBox>(this, "grpRunTime", page, 8, 2, 580, 44);
    grpRunTime->SetCaption(QString());
    lblRunTime = CreateControl<TLabel>(this, "lblRunTime", grpRunTime, 10, 19, 60, 13);
    lblRunTime->SetCaption(QStringLiteral("运行时间"));
    sePeriodHour = CreateControl<TKvSpinEdit>(this, "sePeriodHour", grpRunTime, 72, 15, 42, 21);
    // The spin limits cap the arrows at 0..23 and 0..59; typed text is still checked by ReadPart
    // when the job is composed.
    sePeriodHour->SetMinValue(0);
    sePeriodHour->SetMaxValue(23);
    sePeriodHour->SetTextValue(QStringLiteral("0"));
    lblPeriodHour = CreateControl<TLabel>(this, "lblPeriodHour", grpRunTime, 118, 19, 14, 13);
    lblPeriodHour->SetCaption(QStringLiteral("时"));
    sePeriodMin = CreateControl<TKvSpinEdit>(this, "sePeriodMin", grpRunTime, 138, 15, 42, 21);
    sePeriodMin->SetMinValue(0);
    sePeriodMin->SetMaxValue(59);
    sePeriodMin->SetTextValue(QStringLiteral("0"));
    lblPeriodMin = CreateControl<TLabel>(this, "lblPeriodMin", grpRunTime, 184, 19, 14, 13);
    lblPeriodMin->SetCaption(QStringLiteral("分"));

    // The recurrence choices. Each radio button shows its own panel through ShowCyclePanel, and
    // BuildRecurrence reads whichever is checked.
    grpCycle = CreateControl<TGroupBox>(this, "grpCycle", page, 8, 50, 580, 100);
    grpCycle->SetCaption(QStringLiteral("循环模式"));
    rdoEveryday = CreateControl<TKvRadioButton>(this, "rdoEveryday", grpCycle, 10, 21, 90, 17);
    rdoEveryday->SetCaption(QStringLiteral("每天"));
    rdoEveryWeek = CreateControl<TKvRadioButton>(this, "rdoEveryWeek", grpCycle, 10, 40, 90, 17);
    rdoEveryWeek->SetCaption(QStringLiteral("每周"));
    rdoEveryMonth = CreateControl<TKvRadioButton>(this, "rdoEveryMonth", grpCycle, 10, 59, 90, 17);
    rdoEveryMonth->SetCaption(QStringLiteral("每月"));
    // Daily is preselected, matching the only cycle panel left visible below and the daily
    // required list that InitPeriodPage installs.
    rdoEveryday->SetChecked(true);

    // pnDay, pnWeek and pnMonth share the bounds 110, 13. Only one is visible at a time, and
    // btnPeriodClick and ShowCyclePanel move them back to that spot.
    pnDay = PlainPanel(this, "pnDay", grpCycle, 110, 13, 460, 56);
    StaticText(this, pnDay, 4, 8, QStringLiteral("每"));
    meDay = CreateControl<TMaskEdit>(this, "meDay", pnDay, 24, 4, 44, 21);
    // Three characters limit a typed day interval to 999; meDayExit turns an empty or zero entry
    // back into "1".
    meDay->SetMaxLength(3);
    meDay->SetTextValue(QStringLiteral("1"));
    StaticText(this, pnDay, 72, 8, QStringLiteral("天"));

    pnWeek = PlainPanel(this, "pnWeek", grpCycle, 110, 13, 460, 56);
    StaticText(this, pnWeek, 0, 8, QStringLiteral(" 重复于每"));
    meWeek = CreateControl<TMaskEdit>(this, "meWeek", pnWeek, 62, 4, 36, 21);
    meWeek->SetMaxLength(2);
    meWeek->SetTextValue(QStringLiteral("1"));
    StaticText(this, pnWeek, 102, 8, QStringLiteral("周的"));
    cboDayofWeek = CreateControl<TComboBox>(this, "cboDayofWeek", pnWeek, 134, 4, 86, 21);
    // The weekday index is sent as the second element of the weekly recurrence.
    Fill(cboDayofWeek, kWeekdays);

    pnMonth = PlainPanel(this, "pnMonth", grpCycle, 110, 13, 460, 56);
    rdomonth_1 = CreateControl<TKvRadioButton>(this, "rdomonth_1", pnMonth, 0, 6, 44, 17);
    rdomonth_1->SetCaption(QStringLiteral("每"));
    meMonth_M1 = CreateControl<TMaskEdit>(this, "meMonth_M1", pnMonth, 46, 4, 36, 21);
    meMonth_M1->SetMaxLength(2);
    meMonth_M1->SetTextValue(QStringLiteral("1"));
    StaticText(this, pnMonth, 86, 8, QStringLiteral("个月的"));
    meMonth_D = CreateControl<TMaskEdit>(this, "meMonth_D", pnMonth, 134, 4, 36, 21);
    meMonth_D->SetMaxLength(2);
    meMonth_D->SetTextValue(QStringLiteral("1"));
    StaticText(this, pnMonth, 174, 8, QStringLiteral("日"));
    rdomonth_2 = CreateControl<TKvRadioButton>(this, "rdomonth_2", pnMonth, 0, 32, 44, 17);
    rdomonth_2->SetCaption(QStringLiteral("每"));
    meMonth_M2 = CreateControl<TMaskEdit>(this, "meMonth_M2", pnMonth, 46, 30, 36, 21);
    meMonth_M2->SetMaxLength(2);
    meMonth_M2->SetTextValue(QStringLiteral("1"));
    StaticText(this, pnMonth, 86, 34, QStringLiteral("个月的"));
    cbo1Month_M2 = CreateControl<TComboBox>(this, "cbo1Month_M2", pnMonth, 134, 30, 76, 21);
    // Five ordinal entries; the index, not the text, goes into the monthly recurrence's third
    // element.
    Fill(cbo1Month_M2, {"第 1 个", "第 2 个", "第 3 个", "第 4 个", "最后"});
    cbo2Month_M2 = CreateControl<TComboBox>(this, "cbo2Month_M2", pnMonth, 214, 30, 86, 21);
    Fill(cbo2Month_M2, kWeekdays);
    // The fixed-day monthly variant is the default, so rdoEveryMonthClick installs the
    // meMonth_M1/meMonth_D list unless rdomonth_2 was checked.
    rdomonth_1->SetChecked(true);

#if KV_EDITION >= 9
    // The hourly choice exists only in edition 9 and later. Its panel sits at 103, 70, below the
    // other cycle panels, and ShowCyclePanel keeps it there.
    rbEveryHour = CreateControl<TKvRadioButton>(this, "rbEveryHour", grpCycle, 10, 78, 90, 17);
    rbEveryHour->SetCaption(QStringLiteral("每小时"));
    pnEveryHour = PlainPanel(this, "pnEveryHour", grpCycle, 103, 70, 300, 26);
    StaticText(this, pnEveryHour, 7, 6, QStringLiteral("每隔"));
    edEveryHour = CreateControl<TEdit>(this, "edEveryHour", pnEveryHour, 37, 2, 50, 21);
    // Six characters leave room for a fractional interval; edEveryHourKeyPress allows digits and
    // one point only.
    edEveryHour->SetMaxLength(6);
    edEveryHour->SetTextValue(QStringLiteral("1"));
    StaticText(this, pnEveryHour, 91, 6, QStringLiteral("小时处理一次数据"));
    pnEveryHour->SetVisible(false);
#endif
    // Hidden so that only pnDay shows at start, as rdoEveryday is checked.
    pnWeek->SetVisible(false);
    pnMonth->SetVisible(false);

    grpRange = CreateControl<TGroupBox>(this, "grpRange", page, 8, 154, 580, 84);
    grpRange->SetCaption(QStringLiteral("循环范围"));
    lblPeriod11 = CreateControl<TLabel>(this, "lblPeriod11", grpRange, 10, 26, 56, 13);
    lblPeriod11->SetCaption(QStringLiteral("开始日期"));
    // No text and no mask yet: InitPeriodPage gives it the date mask through CheckDateInput and
    // today's date in the user's date style.
    meStartDate = CreateControl<TMaskEdit>(this, "meStartDate", grpRange, 68, 22, 85, 21);
    btnStartDate = CreateControl<TF2Button>(this, "btnStartDate", grpRange, 154, 22, 21, 21);
    btnStartDate->SetGlyphIndex(9);
    btnStartDate->SetF2Control(meStartDate);
    rbCycleRang_1 = CreateControl<TKvRadioButton>(this, "rbCycleRang_1", grpRange, 210, 18, 150, 17);
    rbCycleRang_1->SetCaption(QStringLiteral("没有退出日期"));
    rbCycleRang_2 = CreateControl<TKvRadioButton>(this, "rbCycleRang_2", grpRange, 210, 38, 64, 17);
    rbCycleRang_2->SetCaption(QStringLiteral("在反复"));
    meCycleRang_2 = CreateControl<TMaskEdit>(this, "meCycleRang_2", grpRange, 278, 36, 40, 21);
    // Three characters limit the repeat count to 999; it is sent as text in the range's third
    // element.
    meCycleRang_2->SetMaxLength(3);
    meCycleRang_2->SetTextValue(QStringLiteral("1"));
    lblCycleRang_2 = CreateControl<TLabel>(this, "lblCycleRang_2", grpRange, 322, 40, 60, 13);
    lblCycleRang_2->SetCaption(QStringLiteral("次后退出"));
    rbCycleRang_3 = CreateControl<TKvRadioButton>(this, "rbCycleRang_3", grpRange, 210, 60, 72, 17);
    rbCycleRang_3->SetCaption(QStringLiteral("退出日期"));
    meEndDate = CreateControl<TMaskEdit>(this, "meEndDate", grpRange, 286, 58, 85, 21);
    btnEndDate = CreateControl<TF2Button>(this, "btnEndDate", grpRange, 372, 58, 21, 21);
    btnEndDate->SetGlyphIndex(9);
    btnEndDate->SetF2Control(meEndDate);
    // No end date is the default, so FRangeRequiredFields starts empty and the range array has two
    // elements.
    rbCycleRang_1->SetChecked(true);

    grpDynamic = CreateControl<TGroupBox>(this, "grpDynamic", page, 8, 242, 580, 104);
    grpDynamic->SetCaption(QStringLiteral("变动字段"));
    lblCondition2 = CreateControl<TLabel>(this, "lblCondition2", grpDynamic, 6, 22, 56, 13);
    lblCondition2->SetCaption(QStringLiteral("   条件:"));
    cbocondition = CreateControl<TComboBox>(this, "cbocondition", grpDynamic, 66, 18, 220, 21);
    // A drop-down list that InitPeriodPage fills with one caption per FDynamicFields record, in
    // the same order. Its ItemIndex is therefore the record's index everywhere.
    cbocondition->SetStyle(csDropDownList);

    // Builds one row of dynamic-date inputs from left to right: the flag check box, a first offset
    // of -99..99, a two-entry unit combo, a three-entry mode combo, and a second offset of
    // -999..999. ApplyChangeFlag enables the second offset only when the mode is at index 0. The
    // controls are named, so FindComponent and the RTTI text helpers reach them.
    auto row = [this](TWinControl* parent, int top, TCheckBox*& check, const char* checkName, const char* caption,
                      TKvSpinEdit*& first, const char* firstName, TComboBox*& unit, const char* unitName,
                      TComboBox*& mode, const char* modeName, TKvSpinEdit*& second, const char* secondName) {
        check = CreateControl<TCheckBox>(this, checkName, parent, 4, top + 2, 100, 17);
        check->SetCaption(QString::fromUtf8(caption));
        StaticText(this, parent, 108, top + 4, QStringLiteral("=预定运行日"));
        first = CreateControl<TKvSpinEdit>(this, firstName, parent, 190, top, 50, 21);
        first->SetMinValue(-99);
        first->SetMaxValue(99);
        first->SetTextValue(QStringLiteral("0"));
        unit = CreateControl<TComboBox>(this, unitName, parent, 244, top, 50, 21);
        Fill(unit, {"周", "月"});
        mode = CreateControl<TComboBox>(this, modeName, parent, 298, top, 84, 21);
        Fill(mode, {"加/减", "第一天", "最后一天"});
        second = CreateControl<TKvSpinEdit>(this, secondName, parent, 386, top, 56, 21);
        second->SetMinValue(-999);
        second->SetMaxValue(999);
        second->SetTextValue(QStringLiteral("0"));
        StaticText(this, parent, 446, top + 4, QStringLiteral("天"));
    };
    // pnEdit holds one row for a single date input (record kind "1"). pnSp holds a begin and an
    // end row for a select panel (kind "0"). They share one spot, and StoreDynamicField shows the
    // one that matches the selected record.
    pnEdit = PlainPanel(this, "pnEdit", grpDynamic, 6, 44, 566, 56);
    row(pnEdit, 4, edChangeDate, "edChangeDate", "变动日期", seDay1, "seDay1", cboDay1, "cboDay1", cboDay2, "cboDay2",
        seDay2, "seDay2");
    pnSp = PlainPanel(this, "pnSp", grpDynamic, 6, 44, 566, 56);
    row(pnSp, 2, spChangeDate_B, "spChangeDate_B", "变动起始日期", seDay_B1, "seDay_B1", cboDay_B1, "cboDay_B1", cboDay_B2,
        "cboDay_B2", seDay_B2, "seDay_B2");
    row(pnSp, 30, spChangeDate_E, "spChangeDate_E", "变动截止日期", seDay_E1, "seDay_E1", cboDay_E1, "cboDay_E1", cboDay_E2,
        "cboDay_E2", seDay_E2, "seDay_E2");
    // Hidden at start; pnEdit is hidden later by btnPeriodClick, so neither row shows until a
    // record is loaded.
    pnSp->SetVisible(false);

    grpPreview = CreateControl<TGroupBox>(this, "grpPreview", page, 8, 350, 580, 150);
    grpPreview->SetCaption(QStringLiteral("预定运行"));
    // A red, word-wrapped line at the top of the preview group. RefreshPreview shows it only when
    // there are no runs to list.
    lblPreviewReason = CreateControl<TLabel>(this, "lblPreviewReason", grpPreview, 8, 20, 560, 13);
    lblPreviewReason->SetAlign(alTop);
    lblPreviewReason->SetWordWrap(true);
    lblPreviewReason->SetFont(lblPreviewReason->Font());
    lblPreviewReason->Font()->SetColor(clRed);
    lblPreviewReason->SetVisible(false);
    // The list view takes the rest of the group and is read-only. RefreshPreview rebuilds its
    // columns and rows on each change.
    lvPreview = CreateControl<TListView>(this, "lvPreview", grpPreview, 8, 20, 560, 120);
    lvPreview->SetAlign(alClient);
    lvPreview->SetViewStyle(vsReport);
    lvPreview->SetReadOnly(true);
    lvPreview->SetRowSelect(true);
    lvPreview->SetGridLines(true);

    // ---- bindings -----------------------------------------------------------------------
    tsPeriodOption->OnShow = [this](TObject* s) { tsPeriodOptionShow(s); };
    // Cycle and range choices run their handlers, which move panels, install the required list and
    // refresh the preview.
    rdoEveryday->OnClick = [this](TObject* s) { rdoEverydayClick(s); };
    rdoEveryWeek->OnClick = [this](TObject* s) { rdoEveryWeekClick(s); };
    rdoEveryMonth->OnClick = [this](TObject* s) { rdoEveryMonthClick(s); };
    rdomonth_1->OnClick = [this](TObject* s) { rdomonth_1Click(s); };
    rdomonth_2->OnClick = [this](TObject* s) { rdomonth_2Click(s); };
#if KV_EDITION >= 9
    rbEveryHour->OnClick = [this](TObject* s) { rbEveryHourClick(s); };
    edEveryHour->OnExit = [this](TObject* s) { edEveryHourExit(s); };
    edEveryHour->OnKeyPress = [this](TObject* s, QChar& k) { edEveryHourKeyPress(s, k); };
    // Each keystroke in the hourly interval updates the preview; the exit handler then repairs an
    // empty or zero value.
    edEveryHour->OnChange = [this](TObject*) { RefreshPreview(); };
#endif
    rbCycleRang_1->OnClick = [this](TObject* s) { rbCycleRang_1Click(s); };
    rbCycleRang_2->OnClick = [this](TObject* s) { rbCycleRang_2Click(s); };
    rbCycleRang_3->OnClick = [this](TObject* s) { rbCycleRang_3Click(s); };
    meCycleRang_2->OnChange = [this](TObject* s) { meCycleRang_2Change(s); };
    meEndDate->OnChange = [this](TObject* s) { meEndDateChange(s); };
    meEndDate->OnExit = [this](TObject* s) { meEndDateExit(s); };
    // The start day decides the first run, so each change recomputes the preview.
    meStartDate->OnChange = [this](TObject*) { RefreshPreview(); };
    // All five count inputs share one exit repair that puts back "1" unless the text is a non-zero
    // integer. meMonth_D is swapped for its own handler just below.
    for (TMaskEdit* edit : {meDay, meWeek, meMonth_M1, meMonth_M2, meCycleRang_2})
        edit->OnExit = [this](TObject* s) { meDayExit(s); };
    meMonth_D->OnExit = [this](TObject* s) { meMonth_DExit(s); };
    // meCycleRang_2 is left out here because its own change handler selects the count range before
    // refreshing.
    for (TMaskEdit* edit : {meDay, meWeek, meMonth_M1, meMonth_D, meMonth_M2})
        edit->OnChange = [this](TObject*) { RefreshPreview(); };
    for (TComboBox* combo : {cboDayofWeek, cbo1Month_M2, cbo2Month_M2})
        combo->OnChange = [this](TObject*) { RefreshPreview(); };
    // Both time spins are repaired to "0" on leaving and refresh the preview on each change.
    for (TKvSpinEdit* spin : {sePeriodHour, sePeriodMin}) {
        spin->OnExit = [this](TObject* s) { sePeriodHourExit(s); };
        spin->OnChange = [this](TObject*) { RefreshPreview(); };
    }
    // Switching the selected dynamic field loads its record into the row controls.
    cbocondition->OnChange = [this](TObject* s) { cboconditionChange(s); };
    edChangeDate->OnClick = [this](TObject* s) { edChangeDateClick(s); };
    spChangeDate_B->OnClick = [this](TObject* s) { spChangeDate_BClick(s); };
    spChangeDate_E->OnClick = [this](TObject* s) { spChangeDate_EClick(s); };
    // The mode combos go through ApplyModeList, which turns the second offset on or off and then
    // stores the record.
    cboDay2->OnChange = [this](TObject* s) { cboDay2Change(s); };
    cboDay_B2->OnChange = [this](TObject* s) { cboDay_B2Change(s); };
    cboDay_E2->OnChange = [this](TObject* s) { cboDay_E2Change(s); };
    // Entering any input of a row sets FDynamicFieldEdited. Changes write the record back only
    // after that, so text set by code while loading never overwrites a record. Leaving an offset
    // puts back "0" unless it holds a non-zero integer.
    for (TKvSpinEdit* spin : {seDay1, seDay2}) {
        spin->OnChange = [this](TObject* s) { seDay1Change(s); };
        spin->OnEnter = [this](TObject* s) { seDay1Enter(s); };
        spin->OnExit = [this](TObject* s) { seDay_B1Exit(s); };
    }
    cboDay1->OnChange = [this](TObject* s) { seDay1Change(s); };
    for (TComboBox* combo : {cboDay1, cboDay2}) combo->OnEnter = [this](TObject* s) { seDay1Enter(s); };
    for (TKvSpinEdit* spin : {seDay_B1, seDay_B2, seDay_E1, seDay_E2}) {
        spin->OnChange = [this](TObject* s) { seDay_B1Change(s); };
        spin->OnEnter = [this](TObject* s) { seDay_B1Enter(s); };
        spin->OnExit = [this](TObject* s) { seDay_B1Exit(s); };
    }
    for (TComboBox* combo : {cboDay_B1, cboDay_E1}) combo->OnChange = [this](TObject* s) { seDay_B1Change(s); };
    for (TComboBox* combo : {cboDay_B1, cboDay_B2, cboDay_E1, cboDay_E2})
        combo->OnEnter = [this](TObject* s) { seDay_B1Enter(s); };
}

// ---- the periodic button ------------------------------------------------------------------------

void TfrmBaseOpt::btnPeriodClick(TObject*) {
    // Handler errors are recorded, not raised.
    try {
        // Hidden until cboconditionChange, through StoreDynamicField, shows the panel that fits
        // the selected record. With no records it stays hidden.
        pnEdit->SetVisible(false);
        // Focus leaves whatever input held it before the mode changes.
        if (Panel1->CanFocus()) Panel1->SetFocus();
        // The tab sheet's visibility follows the toggle state of the button, so going down shows
        // the periodic page and going up hides it.
        const bool down = btnPeriod->Down();
        tsPeriodOption->SetTabVisible(down);
        if (down) {
            // At the first showing after an opening, the list already installed, which covers the
            // option pages, is kept as the base before the periodic entries are merged in. The
            // cycle panels are put back at their designed spot.
            if (FPeriodPageFresh) {
                FBaseRequiredFields = RequiredFields();
                for (TPanel* panel : {pnDay, pnWeek, pnMonth}) panel->SetBounds(110, 13, panel->Width(), panel->Height());
            }
            // This hold outlives the hold InitPeriodPage takes. Its closing RefreshPreview is
            // therefore skipped, and the one further down recomputes once, after edDate and the
            // required list are set.
            ++FPreviewHold;
            InitPeriodPage();
            --FPreviewHold;
            pgOption->SetActivePage(tsPeriodOption);
            // A periodic job is always generated at a set time: the choice of generation is locked
            // to rdoExceptTime, and edDate gets the date mask and the start day.
            grpGenTime->SetEnabled(false);
            rdoExceptTime->SetChecked(true);
            CheckDateInput(edDate, true);
            edDate->SetTextValue(meStartDate->Text());
            // SetRequiredFields keeps the other pages' entries, so only the periodic and system
            // lists need to be given here.
            InstallRequiredFields({FCycleRequiredFields, FRangeRequiredFields, FTimeRequiredFields});
            RefreshPreview();
        } else {
            // Back to the first option page, the generation choice is unlocked and the work queue
            // is chosen. Its handler runs so that the time inputs match, and only the time list
            // stays required.
            if (pgOption->PageCount() > 0) pgOption->SetActivePage(pgOption->Pages(0));
            grpGenTime->SetEnabled(true);
            rdoQueue->SetChecked(true);
            rdoQueueClick(rdoQueue);
            InstallRequiredFields({FTimeRequiredFields});
        }
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
    }
}

// Only grows the form, never shrinks it: a larger size set by the user is kept.
void TfrmBaseOpt::tsPeriodOptionShow(TObject*) {
    // The page and its preview need room: at least the designed 424 x 538, more
    // for the preview's rows.
    if (Height() < 600) SetHeight(600);
    if (Width() < 780) SetWidth(780);
}

// ---- the page's set-up ---------------------------------------------------------------------------

void TfrmBaseOpt::InitPeriodPage() {
    // Held for the whole set-up, so the handlers it runs do not each rebuild the preview.
    ++FPreviewHold;
    try {
        // Cleared so that loading the records below cannot write them back before the user enters
        // a row input.
        FDynamicFieldEdited = false;
        // One (caption, control name) entry per option, indexed 1..OptionCount. When
        // BuildConditionCaptions fails, the array is reset to its empty bounds, so no date input
        // finds a caption and none becomes a dynamic field.
        FOptionNames = Variant::Array(1, OptionCount());
        if (!BuildConditionCaptions(FOptionNames, OptionCount() - BaseOptionCount()))
            FOptionNames = Variant::Array(1, OptionCount());

        // Only the first showing after an opening resets the inputs and rebuilds the records.
        // Later showings keep what the user set.
        if (FPeriodPageFresh) {
            for (TComboBox* combo : {cboDayofWeek, cbo1Month_M2, cbo2Month_M2, cboDay1, cboDay2, cboDay_B1, cboDay_B2,
                                     cboDay_E1, cboDay_E2})
                combo->SetItemIndex(0);
            for (TMaskEdit* edit : {meDay, meWeek, meMonth_M1, meMonth_D, meMonth_M2})
                edit->SetTextValue(QStringLiteral("1"));
            // Records and captions are cleared together so that their indexes stay paired.
            FDynamicFields.clear();
            cbocondition->Items()->Clear();

            // The caption of the option entry that names control, empty when none.
            auto optionCaption = [this](const QString& name) -> std::optional<QString> {
                // Entries that are not arrays or hold fewer than two elements are skipped. The
                // first entry whose second element equals the control name gives its first element
                // as the caption.
                if (!FOptionNames.IsArray()) return std::nullopt;
                for (int i = FOptionNames.LowBound(); i <= FOptionNames.HighBound(); ++i) {
                    const Variant& entry = FOptionNames[i];
                    if (!entry.IsArray() || entry.HighBound() < entry.LowBound() + 1) continue;
                    if (QString::fromStdString(entry[entry.LowBound() + 1].ToString()) == name)
                        return QString::fromStdString(entry[entry.LowBound()].ToString());
                }
                return std::nullopt;
            };
            // Turns each listed input name into one record and one caption. The record's initial
            // values are taken from the row controls, which were just reset to their defaults.
            auto collect = [&](const QStringList& names, const QString& dayOrMonth) {
                for (const QString& raw : names) {
                    const QString name = raw.trimmed();
                    // An input named in both lists moves one way only: the server
                    // refuses two dynamic fields on one option.
                    bool known = false;
                    for (const QString& record : FDynamicFields) known = known || Field(record, 2) == name;
                    if (known) continue;
                    // An empty name, or one that names no component, adds nothing.
                    TComponent* component = name.isEmpty() ? nullptr : FindComponent(name);
                    // A select panel has a begin and an end side, so it gets a kind-"0" record of
                    // 13 fields: kind, name, then the begin flag, offset, unit, mode and second
                    // offset, then the same for the end, and finally "D" or "M". Its caption comes
                    // from the panel itself.
                    if (auto* panel = qobject_cast<TSelectPanel*>(component)) {
                        cbocondition->Items()->Add(panel->Caption());
                        FDynamicFields << QStringList{QStringLiteral("0"), name,
                                                      spChangeDate_B->Checked() ? QStringLiteral("Y") : QStringLiteral("N"),
                                                      seDay_B1->Text(), QString::number(cboDay_B1->ItemIndex()),
                                                      QString::number(cboDay_B2->ItemIndex()), seDay_B2->Text(),
                                                      spChangeDate_E->Checked() ? QStringLiteral("Y") : QStringLiteral("N"),
                                                      seDay_E1->Text(), QString::number(cboDay_E1->ItemIndex()),
                                                      QString::number(cboDay_E2->ItemIndex()), seDay_E2->Text(), dayOrMonth}
                                              .join(kEtx);
                    } else if (qobject_cast<TCustomEdit*>(component)) {
                        // A single edit becomes a dynamic field only when an option entry names
                        // it; its caption is that entry's.
                        const std::optional<QString> caption = optionCaption(name);
                        if (!caption) continue;
                        cbocondition->Items()->Add(*caption);
                        // Kind "1" has 8 fields: kind, name, flag, first offset, unit, mode,
                        // second offset, "D" or "M".
                        FDynamicFields << QStringList{QStringLiteral("1"), name,
                                                      edChangeDate->Checked() ? QStringLiteral("Y") : QStringLiteral("N"),
                                                      seDay1->Text(), QString::number(cboDay1->ItemIndex()),
                                                      QString::number(cboDay2->ItemIndex()), seDay2->Text(), dayOrMonth}
                                              .join(kEtx);
                    }
                }
            };
            // The last four date inputs are this form's three and the print date.
            QStringList days = DateFields().split(QLatin1Char(','));
            // With fewer than four names the list simply empties. The day list is split without
            // dropping empty parts; collect skips empty names itself.
            for (int i = 0; i < 4 && !days.isEmpty(); ++i) days.removeLast();
            collect(days, QStringLiteral("D"));
            const QStringList months = YearMonthFields().split(QLatin1Char(','), Qt::SkipEmptyParts);
            // Year-month inputs exist, so the unit combos move to index 1 before the month records
            // are built and those records take it. Day records were built already and keep index
            // 0.
            if (!months.isEmpty()) {
                cboDay_B1->SetItemIndex(1);
                cboDay1->SetItemIndex(1);
            }
            collect(months, QStringLiteral("M"));
            // Without records the dynamic group is disabled. Otherwise the first record is
            // selected and loaded, which also shows its row panel.
            if (cbocondition->Items()->Count() == 0) {
                grpDynamic->SetEnabled(false);
            } else {
                cbocondition->SetItemIndex(0);
                cboconditionChange(cbocondition);
                grpDynamic->SetEnabled(true);
            }
        }

        // Every showing resets the start day to today in the user's date style, and the cycle list
        // to the daily one.
        CheckDateInput(meStartDate, true);
        meStartDate->SetTextValue(StoredDateText(StoredDay(Today()), DateStyle()));
        FCycleRequiredFields = QStringLiteral("meDay,meStartDate");

        // On later showings the selected record is reloaded, and the checked cycle choice's
        // handler runs again. This restores FCycleRequiredFields and the visible panel, which the
        // line above reset to the daily ones.
        if (!FPeriodPageFresh) {
            if (cbocondition->Items()->Count() > 0) cboconditionChange(cbocondition);
            if (rdoEveryday->Checked())
                rdoEverydayClick(rdoEveryday);
            else if (rdoEveryWeek->Checked())
                rdoEveryWeekClick(rdoEveryWeek);
            else if (rdoEveryMonth->Checked()) {
                rdoEveryMonthClick(rdoEveryMonth);
                if (rdomonth_2->Checked())
                    rdomonth_2Click(rdomonth_2);
                else
                    rdomonth_1Click(rdomonth_1);
            }
#if KV_EDITION >= 9
            else if (rbEveryHour->Checked())
                rbEveryHourClick(rbEveryHour);
#endif
        }
    } catch (const std::exception& e) {
        // After an error the first entry is selected, so cbocondition and FDynamicFields still
        // pair from index 0.
        RecordError(QString::fromUtf8(e.what()));
        if (cbocondition->Items()->Count() > 0) cbocondition->SetItemIndex(0);
    }
    // Cleared even after an error, so a failed set-up is not repeated at the next showing.
    FPeriodPageFresh = false;
    --FPreviewHold;
    // Skipped while btnPeriodClick still holds the preview; it refreshes itself afterwards.
    RefreshPreview();
}

// ---- recurrence and range ----------------------------------------------------------------------

void TfrmBaseOpt::ShowCyclePanel(TPanel* panel) {
    // The chosen panel is moved to its spot and shown, and every other one is hidden. A panel not
    // in the list hides them all.
    std::vector<TPanel*> panels{pnDay, pnWeek, pnMonth};
#if KV_EDITION >= 9
    panels.push_back(pnEveryHour);
#endif
    for (TPanel* p : panels) {
        if (p == panel) {
#if KV_EDITION >= 9
            if (p == pnEveryHour)
                p->SetBounds(103, 70, p->Width(), p->Height());
            else
#endif
                p->SetBounds(110, 13, p->Width(), p->Height());
        }
        p->SetVisible(p == panel);
    }
}

void TfrmBaseOpt::rdoEverydayClick(TObject*) {
    // Daily needs the day interval and the start day. InstallRequiredFields leaves out empty
    // members, such as the range list when no end is set.
    ShowCyclePanel(pnDay);
    FCycleRequiredFields = QStringLiteral("meDay,meStartDate");
    InstallRequiredFields({FBaseRequiredFields, FCycleRequiredFields, FRangeRequiredFields, FTimeRequiredFields});
    RefreshPreview();
}

void TfrmBaseOpt::rdoEveryWeekClick(TObject*) {
    ShowCyclePanel(pnWeek);
    FCycleRequiredFields = QStringLiteral("meWeek,meStartDate");
    InstallRequiredFields({FBaseRequiredFields, FCycleRequiredFields, FRangeRequiredFields, FTimeRequiredFields});
    RefreshPreview();
}

void TfrmBaseOpt::rdoEveryMonthClick(TObject*) {
    ShowCyclePanel(pnMonth);
    // The list follows the monthly variant checked now: the month count alone for the ordinal
    // weekday, or the month count and day for a fixed day.
    FCycleRequiredFields = rdomonth_2->Checked() ? QStringLiteral("meMonth_M2,meStartDate")
                                                 : QStringLiteral("meMonth_M1,meMonth_D,meStartDate");
    InstallRequiredFields({FBaseRequiredFields, FCycleRequiredFields, FRangeRequiredFields, FTimeRequiredFields});
    RefreshPreview();
}

void TfrmBaseOpt::rdomonth_1Click(TObject*) {
    ShowCyclePanel(pnMonth);
    FCycleRequiredFields = QStringLiteral("meMonth_M1,meMonth_D,meStartDate");
    InstallRequiredFields({FBaseRequiredFields, FCycleRequiredFields, FRangeRequiredFields, FTimeRequiredFields});
    RefreshPreview();
}

void TfrmBaseOpt::rdomonth_2Click(TObject*) {
    ShowCyclePanel(pnMonth);
    FCycleRequiredFields = QStringLiteral("meMonth_M2,meStartDate");
    InstallRequiredFields({FBaseRequiredFields, FCycleRequiredFields, FRangeRequiredFields, FTimeRequiredFields});
    RefreshPreview();
}

// Before edition 9 there is no hourly choice and the handler does nothing.
void TfrmBaseOpt::rbEveryHourClick(TObject*) {
#if KV_EDITION >= 9
    ShowCyclePanel(pnEveryHour);
    FCycleRequiredFields = QStringLiteral("edEveryHour,meStartDate");
    InstallRequiredFields({FBaseRequiredFields, FCycleRequiredFields, FRangeRequiredFields, FTimeRequiredFields});
    RefreshPreview();
#endif
}

void TfrmBaseOpt::rbCycleRang_1Click(TObject*) {
    // With no end there is nothing in the range to require.
    FRangeRequiredFields.clear();
    InstallRequiredFields({FBaseRequiredFields, FCycleRequiredFields, FRangeRequiredFields, FTimeRequiredFields});
    RefreshPreview();
}

void TfrmBaseOpt::rbCycleRang_2Click(TObject*) {
    // A repeat count must be given when the range ends after a number of runs.
    FRangeRequiredFields = QStringLiteral("meCycleRang_2");
    InstallRequiredFields({FBaseRequiredFields, FCycleRequiredFields, FRangeRequiredFields, FTimeRequiredFields});
    RefreshPreview();
}

void TfrmBaseOpt::rbCycleRang_3Click(TObject*) {
    // An end day must be given when the range ends on a date.
    FRangeRequiredFields = QStringLiteral("meEndDate");
    InstallRequiredFields({FBaseRequiredFields, FCycleRequiredFields, FRangeRequiredFields, FTimeRequiredFields});
    RefreshPreview();
}

void TfrmBaseOpt::meCycleRang_2Change(TObject*) {
    // Typing a count chooses the count range, so the value typed is the one sent.
    if (!rbCycleRang_2->Checked()) rbCycleRang_2->SetChecked(true);
    RefreshPreview();
}

void TfrmBaseOpt::meEndDateChange(TObject*) {
    // Giving the input its mask changes its text too; only a typed date chooses
    // the end day.
    if (!IsEmptyInput(meEndDate) && !rbCycleRang_3->Checked()) rbCycleRang_3->SetChecked(true);
    RefreshPreview();
}

void TfrmBaseOpt::meEndDateExit(TObject*) {
    // The inherited failure flag is reset on each exit and set again only when this check refuses.
    FValidationFailed = false;
    if (!rbCycleRang_3->Checked()) return;
    const QString start = StartDayValue();
    const QString end = EndDayValue();
    // Nothing is checked unless the end-date range is chosen and both days read. YYYYMMDD strings
    // compare in time order, and an end on the start day itself is accepted.
    if (start.isEmpty() || end.isEmpty() || end >= start) return;
    FValidationFailed = true;
    // The message names the end-date caption and the start-date caption, and focus goes back to
    // the end day.
    ShowMessageCode(QStringLiteral("E;100082;") + rbCycleRang_3->Caption() + QLatin1Char(';') + lblPeriod11->Caption());
    if (meEndDate->CanFocus()) meEndDate->SetFocus();
}

// ---- input repairs ------------------------------------------------------------------------------

void TfrmBaseOpt::RepairCount(TWinControl* control, const QString& fallback) {
    // The RTTI "Text" property lets one repair serve mask edits, spin edits and plain edits.
    const QString text = GetStrPropByName(control, QStringLiteral("Text"));
    if (!IsNonZeroInteger(text)) SetStrPropByName(control, QStringLiteral("Text"), fallback);
}

void TfrmBaseOpt::meDayExit(TObject* Sender) {
    // A sender that is not a windowed control is ignored.
    if (auto* control = dynamic_cast<TWinControl*>(Sender)) RepairCount(control, QStringLiteral("1"));
}

void TfrmBaseOpt::meMonth_DExit(TObject*) {
    RepairCount(meMonth_D, QStringLiteral("1"));
    // After the repair, a day of 32 or more becomes 31: "45" gives "31", and "0" gives "1" through
    // the repair.
    if (meMonth_D->Text().trimmed().toInt() >= 32) meMonth_D->SetTextValue(QStringLiteral("31"));
}

void TfrmBaseOpt::sePeriodHourExit(TObject* Sender) {
    // The fallback is "0" because hour and minute may be zero.
    if (auto* control = dynamic_cast<TWinControl*>(Sender)) RepairCount(control, QStringLiteral("0"));
}

void TfrmBaseOpt::edEveryHourExit(TObject*) {
#if KV_EDITION >= 9
    bool ok = false;
    // Unlike the counts, the interval may be fractional: "1.5" stays, while "", "abc" and "0"
    // become "1".
    const double hours = edEveryHour->Text().trimmed().toDouble(&ok);
    if (!ok || hours == 0) edEveryHour->SetTextValue(QStringLiteral("1"));
#endif
}

void TfrmBaseOpt::edEveryHourKeyPress(TObject*, QChar& Key) {
#if KV_EDITION >= 9
    // Digits and backspace, character 8, always pass.
    if (Key.isDigit() || Key == QChar(8)) return;
    if (Key == QLatin1Char('.')) {
        const QString text = edEveryHour->Text();
        // One point, and never as the first character.
        if (!text.contains(QLatin1Char('.')) && edEveryHour->SelStart() > 0) return;
    }
    // Any other key is swallowed by setting it to character 0.
    Key = QChar(0);
#else
    (void)Key;
#endif
}

// ---- dynamic fields ------------------------------------------------------------------------------

void TfrmBaseOpt::ApplyChangeFlag(TCheckBox* box, bool isRange, bool isEnd) {
    // A missing record (no selection) reads as "", so its fields count as a day field with the
    // row's own inputs.
    const int index = cbocondition->ItemIndex();
    const QString record = FDynamicFields.value(index);
    // The "D"/"M" marker is the last field: 13 for a range record, 8 for a single one.
    const QString dayOrMonth = Field(record, isRange ? 13 : 8);
    TKvSpinEdit* first = isRange ? (isEnd ? seDay_E1 : seDay_B1) : seDay1;
    TComboBox* unit = isRange ? (isEnd ? cboDay_E1 : cboDay_B1) : cboDay1;
    TComboBox* mode = isRange ? (isEnd ? cboDay_E2 : cboDay_B2) : cboDay2;
    TKvSpinEdit* second = isRange ? (isEnd ? seDay_E2 : seDay_B2) : seDay2;
    const bool on = box->Checked();
    // For a month field, the end row's unit is forced to index 1; the begin row's unit was set to
    // 1 when the month records were built.
    if (dayOrMonth == QLatin1String("M")) {
        // A year-month moves by whole months only.
        first->SetEnabled(on);
        unit->SetEnabled(false);
        mode->SetEnabled(false);
        second->SetEnabled(false);
        if (isEnd) unit->SetItemIndex(1);
    } else {
        first->SetEnabled(on);
        unit->SetEnabled(on);
        mode->SetEnabled(on);
        // The second offset is used only with the mode at index 0; the other modes take no day
        // count.
        second->SetEnabled(on && mode->ItemIndex() == 0);
    }
}

void TfrmBaseOpt::ApplyModeList(TComboBox* mode, TKvSpinEdit* n2) {
    n2->SetEnabled(mode->Enabled() && mode->ItemIndex() == 0);
    // The record is written only once the user has entered a row input, never while
    // cboconditionChange loads it.
    if (FDynamicFieldEdited) StoreDynamicField();
}

void TfrmBaseOpt::cboconditionChange(TObject*) {
    // Held so that the handlers run during loading do not each rebuild the preview.
    ++FPreviewHold;
    try {
        // Cleared first, so the mode handlers called below do not store the record.
        FDynamicFieldEdited = false;
        const QString record = FDynamicFields.value(cbocondition->ItemIndex());
        if (!record.isEmpty()) {
            // Set while the record is copied in. Setting the check boxes raises their clicks, and
            // those must not store a half-loaded record.
            FLoadingRecord = true;
            auto yes = [](const QString& f) { return f == QLatin1String("Y"); };
            // Kind "1" loads the single row; any other kind is loaded as a begin/end pair.
            if (Field(record, 1) == QLatin1String("1")) {
                edChangeDate->SetChecked(yes(Field(record, 3)));
                seDay1->SetTextValue(Field(record, 4));
                cboDay1->SetItemIndex(Field(record, 5).toInt());
                cboDay2->SetItemIndex(Field(record, 6).toInt());
                seDay2->SetTextValue(Field(record, 7));
                // The handlers are called with cbocondition as Sender, so their Sender check keeps
                // them from storing. They only enable the inputs for the loaded flag and mode.
                edChangeDateClick(cbocondition);
                cboDay2Change(cbocondition);
            } else {
                spChangeDate_B->SetChecked(yes(Field(record, 3)));
                seDay_B1->SetTextValue(Field(record, 4));
                cboDay_B1->SetItemIndex(Field(record, 5).toInt());
                cboDay_B2->SetItemIndex(Field(record, 6).toInt());
                seDay_B2->SetTextValue(Field(record, 7));
                spChangeDate_E->SetChecked(yes(Field(record, 8)));
                seDay_E1->SetTextValue(Field(record, 9));
                cboDay_E1->SetItemIndex(Field(record, 10).toInt());
                cboDay_E2->SetItemIndex(Field(record, 11).toInt());
                seDay_E2->SetTextValue(Field(record, 12));
                spChangeDate_BClick(cbocondition);
                spChangeDate_EClick(cbocondition);
                cboDay_B2Change(cbocondition);
                cboDay_E2Change(cbocondition);
            }
            FLoadingRecord = false;
            // Written back once from the controls: the texts are trimmed, and the matching row
            // panel is shown.
            StoreDynamicField();
        }
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
    }
    // Cleared again in case an exception left it set.
    FLoadingRecord = false;
    --FPreviewHold;
    RefreshPreview();
}

void TfrmBaseOpt::edChangeDateClick(TObject* Sender) {
    ApplyChangeFlag(edChangeDate, false, false);
    // Only a click on the box itself, outside loading, writes the record.
    if (Sender == edChangeDate && !FLoadingRecord) StoreDynamicField();
}

void TfrmBaseOpt::spChangeDate_BClick(TObject* Sender) {
    ApplyChangeFlag(spChangeDate_B, true, false);
    if (Sender == spChangeDate_B && !FLoadingRecord) StoreDynamicField();
}

void TfrmBaseOpt::spChangeDate_EClick(TObject* Sender) {
    ApplyChangeFlag(spChangeDate_E, true, true);
    if (Sender == spChangeDate_E && !FLoadingRecord) StoreDynamicField();
}

void TfrmBaseOpt::cboDay2Change(TObject*) { ApplyModeList(cboDay2, seDay2); }

void TfrmBaseOpt::cboDay_B2Change(TObject*) { ApplyModeList(cboDay_B2, seDay_B2); }

void TfrmBaseOpt::cboDay_E2Change(TObject*) { ApplyModeList(cboDay_E2, seDay_E2); }

void TfrmBaseOpt::seDay1Change(TObject*) {
    // Text set by code before the user enters a row input is not stored.
    if (FDynamicFieldEdited) StoreDynamicField();
}

void TfrmBaseOpt::seDay_B1Change(TObject*) {
    if (FDynamicFieldEdited) StoreDynamicField();
}

// Cleared again by cboconditionChange and InitPeriodPage, so each loaded record waits for a new
// entry.
void TfrmBaseOpt::seDay1Enter(TObject*) { FDynamicFieldEdited = true; }

void TfrmBaseOpt::seDay_B1Enter(TObject*) { FDynamicFieldEdited = true; }

void TfrmBaseOpt::seDay_B1Exit(TObject* Sender) {
    if (auto* control = dynamic_cast<TWinControl*>(Sender)) {
        // An offset of zero or one that does not read becomes "0"; negative offsets stay.
        if (!IsNonZeroInteger(GetStrPropByName(control, QStringLiteral("Text"))))
            SetStrPropByName(control, QStringLiteral("Text"), QStringLiteral("0"));
    }
}

void TfrmBaseOpt::StoreDynamicField() {
    const int index = cbocondition->ItemIndex();
    // No selection (-1, as when there are no records) or an index past the records does nothing.
    if (index < 0 || index >= FDynamicFields.size()) return;
    const QString old = FDynamicFields[index];
    const auto yn = [](bool on) { return on ? QStringLiteral("Y") : QStringLiteral("N"); };
    // Kind and name, and below the "D"/"M" marker, are kept from the old record; only the values
    // in between come from the controls.
    QStringList fields{Field(old, 1), Field(old, 2)};
    if (Field(old, 1) == QLatin1String("1")) {
        fields << yn(edChangeDate->Checked()) << seDay1->Text().trimmed() << QString::number(cboDay1->ItemIndex())
               << QString::number(cboDay2->ItemIndex()) << seDay2->Text().trimmed() << Field(old, 8);
        pnEdit->SetVisible(true);
        pnSp->SetVisible(false);
    } else {
        fields << yn(spChangeDate_B->Checked()) << seDay_B1->Text().trimmed() << QString::number(cboDay_B1->ItemIndex())
               << QString::number(cboDay_B2->ItemIndex()) << seDay_B2->Text().trimmed() << yn(spChangeDate_E->Checked())
               << seDay_E1->Text().trimmed() << QString::number(cboDay_E1->ItemIndex())
               << QString::number(cboDay_E2->ItemIndex()) << seDay_E2->Text().trimmed() << Field(old, 13);
        pnEdit->SetVisible(false);
        pnSp->SetVisible(true);
    }
    // The rewritten record replaces the old one at the same index, so it stays paired with its
    // caption.
    FDynamicFields[index] = fields.join(kEtx);
    RefreshPreview();
}

// ---- page change ------------------------------------------------------------------------------------

void TfrmBaseOpt::pgOptionChange(TObject* Sender) {
    // The base behaviour runs first; the system page is filled from the periodic page only in
    // periodic mode, and not before btnPeriod exists.
    TfrmBaseGene::pgOptionChange(Sender);
    if (!btnPeriod || !btnPeriod->Down()) return;
    try {
        BuildRecurrence();
        const std::optional<schedule::Recurrence> recurrence = schedule::ReadRecurrence(FRecurrence);
        // Empty when the recurrence or the start day does not read.
        FFirstRunDay = recurrence ? QString::fromStdString(schedule::FirstRunDay(Std(StartDayValue()), *recurrence))
                                  : QString();
        CheckDateInput(edDate, true);
        const bool hourly = recurrence && recurrence->kind == schedule::RecurrenceKind::Hours;
        // A non-hourly job shows its first run day and the periodic hour and minute. An hourly one
        // shows the current day, hour and minute, taken from positions 8 and 10 of the
        // 14-character moment.
        if (!hourly) {
            edDate->SetTextValue(StoredDateText(FFirstRunDay, DateStyle()));
            edHour->SetTextValue(sePeriodHour->Text());
            edMin->SetTextValue(sePeriodMin->Text());
        } else {
            const QString now = StoredMoment(Now());
            edDate->SetTextValue(StoredDateText(now.left(8), DateStyle()));
            edHour->SetTextValue(now.mid(8, 2));
            edMin->SetTextValue(now.mid(10, 2));
        }
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
    }
}

// ---- the request's periodic part ----------------------------------------------------------------------

void TfrmBaseOpt::BuildRecurrence() {
    // Two elements: index 0 is the kind (0 daily, 1 weekly, 2 monthly, 3 hourly), index 1 is its
    // detail. When no choice is checked, both stay unset, and schedule::ReadRecurrence then gives
    // nothing.
    FRecurrence = Variant::Array(0, 1);
    try {
        // Counts are sent as trimmed text; turning them into numbers is left to the schedule
        // rules.
        auto text = [](TControl* c) { return Variant(GetStrPropByName(c, QStringLiteral("Text")).trimmed().toStdString()); };
        auto index = [](TComboBox* c) { return Variant(static_cast<std::int32_t>(c->ItemIndex())); };
        if (rdoEveryday->Checked()) {
            FRecurrence[0] = Variant(std::int32_t{0});
            FRecurrence[1] = text(meDay);
        } else if (rdoEveryWeek->Checked()) {
            FRecurrence[0] = Variant(std::int32_t{1});
            FRecurrence[1] = Variant::ArrayOf({text(meWeek), index(cboDayofWeek)});
        } else if (rdoEveryMonth->Checked()) {
            FRecurrence[0] = Variant(std::int32_t{2});
            // Monthly detail: [1, months, ordinal index, weekday index] for the ordinal weekday,
            // else [0, months, day].
            if (rdomonth_2->Checked())
                FRecurrence[1] = Variant::ArrayOf({Variant(std::int32_t{1}), text(meMonth_M2), index(cbo1Month_M2),
                                                   index(cbo2Month_M2)});
            else
                FRecurrence[1] = Variant::ArrayOf({Variant(std::int32_t{0}), text(meMonth_M1), text(meMonth_D)});
        }
#if KV_EDITION >= 9
        else if (rbEveryHour->Checked()) {
            FRecurrence[0] = Variant(std::int32_t{3});
            bool ok = false;
            const double hours = edEveryHour->Text().trimmed().toDouble(&ok);
            // An unreadable interval leaves the element unset.
            if (ok) FRecurrence[1] = Variant(hours);
        }
#endif
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
    }
}

// The start day as YYYYMMDD, read with the user's date style; "" when it does not read.
QString TfrmBaseOpt::StartDayValue() { return ToStoredDate(meStartDate->Text(), DateStyle()).value_or(QString()); }

QString TfrmBaseOpt::EndDayValue() { return ToStoredDate(meEndDate->Text(), DateStyle()).value_or(QString()); }

// Builds ["Y", "hh:mm", recurrence, range]. The range is [start, 0] with no end, [start, 1, count
// text] for a repeat count, and [start, 2, end day] for an end date.
Variant TfrmBaseOpt::PeriodArray() {
    BuildRecurrence();
    const QString start = StartDayValue();
    Variant range;
    if (rbCycleRang_2->Checked())
        range = Variant::ArrayOf({Variant(start.toStdString()), Variant(std::int32_t{1}),
                                  Variant(meCycleRang_2->Text().trimmed().toStdString())});
    else if (rbCycleRang_3->Checked())
        range = Variant::ArrayOf({Variant(start.toStdString()), Variant(std::int32_t{2}),
                                  Variant(EndDayValue().toStdString())});
    else
        range = Variant::ArrayOf({Variant(start.toStdString()), Variant(std::int32_t{0})});
    // Unreadable spin text counts as 0. Hour "7" and minute "5" give "07:05".
    const QString time = QString::asprintf("%.2d:%.2d", sePeriodHour->Text().trimmed().toInt(),
                                           sePeriodMin->Text().trimmed().toInt());
    return Variant::ArrayOf({Variant("Y"), Variant(time.toStdString()), FRecurrence, range});
}

bool TfrmBaseOpt::ComposePeriodicRunTime(double& moment, bool& refused) {
    // Both outputs start cleared, so a false return leaves FFirstRunDay empty and refused false
    // unless the end check sets it.
    refused = false;
    FFirstRunDay.clear();
    BuildRecurrence();
    const std::optional<schedule::Recurrence> recurrence = schedule::ReadRecurrence(FRecurrence);
    const QString start = StartDayValue();
    int hour = 0, minute = 0;
    if (!recurrence || start.isEmpty() || !ReadPart(sePeriodHour->Text(), 23, hour) ||
        !ReadPart(sePeriodMin->Text(), 59, minute))
        return false;
    // The system page shows the periodic time with zero seconds.
    edHour->SetTextValue(QString::asprintf("%02d", hour));
    edMin->SetTextValue(QString::asprintf("%02d", minute));
    edSec->SetTextValue(QStringLiteral("00"));
    const TDateTime now = Now();
    if (recurrence->kind == schedule::RecurrenceKind::Hours) {
        // An hourly job first runs when it is submitted; its dynamic fields follow
        // the day of each run, so the first run's day is today.
        FFirstRunDay = StoredDay(now);
        moment = now;
    } else {
        FFirstRunDay = QString::fromStdString(schedule::FirstRunDay(Std(start), *recurrence));
        TDateTime date = 0, time = 0;
        // An empty first run day, or one that does not encode as a date, clears FFirstRunDay and
        // fails as unreadable input rather than as refused.
        if (FFirstRunDay.isEmpty() ||
            !TryEncodeDate(FFirstRunDay.left(4).toInt(), FFirstRunDay.mid(4, 2).toInt(), FFirstRunDay.mid(6, 2).toInt(),
                           date) ||
            !TryEncodeTime(hour, minute, 0, 0, time)) {
            FFirstRunDay.clear();
            return false;
        }
        moment = ComposeDateTime(date, time);
    }
    // A range that ends before the first run never runs: refused as the end-day
    // check refuses it, whichever input moved last.
    if (rbCycleRang_3->Checked()) {
        // An end day that does not read fails without refusing; one equal to the first run day is
        // accepted.
        const QString end = EndDayValue();
        if (end.isEmpty()) return false;
        if (end < FFirstRunDay) {
            refused = true;
            ShowMessageCode(QStringLiteral("E;100082;") + rbCycleRang_3->Caption() + QLatin1Char(';') +
                            lblPeriod11->Caption());
            return false;
        }
    }
    return true;
}

QString TfrmBaseOpt::ScheduleProblem() {
    // Empty means the schedule can run: the period reads, and at least one run is found after the
    // current moment. Otherwise the schedule rules' reason is returned.
    std::string why;
    const Variant period = PeriodArray();
    const std::optional<schedule::Period> read = schedule::ReadPeriod(period, &why);
    if (!read) return QString::fromStdString(why);
    const std::vector<schedule::Run> runs = schedule::NextRuns(*read, 1, Std(StoredMoment(Now())), &why);
    return runs.empty() ? QString::fromStdString(why) : QString();
}

bool TfrmBaseOpt::BuildPeriodData(Variant& period, Variant& dynamic, QString& why) {
    // Element 0 of dynamic holds the record count, and elements 1..n the records. With two records
    // the bounds are 0..2 and element 0 is 2.
    period = PeriodArray();
    const int n = static_cast<int>(FDynamicFields.size());
    dynamic = Variant::Array(0, n);
    dynamic[0] = Variant(static_cast<std::int32_t>(n));
    for (int i = 0; i < n; ++i) {
        // The option index goes only into the copy that is sent: the stored record
        // stays as it is, so a second OK does not append it again.
        QString record = FDynamicFields[i];
        const QString name = Field(record, 2);
        bool found = false;
        // The index of every option entry naming the control is appended, not only the first.
        if (FOptionNames.IsArray())
            for (int j = FOptionNames.LowBound(); j <= FOptionNames.HighBound(); ++j) {
                const Variant& entry = FOptionNames[j];
                if (!entry.IsArray() || entry.HighBound() < entry.LowBound() + 1) continue;
                if (QString::fromStdString(entry[entry.LowBound() + 1].ToString()) != name) continue;
                record += kEtx + QString::number(j);
                found = true;
            }
        // A field that no option names stops the build, and its caption tells which one.
        if (!found) {
            why = cbocondition->Items()->Strings(i) + QStringLiteral(": no option of this form");
            return false;
        }
        dynamic[i + 1] = Variant(Std(record));
    }
    return true;
}

bool TfrmBaseOpt::BuildRequest() {
    // The base builds FRequest; a job that is not periodic is sent as it is.
    if (!TfrmBaseGene::BuildRequest()) return false;
    if (!btnPeriod->Down()) return true;
    // Kept so that the options can be shifted from it and FRequest restored after an exception.
    const Variant built = FRequest;
    try {
        Variant period;
        Variant dynamic;
        QString why;
        std::optional<Variant> shifted;
        if (BuildPeriodData(period, dynamic, why)) {
            std::string reason;
            // The options (element 2) have their dynamic dates shifted to the first run day that
            // ComposePeriodicRunTime computed.
            shifted = schedule::ApplyDynamicDates(built[2], dynamic, Std(FFirstRunDay), &reason);
            if (!shifted) why = QString::fromStdString(reason);
        }
        if (!shifted) {
            // Sending the options unshifted (or none) would run the job for other
            // dates than the user chose: nothing is sent.
            ShowMessageCode(QStringLiteral("E;000030;") + why);
            return false;
        }
        // A periodic request has five elements: the base's first two, the shifted options, the
        // period array and the dynamic array.
        FRequest = Variant::ArrayOf({built[0], built[1], *shifted, period, dynamic});
    } catch (const std::exception& e) {
        FRequest = built;
        ShowMessageCode(QStringLiteral("E;000030;") + QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// ---- the preview --------------------------------------------------------------------------------------

void TfrmBaseOpt::RefreshPreview() {
    // Nothing is computed while a hold is set, before the list view exists, or while the periodic
    // tab is hidden.
    if (FPreviewHold > 0 || !lvPreview || !tsPeriodOption->TabVisible()) return;
    QString reason;
    std::vector<schedule::PreviewRun> runs;
    try {
        Variant period;
        Variant dynamic;
        // A field that no option names gives the reason and an empty list.
        if (BuildPeriodData(period, dynamic, reason)) {
            // The inputs as they show now stand in for the option values: a field
            // that does not change shows its input, a range keeps the side that does
            // not change.
            Variant values = Variant::Array(FOptionNames.IsArray() ? FOptionNames.LowBound() : 1,
                                            FOptionNames.IsArray() ? FOptionNames.HighBound() : 0);
            for (int i = values.LowBound(); i <= values.HighBound(); ++i) values[i] = Variant("");
            for (const QString& record : FDynamicFields) {
                TComponent* control = FindComponent(Field(record, 2));
                Variant shown;
                // A select panel gives its panel value, an edit its text, and any other control is
                // skipped.
                if (auto* panel = qobject_cast<TSelectPanel*>(control))
                    shown = PanelValue(panel);
                else if (auto* edit = qobject_cast<TCustomEdit*>(control))
                    shown = Variant(Std(edit->Text()));
                else
                    continue;
                for (int i = values.LowBound(); i <= values.HighBound(); ++i) {
                    const Variant& entry = FOptionNames[i];
                    if (entry.IsArray() && entry.HighBound() >= entry.LowBound() + 1 &&
                        QString::fromStdString(entry[entry.LowBound() + 1].ToString()) == Field(record, 2))
                        values[i] = shown;
                }
            }
            std::string why;
            // At most kPreviewRuns runs after the current moment, with the dynamic values shifted
            // for each run.
            runs = schedule::Preview(period, dynamic, values, kPreviewRuns, Std(StoredMoment(Now())), &why);
            if (runs.empty()) reason = QString::fromStdString(why);
        }
    } catch (const std::exception& e) {
        runs.clear();
        reason = QString::fromUtf8(e.what());
    }

    // Columns and rows are rebuilt each time, so the columns always follow the current dynamic
    // fields.
    lvPreview->Items()->BeginUpdate();
    lvPreview->Items()->Clear();
    TListColumns* columns = lvPreview->Columns();
    columns->Clear();
    auto column = [&](const QString& caption, int width) {
        TListColumn* c = columns->Add();
        c->SetCaption(caption);
        c->SetWidth(width);
    };
    column(QStringLiteral("运行日"), 84);
    column(QStringLiteral("时间"), 48);
    for (int i = 0; i < cbocondition->Items()->Count(); ++i)
        column(cbocondition->Items()->Strings(i), Field(FDynamicFields.value(i), 1) == QLatin1String("0") ? 176 : 84);
    const TDateStyle style = DateStyle();
    // Stored days and year-months are shown in the user's date style; a value that does not
    // convert is shown raw.
    auto shown = [&](const std::string& value, bool month) {
        const QString v = QString::fromStdString(value);
        if (month) {
            const QString text = StoredYearMonthText(v, style);
            return text.isEmpty() ? v : text;
        }
        const QString text = StoredDateText(v, style);
        return text.isEmpty() ? v : text;
    };
    for (const schedule::PreviewRun& run : runs) {
        TListItem* item = lvPreview->Items()->Add();
        // One row per run: the day, the time, then one cell per dynamic value in field order.
        item->SetCaption(shown(run.run.day, false));
        item->SubItems()->Add(QString::fromStdString(run.run.Time()));
        for (const schedule::DynamicValue& value : run.values)
            item->SubItems()->Add(value.range ? shown(value.begin, value.month) + QStringLiteral(" ~ ") +
                                                    shown(value.end, value.month)
                                              : shown(value.value, value.month));
    }
    lvPreview->Items()->EndUpdate();
    lblPreviewReason->SetCaption(reason);
    // The reason line replaces the rows only when there are no runs.
    lblPreviewReason->SetVisible(runs.empty());
}

}  // namespace kv
