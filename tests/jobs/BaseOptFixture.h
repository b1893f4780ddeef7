// The job layer's test form and fixture: a report form of the tests' own over
// TfrmBaseOpt with a date edit, a date-range selection panel and a year-month
// edit as options, against the reference work-center object and application
// server in process (the option dialog's fixture), and the stored jobs read back.
#pragma once

#include "BaseGeneFixture.h"

#include "jobs/BaseOpt.h"

#include "ReportCounterStore.h"
#include "forms/OptionText.h"
#include "kv/Wire.h"
#include "components/ExtPage.h"
#include "components/KvSpin.h"
#include "platform/Mask.h"

#include <optional>

namespace kv {

class TfrmJOB001 : public TfrmBaseOpt {
    Q_OBJECT
public:
    explicit TfrmJOB001(const QString& code = u"TST001"_s) : TfrmBaseOpt(nullptr) {
        SetName(u"frm"_s + code);
        edEmp = CreateNamed<TEdit>(this, u"edEmp"_s);
        edEmp->SetParent(tsOption1);
        edEmp->SetBounds(80, 10, 120, 21);
        edEmp->SetTextValue(u"E0001"_s);
        edDay = CreateNamed<TMaskEdit>(this, u"edDay"_s);
        edDay->SetParent(tsOption1);
        edDay->SetBounds(80, 40, 90, 21);
        sp01 = CreateNamed<TSelectPanel>(this, u"sp01"_s);
        sp01->SetParent(tsOption1);
        sp01->SetBounds(8, 70, 300, 90);
        sp01->SetCaption(u"期间"_s);
        sp01->SetStyle(TSelectPanel::sp_Range);
        edMonth = CreateNamed<TMaskEdit>(this, u"edMonth"_s);
        edMonth->SetParent(tsOption1);
        edMonth->SetBounds(80, 170, 70, 21);
    }

    // Whether the form declares its date and year-month options, and whether it
    // names the date edit as a year-month input too.
    static inline bool WithDates = true;
    static inline bool DayAlsoMonth = false;

    void DeclareProgram() override {
        TfrmBaseOpt::DeclareProgram();
        SetOptionCount(4);
        if (WithDates) {
            SetDateFields(u"edDay,sp01"_s);
            SetYearMonthFields(DayAlsoMonth ? u"edMonth,edDay"_s : u"edMonth"_s);
        }
    }
    bool BuildConditionCaptions(Variant& captions, int count) override {
        if (!TfrmBaseOpt::BuildConditionCaptions(captions, count)) return false;
        captions[1] = Variant::ArrayOf({"员工", "edEmp"});
        captions[2] = Variant::ArrayOf({"日期", "edDay"});
        captions[3] = Variant::ArrayOf({"期间", "sp01"});
        captions[4] = Variant::ArrayOf({"月份", "edMonth"});
        return true;
    }
    bool BuildConditions(Variant& values, int count) override {
        if (!TfrmBaseOpt::BuildConditions(values, count)) return false;
        values[1] = Variant(edEmp->Text().toStdString());
        values[2] = Variant(ToStoredDate(edDay->Text(), DateStyle()).value_or(QString()).toStdString());
        values[3] = PanelValue(sp01);
        values[4] = Variant(ToStoredYearMonth(edMonth->Text(), DateStyle()).value_or(QString()).toStdString());
        return true;
    }
    // Puts a stand-in in place of the application server.
    void UseServer(const Variant& server) { FAppServer = server; }
    // The submissions' answers, counted by the form itself.
    void SetTimeInputs(const QString& hour, const QString& minute, const QString& second) {
        edHour->SetTextValue(hour);
        edMin->SetTextValue(minute);
        edSec->SetTextValue(second);
    }

    TEdit* edEmp;
    TMaskEdit* edDay;
    TSelectPanel* sp01;
    TMaskEdit* edMonth;
};

namespace jobtest {

using namespace genetest;

// A day and time of the tests' clock.
inline TDateTime At(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    return ComposeDateTime(EncodeDate(y, m, d), EncodeTime(hh, mm, ss, 0));
}

class BaseOptFixture : public BaseGeneFixture {
protected:
    void SetUp() override {
        BaseGeneFixture::SetUp();
        TfrmJOB001::WithDates = true;
        TfrmJOB001::DayAlsoMonth = false;
    }

    // An initialised job form with its option inputs filled.
    TfrmJOB001* Job(const std::function<void(TfrmJOB001*)>& place = {}) {
        TfrmJOB001* form = InitializedOf<TfrmJOB001>(HostParams(), u"TST001"_s, place);
        const TDateStyle style = form->DateStyle();
        form->edPrintDate->SetTextValue(StoredDateText(u"20240510"_s, style));
        form->edDay->SetTextValue(StoredDateText(u"20240101"_s, style));
        form->edMonth->SetTextValue(StoredYearMonthText(u"202401"_s, style));
        form->sp01->BeginEdit()->SetTextValue(StoredDateText(u"20240101"_s, style));
        form->sp01->EndEdit()->SetTextValue(StoredDateText(u"20240131"_s, style));
        return form;
    }

    // The server's store, as the in-process server writes it.
    appserver::TReportCounterStore Store() { return appserver::TReportCounterStore(Root() + "/appserver.sqlite"); }
    std::int64_t JobCount() { return Store().JobCount(); }
    // The request stored under the job number the form got.
    Variant StoredRequest(const TfrmBaseOpt* form) {
        const std::optional<appserver::JobRecord> job = Store().Job(form->ResultData().ToString());
        if (!job) return Variant();
        return wire::DecodeVariant(job->request);
    }

    // Presses the periodic button down (or up) as the user does.
    static void PressPeriod(TfrmBaseOpt* form, bool down) {
        form->btnPeriod->SetDown(down);
        form->btnPeriod->Click();
    }
    // Enters a date into a date input in the user's format.
    static void TypeDate(TfrmBaseOpt* form, TCustomEdit* edit, const QString& stored) {
        edit->SetTextValue(StoredDateText(stored, form->DateStyle()));
    }
};

// A server stand-in: "Request" answers as told (or raises), "ErrorDescript" gives
// its text (or raises).
class TFakeCounter : public IDispatchObject {
public:
    std::string Answer;
    bool RequestRaises = false;
    bool DescriptionRaises = false;
    std::string Description = "disk full";
    int Requests = 0;
    Variant Invoke(const std::string& member, InvokeKind, std::vector<Variant>&) override {
        if (member == "Request") {
            ++Requests;
            if (RequestRaises) throw EOleError("connection reset by the server");
            return Variant(Answer);
        }
        if (member == "ErrorDescript") {
            if (DescriptionRaises) throw EOleError("the server has gone away");
            return Variant(Description);
        }
        throw EOleError("no member " + member);
    }
};

}  // namespace jobtest
}  // namespace kv
