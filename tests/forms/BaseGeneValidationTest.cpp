// The option dialog's input checks against the reference work center (company C01:
// date type 1, separator "/"): required inputs painted and checked on OK, date and
// year-month inputs masked on entry and checked on exit, the handlers they had
// run only after a passing check.
#include "forms/BaseGene.h"

#include "BaseGeneFixture.h"
#include "FormTestSupport.h"

#include "components/ExtPage.h"
#include "components/SelectPnl.h"
#include "platform/Buttons.h"
#include "platform/ExtCtrls.h"
#include "platform/Mask.h"
#include "platform/PageControl.h"
#include "platform/StdCtrls.h"

#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kv {
namespace {

using namespace genetest;
using test::MessageBoxRecorder;
using test::Place;

constexpr TColor kYellow = TfrmBaseGene::kRequiredColor;

class BaseGeneValidationTest : public BaseGeneFixture {
protected:
    // An initialised form with a year-month edit me05 and a date edit edBirth on
    // the first page, and a plain edit edNote on the system page; shown, so that
    // the focus moves as a user moves it.
    TfrmTST001* Shown() {
        return BaseGeneFixture::Shown([this](TfrmTST001* form) {
            me05 = Place<TMaskEdit>(form->tsOption1, u"me05"_s, 80, 210, 80, 21);
            edBirth = Place<TMaskEdit>(form->tsOption1, u"edBirth"_s, 180, 210, 90, 21);
            edNote = Place<TEdit>(form->tsOption2, u"edNote"_s, 60, 40, 90, 21);
        });
    }

    TMaskEdit* me05 = nullptr;
    TMaskEdit* edBirth = nullptr;
    TEdit* edNote = nullptr;
};

TEST_F(BaseGeneValidationTest, RequiredListsPaintTheirInputsAndEveryNewListRestoresTheOldPainting) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Shown();
    TSelectPanel* sp = form->sp01;
    const TColor designed = sp->BeginEdit()->Color();
    ASSERT_NE(designed, kYellow);
    struct Case {
        QString list;
        bool begin, end, listView, month, emp;
    };
    const Case cases[] = {
        {u"sp01;N,me05"_s, true, true, true, true, false},
        {u" sp01 ; ; 2 "_s, false, true, false, false, false},
        {u"sp01;;3,edEmp;7"_s, false, false, true, false, true},
        {u"sp01;;9"_s, true, true, true, false, false},   // a part outside 0..3 is all three
        {u"sp01;;x"_s, true, true, true, false, false},   // so is an unreadable one
        {u"nothing;N,,"_s, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        form->SetRequiredFields(c.list);
        EXPECT_EQ(sp->BeginEdit()->Color() == kYellow, c.begin) << S(c.list);
        EXPECT_EQ(sp->EndEdit()->Color() == kYellow, c.end) << S(c.list);
        EXPECT_EQ(sp->ListView()->Color() == kYellow, c.listView) << S(c.list);
        EXPECT_EQ(me05->Color() == kYellow, c.month) << S(c.list);
        EXPECT_EQ(form->edEmp->Color() == kYellow, c.emp) << S(c.list);
    }
    EXPECT_EQ(sp->BeginEdit()->Color(), designed);
    EXPECT_TRUE(form->SavedColors().contains(u"sp01.edBegin="_s + QString::number(designed)));
    EXPECT_TRUE(boxes.Boxes().empty());
    form->Destroy();
}

TEST_F(BaseGeneValidationTest, OkRunsItsOwnHandlerOnlyWhenEveryCheckedInputIsFilled) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Shown();
    me05->SetEditMask(YearMonthMask({}));
    // sp01 is painted only; me05 is checked.
    form->SetRequiredFields(u"sp01;N,me05"_s);
    // A second list routes the buttons again: the handler kept is still the
    // button's own, not the check.
    form->SetRequiredFields(u"sp01;n,me05"_s);
    form->pgOption->SetActivePage(form->tsOption2);
    form->edPrintDate->SetFocus();

    form->btnOk->Click();
    EXPECT_EQ(form->OkClicks, 0);
    EXPECT_TRUE(form->ValidationFailed());
    EXPECT_EQ(form->Messages().MessageCodes(), u"E;000037; "_s);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Type, mtError);
    // The page that holds the input is shown and the input has the focus.
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption1);
    EXPECT_EQ(form->ActiveControl(), me05);

    me05->SetTextValue(u"2004/05"_s);
    form->btnOk->Click();
    EXPECT_EQ(form->OkClicks, 1);
    EXPECT_FALSE(form->ValidationFailed());
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    form->Destroy();
}

// A layer with run buttons of its own, as the job and report layers have: a
// query button, the periodic button and a button the base does not know, which
// the layer adds to the checked buttons.
class TfrmTST003 : public TfrmTST001 {
public:
    TfrmTST003() {
        btnQuery = Place<TBitBtn>(Panel1, u"btnQuery"_s, 10, 9, 75, 25);
        btnQuery->OnClick = [this](TObject*) { ++Queries; };
        btnPeriod = Place<TSpeedButton>(Panel1, u"btnPeriod"_s, 90, 9, 25, 25);
        btnPeriod->SetGroupIndex(1);
        btnPeriod->SetAllowAllUp(true);
        btnPeriod->OnClick = [this](TObject*) { ++Periods; };
        btnWeb = Place<TBitBtn>(Panel1, u"btnWeb"_s, 120, 9, 75, 25);
        btnWeb->OnClick = [this](TObject*) { ++Webs; };
    }
    QStringList ConfirmationButtonNames() const override {
        return TfrmTST001::ConfirmationButtonNames() << u"btnWeb"_s;
    }
    QStringList CheckedButtonNames() const override { return TfrmTST001::CheckedButtonNames() << u"btnWeb"_s; }
    void RequiredCheckFailed(TControl* button) override { Failed.push_back(button); }

    TBitBtn* btnQuery;
    TSpeedButton* btnPeriod;
    TBitBtn* btnWeb;
    int Queries = 0, Periods = 0, Webs = 0;
    std::vector<TControl*> Failed;
};

TEST_F(BaseGeneValidationTest, EveryConfirmationButtonIsCheckedAndAFailedCheckKeepsTheCallersMode) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST003> form = TForm::Create<TfrmTST003>();
    form->SetModuleFile(Q(Root()) + u"/app/TST001C.so"_s);
    form->SetHostObject(Host());
    ASSERT_TRUE(form->Initialize(HostParams()));
    form->SetVisible(true);
    form->SetRequiredFields(u"edEmp"_s);

    form->btnQuery->Click();
    form->btnWeb->Click();
    EXPECT_EQ(form->Queries + form->Webs, 0);
    EXPECT_EQ(form->Failed, (std::vector<TControl*>{form->btnQuery, form->btnWeb}));
    EXPECT_EQ(boxes.Boxes().size(), 2u);
    // The periodic button is no run of its own while it is up.
    form->btnPeriod->Click();
    EXPECT_EQ(form->Periods, 1);
    // While it is down every confirmation is checked, and a failed one leaves it
    // down: the user's periodic settings stay as they were.
    form->btnPeriod->SetDown(true);
    form->btnPeriod->Click();
    form->btnOk->Click();
    EXPECT_EQ(form->Periods, 1);
    EXPECT_EQ(form->OkClicks, 0);
    EXPECT_TRUE(form->btnPeriod->Down());
    EXPECT_EQ(form->Failed.size(), 4u);

    form->edEmp->SetTextValue(u"E0001"_s);
    for (TControl* button : std::initializer_list<TControl*>{form->btnOk, form->btnQuery, form->btnWeb, form->btnPeriod})
        button->Click();
    EXPECT_EQ(form->OkClicks, 1);
    EXPECT_EQ(form->Queries, 1);
    EXPECT_EQ(form->Webs, 1);
    EXPECT_EQ(form->Periods, 2);
    EXPECT_EQ(form->Failed.size(), 4u);
    form->Destroy();
}

TEST_F(BaseGeneValidationTest, ASelectionPanelIsEmptyByItsRangeOrItsList) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Shown();
    TSelectPanel* sp = form->sp01;
    form->SetRequiredFields(u"sp01"_s);
    struct Case {
        const char* what;
        std::function<void()> set;
        bool empty;
        TWinControl* focus;
    };
    const Case cases[] = {
        {"range, both empty", [&] { sp->SetStyle(sp_Range); }, true, sp->BeginEdit()},
        {"range, begin only",
         [&] {
             sp->BeginEdit()->SetTextValue(u"C01"_s);
             sp->EndEdit()->SetTextValue(u"  "_s);
         },
         true, sp->BeginEdit()},
        {"range, end only",
         [&] {
             sp->BeginEdit()->SetTextValue(QString());
             sp->EndEdit()->SetTextValue(u"C03"_s);
         },
         true, sp->BeginEdit()},
        {"range, both", [&] { sp->BeginEdit()->SetTextValue(u"C01"_s); }, false, nullptr},
        {"list without rows", [&] { sp->SetStyle(sp_Discrete); }, true, sp->ListView()},
        {"list with a row", [&] { sp->ListView()->AddRow({u"C01"_s}); }, false, nullptr},
        {"user choice, range ticked but empty",
         [&] {
             sp->SetStyle(sp_UserChoice);
             sp->SetUserChoice(true);
             sp->BeginEdit()->SetTextValue(QString());
         },
         true, sp->BeginEdit()},
    };
    for (const Case& c : cases) {
        c.set();
        boxes.Clear();
        form->edEmp->SetFocus();
        EXPECT_EQ(form->RequiredInputMissing(form->RequiredFields()), c.empty) << c.what;
        EXPECT_EQ(boxes.Boxes().size(), c.empty ? 1u : 0u) << c.what;
        if (c.focus) {
            EXPECT_EQ(form->ActiveControl(), c.focus) << c.what;
        }
    }
    form->Destroy();
}

TEST_F(BaseGeneValidationTest, EmptyInputsByTheirMaskBlankForm) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Shown();
    struct Case {
        QString mask;
        QString text;
        bool empty;
    };
    const Case cases[] = {
        {u"9999/99/99;1; "_s, QString(), true},             // only the picture: "    /  /  "
        {u"9999/99/99;1;_"_s, QString(), true},
        {u"9999/99/99;1; "_s, u"2004/01/01"_s, false},
        {u"9999/99/99;1; "_s, u"2004/01/  "_s, false},      // a part typed: the date check judges it
        {u"9999/99/99;0; "_s, QString(), true},             // without literals the text is blank
        {u"9999/99/99;0; "_s, u"20040101"_s, false},
        {QString(), u"   "_s, true},
        {QString(), u" x "_s, false},
    };
    for (const Case& c : cases) {
        me05->SetEditMask(c.mask);
        me05->SetTextValue(c.text);
        EXPECT_EQ(form->IsEmptyInput(me05), c.empty) << S(c.mask) << " [" << S(c.text) << "]";
        // Looking does not change the input.
        EXPECT_EQ(me05->EditMask(), c.mask);
    }
    // A control without a text is never empty.
    EXPECT_FALSE(form->IsEmptyInput(form->Panel1));
    EXPECT_FALSE(form->IsEmptyInput(nullptr));
    form->Destroy();
}

TEST_F(BaseGeneValidationTest, DateAndYearMonthInputsAreMaskedOnEntryAndCheckedOnExit) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Shown();
    ASSERT_EQ(form->GetDateFormatKind(), 1);
    ASSERT_EQ(form->GetDateSeparator(), u"/"_s);
    int birthExits = 0;
    int monthExits = 0;
    int monthEnters = 0;
    edBirth->OnExit = [&](TObject* s) {
        EXPECT_EQ(s, static_cast<TObject*>(edBirth));
        ++birthExits;
    };
    me05->OnExit = [&](TObject*) { ++monthExits; };
    me05->OnEnter = [&](TObject*) { ++monthEnters; };
    form->SetDateFields(u"edBirth"_s);
    form->SetYearMonthFields(u"me05"_s);
    // New names go in front of the print date the base declared.
    EXPECT_EQ(form->DateFields(), u"edBirth,edPrintDate"_s);

    edBirth->SetFocus();
    EXPECT_EQ(edBirth->EditMask(), u"9999/99/99;1; "_s);
    me05->SetFocus();
    EXPECT_EQ(me05->EditMask(), u"9999/99;1; "_s);
    EXPECT_EQ(monthEnters, 1);

    struct Case {
        TMaskEdit* edit;
        QString text;
        bool passes;
    };
    const Case cases[] = {
        {edBirth, u"2004/02/30"_s, false},
#if KV_EDITION >= 9
        {edBirth, u"1752/12/31"_s, false},  // before the first stored date
#else
        {edBirth, u"1752/12/31"_s, true},   // every day that exists
#endif
        {edBirth, u"2004/02/29"_s, true},
        {edBirth, QString(), true},          // only the blank picture
        {edBirth, u"2004/03/"_s, false},
        {me05, u"2004/13"_s, false},
        {me05, u"2004/12"_s, true},
        {me05, u"2004/00"_s, false},
        {me05, QString(), true},
    };
    for (const Case& c : cases) {
        c.edit->SetFocus();
        c.edit->SetTextValue(c.text);
        boxes.Clear();
        form->RecordError(QString());
        const int before = c.edit == edBirth ? birthExits : monthExits;
        form->edEmp->SetFocus();
        const int after = c.edit == edBirth ? birthExits : monthExits;
        const std::string what = S(c.edit->Name() + u" "_s + c.text);
        if (c.passes) {
            EXPECT_TRUE(boxes.Boxes().empty()) << what;
            EXPECT_EQ(after, before + 1) << what;
            EXPECT_EQ(form->ActiveControl(), form->edEmp) << what;
        } else {
            EXPECT_EQ(form->Messages().MessageCodes(), u"E;000005; "_s) << what;
            EXPECT_EQ(boxes.Boxes().size(), 1u) << what;
            // The input's own exit handler is not run, and the input has the focus back.
            EXPECT_EQ(after, before) << what;
            EXPECT_EQ(form->ActiveControl(), c.edit) << what;
            c.edit->SetTextValue(QString());
            form->edEmp->SetFocus();
        }
    }

    // Another list gives the old inputs back their own handlers.
    form->SetYearMonthFields(u"edEmp"_s);
    me05->SetFocus();
    me05->SetTextValue(u"2004/13"_s);
    boxes.Clear();
    const int before = monthExits;
    form->edEmp->SetFocus();
    EXPECT_EQ(monthExits, before + 1);
    EXPECT_TRUE(boxes.Boxes().empty());
    form->Destroy();
}

TEST_F(BaseGeneValidationTest, LeavingForCancelChecksNoDateInTheLaterEdition) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Shown();
    int exits = 0;
    edBirth->OnExit = [&](TObject*) { ++exits; };
    form->SetDateFields(u"edBirth"_s);
    edBirth->SetFocus();
    edBirth->SetTextValue(u"2004/02/30"_s);
    form->btnCancel->SetFocus();
#if KV_EDITION >= 9
    // The user is leaving: no check, no message, and no exit handler of the input.
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(form->ActiveControl(), form->btnCancel);
#else
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(form->ActiveControl(), edBirth);
#endif
    EXPECT_EQ(exits, 0);
    form->Destroy();
}

TEST_F(BaseGeneValidationTest, ANameIsFoundAnywhereInTheListAndOtherControlsAreRefused) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Shown();
    // A control named Date checks as a date: "edDate" contains its name.
    auto* date = Place<TMaskEdit>(form->tsOption1, u"Date"_s, 280, 210, 90, 21);
    form->SetDateFields(u"edDate,edPrintDate"_s);
    date->OnExit = form->OnDateFieldExit();
    EXPECT_TRUE(form->CheckDateInput(date, true));
    date->SetFocus();
    date->SetTextValue(u"2004/02/30"_s);
    form->edEmp->SetFocus();
    EXPECT_EQ(form->Messages().MessageCodes(), u"E;000005; "_s);
    EXPECT_EQ(form->ActiveControl(), date);
    date->SetTextValue(QString());

    // A panel's range is checked begin first; the failing edit takes the focus.
    boxes.Clear();
    form->RecordError(QString());
    TSelectPanel* sp = form->sp01;
    sp->SetEditMask(DateMask({}));
    sp->BeginEdit()->SetTextValue(u"2004/01/01"_s);
    sp->EndEdit()->SetTextValue(u"2004/01/32"_s);
    EXPECT_FALSE(form->CheckDateInput(sp, false));
    EXPECT_EQ(form->ActiveControl(), sp->EndEdit());

    // A check asked for a control it cannot read is a plain error message.
    boxes.Clear();
    EXPECT_FALSE(form->CheckYearMonthInput(form->Panel1, false));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    boxes.ExpectOnlyErrorsWithOk();
    EXPECT_TRUE(boxes.Texts()[0].startsWith(u"判断年月的函数第一个参数错误"_s));
    EXPECT_TRUE(boxes.Texts()[0].trimmed().endsWith(u"\rTSelectPanel, TMaskedit, TEdit"_s)) << S(boxes.Texts()[0]);
    form->Destroy();
}

TEST_F(BaseGeneValidationTest, AHookedPanelComparesAsDatesOfTheSystemsType) {
    MessageBoxRecorder boxes;
    TfrmTST001* form = NewForm();
    form->SetHostObject(Host());
    ASSERT_TRUE(form->Initialize(HostParams("C02")));
    ASSERT_EQ(form->GetDateFormatKind(), 4);
    form->SetDateFields(u"sp01"_s);
    EXPECT_EQ(form->sp01->ValueType(), vt_Date);
    EXPECT_EQ(form->sp01->DateType(), dt_YYMMDD);
    EXPECT_EQ(form->sp01->DateSign(), form->GetDateSeparator());
    // The panel has the date mask of the type (two-digit Minguo year) at once:
    // the focus never enters the panel itself, only its edits.
    EXPECT_EQ(form->sp01->EditMask(), DateMask(form->DateStyle()));
    EXPECT_NE(DateMask(form->DateStyle()), DateMask({}));
    form->Destroy();
}

TEST_F(BaseGeneValidationTest, APlainEditKeepsTheDateItHoldsWhenEntered) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Shown();
    form->edEmp->SetTextValue(QString());
    EXPECT_TRUE(form->CheckDateInput(form->edEmp, true));
    EXPECT_EQ(form->edEmp->Text(), EmptyDateText(form->DateStyle()));
    form->edEmp->SetTextValue(u"2004/05/06"_s);
    EXPECT_TRUE(form->CheckDateInput(form->edEmp, true));
    EXPECT_EQ(form->edEmp->Text(), u"2004/05/06"_s);
    form->Destroy();
}

}  // namespace
}  // namespace kv
