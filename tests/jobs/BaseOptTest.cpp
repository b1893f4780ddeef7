// The job layer of the option dialog against the reference application server in
// process: the environment entries of each generation mode, failed answers, stay
// mode, Cancel, required fields by mode, scheme properties and the computer name.
#include "BaseOptFixture.h"

#include "FormTestSupport.h"

#include "components/BtChkBox.h"
#if KV_EDITION >= 9
#include "jobs/KvNotify.h"
#include "jobs/KvNotifyXml.h"
#endif
#include "components/KvRadioButton.h"
#include "components/KvRadioGroup.h"
#include "components/KvSpin.h"
#include "platform/Buttons.h"
#include "platform/Dialogs.h"
#include "platform/Menus.h"
#include "platform/PageControl.h"

#include <QHostInfo>

#include <cmath>

namespace kv {
namespace {

using test::MessageBoxRecorder;
using namespace jobtest;

// The base fixture unchanged; its clock reads 2004-03-15 10:20:30.
class BaseOptTest : public BaseOptFixture {};

bool SameMoment(const Variant& value, TDateTime expected) {
    // TDateTime counts days, so 1/86400/2 is half a second. The value must also be of Date type.
    return value.Type() == VarType::Date && std::fabs(value.ToDouble() - expected) < 1.0 / 86400 / 2;
}

TEST(BaseOptComputerNameTest, HostNameCutToFifteen) {
    // A bare TfrmBaseOpt with no owner, freed by hand.
    TfrmBaseOpt* form = TForm::Create<TfrmBaseOpt>(nullptr);
    const QString host = QHostInfo::localHostName();
    // An empty host name gives "Unknown", and a longer one is cut to its first 15 characters.
    const QString expected = host.isEmpty() ? QStringLiteral("Unknown") : host.left(15);
    EXPECT_EQ(form->ComputerName(), expected);
    EXPECT_LE(form->ComputerName().size(), 15);
    form->Free();
}

// ---- the environment entries ---------------------------------------------------------------

TEST_F(BaseOptTest, EnvironmentEntriesOfEachGenerationMode) {
    struct Case {
        const char* name;
        std::function<void(TfrmJOB001*)> choose;
        std::int32_t mode;
        TDateTime moment;
    };
    const TDateTime building = At(2004, 3, 15, 10, 20, 30);  // the fixture's clock
    // Queue and real time take the clock's moment, while timed takes the typed day and time.
    const Case cases[] = {
        {"queue", [](TfrmJOB001*) {}, 0, building},
        // The time inputs play no part in real time, even when they hold nothing.
        {"real time",
         [](TfrmJOB001* f) {
             f->rdoRealTime->SetChecked(true);
             // An empty hour and minute 99 would be refused in timed mode, as the next test shows;
             // here they are ignored.
             f->SetTimeInputs(QString(), u"99"_s, QString());
         },
         1, building},
        {"timed",
         [](TfrmJOB001* f) {
             f->rdoExceptTime->SetChecked(true);
             TypeDate(f, f->edDate, u"20240229"_s);
             f->SetTimeInputs(u"23"_s, u"59"_s, u"59"_s);
         },
         2, At(2024, 2, 29, 23, 59, 59)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxRecorder boxes;
        QPointer<TfrmJOB001> form = Job();
        c.choose(form);
        const std::int64_t before = JobCount();
        form->btnOk->Click();
        ASSERT_EQ(JobCount(), before + 1) << S(form->Messages().MessageCodes());
        EXPECT_EQ(form->ResultCode(), 1);
        const Variant request = StoredRequest(form);
        ASSERT_TRUE(request.IsArray());
        // Three parts for a one-off job, with thirteen environment entries.
        EXPECT_EQ(request.HighBound(), 2);
        const Variant& env = request[0];
        ASSERT_EQ(env.HighBound(), 12);
        EXPECT_EQ(env[2], Variant(std::int32_t{12}));
        EXPECT_EQ(env[9], Variant("R"));
        // Modes 0, 1 and 2 for queue, real time and timed.
        EXPECT_EQ(env[10], Variant(c.mode));
        EXPECT_TRUE(SameMoment(env[11], c.moment)) << env[11].ToDouble();
#if KV_EDITION >= 9
        // The notice entry is empty while the notice box is unchecked.
        EXPECT_EQ(env[12], Variant(""));
#endif
        // The job number was reported and the form closes after it.
        ASSERT_EQ(boxes.Texts().size(), 1u);
        // The single box ends with the job number.
        EXPECT_TRUE(boxes.Texts()[0].endsWith(form->ResultData().ToString().c_str()));
        Drain();
        // Once the events are drained, the form has closed itself.
        EXPECT_TRUE(form.isNull());
    }
}

TEST_F(BaseOptTest, UnreadableRunTimeIsRefusedAndNothingSent) {
    struct Case {
        const char* name;
        const char* day;
        const char* hour;
    };
    // An emptied hour, an hour of 24 and no day typed at all.
    const Case cases[] = {{"hour emptied", "20240229", ""}, {"hour 24", "20240229", "24"}, {"no day", "", "10"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxRecorder boxes;
        QPointer<TfrmJOB001> form = Job();
        form->rdoExceptTime->SetChecked(true);
        if (*c.day) TypeDate(form, form->edDate, QString::fromLatin1(c.day));
        form->SetTimeInputs(QString::fromLatin1(c.hour), u"59"_s, u"59"_s);
        const std::int64_t before = JobCount();
        // The required check does not stop an empty day here: the form is not
        // shown, so the check of the button itself is what runs.
        form->btnOkClick(form->btnOk);
        EXPECT_EQ(JobCount(), before);
        // Each case records the same error 000005 with both labels.
        EXPECT_TRUE(form->Messages().MessageCodes().contains(u"E;000005;执行日期;执行时间"_s))
            << S(form->Messages().MessageCodes());
        EXPECT_EQ(form->ResultCode(), 0);
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_TRUE(boxes.Texts()[0].startsWith(u"日期或时间格式不正确"_s));
        form->Destroy();
        Drain();
    }
}

// ---- answers that are no job number ----------------------------------------------------------

TEST_F(BaseOptTest, FailedAnswersKeepTheFormAndSayWhy) {
    struct Case {
        const char* name;
        const char* answer;
        bool requestRaises;
        bool descriptionRaises;
        const char* said;
    };
    // The fake answers with each text. ERROR in any letter case, an empty answer or a blank one
    // all count as failures, as do the cases that raise.
    const Case cases[] = {
        {"ERROR", "ERROR", false, false, "disk full"},
        {"error in lower case", "error", false, false, "disk full"},
        {"Error mixed", "Error", false, false, "disk full"},
        {"empty answer", "", false, false, "disk full"},
        {"blank answer", "   ", false, false, "disk full"},
        {"request raises", "", true, false, "disk full"},
        // The server failing again on ErrorDescript: the first error is kept.
        {"both raise", "", true, true, "connection reset by the server"},
        {"description raises", "ERROR", false, true, "the server has gone away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxRecorder boxes;
        QPointer<TfrmJOB001> form = Job();
        // A fake counter replaces the server, and its flags make the request or the description
        // call throw.
        auto fake = std::make_shared<TFakeCounter>();
        fake->Answer = c.answer;
        fake->RequestRaises = c.requestRaises;
        fake->DescriptionRaises = c.descriptionRaises;
        form->UseServer(Variant(DispatchPtr(fake)));
        form->btnOk->Click();
        // Exactly one request: a failure is not retried.
        EXPECT_EQ(fake->Requests, 1);
        EXPECT_EQ(form->ResultCode(), 0);
        EXPECT_FALSE(form->Submitted());
        // Error 000013 carries the text the form got, which is the said field of each case.
        EXPECT_TRUE(form->Messages().MessageCodes().contains(u"E;000013;"_s + QString::fromUtf8(c.said)))
            << S(form->Messages().MessageCodes());
        ASSERT_EQ(boxes.Texts().size(), 1u);
        Drain();
        // The form stays open after a failure.
        ASSERT_FALSE(form.isNull());
        // Cancel after a failure: nothing was registered.
        form->btnCancel->Click();
        // Cancel reports 2, since nothing was registered.
        EXPECT_EQ(form->ResultCode(), 2);
        Drain();
    }
}

TEST_F(BaseOptTest, AJobNumberIsReportedOrOnlyRecorded) {
    for (const bool show : {true, false}) {
        SCOPED_TRACE(show);
        MessageBoxRecorder boxes;
        QPointer<TfrmJOB001> form = Job();
        auto fake = std::make_shared<TFakeCounter>();
        fake->Answer = "00000042";
        form->UseServer(Variant(DispatchPtr(fake)));
        // Mode 2 of a host request asks for no job message.
        if (!show) form->ApplyHostRequest(Variant::ArrayOf({Variant(true), Variant::ArrayOf({Variant(std::int32_t{2})})}));
        form->btnOk->Click();
        EXPECT_EQ(form->ResultCode(), 1);
        EXPECT_EQ(form->ResultData(), Variant("00000042"));
        // The number is recorded as I;000004, or as I;-000004 when no box is shown.
        EXPECT_TRUE(form->Messages().MessageCodes().contains(show ? u"I;000004;00000042"_s : u"I;-000004;00000042"_s));
        EXPECT_EQ(boxes.Texts().size(), show ? 1u : 0u);
        Drain();
    }
}

// ---- exit or stay, Cancel -----------------------------------------------------------------------

TEST_F(BaseOptTest, StayModeSubmitsAgainAndCancelKeepsTheJob) {
    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Job();
    const std::int64_t before = JobCount();
    // The stay entry both selects stay mode and submits.
    form->miOKNoExit->Click();
    EXPECT_FALSE(form->ExitAfterSubmit());
    ASSERT_EQ(JobCount(), before + 1);
    const Variant first = form->ResultData();
    Drain();
    ASSERT_FALSE(form.isNull());
    // The same inputs, a second job.
    form->btnOk->Click();
    ASSERT_EQ(JobCount(), before + 2);
    // Each submission gets a new job number.
    EXPECT_NE(form->ResultData(), first);
    Drain();
    ASSERT_FALSE(form.isNull());
    // The host must not read "cancelled" for the jobs this form registered.
    form->btnCancel->Click();
    // Cancel after registering jobs reports 1, not 2.
    EXPECT_EQ(form->ResultCode(), 1);
    Drain();
    EXPECT_TRUE(form.isNull());

    // Choosing "exit" submits at once and closes.
    QPointer<TfrmJOB001> other = Job();
    other->miOKNoExit->Click();
    other->miOKExit->Click();
    EXPECT_TRUE(other->ExitAfterSubmit());
    // Four jobs in all: the stay click and the exit click on the second form each submitted one.
    EXPECT_EQ(JobCount(), before + 4);
    Drain();
    EXPECT_TRUE(other.isNull());
}

TEST_F(BaseOptTest, CancelWithoutSubmittingIsCancelled) {
    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Job();
    form->btnCancel->Click();
    // With nothing submitted, Cancel reports 2 and the form closes.
    EXPECT_EQ(form->ResultCode(), 2);
    Drain();
    EXPECT_TRUE(form.isNull());
}

// ---- required fields by mode ---------------------------------------------------------------------

TEST_F(BaseOptTest, RequiredFieldsFollowTheGenerationMode) {
    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Job();
    // The report's own required inputs, one of them painted only.
    form->SetRequiredFields(u"edEmp,edMonth;N"_s);
    struct Step {
        const char* name;
        std::function<void(TfrmJOB001*)> act;
        const char* expected;
    };
    // The steps act on one form in order, and each expected string is compared whole, so order
    // counts. Periodic mode puts meDay and meStartDate first, while later period choices append
    // their inputs after the report's, with edDate last.
    const Step steps[] = {
        {"timed", [](TfrmJOB001* f) { f->rdoExceptTime->SetChecked(true); }, "edDate,edEmp,edMonth;N"},
        {"queue", [](TfrmJOB001* f) { f->rdoQueue->SetChecked(true); }, "edEmp,edMonth;N"},
        {"real time", [](TfrmJOB001* f) { f->rdoRealTime->SetChecked(true); }, "edEmp,edMonth;N"},
        {"periodic", [](TfrmJOB001* f) { PressPeriod(f, true); }, "meDay,meStartDate,edDate,edEmp,edMonth;N"},
        {"weekly", [](TfrmJOB001* f) { f->rdoEveryWeek->SetChecked(true); },
         "edEmp,edMonth;N,meWeek,meStartDate,edDate"},
        {"monthly on a weekday",
         [](TfrmJOB001* f) {
             f->rdoEveryMonth->SetChecked(true);
             // Monthly on a weekday: meMonth_M2 takes the place of meWeek.
             f->rdomonth_2->SetChecked(true);
         },
         "edEmp,edMonth;N,meMonth_M2,meStartDate,edDate"},
        {"end day", [](TfrmJOB001* f) { f->rbCycleRang_3->SetChecked(true); },
         "edEmp,edMonth;N,meMonth_M2,meStartDate,meEndDate,edDate"},
        {"repetitions", [](TfrmJOB001* f) { f->rbCycleRang_2->SetChecked(true); },
         "edEmp,edMonth;N,meMonth_M2,meStartDate,meCycleRang_2,edDate"},
        {"no end", [](TfrmJOB001* f) { f->rbCycleRang_1->SetChecked(true); },
         "edEmp,edMonth;N,meMonth_M2,meStartDate,edDate"},
        {"periodic released", [](TfrmJOB001* f) { PressPeriod(f, false); }, "edEmp,edMonth;N"},
        // The report replacing its list keeps the job layer's inputs.
        {"timed again", [](TfrmJOB001* f) { f->rdoExceptTime->SetChecked(true); }, "edDate,edEmp,edMonth;N"},
        {"report's own list", [](TfrmJOB001* f) { f->SetRequiredFields(u"edDay"_s); }, "edDay,edDate"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(form);
        // After each step the whole list must match.
        EXPECT_EQ(form->RequiredFields(), QString::fromLatin1(step.expected));
    }
    // None of the steps shows a box.
    EXPECT_TRUE(boxes.Texts().empty());
    form->Destroy();
}

// A failed required check on OK while the periodic button is down keeps periodic
// mode, so the next OK cannot go out as a one-off job.
TEST_F(BaseOptTest, FailedRequiredCheckKeepsPeriodicMode) {
    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Job();
    form->SetRequiredFields(u"edEmp"_s);
    // Pressing the periodic button with the input empty is taken back.
    form->edEmp->SetTextValue(QString());
    // Pressing is refused while edEmp is empty: the button stays up, the page stays hidden and one
    // box is shown.
    PressPeriod(form, true);
    EXPECT_FALSE(form->btnPeriod->Down());
    EXPECT_FALSE(form->tsPeriodOption->TabVisible());
    ASSERT_EQ(boxes.Texts().size(), 1u);

    form->edEmp->SetTextValue(u"E0001"_s);
    PressPeriod(form, true);
    ASSERT_TRUE(form->btnPeriod->Down());
    const QString required = form->RequiredFields();
    // Emptied after pressing, so the OK below fails the required check.
    form->edEmp->SetTextValue(QString());
    const std::int64_t before = JobCount();
    form->btnOk->Click();
    EXPECT_EQ(JobCount(), before);
    EXPECT_EQ(boxes.Texts().size(), 2u);
    // Periodic state is unchanged after the failed OK: the button is still down, the page shown,
    // the group disabled, timed chosen and the required list the same.
    EXPECT_TRUE(form->btnPeriod->Down());
    EXPECT_TRUE(form->tsPeriodOption->TabVisible());
    EXPECT_FALSE(form->grpGenTime->Enabled());
    EXPECT_TRUE(form->rdoExceptTime->Checked());
    EXPECT_EQ(form->RequiredFields(), required);

    // Filled in, the next OK submits the periodic job.
    form->edEmp->SetTextValue(u"E0001"_s);
    form->btnOk->Click();
    ASSERT_EQ(JobCount(), before + 1) << S(form->Messages().MessageCodes());
    const Variant request = StoredRequest(form);
    // A lower-case "r": the job went out as periodic.
    EXPECT_EQ(request[0][9], Variant("r"));
    Drain();
}

// ---- scheme properties ------------------------------------------------------------------------------

TEST_F(BaseOptTest, SchemePropertiesByControlKind) {
    MessageBoxRecorder boxes;
    // Job takes a callback that adds a page of controls to the form. The scheme list below covers
    // those controls too.
    QPointer<TfrmJOB001> form = Job([](TfrmJOB001* f) {
        auto* page = CreateNamed<TTabSheet>(f, u"tsMore"_s);
        page->SetPageControl(f->pgOption);
        int top = 4;
        auto place = [&](auto* control) {
            control->SetParent(page);
            control->SetBounds(8, top, 120, 21);
            top += 24;
        };
        place(CreateNamed<TEdit>(f, u"e1"_s));
        place(CreateNamed<TMaskEdit>(f, u"m1"_s));
        place(CreateNamed<TKvSpinEdit>(f, u"s1"_s));
        place(CreateNamed<TComboBox>(f, u"c1"_s));
        place(CreateNamed<TKvRadioGroup>(f, u"g1"_s));
        place(CreateNamed<TCheckBox>(f, u"k1"_s));
        place(CreateNamed<TBitCheckBox>(f, u"b1"_s));
        place(CreateNamed<TRadioButton>(f, u"r1"_s));
        place(CreateNamed<TKvRadioButton>(f, u"kr1"_s));  // not a standard radio button
        place(CreateNamed<TMemo>(f, u"memo1"_s));         // memos are not stored
        place(CreateNamed<TEdit>(f, QString()));           // nameless
        auto* panel = CreateNamed<TSelectPanel>(f, u"sp2"_s);
        panel->SetParent(page);
        panel->SetBounds(140, 4, 300, 90);
        // The system page's own inputs are never part of a scheme.
        CreateNamed<TEdit>(f, u"eSystem"_s)->SetParent(f->tsOption2);
    });
    // Each entry is name.property, ending with ";". The property follows the kind: text,
    // itemindex, checked or style. The fixture's inputs come first, then the added ones in
    // creation order. kr1, memo1, the nameless edit and eSystem are absent.
    EXPECT_EQ(form->SchemeFieldList(),
              u"edEmp.text;edDay.text;sp01.style;edMonth.text;"
              u"e1.text;m1.text;s1.text;c1.itemindex;g1.itemindex;k1.checked;b1.checked;r1.checked;sp2.style;"_s);
    EXPECT_TRUE(form->pnlCondition->Visible());
    // The rights were asked for this user and program at opening.
    ASSERT_EQ(form->RightsFields().size(), 6);
    EXPECT_EQ(form->RightsFields()[0], u"TST001"_s);
    form->Destroy();
}

// ---- the notice entry ------------------------------------------------------------------------------

#if KV_EDITION >= 9
TEST_F(BaseOptTest, CheckingTheNoticeNamesTheSubmittingUser) {
    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Job();
    // The list starts empty before the box is checked.
    EXPECT_TRUE(form->RecipientsXml().isEmpty());
    form->chkNotify->SetChecked(true);
    // The click handler is called after SetChecked, as a user's click would run it.
    form->chkNotifyClick(form->chkNotify);
    EXPECT_TRUE(form->btnNotify->Enabled());
    // Checking fills in the default list for the submitting user DS.
    EXPECT_EQ(form->RecipientsXml(), DefaultRecipientsXml(u"DS"_s));
    EXPECT_TRUE(form->RecipientsXml().contains(u"ID=\"DS\""_s)) << S(form->RecipientsXml());
    form->btnOk->Click();
    const Variant request = StoredRequest(form);
    ASSERT_TRUE(request.IsArray()) << S(form->Messages().MessageCodes());
    // The list is sent as environment entry 12.
    EXPECT_EQ(QString::fromStdString(request[0][12].ToString()), DefaultRecipientsXml(u"DS"_s));
    Drain();
}

// The recipient dialog opens with the form's list and the company's portal
// settings; OK takes its list, Cancel keeps the one before.
TEST_F(BaseOptTest, TheRecipientDialogEditsTheList) {
    QPointer<TfrmJOB001> form = Job();
    form->chkNotify->SetChecked(true);
    form->chkNotifyClick(form->chkNotify);
    const QString before = form->RecipientsXml();
    struct Case {
        const char* name;
        bool confirm;
    };
    std::vector<QString> seen;
    std::vector<QString> boxes;
    for (const Case c : {Case{"cancel", false}, Case{"confirm", true}}) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        // The driver answers the notice dialog and any message box, and the previous driver is
        // restored after the call.
        const ModalDriver previous = SetModalDriver([&](TForm& modal) {
            if (auto* dialog = qobject_cast<TfrmNotify*>(&modal)) {
                ++runs;
                // Row 0's ID shows the dialog opened with the form's current list.
                seen.push_back(dialog->Rows().at(0)[rcID]);
                // The company does not run the portal: system users are offered.
                EXPECT_FALSE(dialog->PortalInUse());
                // The name in row 1 of the grid is changed before the dialog closes.
                dialog->grReceive->SetCells(rcName, 1, u"王小明"_s);
                (c.confirm ? dialog->BitBtn1 : dialog->BitBtn2)->Click();
                return;
            }
            if (auto* box = qobject_cast<TMessageForm*>(&modal)) {
                boxes.push_back(box->MessageLabel()->Caption());
                // Any box is recorded and confirmed; none is expected.
                modal.SetModalResult(mrOk);
            }
        });
        form->btnNotifyClick(form->btnNotify);
        SetModalDriver(previous);
        EXPECT_EQ(runs, 1);
        // The portal startup setting is "N" and no service address is set.
        EXPECT_EQ(form->PortalStartup(), u"N"_s);
        EXPECT_TRUE(form->PortalServiceAddress().isEmpty());
        if (c.confirm)
            EXPECT_EQ(form->RecipientsXml(), kRecipientsDeclaration + uR"(<Root><R1 ID="DS" Name="王小明" Msg="YNN"/></Root>)"_s);
        else
            EXPECT_EQ(form->RecipientsXml(), before);
    }
    // DS both times: the cancelled edit left the list unchanged.
    EXPECT_EQ(seen, (std::vector<QString>{u"DS"_s, u"DS"_s}));
    EXPECT_TRUE(boxes.empty());
    form->Destroy();
}

TEST_F(BaseOptTest, NoticeEntryCarriesTheRecipientsWhenChecked) {
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked);
        MessageBoxRecorder boxes;
        QPointer<TfrmJOB001> form = Job();
        const QString xml = u"<?xml version=\"1.0\"?><Root><R1 ID=\"DS\" Name=\"\" Msg=\"YNN\"/></Root>"_s;
        form->SetRecipientsXml(xml);
        form->chkNotify->SetChecked(checked);
        form->chkNotifyClick(form->chkNotify);
        EXPECT_EQ(form->btnNotify->Enabled(), checked);
        form->btnOk->Click();
        const Variant request = StoredRequest(form);
        ASSERT_TRUE(request.IsArray());
        // When unchecked, an empty string goes out even though a list was set.
        EXPECT_EQ(request[0][12], Variant(checked ? xml.toStdString() : std::string()));
        Drain();
    }
}
#else
TEST_F(BaseOptTest, NoticeKindsAreOneNumber) {
    struct Case {
        bool message;
        bool pager;
        std::int32_t expected;
    };
    // No notice sends 1, a message 2, the pager 3 and both 4.
    const Case cases[] = {{false, false, 1}, {true, false, 2}, {false, true, 3}, {true, true, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        MessageBoxRecorder boxes;
        QPointer<TfrmJOB001> form = Job();
        EXPECT_TRUE(form->grpAlarm->Visible());
        form->chkAlarm->SetChecked(c.message);
        form->chkKvPager->SetChecked(c.pager);
        form->btnOk->Click();
        const Variant request = StoredRequest(form);
        ASSERT_TRUE(request.IsArray());
        EXPECT_EQ(request[0][12], Variant(c.expected));
        Drain();
    }
}
#endif

}  // namespace
}  // namespace kv
