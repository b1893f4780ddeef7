#include "TST001Form.h"

#include "components/SelectPnl.h"
#include "forms/OptionDates.h"
#include "forms/OptionText.h"
#include "platform/Mask.h"
#include "platform/PageControl.h"
#include "platform/SocketConnection.h"
#include "platform/StdCtrls.h"

namespace kv::e2e {

namespace {

// The department table of the sample company and the lookup key of its window.
const QString kDepartmentTable = QStringLiteral("CMSME");
const QString kDepartmentKey = QStringLiteral("01");

template <class T>
T* Place(TfrmBaseGene* form, const char* name, TWinControl* parent, int left, int top, int width, int height) {
    T* control = CreateNamed<T>(form, QString::fromLatin1(name));
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

}  // namespace

TfrmTST001::TfrmTST001() : TfrmBaseGene(nullptr) {
    SetName(QStringLiteral("frmTST001"));
    sp01 = Place<TSelectPanel>(this, "sp01", tsOption1, 8, 8, 330, 150);
    sp01->SetCaption(QStringLiteral("部门"));
    sp01->SetStyle(TSelectPanel::sp_Discrete);
    lblPayDate = Place<TLabel>(this, "lblPayDate", tsOption1, 8, 172, 60, 17);
    lblPayDate->SetCaption(QStringLiteral("发薪日期"));
    edPayDate = Place<TMaskEdit>(this, "edPayDate", tsOption1, 80, 168, 90, 21);
    lblPayDate->SetFocusControl(edPayDate);
    lblYM = Place<TLabel>(this, "lblYM", tsOption1, 8, 200, 60, 17);
    lblYM->SetCaption(QStringLiteral("薪资年月"));
    edYM = Place<TMaskEdit>(this, "edYM", tsOption1, 80, 196, 70, 21);
    lblYM->SetFocusControl(edYM);
}

void TfrmTST001::DeclareProgram() {
    TfrmBaseGene::DeclareProgram();
    // The host's lookup window serves the panel and the date pickers.
    FLookupFlags = 4;
    // The program's own date inputs come before the four of the layers below
    // (the print date and the job layer's three), which the scheme-save dialog
    // leaves out.
    SetDateFields(QStringLiteral("edPayDate,edPrintDate,edDate,meStartDate,meEndDate"));
    // What a condition scheme stores of this form.
    SetSchemeFieldList(QStringLiteral("sp01.style;edPayDate.text;edYM.text;"));
    SetYearMonthFields(QStringLiteral("edYM"));
    SetOptionCount(3);
    // The system settings are known now: the inputs take the date type's masks.
    edPayDate->SetEditMask(DateMask(DateStyle()));
    edYM->SetEditMask(YearMonthMask(DateStyle()));
}

void TfrmTST001::ConfigureConnection(TSocketConnection* connection) {
    connection->SetServerName(QStringLiteral("ReportCounterS.dmReportCounter"));
}

bool TfrmTST001::BuildConditionCaptions(Variant& captions, int count) {
    if (!TfrmBaseGene::BuildConditionCaptions(captions, count)) return false;
    captions[1] = Variant::ArrayOf({Variant(sp01->Caption().toStdString()), Variant("sp01")});
    captions[2] = Variant::ArrayOf({Variant(lblPayDate->Caption().toStdString()), Variant("edPayDate")});
    captions[3] = Variant::ArrayOf({Variant(lblYM->Caption().toStdString()), Variant("edYM")});
    return true;
}

bool TfrmTST001::BuildConditions(Variant& conditions, int count) {
    if (!TfrmBaseGene::BuildConditions(conditions, count)) return false;
    if (!GetPanelValues(sp01, conditions, 1)) return false;
    // A filled date that does not read is no value: the slot stays unfilled and
    // the request is refused with its message.
    if (const auto date = ToStoredDate(edPayDate->Text(), DateStyle())) conditions[2] = Variant(date->toStdString());
    if (const auto month = ToStoredYearMonth(edYM->Text(), DateStyle())) conditions[3] = Variant(month->toStdString());
    return true;
}

void TfrmTST001::LookupControl(std::uint16_t key, TWinControl* control) {
    TfrmBaseGene::LookupControl(key, control);
    if (!control) return;
    if (control == sp01->ListView())
        LookupToPanel(control, kDepartmentTable, false, QString(), Variant(""), kDepartmentKey);
    else if (control == edPayDate)
        edPayDate->SetTextValue(PickDate(edPayDate->Text(), true));
    else if (control == edYM)
        edYM->SetTextValue(PickDate(edYM->Text(), false));
}

void TfrmTST001::btnOkClick(TObject*) {
    ++FOkRuns;
    FLastBuildPassed = BuildRequest();
    if (!FLastBuildPassed) return;
    // The request itself is the outcome: the controller hands it to the host.
    SetResult(kRequestBuilt, Request());
    Close();
}

}  // namespace kv::e2e
