// The report layer: run-button states and the direct-query lock, output flags,
// footer and sign-off defaults and lookups, the request and environment entries,
// the three runs with their failures, host commands and the web report address.
#include "ReportFixture.h"

#include "FormTestSupport.h"
#include "WidgetTestSupport.h"

#include "components/BtChkBox.h"
#include "components/F2Button.h"
#include "components/KvRadioGroup.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <filesystem>

namespace kv {
namespace {

using test::MessageBoxRecorder;
using namespace reporttest;

// This subclass exists so these tests are grouped under one name. Payroll, Drain, SampleSql,
// answer, hostDialogs and env_ all come from ReportFixture.
class BaseRptTest : public ReportFixture {};

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// ---- pure pieces ---------------------------------------------------------------------------------

TEST(WebReportAddressTest, CultureEncodingAndLiteralParts) {
    // Every field stays fixed across the cases except UICodePage, so only Culture changes in the
    // expected URL.
    TWebReportAddress a;
    a.Site = u"http://127.0.0.1:8211"_s;
    a.UserID = u"DS"_s;
    a.CompanyID = u"C&1=x"_s;
    a.DbName = u"Fenmor Sample"_s;
    a.ProgramCode = u"HRWR07"_s;
    a.JobNo = u"00000077"_s;
    a.ReportKey = u"000000770001"_s;
    a.ExtName = u"A"_s;
    a.SendTime = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9));
    struct Case {
        const char* codePage;
        const char* culture;
    };
    // Code page 1252 maps to zh-CHT, the same as 950. Only 437 gives "en" and only 936 gives
    // "zh-CHS".
    for (const Case c : {Case{"437", "en"}, Case{"936", "zh-CHS"}, Case{"950", "zh-CHT"}, Case{"1252", "zh-CHT"}}) {
        SCOPED_TRACE(c.codePage);
        a.UICodePage = QString::fromLatin1(c.codePage);
        EXPECT_EQ(WebReportCulture(a.UICodePage), QString::fromLatin1(c.culture));
        const QString url = WebReportUrl(a);
        // Tracing the expected URL: "C&1=x" becomes C%261%3Dx and the space becomes %20. MainTable
        // is ProgramCode+JobNo+ReportKey+ExtName, that is HRWR07+00000077+000000770001+A. SendKey
        // is the send time 2024-03-05 07:08:09 written as 20240305070809. The quotes around 'N'
        // stay unencoded.
        EXPECT_EQ(url, u"http://127.0.0.1:8211/Server/ReportView.aspx?UserID=DS&CompanyID=C%261%3Dx&DbName=Fenmor%20Sample"
                       u"&Culture="_s + QString::fromLatin1(c.culture) +
                           u"&ReportID=HRWR07&ExtName=A&MainTable=HRWR0700000077000000770001A&IsPageBreak='N'"
                           u"&SendKey=20240305070809"_s);
    }
    // A value that would add a parameter stays one value.
    a.UserID = u"x&ReportID=EVIL"_s;
    // Because "&" and "=" inside the value are encoded, ReportID= appears once, as the address's
    // own parameter.
    const QString url = WebReportUrl(a);
    EXPECT_EQ(url.count(u"ReportID="_s), 1);
    EXPECT_TRUE(url.contains(u"UserID=x%26ReportID%3DEVIL&"_s)) << S(url);
}

// ---- creation and initialisation -----------------------------------------------------------------

TEST_F(BaseRptTest, DeclaredCountsAndWidth) {
    // The recorder collects the message boxes so tests can count them and read their texts.
    MessageBoxRecorder boxes;
    TfrmHRWR07T* form = Payroll();
    EXPECT_EQ(form->EnvCount(), 14);
    EXPECT_EQ(form->BaseOptionCount(), 4);
    EXPECT_EQ(form->OptionCount(), 10);
    EXPECT_EQ(form->JobKind(), u"R"_s);
    EXPECT_EQ(form->OutputFlags(), 1);
    EXPECT_EQ(form->btnOk->Caption(), u"后台处理"_s);
#if KV_EDITION >= 9
    EXPECT_EQ(form->Width(), 567 + 80);
    ASSERT_NE(form->btnWebDesign, nullptr);
#else
    EXPECT_EQ(form->Width(), 567);
    EXPECT_EQ(form->btnWebDesign, nullptr);
#endif
}

TEST_F(BaseRptTest, RunButtonsFollowServerKindPeriodAndLock) {
    MessageBoxRecorder boxes;
    // The reference server on loopback runs in process.
    TfrmHRWR07T* form = Payroll();
    // The reference server on loopback makes InProcessServer true, so both direct query and design
    // run here.
    ASSERT_TRUE(form->InProcessServer());
    EXPECT_TRUE(form->btnQuery->Enabled());
    EXPECT_TRUE(form->btnDesign->Enabled());
    // A remote server: nothing runs in this process, the web report still can.
    form->SetInProcess(false);
    // After switching to a remote server the button states are recomputed explicitly. The web
    // button stays enabled because its report is opened in a browser, not in this process.
    form->ApplyRunButtonStates();
    EXPECT_FALSE(form->btnQuery->Enabled());
    EXPECT_FALSE(form->btnDesign->Enabled());
    if (form->btnWebDesign) {
        EXPECT_TRUE(form->btnWebDesign->Enabled());
    }
    // Switching back to in-process means only periodic mode affects the checks that follow.
    form->SetInProcess(true);
    // Periodic mode runs nothing at once; releasing it brings the states back.
    PressPeriod(form, true);
    EXPECT_FALSE(form->btnQuery->Enabled());
    EXPECT_FALSE(form->btnDesign->Enabled());
    if (form->btnWebDesign) {
        EXPECT_FALSE(form->btnWebDesign->Enabled());
    }
    PressPeriod(form, false);
    EXPECT_TRUE(form->btnQuery->Enabled());
    EXPECT_TRUE(form->btnDesign->Enabled());
    if (form->btnWebDesign) {
        EXPECT_TRUE(form->btnWebDesign->Enabled());
    }
    Drain();

    // The program table locks the direct query alone (edition 9).
    SampleSql(u"UPDATE ADMMB SET MB009 = 'Y' WHERE MB001 = 'HRWR07'"_s);
    TfrmHRWR07T* locked = Payroll();
    EXPECT_EQ(locked->btnQuery->Enabled(), KV_EDITION < 9);
    EXPECT_TRUE(locked->btnDesign->Enabled());
    PressPeriod(locked, true);
    PressPeriod(locked, false);
    EXPECT_EQ(locked->btnQuery->Enabled(), KV_EDITION < 9);
    Drain();
}

TEST_F(BaseRptTest, DateStylesBySystemSetting) {
    MessageBoxRecorder boxes;
    // The database's SYS026 is "2" (no ROC year); C02 has its own "1".
    struct Case {
        const char* company;
        int styles;
    };
    // C01 follows the database's SYS026 and gets 3 date styles, while C02 with its own setting
    // gets 5. In both cases the first three start with 公历 and some style is selected.
    for (const Case c : {Case{"C01", 3}, Case{"C02", 5}}) {
        SCOPED_TRACE(c.company);
        TfrmHRWR07T* form = Payroll(c.company);
        ASSERT_EQ(form->cboDateType->Items()->Count(), c.styles);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(form->cboDateType->Items()->Strings(i).startsWith(u"公历"_s));
        EXPECT_GE(form->cboDateType->ItemIndex(), 0);
    }
    Drain();
}

TEST_F(BaseRptTest, ReportDefaultsFooterAndSignOff) {
    MessageBoxRecorder boxes;
    TfrmHRWR07T* form = Payroll();
    // The form starts with footer F01 and sign-off S01 and their lines, and footer editing is
    // allowed by default.
    EXPECT_EQ(form->edNoteID->Text(), u"F01"_s);
    EXPECT_EQ(form->edNote1->Text(), u"本报表仅供公司内部使用"_s);
    EXPECT_EQ(form->edSignInID->Text(), u"S01"_s);
    EXPECT_EQ(form->edSignIn3->Text(), u"核准:"_s);
    EXPECT_TRUE(form->btnNote->Enabled());
    EXPECT_FALSE(form->edNote1->ReadOnly());

    // Known, empty and unknown numbers.
    EXPECT_TRUE(form->LoadFooter(u"F02"_s, true));
    EXPECT_EQ(form->edNote1->Text(), u"机密文件 请勿外传"_s);
    EXPECT_EQ(form->edNote3->Text(), QString());
    EXPECT_TRUE(form->LoadSignOff(QString(), true));
    EXPECT_EQ(form->edSignIn1->Text(), QString());
    EXPECT_TRUE(boxes.Texts().empty());
    // An unknown footer number returns false, records warning W;000004, shows one box and clears
    // the number field.
    EXPECT_FALSE(form->LoadFooter(u"F99"_s, true));
    EXPECT_TRUE(form->Messages().MessageCodes().contains(u"W;000004;"_s)) << S(form->Messages().MessageCodes());
    EXPECT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(form->edNoteID->Text(), QString());
    // With the second argument false, an unknown sign-off number returns true and adds no box.
    EXPECT_TRUE(form->LoadSignOff(u"S99"_s, false));
    EXPECT_EQ(boxes.Texts().size(), 1u);
    Drain();

    // "N" in the settings: the lines are fixed; F2 changes nothing.
    SampleSql(u"UPDATE CMSMT SET MT003 = 'N' WHERE MT001 = 'HRWR07'"_s);
    TfrmHRWR07T* fixed = Payroll();
    EXPECT_FALSE(fixed->btnNote->Enabled());
    EXPECT_TRUE(fixed->edNote1->ReadOnly());
    EXPECT_TRUE(fixed->edNoteID->ReadOnly());
    EXPECT_TRUE(fixed->btnSignIn->Enabled());
    EXPECT_FALSE(fixed->edSignIn1->ReadOnly());
    fixed->LookupControl(113, fixed->edNoteID);
    EXPECT_EQ(fixed->edNoteID->Text(), u"F01"_s);
    EXPECT_EQ(hostDialogs, 0);
    Drain();
}

TEST_F(BaseRptTest, F2OnAFooterNumberTakesTheChosenRow) {
    MessageBoxRecorder boxes;
    TfrmHRWR07T* form = Payroll();
    // The host's lookup window: its first row is chosen.
    answer = [](QDialog&) { return static_cast<int>(QDialog::Accepted); };
    form->LookupControl(113, form->edSignInID);
    EXPECT_EQ(hostDialogs, 1);
    EXPECT_EQ(form->edSignInID->Text(), u"S01"_s);
    EXPECT_EQ(form->LastLookupID(), u"S01"_s);
    EXPECT_EQ(form->edSignIn1->Text(), u"制表:"_s);
    Drain();
}

TEST_F(BaseRptTest, OutputFlagsNeverEmpty) {
    MessageBoxRecorder boxes;
    TfrmHRWR07T* form = Payroll();
    // Output flags start at 1 with only view ticked. Ticking HTML gives 3, so view is bit 1 and
    // HTML is bit 2. Unticking view then gives 2.
    form->chkHTML->Click();
    EXPECT_EQ(form->OutputFlags(), 3);
    form->chkView->Click();
    EXPECT_EQ(form->OutputFlags(), 2);
    EXPECT_TRUE(boxes.Texts().empty());
    // Unticking the last output: refused and said.
    form->chkHTML->Click();
    EXPECT_EQ(form->OutputFlags(), 2);
    EXPECT_TRUE(form->chkHTML->Checked());
    EXPECT_TRUE(form->Messages().MessageCodes().contains(u"I;000005"_s)) << S(form->Messages().MessageCodes());
    EXPECT_EQ(boxes.Texts().size(), 1u);
    Drain();
}

TEST_F(BaseRptTest, SetExtNameTrimsUppersAndCuts) {
    MessageBoxRecorder boxes;
    TfrmHRWR07T* form = Payroll();
    // Extensions are trimmed, uppercased and cut to 10 characters. For example, "abcdefghijkl" (12
    // characters) becomes "ABCDEFGHIJ", and an empty value stays empty.
    const std::pair<QString, QString> cases[] = {
        {u"  ab c "_s, u"AB C"_s}, {u"abcdefghijkl"_s, u"ABCDEFGHIJ"_s}, {QString(), QString()}, {u"B"_s, u"B"_s}};
    for (const auto& [given, expected] : cases) {
        form->SetExtName(given);
        EXPECT_EQ(form->ExtName(), expected) << S(given);
    }
    Drain();
}

TEST_F(BaseRptTest, RequestCarriesReportEntriesAndEnvironment) {
    MessageBoxRecorder boxes;
    TfrmHRWR07T* form = Payroll();
    // Ticking HTML makes env[13] equal 3, the output flags. Ticking chkNoteEPPrint sets only the
    // footer's flag (values[8][1]) and leaves the sign-off's flag false. Date type index 1 is sent
    // as code 2 with its caption.
    form->chkHTML->Click();
    form->chkNoteEPPrint->Click();
    form->cboDateType->SetItemIndex(1);
    ASSERT_TRUE(form->BuildRequest());
    const Variant& request = form->Request();
    const Variant& env = request[0];
    const Variant& captions = request[1];
    const Variant& values = request[2];
    EXPECT_EQ(env[13], Variant(std::int32_t{3}));
    EXPECT_EQ(env[14], Variant("A"));
    // Sign-off, footer, date type, print date.
    EXPECT_EQ(values[7][1], Variant(false));
    EXPECT_EQ(values[7][2], Variant("S01"));
    EXPECT_EQ(values[8][1], Variant(true));
    EXPECT_EQ(values[8][2], Variant("F01"));
    EXPECT_EQ(values[9][0], Variant(std::int32_t{2}));
    EXPECT_EQ(values[9][1], Variant("公历 MMDDYYYY"));
    // Each captions slot names the control that supplied the value at the same index.
    EXPECT_EQ(captions[7][1], Variant("grpSignIn"));
    EXPECT_EQ(captions[8][1], Variant("grpNote"));
    EXPECT_EQ(captions[9][1], Variant("cboDateType"));
    EXPECT_EQ(captions[10][1], Variant("edPrintDate"));
    // Saved schemes keep footers and sign-offs.
    for (const char* item : {"edNoteID.text;", "edNote3.text;", "chkNoteEPPrint.checked;", "edSignIn1.text;"})
        EXPECT_TRUE(form->SchemeFieldList().contains(QString::fromLatin1(item))) << item;
    Drain();
}

// ---- runs ------------------------------------------------------------------------------------------

TEST_F(BaseRptTest, DirectQueryWithoutLogMakesNoServerCallAndWritesTheReport) {
    MessageBoxRecorder boxes;
    TfrmHRWR07T* form = Payroll();
    // The fake server is wrapped as a dispatch Variant and counts requests and status updates.
    auto fake = std::make_shared<TFakeReportServer>();
    form->UseServer(Variant(DispatchPtr(fake)));
    // The sample program table logs this program's runs: not for this test.
    ASSERT_TRUE(form->WantLog());
    form->SetWantLog(false);
    form->btnQuery->Click();
    EXPECT_EQ(fake->Requests, 0);
    EXPECT_EQ(form->LastJobNo(), QString());
    // The file base of an empty job number is "0001"; brief layout "A".
    EXPECT_TRUE(Exists(ReportPath("HRWR070001A", ReportFileKind::Pdf))) << S(form->Messages().MessageTexts());
    EXPECT_TRUE(Exists(ReportPath("HRWR070001A", ReportFileKind::Workbook)));
    EXPECT_FALSE(Exists(ReportPath("HRWR070001A", ReportFileKind::Html)));
    EXPECT_EQ(form->ResultCode(), 0);
    EXPECT_TRUE(form->btnQuery->Enabled());
    Drain();
}

TEST_F(BaseRptTest, OutputFlagsReachTheServerModule) {
    MessageBoxRecorder boxes;
    TfrmHRWR07T* form = Payroll();
    form->SetWantLog(false);
    form->chkHTML->Click();
    // rg04 index 1 switches the layout extension to "B". The HTML file under that name shows the
    // output flags reached the module.
    form->rg04->SetItemIndex(1);
    form->btnQuery->Click();
    EXPECT_TRUE(Exists(ReportPath("HRWR070001B", ReportFileKind::Html))) << S(form->Messages().MessageTexts());
    Drain();
}

TEST_F(BaseRptTest, MissingServerModuleIsAFailureAndNothingOpens) {
    // With the server module removed, both the direct query and the design run fail the same way,
    // and each case starts a fresh form.
    InstallServerModule(false);
    for (const bool design : {false, true}) {
        SCOPED_TRACE(design);
        MessageBoxRecorder boxes;
        TfrmHRWR07T* form = Payroll();
        auto fake = std::make_shared<TFakeReportServer>();
        form->UseServer(Variant(DispatchPtr(fake)));
        (design ? form->btnDesign : form->btnQuery)->Click();
        // Exactly one error box is shown, starting with 产生报表失败! and naming the missing HRWR07S.so.
        // No status is sent and the viewer opens nothing.
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].Type, mtError);
        EXPECT_TRUE(boxes.Texts()[0].startsWith(u"产生报表失败!"_s)) << S(boxes.Texts()[0]);
        EXPECT_TRUE(boxes.Texts()[0].contains(u"HRWR07S.so"_s)) << S(boxes.Texts()[0]);
        EXPECT_EQ(fake->StatusUpdates, 0);
        EXPECT_EQ(ViewerLog(), std::string());
        EXPECT_EQ(form->ResultCode(), 0);
        // Nothing was produced: Cancel is a cancel.
        form->btnCancel->Click();
        EXPECT_EQ(form->ResultCode(), 2);
        Drain();
    }
}

TEST_F(BaseRptTest, FailedRegistrationStopsDesignAndWeb) {
    struct Case {
        const char* name;
        const char* answer;
        bool raises;
    };
    // The answers "ERROR", "error", an empty answer and a thrown request are each expected to stop
    // the run. Each case is tried with the design button and, from edition 9, the web button.
    for (const Case c : {Case{"ERROR", "ERROR", false}, Case{"error", "error", false}, Case{"empty", "", false},
                         Case{"raises", "", true}}) {
        for (const bool web : {false, true}) {
            if (web && KV_EDITION < 9) continue;
            SCOPED_TRACE(std::string(c.name) + (web ? " web" : " design"));
            MessageBoxRecorder boxes;
            TfrmHRWR07T* form = Payroll();
            auto fake = std::make_shared<TFakeReportServer>();
            fake->Answer = c.answer;
            fake->RequestRaises = c.raises;
            form->UseServer(Variant(DispatchPtr(fake)));
            int browsed = 0;
            // The browser hook only counts calls, so any attempt to open the web report would show
            // up in browsed.
            form->OpenBrowser = [&](const QString&) { return ++browsed, true; };
            (web ? form->btnWebDesign : form->btnDesign)->Click();
            EXPECT_EQ(fake->Requests, 1);
            // After exactly one request each failure records E;000013 with "disk full". No status
            // update, viewer, browser call or PDF follows.
            EXPECT_TRUE(form->Messages().MessageCodes().contains(u"E;000013;disk full"_s)) << S(form->Messages().MessageCodes());
            EXPECT_EQ(fake->StatusUpdates, 0);
            EXPECT_EQ(ViewerLog(), std::string());
            EXPECT_EQ(browsed, 0);
            EXPECT_EQ(form->ResultCode(), 0);
            EXPECT_FALSE(Exists(ReportPath("HRWR07ERRORERROR0001A", ReportFileKind::Pdf)));
            Drain();
            // Each form is freed inside the loop so the next case starts clean.
            form->Free();
        }
    }
}

TEST_F(BaseRptTest, DesignRunOpensTheReportAndCancelKeepsTheJob) {
    MessageBoxRecorder boxes;
    TfrmHRWR07T* form = Payroll();
    auto fake = std::make_shared<TFakeReportServer>();
    // The server's answer becomes the job number, which shows up as ResultData, with ResultCode 1
    // and one status update.
    fake->Answer = "12345";
    form->UseServer(Variant(DispatchPtr(fake)));
    form->btnDesign->Click();
    EXPECT_TRUE(boxes.Texts().empty()) << S(boxes.Texts().empty() ? QString() : boxes.Texts()[0]);
    EXPECT_EQ(form->ResultCode(), 1);
    EXPECT_EQ(form->ResultData(), Variant("12345"));
    EXPECT_EQ(fake->StatusUpdates, 1);
    // A short job number: the whole number followed by "0001".
    const std::string pdf = ReportPath("HRWR0712345123450001A", ReportFileKind::Pdf);
    EXPECT_TRUE(Exists(pdf));
    EXPECT_NE(ViewerLog().find(pdf), std::string::npos) << ViewerLog();
    EXPECT_TRUE(form->btnDesign->Enabled());
    // Cancel after a successful run keeps ResultCode at 1, so the created job is not reported as
    // cancelled.
    form->btnCancel->Click();
    EXPECT_EQ(form->ResultCode(), 1);
    Drain();
}

// The report of a design run in the queue manager's viewer window, and the PDF
// itself, for a person to look at.
TEST_F(BaseRptTest, DesignRunShowsTheViewer) {
    // Headless is turned off so a real viewer window is created. The period is set to the latest
    // pay month in the form's own date style.
    env_.Set("KVN_QUEUEMANAGER_HEADLESS", "0");
    MessageBoxRecorder boxes;
    TfrmHRWR07T* form = Payroll();
    form->me05->SetTextValue(StoredYearMonthText(LatestPayMonth(), form->DateStyle()));
    auto fake = std::make_shared<TFakeReportServer>();
    fake->Answer = "00000123";
    form->UseServer(Variant(DispatchPtr(fake)));
    form->btnDesign->Click();
    EXPECT_TRUE(boxes.Texts().empty());
    QWidget* viewer = nullptr;
    // The viewer is found as a visible top-level window whose title starts with "Report ".
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().startsWith(u"Report "_s)) viewer = w;
    ASSERT_NE(viewer, nullptr);
    // The viewer renders its page once it is shown.
    QEventLoop wait;
    QTimer::singleShot(1500, &wait, &QEventLoop::quit);
    wait.exec();
    EXPECT_TRUE(test::SaveScreenshot(viewer->grab().toImage(), u"hrwr07-viewer.png"_s));
    // The PDF for job 00000123 is copied beside the screenshot, after any earlier copy is removed,
    // because QFile::copy does not overwrite.
    const std::string pdf = ReportPath("HRWR0700000123000001230001A", ReportFileKind::Pdf);
    const QString copy = Q(test::BinDir()) + u"/screenshots/hrwr07-report.pdf"_s;
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(Q(pdf), copy));
    viewer->close();
    Drain();
}

TEST_F(BaseRptTest, StaleMessagesAreClearedWhenARunStarts) {
    MessageBoxRecorder boxes;
    TfrmHRWR07T* form = Payroll();
    auto fake = std::make_shared<TFakeReportServer>();
    form->UseServer(Variant(DispatchPtr(fake)));
    // A message recorded earlier (without a box), as a submitted job leaves one.
    form->ShowMessageCode(u"I;-000004;00000001"_s);
    ASSERT_FALSE(form->Messages().MessageTexts().isEmpty());
    form->btnQuery->Click();
    // Nothing to say after a clean run: no box with the old text.
    EXPECT_TRUE(boxes.Texts().empty()) << S(boxes.Texts().empty() ? QString() : boxes.Texts()[0]);
    EXPECT_FALSE(form->Messages().MessageCodes().contains(u"000004"_s));
    // A design run sends its own status, not the old text.
    form->ShowMessageCode(u"I;-000004;00000001"_s);
    form->btnDesign->Click();
    EXPECT_EQ(fake->StatusUpdates, 1);
    // The status the design run sends must not contain "00000001" from the stale message.
    EXPECT_EQ(fake->LastStatus.find("00000001"), std::string::npos) << fake->LastStatus;
    Drain();
}

#if KV_EDITION >= 9
TEST_F(BaseRptTest, WebRunChecksTheSiteThenOpensTheBrowser) {
    struct Case {
        const char* name;
        bool reachable;
        bool browserTakes;
        const char* box;  // the start of the one box shown, or nullptr
    };
    const Case cases[] = {
        {"reachable", true, true, nullptr},
        {"unreachable", false, true, "web报表网址配置不正确或无法访问！"},
        {"no browser", true, false, "开启报表失败! "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxRecorder boxes;
        TfrmHRWR07T* form = Payroll();
        // The QPointer becomes null if the form is deleted during the run, so Free is called only
        // on a form that still exists.
        const QPointer<TfrmHRWR07T> guard(form);
        auto fake = std::make_shared<TFakeReportServer>();
        fake->Answer = "00000078";
        form->UseServer(Variant(DispatchPtr(fake)));
        QString probed, browsed;
        // The probe hook records the address and, when unreachable, fills in the reason text the
        // form receives.
        form->ProbeWebSite = [&](const QString& address, QString& why) {
            probed = address;
            if (!c.reachable) why = u"connection refused"_s;
            return c.reachable;
        };
        form->OpenBrowser = [&](const QString& address) {
            browsed = address;
            return c.browserTakes;
        };
        // In every case the run completes with ResultCode 1 and job kind "R". The probe gets the
        // full report address built from job 00000078, and the browser receives that same address
        // only when the probe succeeds.
        form->btnWebDesign->Click();
        EXPECT_EQ(form->ResultCode(), 1);
        EXPECT_EQ(form->JobKind(), u"R"_s);
        EXPECT_TRUE(probed.startsWith(u"http://127.0.0.1:8211/Server/ReportView.aspx?UserID=DS&CompanyID=C01&"_s)) << S(probed);
        EXPECT_TRUE(probed.contains(u"&Culture=zh-CHS&ReportID=HRWR07&ExtName=A&MainTable=HRWR0700000078000000780001A&IsPageBreak='N'&SendKey="_s))
            << S(probed);
        EXPECT_EQ(browsed, c.reachable ? probed : QString());
        // A web run writes the HTML page whatever the output choices.
        EXPECT_TRUE(Exists(ReportPath("HRWR0700000078000000780001A", ReportFileKind::Html)));
        if (c.box) {
            ASSERT_EQ(boxes.Texts().size(), 1u);
            EXPECT_TRUE(boxes.Texts()[0].startsWith(QString::fromUtf8(c.box))) << S(boxes.Texts()[0]);
        } else {
            EXPECT_TRUE(boxes.Texts().empty());
        }
        Drain();
        if (guard) guard->Free();
    }
}

TEST_F(BaseRptTest, WebRunWithAnUnreachableSiteDoesNotHang) {
    MessageBoxRecorder boxes;
    TfrmHRWR07T* form = Payroll();
    auto fake = std::make_shared<TFakeReportServer>();
    form->UseServer(Variant(DispatchPtr(fake)));
    // Nothing listens on the sample site's port here: the real check fails fast
    // or within its bound.
    form->WebProbeTimeoutMs = 2000;
    bool browsed = false;
    form->OpenBrowser = [&](const QString&) { return browsed = true; };
    form->btnWebDesign->Click();
    EXPECT_FALSE(browsed);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(u"web报表网址配置不正确或无法访问！"_s)) << S(boxes.Texts()[0]);
    Drain();
}

TEST_F(BaseRptTest, WebButtonGoesThroughTheRequiredCheck) {
    MessageBoxRecorder boxes;
    TfrmHRWR07T* form = Payroll();
    auto fake = std::make_shared<TFakeReportServer>();
    form->UseServer(Variant(DispatchPtr(fake)));
    // An empty period fails the required check with E;000037 before any server request, so the web
    // button follows the same validation as the others.
    form->me05->SetTextValue(QString());
    form->btnWebDesign->Click();
    EXPECT_EQ(fake->Requests, 0);
    EXPECT_TRUE(form->Messages().MessageCodes().contains(u"E;000037"_s)) << S(form->Messages().MessageCodes());
    Drain();
}
#endif

// ---- host commands ---------------------------------------------------------------------------------

TEST_F(BaseRptTest, HostModesRunAndClose) {
    struct Case {
        int mode;
        bool queryRan;
        bool designRan;
    };
    // Mode 3 runs the design, mode 4 runs the direct query and mode 5 runs neither. The form is
    // expected to be gone after Drain in each mode.
    for (const Case c : {Case{3, false, true}, Case{4, true, false}, Case{5, false, false}}) {
        SCOPED_TRACE(c.mode);
        // The reports folder is removed for each mode, so the PDF check reflects only this mode's
        // run.
        std::filesystem::remove_all(Root() + "/reports");
        MessageBoxRecorder boxes;
        QPointer<TfrmHRWR07T> form = Payroll();
        auto fake = std::make_shared<TFakeReportServer>();
        fake->Answer = "00000090";
        form->UseServer(Variant(DispatchPtr(fake)));
        form->SetWantLog(false);
        form->RunHostCommand(c.mode);
        EXPECT_EQ(Exists(ReportPath("HRWR070001A", ReportFileKind::Pdf)), c.queryRan);
        EXPECT_EQ(fake->Requests, c.designRan ? 1 : 0);
        // The form may already be deleted after the host command, so its result is read only while
        // it exists.
        if (!form.isNull()) {
            EXPECT_EQ(form->ResultCode(), c.designRan ? 1 : 0);
        }
        Drain();
        EXPECT_TRUE(form.isNull());
    }
}

}  // namespace
}  // namespace kv
