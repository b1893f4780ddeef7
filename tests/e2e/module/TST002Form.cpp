/*
 * Builds the tests' TST002 option form on the job layer's dialog: a pay-date input, a range-style
 * selection panel and a year-month input on the first option page. DeclareProgram names the date
 * and year-month fields and declares three options. The caption and condition builders fill slots
 * 1 to 3 in the order the inputs sit on the page, each after the base class has filled its own
 * part.
 */
#include "TST002Form.h"

#include "components/SelectPnl.h"
#include "forms/OptionDates.h"
#include "platform/Mask.h"
#include "platform/PageControl.h"
#include "platform/StdCtrls.h"

namespace kv::e2e {

namespace {

// Creates a control named for lookup by name, owned by the form, then parents and positions it.
template <class T>
T* Place(TfrmBaseOpt* form, const char* name, TWinControl* parent, int left, int top, int width, int height) {
    T* control = CreateNamed<T>(form, QString::fromLatin1(name));
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

}  // namespace

TfrmTST002::TfrmTST002() : TfrmBaseOpt(nullptr) {
    SetName(QStringLiteral("frmTST002"));
    lblPayDate = Place<TLabel>(this, "lblPayDate", tsOption1, 8, 12, 60, 17);
    lblPayDate->SetCaption(QStringLiteral("发薪日期"));
    edPayDate = Place<TMaskEdit>(this, "edPayDate", tsOption1, 80, 8, 90, 21);
    sp02 = Place<TSelectPanel>(this, "sp02", tsOption1, 8, 40, 330, 90);
    sp02->SetCaption(QStringLiteral("期间"));
    sp02->SetStyle(TSelectPanel::sp_Range);
    lblYM = Place<TLabel>(this, "lblYM", tsOption1, 8, 144, 60, 17);
    lblYM->SetCaption(QStringLiteral("薪资年月"));
    edYM = Place<TMaskEdit>(this, "edYM", tsOption1, 80, 140, 70, 21);
}

void TfrmTST002::DeclareProgram() {
    TfrmBaseOpt::DeclareProgram();
    SetDateFields(QStringLiteral("edPayDate,sp02"));
    SetYearMonthFields(QStringLiteral("edYM"));
    // Three option slots, matching indices 1 to 3 used by both builders below.
    SetOptionCount(3);
}

bool TfrmTST002::BuildConditionCaptions(Variant& captions, int count) {
    if (!TfrmBaseOpt::BuildConditionCaptions(captions, count)) return false;
    captions[1] = Variant::ArrayOf({Variant(lblPayDate->Caption().toStdString()), Variant("edPayDate")});
    captions[2] = Variant::ArrayOf({Variant(sp02->Caption().toStdString()), Variant("sp02")});
    captions[3] = Variant::ArrayOf({Variant(lblYM->Caption().toStdString()), Variant("edYM")});
    return true;
}

bool TfrmTST002::BuildConditions(Variant& conditions, int count) {
    if (!TfrmBaseOpt::BuildConditions(conditions, count)) return false;
    // A date that does not convert leaves slot 1 unset without failing the build.
    if (const auto date = ToStoredDate(edPayDate->Text(), DateStyle())) conditions[1] = Variant(date->toStdString());
    // A false here ends the build before slot 3 is filled.
    if (!GetPanelValues(sp02, conditions, 2)) return false;
    if (const auto month = ToStoredYearMonth(edYM->Text(), DateStyle())) conditions[3] = Variant(month->toStdString());
    return true;
}

}  // namespace kv::e2e
