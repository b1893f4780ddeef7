// The periodic page of the job layer: the request of a periodic job (kind letter,
// run time, period and dynamic-field arrays, shifted values), the end-day checks,
// the input repairs, and the preview of the coming runs.
#include "BaseOptFixture.h"
#include "DaemonProcess.h"

#include "FormTestSupport.h"
#include "LookupDialogs.h"
#include "WidgetTestSupport.h"

#include "components/KvRadioButton.h"
#include "components/KvSpin.h"
#include "language/LibRTTI.h"
#include "platform/Buttons.h"
#include "platform/ListView.h"
#include "platform/Menus.h"
#include "platform/PageControl.h"

#include <QWidget>

#include <cmath>

namespace kv {
namespace {

using test::MessageBoxRecorder;
using namespace jobtest;

// Separator between the parts of a dynamic field record; the tests split, count and join on it. A
// stored record holds eight parts (seven separators), and the copy that is sent holds nine,
// because the option index is added to it.
const QChar kEtx(3);

// Every test here runs against a clock pinned to Wednesday 2024-05-15 09:00. So the start day
// defaults to 20240515, and a weekly Friday job first runs on the 17th.
class BaseOptPeriodTest : public BaseOptFixture {
protected:
    void SetUp() override {
        // The base setup runs first, and the clock set after it replaces the base fixture's clock,
        // which BaseOptTest reads as 2004-03-15 10:20:30.
        BaseOptFixture::SetUp();
        // A Wednesday morning.
        SetClock([] { return At(2024, 5, 15, 9, 0, 0); });
    }

    // A job form in periodic mode.
    TfrmJOB001* Periodic() {
        // Job() builds the form. Pressing the periodic button shows the periodic page and turns
        // the request into a five-part periodic one.
        TfrmJOB001* form = Job();
        PressPeriod(form, true);
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void, and this helper returns the form.
        EXPECT_TRUE(form->btnPeriod->Down());
        return form;
    }

    // Selects dynamic field `index` and edits it as the user does: entering the
    // inputs, then setting them.
    static void EditSingle(TfrmJOB001* f, int index, int n1, int unit, int mode, int n2) {
        // Each SetItemIndex is followed by its change handler, as a user's pick would be, so the
        // form reacts to the choice before the next input is set.
        f->cbocondition->SetItemIndex(index);
        f->cboconditionChange(f->cbocondition);
        // Checking the box marks the field as dynamic, and its record then carries "Y" as the
        // third part, as the requests below show.
        f->edChangeDate->SetChecked(true);
        // The enter handler runs before the text changes, as focusing the input would run it.
        f->seDay1Enter(f->seDay1);
        // The record lists the four numbers in the order n1, unit, mode, n2, right after "Y". For
        // (0, 1, 2, 0) the parts are 0, 1, 2, 0.
        f->seDay1->SetTextValue(QString::number(n1));
        f->cboDay1->SetItemIndex(unit);
        // The first spin edit's change handler is passed the unit combo as its sender.
        f->seDay1Change(f->cboDay1);
        f->cboDay2->SetItemIndex(mode);
        f->cboDay2Change(f->cboDay2);
        f->seDay2->SetTextValue(QString::number(n2));
    }
    // The same steps on the begin half of a range field. The end half stays unchecked, which shows
    // in the record as "N" followed by four zeros.
    static void EditRangeBegin(TfrmJOB001* f, int index, int n1, int unit, int mode, int n2) {
        f->cbocondition->SetItemIndex(index);
        f->cboconditionChange(f->cbocondition);
        f->spChangeDate_B->SetChecked(true);
        f->seDay_B1Enter(f->seDay_B1);
        f->seDay_B1->SetTextValue(QString::number(n1));
        f->cboDay_B1->SetItemIndex(unit);
        f->seDay_B1Change(f->cboDay_B1);
        f->cboDay_B2->SetItemIndex(mode);
        f->cboDay_B2Change(f->cboDay_B2);
        f->seDay_B2->SetTextValue(QString::number(n2));
    }
    // The weekday is a combo index: 5 is Friday and 1 is Monday in the tests below. RefreshPreview
    // rebuilds the preview list from these inputs, and the preview tests read it afterwards.
    static void Weekly(TfrmJOB001* f, int every, int weekday) {
        f->rdoEveryWeek->SetChecked(true);
        f->meWeek->SetTextValue(QString::number(every));
        f->cboDayofWeek->SetItemIndex(weekday);
        f->RefreshPreview();
    }
};

// ---- the request ---------------------------------------------------------------------------------

TEST_F(BaseOptPeriodTest, WeeklyJobSendsPeriodDynamicFieldsAndShiftedValues) {
    // Records the message boxes instead of showing them, so the OK path runs without a user.
    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Periodic();
    // The three options of the date input, in order: a single day (edDay), a range (sp01) and a
    // month (edMonth), as the records below name them.
    ASSERT_EQ(form->cbocondition->Items()->Count(), 3);
    EXPECT_EQ(form->cbocondition->Items()->Strings(0), u"日期"_s);
    EXPECT_EQ(form->cbocondition->Items()->Strings(1), u"期间"_s);
    EXPECT_EQ(form->cbocondition->Items()->Strings(2), u"月份"_s);
    EXPECT_TRUE(form->grpDynamic->Enabled());
    // The start day defaults to the clock's day, written in the form's date style.
    EXPECT_EQ(form->meStartDate->Text(), StoredDateText(u"20240515"_s, form->DateStyle()));

    Weekly(form, 1, 5);  // Fridays
    form->sePeriodHour->SetTextValue(u"8"_s);
    form->sePeriodMin->SetTextValue(u"30"_s);
    EditSingle(form, 0, 0, 1, 2, 0);       // the month's last day
    EditRangeBegin(form, 1, -1, 1, 1, 0);  // the first day of the month before
    EditSingle(form, 2, -1, 1, 0, 0);      // the month before

    // Counting jobs before OK proves that exactly one job is stored. The message codes are printed
    // if the submission fails.
    const std::int64_t before = JobCount();
    form->btnOk->Click();
    ASSERT_EQ(JobCount(), before + 1) << S(form->Messages().MessageCodes());
    const Variant request = StoredRequest(form);
    // Five parts, with the option values at 2, the period at 3 and the dynamic fields at 4. A
    // one-off job sends three parts (HighBound 2).
    ASSERT_EQ(request.HighBound(), 4);
    const Variant& env = request[0];
    // A lower-case "r" marks a periodic job, while a one-off job sends "R".
    EXPECT_EQ(env[9], Variant("r"));
    // Mode 2 is the timed mode. Its moment is the first run: the clock says Wednesday, so it is
    // the next Friday, the 17th, at the typed 08:30.
    EXPECT_EQ(env[10], Variant(std::int32_t{2}));
    EXPECT_EQ(env[11].Type(), VarType::Date);
    EXPECT_NEAR(env[11].ToDouble(), At(2024, 5, 17, 8, 30, 0), 1e-6);
    // The same first run day as yyyymmdd text; the dynamic dates below are shifted from it.
    EXPECT_EQ(form->FirstRunDay(), u"20240517"_s);

    // The period: time, recurrence (numbers as their texts), range.
    const Variant& period = request[3];
    EXPECT_EQ(period[0], Variant("Y"));
    // The hour typed as "8" and the minute "30" go out zero-padded as "08:30".
    EXPECT_EQ(period[1], Variant("08:30"));
    // Kind 1 with the every-weeks count as the text "1" and the weekday index 5 as a number.
    EXPECT_EQ(period[2], Variant::ArrayOf({Variant(std::int32_t{1}), Variant::ArrayOf({Variant("1"), Variant(std::int32_t{5})})}));
    // The start day and the number 0, sent while no end day is given.
    EXPECT_EQ(period[3], Variant::ArrayOf({Variant("20240515"), Variant(std::int32_t{0})}));

    // The dynamic fields, each with the option index it stands for.
    const Variant& dynamic = request[4];
    // Element 0 counts the fields and one string per field follows, so HighBound equals that
    // count.
    ASSERT_EQ(dynamic.HighBound(), 3);
    EXPECT_EQ(dynamic[0], Variant(std::int32_t{3}));
    const QString e = kEtx;
    // Nine parts: the stored eight plus the option index 2, the slot of edDay's value in
    // request[2].
    EXPECT_EQ(QString::fromStdString(dynamic[1].ToString()), QStringList({"1", "edDay", "Y", "0", "1", "2", "0", "D", "2"}).join(e));
    // Fourteen parts: the begin half "Y -1 1 1 0", the unchecked end half "N 0 0 0 0", then "D"
    // and index 3.
    EXPECT_EQ(QString::fromStdString(dynamic[2].ToString()),
              QStringList({"0", "sp01", "Y", "-1", "1", "1", "0", "N", "0", "0", "0", "0", "D", "3"}).join(e));
    // The month field carries "M" where the day and range fields carry "D", and its option index
    // is 4.
    EXPECT_EQ(QString::fromStdString(dynamic[3].ToString()), QStringList({"1", "edMonth", "Y", "-1", "1", "0", "0", "M", "4"}).join(e));

    // The option values shifted to the first run day; the range's end kept.
    const Variant& values = request[2];
    // An option that is not a dynamic date goes out as entered.
    EXPECT_EQ(values[1], Variant("E0001"));
    // Offset 0 with the month's last day: the run on 20240517 gives 20240531.
    EXPECT_EQ(values[2], Variant("20240531"));
    // Offset -1 with the month's first day: the month before May gives 20240401. Only the begin
    // half is shifted.
    EXPECT_EQ(values[3][1], Variant("20240401"));
    // The end that is not shifted keeps the text it was stored with, in the form's date style, not
    // as yyyymmdd.
    EXPECT_EQ(QString::fromStdString(values[3][2].ToString()), StoredDateText(u"20240131"_s, form->DateStyle()));
    // The month before May goes out as "202404", year and month only.
    EXPECT_EQ(values[4], Variant("202404"));
    // The stored records keep no index: it goes only into the copy that is sent.
    EXPECT_EQ(form->DynamicFields()[0].count(kEtx), 7);
    // Drain lets the form's pending events run, among them its close after OK.
    Drain();
}

TEST_F(BaseOptPeriodTest, StayModeDoesNotAppendTheOptionIndexTwice) {
    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Periodic();
    // Offset 0, unit 0, mode 0, last number 1: the value checked at the end is one day after the
    // run day.
    EditSingle(form, 0, 0, 0, 0, 1);
    const std::int64_t before = JobCount();
    // Submits and keeps the form open, so the same stored records are sent a second time.
    form->miOKNoExit->Click();
    ASSERT_EQ(JobCount(), before + 1) << S(form->Messages().MessageCodes());
    // If the index were added to the stored record on each send, this second copy would come out
    // with ten and fifteen parts.
    form->btnOk->Click();
    ASSERT_EQ(JobCount(), before + 2) << S(form->Messages().MessageCodes());
    const Variant dynamic = StoredRequest(form)[4];
    EXPECT_EQ(QString::fromStdString(dynamic[1].ToString()).split(kEtx).size(), 9);
    EXPECT_EQ(QString::fromStdString(dynamic[2].ToString()).split(kEtx).size(), 14);
    // The first run day (today, every day) plus one day.
    EXPECT_EQ(StoredRequest(form)[2][2], Variant("20240516"));
    // Stay mode leaves the form open after OK as well, so it is destroyed by hand.
    form->Destroy();
    Drain();
}

// A dynamic date that cannot be applied stops the submission: sending the values
// unshifted (or none at all) would run the job for other dates than chosen.
TEST_F(BaseOptPeriodTest, DynamicDatesThatCannotBeAppliedStopTheSubmission) {
    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Periodic();
    EditRangeBegin(form, 1, -1, 1, 1, 0);
    // The panel now lists codes: its value is no date range to shift.
    form->sp01->SetStyle(TSelectPanel::sp_Discrete);
    const std::int64_t before = JobCount();
    form->btnOk->Click();
    // No job is stored, the result stays 0 and error 000030 is recorded, with a single box shown.
    EXPECT_EQ(JobCount(), before);
    EXPECT_EQ(form->ResultCode(), 0);
    EXPECT_TRUE(form->Messages().MessageCodes().contains(u"E;000030;"_s)) << S(form->Messages().MessageCodes());
    ASSERT_EQ(boxes.Texts().size(), 1u);
    // The preview says why as well.
    form->RefreshPreview();
    // The preview's reason label shows as well.
    EXPECT_TRUE(form->lblPreviewReason->Visible());
    // Back to a range, the job goes out.
    form->sp01->SetStyle(TSelectPanel::sp_Range);
    TypeDate(form, form->sp01->BeginEdit(), u"20240101"_s);
    TypeDate(form, form->sp01->EndEdit(), u"20240131"_s);
    form->btnOk->Click();
    EXPECT_EQ(JobCount(), before + 1) << S(form->Messages().MessageCodes());
    Drain();
}

// The same job through the daemon's socket: the request crosses the wire
// encoding and arrives as the dialog built it.
TEST_F(BaseOptPeriodTest, APeriodicJobOverTcpArrivesInTheDaemonsStore) {
    // A separate daemon process with its own SQLite file under the test root; that file is opened
    // by path after the daemon stops.
    test::DaemonProcess daemon(test::DaemonProcess::Program{QString::fromStdString(test::AppServerDaemon())}, Q(Root() + "/daemon.sqlite"));
    const int port = daemon.Port();
    // Port 0 means the daemon did not come up, and its errors are printed.
    ASSERT_NE(port, 0) << S(daemon.Errors());
    // Any address but "127.0.0.1" goes over the socket.
    WriteInstallation(true, "localhost", port);

    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Periodic();
    // Confirms that the form did not pick the in-process server, so the request really crosses the
    // socket.
    EXPECT_FALSE(form->InProcessServer());
    Weekly(form, 1, 5);
    EditSingle(form, 0, 0, 1, 2, 0);
    form->btnOk->Click();
    // Result 1 is success, and the job number comes back as the result data.
    EXPECT_EQ(form->ResultCode(), 1) << S(form->Messages().MessageCodes());
    const std::string jobNo = form->ResultData().ToString();
    // Events are drained and the daemon stopped before its database file is opened below.
    Drain();
    daemon.Stop();

    appserver::TReportCounterStore store(Root() + "/daemon.sqlite");
    // Looks the job up by the number the dialog reported.
    const std::optional<appserver::JobRecord> job = store.Job(jobNo);
    ASSERT_TRUE(job.has_value()) << jobNo;
    EXPECT_EQ(job->kind, "r");
    EXPECT_EQ(job->mode, 2);
    // The store keeps kind and mode as columns and the request in wire encoding, decoded here.
    const Variant request = wire::DecodeVariant(job->request);
    ASSERT_EQ(request.HighBound(), 4);
    // The period and the dynamic record come through the encoding equal to the in-process ones,
    // numbers and texts alike.
    EXPECT_EQ(request[3][2], Variant::ArrayOf({Variant(std::int32_t{1}), Variant::ArrayOf({Variant("1"), Variant(std::int32_t{5})})}));
    EXPECT_EQ(QString::fromStdString(request[4][1].ToString()),
              QStringList({"1", "edDay", "Y", "0", "1", "2", "0", "D", "2"}).join(kEtx));
    EXPECT_EQ(request[2][2], Variant("20240531"));
}

#if KV_EDITION >= 9
TEST_F(BaseOptPeriodTest, HourlyJobRunsFromNowAndItsDatesFollowToday) {
    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Periodic();
    // The hourly kind, with a fractional interval.
    form->rbEveryHour->SetChecked(true);
    form->edEveryHour->SetTextValue(u"1.5"_s);
    // The hour 22 plays no part for an hourly job: the run moment below is the clock's 09:00.
    form->sePeriodHour->SetTextValue(u"22"_s);
    EditSingle(form, 0, 0, 0, 0, 0);
    form->btnOk->Click();
    const Variant request = StoredRequest(form);
    ASSERT_TRUE(request.IsArray()) << S(form->Messages().MessageCodes());
    EXPECT_EQ(request[0][10], Variant(std::int32_t{2}));
    EXPECT_NEAR(request[0][11].ToDouble(), At(2024, 5, 15, 9, 0, 0), 1e-6);
    // Kind 3 with the interval as a double, 1.5 hours.
    EXPECT_EQ(request[3][2], Variant::ArrayOf({Variant(std::int32_t{3}), Variant(1.5)}));
    // An hourly job's dynamic dates follow the day of the run: today.
    EXPECT_EQ(request[2][2], Variant("20240515"));
    Drain();
}
#endif

// ---- schedules that never run ------------------------------------------------------------------

TEST_F(BaseOptPeriodTest, EndDayBeforeStartIsSaidWhenLeft) {
    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Periodic();
    // Typing an end day selects the end-day choice by itself.
    TypeDate(form, form->meEndDate, u"20240514"_s);
    EXPECT_TRUE(form->rbCycleRang_3->Checked());
    // The exit handler does the check, and 20240514 is the day before the start.
    form->meEndDateExit(form->meEndDate);
    EXPECT_TRUE(form->ValidationFailed());
    // Error 100082 is recorded with the two field labels.
    EXPECT_TRUE(form->Messages().MessageCodes().contains(u"E;100082;退出日期;开始日期"_s));
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], u"退出日期不可早于开始日期！"_s);
    // An end on the start day itself passes.
    TypeDate(form, form->meEndDate, u"20240515"_s);
    form->meEndDateExit(form->meEndDate);
    EXPECT_FALSE(form->ValidationFailed());
    // Never submitted, the form stays open and is destroyed here.
    form->Destroy();
}

TEST_F(BaseOptPeriodTest, ScheduleThatNeverRunsIsRefusedAtSubmission) {
    // Each case sets up one schedule that cannot run. OK must store no job, leave the result at 0,
    // record the given code and show a box.
    struct Case {
        const char* name;
        std::function<void(TfrmJOB001*)> set;
        const char* code;
    };
    const Case cases[] = {
        // The end lies after the start but before the first Friday.
        {"end before the first run",
         [](TfrmJOB001* f) {
             // A weekly Friday job from Wednesday the 15th first runs on the 17th, after the 16th
             // end.
             Weekly(f, 1, 5);
             TypeDate(f, f->meEndDate, u"20240516"_s);
         },
         "E;100082;"},
        // The start moved after the end once the end was checked.
        {"start moved after the end",
         [](TfrmJOB001* f) {
             // The end, the 20th, passes its exit check against the start, the 15th. Moving the
             // start to June 1 afterwards is only caught at OK.
             TypeDate(f, f->meEndDate, u"20240520"_s);
             f->meEndDateExit(f->meEndDate);
             TypeDate(f, f->meStartDate, u"20240601"_s);
         },
         "E;100082;"},
        {"no start day", [](TfrmJOB001* f) { f->meStartDate->SetTextValue(QString()); }, "E;000005;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxRecorder boxes;
        QPointer<TfrmJOB001> form = Periodic();
        c.set(form);
        const std::int64_t before = JobCount();
        // The click handler is called directly; the form is never shown.
        form->btnOkClick(form->btnOk);
        EXPECT_EQ(JobCount(), before);
        EXPECT_EQ(form->ResultCode(), 0);
        EXPECT_TRUE(form->Messages().MessageCodes().contains(QString::fromLatin1(c.code)))
            << S(form->Messages().MessageCodes());
        // At least one box is shown, with no fixed count.
        EXPECT_FALSE(boxes.Texts().empty());
        form->Destroy();
        Drain();
    }
}

// ---- the page's inputs ----------------------------------------------------------------------------

TEST_F(BaseOptPeriodTest, InputsAreRepairedWhenLeft) {
    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Periodic();
    // Each case holds the control, the way it is left, the text typed and the text expected after
    // leaving.
    struct Case {
        TWinControl* control;
        std::function<void()> leave;
        const char* typed;
        const char* repaired;
    };
    TfrmJOB001* f = form;
    // Builds a leave action that calls the control's own OnExit, as focus leaving it would.
    auto exit = [f](TWinControl* c) { return [f, c] { c->OnExit(c); }; };
    // meMonth_D is kept in 1..31 (40 becomes 31, 0 becomes 1). meDay, meWeek and meCycleRang_2
    // fall back to 1 on empty, unreadable, zero or "-0". The hour and seDay2 fall back to 0 when
    // empty.
    const Case cases[] = {
        {f->meMonth_D, exit(f->meMonth_D), "40", "31"},
        {f->meMonth_D, exit(f->meMonth_D), "31", "31"},
        {f->meMonth_D, exit(f->meMonth_D), "0", "1"},
        {f->meDay, exit(f->meDay), "", "1"},
        {f->meDay, exit(f->meDay), "abc", "1"},
        {f->meDay, exit(f->meDay), "12", "12"},
        {f->meWeek, exit(f->meWeek), "0", "1"},
        {f->meCycleRang_2, exit(f->meCycleRang_2), "-0", "1"},
        {f->sePeriodHour, exit(f->sePeriodHour), "", "0"},
        {f->seDay2, exit(f->seDay2), "", "0"},
#if KV_EDITION >= 9
        {f->edEveryHour, exit(f->edEveryHour), "0", "1"},
        {f->edEveryHour, exit(f->edEveryHour), "2.5", "2.5"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->Name().toStdString() + " <- '" + c.typed + "'");
        // Text is set through the property by name, so one loop serves edits and spin edits alike.
        SetStrPropByName(c.control, u"Text"_s, QString::fromLatin1(c.typed));
        c.leave();
        EXPECT_EQ(GetStrPropByName(c.control, u"Text"_s), QString::fromLatin1(c.repaired));
    }
#if KV_EDITION >= 9
    // Digits, backspace and one point that does not lead.
    struct Key {
        const char* text;
        int cursor;
        QChar key;
        bool kept;
    };
    // The cursor position decides a point: at 0 it would lead and is refused, and a second point
    // is refused too. A letter is refused, while backspace (8) and digits are kept.
    const Key keys[] = {{"", 0, u'5', true}, {"", 0, u'.', false}, {"2", 1, u'.', true},
                        {"2.5", 3, u'.', false}, {"2", 1, u'x', false}, {"2", 1, QChar(8), true}};
    for (const Key& k : keys) {
        f->edEveryHour->SetTextValue(QString::fromLatin1(k.text));
        f->edEveryHour->SetSelStart(k.cursor);
        QChar key = k.key;
        // The key is passed by reference, and a refused key comes back as a null char.
        f->edEveryHourKeyPress(f->edEveryHour, key);
        EXPECT_EQ(!key.isNull(), k.kept) << k.text << " + " << int(k.key.unicode());
    }
#endif
    form->Destroy();
}

TEST_F(BaseOptPeriodTest, WithoutDateOptionsTheDynamicGroupIsOffAndTheArrayEmpty) {
    // The static switch is set before the form is built.
    TfrmJOB001::WithDates = false;
    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Periodic();
    // With no date options the dynamic group is disabled and offers no fields.
    EXPECT_FALSE(form->grpDynamic->Enabled());
    EXPECT_EQ(form->cbocondition->Items()->Count(), 0);
    form->btnOk->Click();
    const Variant request = StoredRequest(form);
    ASSERT_TRUE(request.IsArray()) << S(form->Messages().MessageCodes());
    // A single element, the field count 0.
    ASSERT_EQ(request[4].HighBound(), 0);
    EXPECT_EQ(request[4][0], Variant(std::int32_t{0}));
    Drain();
}

// An input in both the date and the year-month list is one dynamic field (as a
// day), so the job is not refused for two fields on one option.
TEST_F(BaseOptPeriodTest, AnInputInBothListsIsOneDynamicField) {
    // With this switch on, an input is in both the date list and the year-month list.
    TfrmJOB001::DayAlsoMonth = true;
    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Periodic();
    // Three records, not four.
    ASSERT_EQ(form->DynamicFields().size(), 3);
    // The eighth part is "D", so the shared input counts as a day.
    EXPECT_EQ(form->DynamicFields()[0].section(kEtx, 7, 7), u"D"_s);
    EditSingle(form, 0, 0, 1, 2, 0);
    form->btnOk->Click();
    const Variant request = StoredRequest(form);
    ASSERT_TRUE(request.IsArray()) << S(form->Messages().MessageCodes());
    // Three fields go out, one per option.
    EXPECT_EQ(request[4][0], Variant(std::int32_t{3}));
    Drain();
}

TEST_F(BaseOptPeriodTest, ReleasingThePeriodicButtonSendsAOneOffJob) {
    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Periodic();
    // In periodic mode the periodic page shows and the generation-time group is disabled.
    EXPECT_TRUE(form->tsPeriodOption->TabVisible());
    EXPECT_FALSE(form->grpGenTime->Enabled());
    PressPeriod(form, false);
    EXPECT_FALSE(form->tsPeriodOption->TabVisible());
    EXPECT_TRUE(form->grpGenTime->Enabled());
    // Releasing the button brings back the group with the queue choice selected.
    EXPECT_TRUE(form->rdoQueue->Checked());
    form->rdoExceptTime->SetChecked(true);
    TypeDate(form, form->edDate, u"20240601"_s);
    form->SetTimeInputs(u"07"_s, u"00"_s, u"00"_s);
    form->btnOk->Click();
    const Variant request = StoredRequest(form);
    ASSERT_TRUE(request.IsArray()) << S(form->Messages().MessageCodes());
    // Three parts and an upper-case "R": a one-off job, run at the moment typed.
    EXPECT_EQ(request.HighBound(), 2);
    EXPECT_EQ(request[0][9], Variant("R"));
    EXPECT_NEAR(request[0][11].ToDouble(), At(2024, 6, 1, 7, 0, 0), 1e-6);
    Drain();
}

// F2 in the job's date inputs opens the host's date picker at the input's day;
// the picked day replaces the text, a picker left alone keeps it.
TEST_F(BaseOptPeriodTest, TheDateInputsTakeTheHostsDatePicker) {
    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Periodic();
    QDate started;
    QDate pick;
    // Drives the modal dialogs: any other dialog is rejected. The calendar records the day it
    // opened on and takes the pick when it is valid.
    answer = [&](QDialog& d) {
        auto* calendar = dynamic_cast<workcenter::TCalendarDialog*>(&d);
        if (!calendar) return static_cast<int>(QDialog::Rejected);
        started = calendar->SelectedDate();
        if (!pick.isValid()) return static_cast<int>(QDialog::Rejected);
        calendar->SetSelectedDate(pick);
        return static_cast<int>(QDialog::Accepted);
    };
    // The one-off run day and the period's start and end days all use the same picker.
    for (TMaskEdit* edit : {form->edDate, form->meStartDate, form->meEndDate}) {
        SCOPED_TRACE(edit->Name().toStdString());
        TypeDate(form, edit, u"20240520"_s);
        pick = QDate(2024, 6, 3);
        form->LookupControl(VK_F2, edit);
        // The picker opened on the day typed in the input.
        EXPECT_EQ(started, QDate(2024, 5, 20));
        EXPECT_EQ(edit->Text(), StoredDateText(u"20240603"_s, form->DateStyle()));
        // An invalid pick makes the hook reject, so the text stays as the earlier pick left it.
        pick = QDate();
        form->LookupControl(VK_F2, edit);
        EXPECT_EQ(edit->Text(), StoredDateText(u"20240603"_s, form->DateStyle()));
    }
    form->Destroy();
}

// The page change shows on the system page when the job first runs.
TEST_F(BaseOptPeriodTest, SystemPageShowsTheFirstRun) {
    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Periodic();
    Weekly(form, 2, 1);  // every other Monday
    form->sePeriodHour->SetTextValue(u"6"_s);
    form->sePeriodMin->SetTextValue(u"5"_s);
    form->pgOption->SetActivePage(form->tsOption2);
    // Switching to the system page through its change handler copies the first run into that
    // page's inputs.
    form->pgOptionChange(form->pgOption);
    // The 13th, the Monday of the start day's week, is past. The expected 27th is two weeks on
    // from it, not the next Monday, the 20th.
    EXPECT_EQ(form->edDate->Text(), StoredDateText(u"20240527"_s, form->DateStyle()));
    // The hour and minute are copied as typed, "6" and "5", without the zero padding the request
    // uses.
    EXPECT_EQ(form->edHour->Text(), u"6"_s);
    EXPECT_EQ(form->edMin->Text(), u"5"_s);
    form->Destroy();
}

// ---- the preview ---------------------------------------------------------------------------------------

// The rows of the preview: day, time and each dynamic field's value.
std::vector<QStringList> PreviewRows(TfrmJOB001* form) {
    // One list per row: the caption first, then the subitems, so a row reads day, time, then the
    // dynamic fields.
    std::vector<QStringList> rows;
    TListItems* items = form->lvPreview->Items();
    for (int i = 0; i < items->Count(); ++i) {
        QStringList row{items->Item(i)->Caption()};
        TStrings* sub = items->Item(i)->SubItems();
        for (int j = 0; j < sub->Count(); ++j) row << sub->Strings(j);
        rows.push_back(row);
    }
    return rows;
}

TEST_F(BaseOptPeriodTest, PreviewShowsTheComingRunsWithTheirDates) {
    // Each case sets one recurrence on top of the run time 08:30 and the month's-last-day field,
    // and lists the rows expected.
    struct Case {
        const char* name;
        std::function<void(TfrmJOB001*)> set;
        // Day, time and the first dynamic field (the month's last day of the run),
        // written by hand.
        std::vector<std::array<const char*, 3>> rows;
    };
    const Case cases[] = {
        {"every 2 days",
         [](TfrmJOB001* f) { f->meDay->SetTextValue(u"2"_s); },
         {{"2024/05/15", "08:30", "2024/05/31"},
          {"2024/05/17", "08:30", "2024/05/31"},
          {"2024/05/19", "08:30", "2024/05/31"},
          {"2024/05/21", "08:30", "2024/05/31"},
          {"2024/05/23", "08:30", "2024/05/31"},
          {"2024/05/25", "08:30", "2024/05/31"}}},
        {"weekly on Friday",
         [](TfrmJOB001* f) { Weekly(f, 1, 5); },
         {{"2024/05/17", "08:30", "2024/05/31"},
          {"2024/05/24", "08:30", "2024/05/31"},
          {"2024/05/31", "08:30", "2024/05/31"},
          {"2024/06/07", "08:30", "2024/06/30"},
          {"2024/06/14", "08:30", "2024/06/30"},
          {"2024/06/21", "08:30", "2024/06/30"}}},
        {"monthly on day 31",
         [](TfrmJOB001* f) {
             // Monthly on day 31: in 30-day months the run falls on the 30th.
             f->rdoEveryMonth->SetChecked(true);
             f->meMonth_D->SetTextValue(u"31"_s);
         },
         {{"2024/05/31", "08:30", "2024/05/31"},
          {"2024/06/30", "08:30", "2024/06/30"},
          {"2024/07/31", "08:30", "2024/07/31"},
          {"2024/08/31", "08:30", "2024/08/31"},
          {"2024/09/30", "08:30", "2024/09/30"},
          {"2024/10/31", "08:30", "2024/10/31"}}},
        {"monthly on the last Friday, 3 runs",
         [](TfrmJOB001* f) {
             f->rdoEveryMonth->SetChecked(true);
             f->rdomonth_2->SetChecked(true);
             f->cbo1Month_M2->SetItemIndex(4);
             // Item 5 of the second combo is Friday, as in Weekly. The expected 31 May, 28 June
             // and 26 July are each month's last Friday.
             f->cbo2Month_M2->SetItemIndex(5);
             f->rbCycleRang_2->SetChecked(true);
             // Three repetitions, so three rows.
             f->meCycleRang_2->SetTextValue(u"3"_s);
         },
         {{"2024/05/31", "08:30", "2024/05/31"},
          {"2024/06/28", "08:30", "2024/06/30"},
          {"2024/07/26", "08:30", "2024/07/31"}}},
        {"every 2 days until the 20th",
         [](TfrmJOB001* f) {
             f->meDay->SetTextValue(u"2"_s);
             // The next run after the 19th, the 21st, lies past the 20th, so three rows.
             TypeDate(f, f->meEndDate, u"20240520"_s);
         },
         {{"2024/05/15", "08:30", "2024/05/31"},
          {"2024/05/17", "08:30", "2024/05/31"},
          {"2024/05/19", "08:30", "2024/05/31"}}},
#if KV_EDITION >= 9
        {"every 7.5 hours",
         [](TfrmJOB001* f) {
             f->rbEveryHour->SetChecked(true);
             // Hourly rows start at the clock's 09:00, not 08:30, and cross midnight: 16:30 plus
             // 7.5 hours is 00:00 on the 16th.
             f->edEveryHour->SetTextValue(u"7.5"_s);
         },
         {{"2024/05/15", "09:00", "2024/05/31"},
          {"2024/05/15", "16:30", "2024/05/31"},
          {"2024/05/16", "00:00", "2024/05/31"},
          {"2024/05/16", "07:30", "2024/05/31"},
          {"2024/05/16", "15:00", "2024/05/31"},
          {"2024/05/16", "22:30", "2024/05/31"}}},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxRecorder boxes;
        QPointer<TfrmJOB001> form = Periodic();
        form->sePeriodHour->SetTextValue(u"08"_s);
        form->sePeriodMin->SetTextValue(u"30"_s);
        // Each row's field value is the last day of its run's month: 2024/05/31 for May runs and
        // 2024/06/30 from 7 June on.
        EditSingle(form, 0, 0, 1, 2, 0);  // the month's last day
        c.set(form);
        const std::vector<QStringList> rows = PreviewRows(form);
        // The cases with no end list six rows.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_GE(rows[i].size(), 3);
            EXPECT_EQ(rows[i][0], QString::fromLatin1(c.rows[i][0])) << i;
            EXPECT_EQ(rows[i][1], QString::fromLatin1(c.rows[i][1])) << i;
            EXPECT_EQ(rows[i][2], QString::fromLatin1(c.rows[i][2])) << i;
        }
        // The reason label stays hidden while rows exist.
        EXPECT_FALSE(form->lblPreviewReason->Visible());
        form->Destroy();
        Drain();
    }
}

TEST_F(BaseOptPeriodTest, PreviewShowsRangeAndMonthFieldsAndWhyNothingRuns) {
    MessageBoxRecorder boxes;
    QPointer<TfrmJOB001> form = Periodic();
    form->sePeriodHour->SetTextValue(u"08"_s);
    form->sePeriodMin->SetTextValue(u"30"_s);
    Weekly(form, 1, 5);
    EditRangeBegin(form, 1, -1, 1, 1, 0);  // first day of the month before
    EditSingle(form, 2, -1, 1, 0, 0);      // the month before
    std::vector<QStringList> rows = PreviewRows(form);
    // With no end, the preview fills its full number of rows.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(TfrmBaseOpt::kPreviewRuns));
    // Five columns: the range is column 3 and the month column 4.
    ASSERT_EQ(rows[0].size(), 5);
    // The range shows begin ~ end. The begin is shifted to the month before the run, and the end
    // is kept at 2024/01/31.
    EXPECT_EQ(rows[0][3], u"2024/04/01 ~ 2024/01/31"_s);
    EXPECT_EQ(rows[0][4], u"2024/04"_s);
    // The fourth row is Friday 7 June, so the begin moves to 2024/05/01 and the month to 2024/05.
    EXPECT_EQ(rows[3][0], u"2024/06/07"_s);
    EXPECT_EQ(rows[3][3], u"2024/05/01 ~ 2024/01/31"_s);
    EXPECT_EQ(rows[3][4], u"2024/05"_s);

    // The end lies before the first Friday: no rows, the reason instead.
    TypeDate(form, form->meEndDate, u"20240516"_s);
    // With the end on the 16th, before Friday the 17th, there are no rows.
    EXPECT_TRUE(PreviewRows(form).empty());
    EXPECT_TRUE(form->lblPreviewReason->Visible());
    EXPECT_FALSE(form->lblPreviewReason->Caption().isEmpty());
    // Moving the end brings the rows back.
    TypeDate(form, form->meEndDate, u"20240601"_s);
    rows = PreviewRows(form);
    // The Fridays 17, 24 and 31 May fall up to the 1 June end.
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_FALSE(form->lblPreviewReason->Visible());
    form->Destroy();
}

// ---- screenshots ------------------------------------------------------------------------------------------

TEST_F(BaseOptPeriodTest, ScreenshotsOfTheSystemAndPeriodicPages) {
    MessageBoxRecorder boxes;
    // A plain job form: the system page is shot first, then the periodic page.
    QPointer<TfrmJOB001> form = Job();
    form->Show();
    // Showing the form and running the events lays the window out before it is grabbed.
    QApplication::processEvents();
    form->pgOption->SetActivePage(form->tsOption2);
    form->rdoExceptTime->SetChecked(true);
    TypeDate(form, form->edDate, u"20240520"_s);
    QApplication::processEvents();
    EXPECT_TRUE(test::SaveScreenshot(form->TWinControl::Handle()->grab().toImage(), u"baseopt-system.png"_s));

    PressPeriod(form, true);
    form->sePeriodHour->SetTextValue(u"08"_s);
    form->sePeriodMin->SetTextValue(u"30"_s);
    Weekly(form, 1, 5);
    EditRangeBegin(form, 1, -1, 1, 1, 0);
    EditSingle(form, 0, 0, 1, 2, 0);
    QApplication::processEvents();
    // The preview is full when the shot is taken.
    EXPECT_EQ(PreviewRows(form).size(), static_cast<std::size_t>(TfrmBaseOpt::kPreviewRuns));
    // The window must be at least this size for the shot.
    EXPECT_GE(form->Width(), 538);
    EXPECT_GE(form->Height(), 424);
    EXPECT_TRUE(test::SaveScreenshot(form->TWinControl::Handle()->grab().toImage(), u"baseopt-periodic.png"_s));
    form->Destroy();
    Drain();
}

}  // namespace
}  // namespace kv
