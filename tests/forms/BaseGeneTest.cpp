// The option dialog base against the reference work-center object and the
// reference application server (in process through the registry file, and the
// daemon over TCP): initialisation and its failures, the host's services, the
// request and host requests, the frame as shown.
#include "BaseGeneFixture.h"
#include "DaemonProcess.h"

#include "FormTestSupport.h"
#include "ZipTestSupport.h"
#include "VornikTestEnv.h"
#include "WidgetTestSupport.h"

#include "LookupDialogs.h"
#include "WorkCenter.h"
#include "components/ExtPage.h"
#include "components/SelectPnl.h"
#include "language/LibRTTI.h"
#include "runtime/LibStrs.h"
#include "kv/Automation.h"
#include "kv/ServerModule.h"
#include "platform/Buttons.h"
#include "platform/ListView.h"
#include "platform/Mask.h"
#include "platform/PageControl.h"
#include "platform/SocketConnection.h"
#include "platform/StdCtrls.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace kv {

namespace {

using test::MessageBoxRecorder;
using workcenter::TCalendarDialog;
using workcenter::TLookupDialog;

using namespace genetest;

// A host object that forwards to another but lacks some members.
class TPartialHost : public IDispatchObject {
public:
    // Keeps the host to forward to and the member names this wrapper should behave as if it
    // lacked; the tests use it to build hosts missing VersionType, ProductID or Com_Counter.
    TPartialHost(Variant inner, std::vector<std::string> missing) : inner_(std::move(inner)), missing_(std::move(missing)) {}
    // A member listed in missing_ raises EOleError before anything is forwarded. Any other member
    // goes to the inner object's dispatch with the same kind and the same argument vector, so
    // whatever the inner object writes into args reaches the caller.
    Variant Invoke(const std::string& member, InvokeKind kind, std::vector<Variant>& args) override {
        // A linear search over a few names; a name listed twice behaves the same as a name listed
        // once.
        for (const auto& m : missing_)
            if (m == member) throw EOleError("no member " + member);
        return inner_.ToDispatch()->Invoke(member, kind, args);
    }

private:
    Variant inner_;
    std::vector<std::string> missing_;
};

// Gives the tests below a suite name of their own over the fixture, whose helpers (Initialized,
// NewForm, Host, HostParams, Drain) they all use.
class BaseGeneTest : public BaseGeneFixture {};

// ---- module files ---------------------------------------------------------------------------

TEST(BaseGeneModuleTest, LibraryModulesAndProgramCodes) {
    // One row pairs a module path with whether it should count as a library and the program code
    // it should yield.
    struct Case {
        const char* path;
        bool library;
        const char* code;
    };
    // In every row the expected code is the file name cut to its first six characters, case kept,
    // and names shorter than six are taken whole. Only a final .so, in any case, marks a library,
    // so HRWR07C.dll and the extensionless files are not libraries. The last row shows that a
    // folder named kvn.so does not make its file a library.
    const Case cases[] = {
        {"/opt/kvn/C_PKG/HRWR07C.so", true, "HRWR07"},
        {"/opt/kvn/C_PKG/HRWR07C.SO", true, "HRWR07"},
        {"/opt/kvn/C_PKG/hrwr07c.So", true, "hrwr07"},
        {"/opt/kvn/C_PKG/HRWR07C.dll", false, "HRWR07"},  // drops two characters
        {"/opt/kvn/bin/HRWR07XY", false, "HRWR07"},
        {"/opt/kvn/bin/AB.so", true, "AB"},              // never fewer than six unless the name is shorter
        {"/opt/kvn/bin/ABCDEF.so", true, "ABCDEF"},
        {"/opt/kvn/bin/so", false, "so"},
        {"/opt/kvn.so/bin/HRWR07XY", false, "HRWR07"},  // the folder's name is no file name
    };
    // SCOPED_TRACE puts the path on any failure, so a broken row can be told from the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsLibraryModule(QString::fromLatin1(c.path)), c.library);
        EXPECT_EQ(ProgramCodeFromModule(QString::fromLatin1(c.path), c.library), QString::fromLatin1(c.code));
    }
}

// ---- initialisation ---------------------------------------------------------------------------

TEST_F(BaseGeneTest, InitializeTakesTheHostAndConnectsToTheServerInProcess) {
    // Records each message box shown while it lives; each test reads them back through Boxes(),
    // and most expect none.
    MessageBoxRecorder boxes;
    // The QPointer becomes null once the form deletes itself, which is how the end of this test
    // sees the form gone after Destroy.
    QPointer<TfrmTST001> form = Initialized();
    EXPECT_EQ(form->UserID(), u"DS"_s);
    EXPECT_EQ(form->CompanyID(), u"C01"_s);
    EXPECT_EQ(form->DbName(), u"FenmorSample"_s);
    EXPECT_EQ(form->ProgramCode(), u"TST001"_s);
    EXPECT_EQ(form->ServerClassName(), u"TST001S.Class1"_s);
    EXPECT_EQ(form->ProgramVersion(), u"870401-0.00.00"_s);
    EXPECT_EQ(form->JobKind(), u"R"_s);
    // Nine is the count of environment slots; BuildRequestAssemblesEveryLayersSlots checks the
    // same count, indexed 1 to 9, in the request.
    EXPECT_EQ(form->EnvCount(), 9);
    // With no options of its own the form still has one slot, the print date, which the base form
    // supplies; OwnOptions adds to this count in later tests.
    EXPECT_EQ(form->OptionCount(), 1);
    EXPECT_EQ(form->SystemTitle(), u"芬摩示范公司"_s);
    EXPECT_FALSE(IsEmptyValue(form->CounterService()));
    EXPECT_FALSE(IsEmptyValue(form->ValidatorService()));
    EXPECT_TRUE(IsEmptyValue(form->LookupService()));  // the base asks for no lookups
    // In process no socket is opened, so MainMidas stays unconnected;
    // OverTcpTheConnectionIsTheFormsToClose shows the opposite case.
    EXPECT_TRUE(form->InProcessServer());
    EXPECT_FALSE(form->MainMidas->Connected());
    EXPECT_TRUE(form->Messages().MessageCodes().isEmpty());
    EXPECT_TRUE(boxes.Boxes().empty());

    // The server was made in this process and answers.
    Variant server = form->AppServer();
    ASSERT_FALSE(IsEmptyValue(server));
    // Calling the server directly, without the form, shows that the object exists and serves the
    // pvdConSave provider.
    const Variant rows = server.Call("GetProviderRows", Variant("pvdConSave"));
    EXPECT_TRUE(rows.IsArray());

    // A second initialisation is refused and changes nothing.
    EXPECT_FALSE(form->Initialize(Variant::ArrayOf({"XX", "C02", "Other", std::int32_t{0}, ""})));
    EXPECT_EQ(form->UserID(), u"DS"_s);
    EXPECT_EQ(form->CompanyID(), u"C01"_s);

    // So is a second one after a host sent an empty company ID.
    {
        // A separate form shows that initialisation counts as done even when the host sent an
        // empty company ID.
        QPointer<TfrmTST001> other = NewForm();
        other->Initialize(Variant::ArrayOf({"DS", "", "FenmorSample", std::int32_t{0}, ""}));
        EXPECT_FALSE(other->Initialize(Variant::ArrayOf({"XX", "C02", "Other", std::int32_t{0}, ""})));
        EXPECT_EQ(other->UserID(), u"DS"_s);
        EXPECT_TRUE(other->CompanyID().isEmpty());
        // The guard covers a form that has already freed itself.
        if (other) other->Destroy();
    }

    // Destroyed, the form leaves the in-process server alone: it still answers.
    form->Destroy();
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(server.Call("GetProviderRows", Variant("pvdConSave")).IsArray());
}

// Each row sets up one way for Initialize to go wrong and states the return value, the logged
// codes and whether the form then frees itself.
TEST_F(BaseGeneTest, InitializeFailures) {
    struct Case {
        const char* name;
        // This runs after SetUp and before the form is made, so it can change the installation
        // file or the server name for that row only.
        std::function<void()> arrange;
        Variant params;
        QString code;
        bool result;
        QString codes;  // the message-code log
        // True when the form should be gone after pending events are handled.
        bool closesItself;
    };
    // The rows show that a refusal and a self-close are separate outcomes. A wrong program code
    // makes Initialize return true yet log an error and close the form. A missing installation key
    // or an unknown server returns false but leaves the form open.
    const Case cases[] = {
        {"three host parameters", [] {}, Variant::ArrayOf({"DS", "C01", "FenmorSample"}), u"TST001"_s, false,
         u"E;000038; E;000038; E;000006; "_s, true},
        {"four host parameters", [] {}, Variant::ArrayOf({"DS", "C01", "FenmorSample", std::int32_t{0}}),
         u"TST001"_s, false, u"E;000038; E;000038; E;000006; "_s, true},
        {"program code not the form's", [] {}, HostParams(), u"XYZ001"_s, true, u"E;000036; "_s, true},
        {"no installation key", [this] { WriteInstallation(false, "127.0.0.1", 211); }, HostParams(), u"TST001"_s,
         false, u"E;000015; E;000006; "_s, false},
        {"server object unknown", [] { TfrmTST001::Server = u"NoSuch.Server"_s; }, HostParams(), u"TST001"_s,
         false, u"E;-1; E;000006; "_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs the fixture's SetUp again so each row starts from the same state, not from what the
        // previous row's arrange step changed.
        SetUp();
        c.arrange();
        MessageBoxRecorder boxes;
        // The form of XYZ001's module is still named frmTST001.
        QPointer<TfrmTST001> form = TForm::Create<TfrmTST001>(u"TST001"_s);
        // The path ends in C.so and is therefore a library, so the program code comes from the
        // file name; the XYZ001 row makes it differ from the form's own code.
        form->SetModuleFile(Q(Root()) + u"/app/"_s + c.code + u"C.so"_s);
        form->SetHostObject(Host());
        EXPECT_EQ(form->Initialize(c.params), c.result);
        EXPECT_EQ(form->Messages().MessageCodes(), c.codes);
        // Identity is taken before anything can fail.
        EXPECT_EQ(form->UserID(), u"DS"_s);
        EXPECT_EQ(form->CompanyID(), u"C01"_s);
        EXPECT_EQ(form->DbName(), u"FenmorSample"_s);
        EXPECT_TRUE(IsEmptyValue(form->AppServer()));
        // Even an initialisation that failed uses up the form's single initialisation.
        EXPECT_FALSE(form->Initialize(HostParams()));  // one initialisation per form
        // The self-close only shows after pending events are handled, so Drain runs before
        // closesItself is checked.
        Drain();
        EXPECT_EQ(form.isNull(), c.closesItself);
        if (form) form->Destroy();
    }
}

// The shapes are unassigned, Null, a single string, an empty one-dimensional array (bounds 0 to
// -1) and a two-dimensional array. Each one is refused and logs the same first two codes.
TEST_F(BaseGeneTest, BadParameterShapesAreRefusedWithTheirReason) {
    const Variant shapes[] = {Variant(), Variant::Null(), Variant("DS;C01"), Variant::Array(0, -1),
                              Variant::Array2(0, 4, 0, 0)};
    for (const Variant& params : shapes) {
        SCOPED_TRACE(DebugString(params));
        MessageBoxRecorder boxes;
        QPointer<TfrmTST001> form = NewForm();
        form->SetHostObject(Host());
        EXPECT_FALSE(form->Initialize(params));
        // Only the prefix is compared, because the codes that follow may differ from one shape to
        // another.
        EXPECT_TRUE(form->Messages().MessageCodes().startsWith(u"E;000038; E;-1; "_s))
            << S(form->Messages().MessageCodes());
        if (form) form->Destroy();
    }
}

// One host lacks VersionType, which makes initialisation fail. Another lacks ProductID, which
// still initialises and falls back to product 3.
TEST_F(BaseGeneTest, AHostWithoutVersionTypeFailsAndOneWithoutProductIdIsEditionThree) {
    MessageBoxRecorder boxes;
    {
        QPointer<TfrmTST001> form = NewForm();
        // The fixture's own host is wrapped, so only VersionType is missing and every other member
        // answers as usual.
        form->SetHostObject(Variant(DispatchPtr(std::make_shared<TPartialHost>(Host(), std::vector<std::string>{"VersionType"}))));
        EXPECT_FALSE(form->Initialize(HostParams()));
        EXPECT_TRUE(form->Messages().MessageCodes().contains(u"E;-1"_s));
        form->Destroy();
    }
    // Without ProductID the caption has no edition mark; ProductID 5 marks the
    // basic edition between the name and the system title.
    struct Case {
        int productId;
        bool withProductId;
        int expected;
        QString caption;
    };
    // Worked rows: ProductID 5 with the member missing reads as 3 and leaves the caption plain.
    // With the member present it reads as 5 and inserts -普及版. ProductID 1 reads as 1 with a plain
    // caption.
    const Case cases[] = {
        {5, false, 3, u"部门人数统计表[芬摩示范公司]"_s},
        {5, true, 5, u"部门人数统计表-普及版[芬摩示范公司]"_s},
        {1, true, 1, u"部门人数统计表[芬摩示范公司]"_s},
    };
    for (const Case& c : cases) {
        // The option is set and host_ is cleared before Host() is asked for this row's host, so
        // the row's ProductID, not the previous row's, is the one in play.
        options_.ProductID = c.productId;
        host_ = Variant();
        // HRWR02 gives a program name from the program table for the caption to show.
        QPointer<TfrmTST001> form = NewForm(u"HRWR02"_s);
        Variant host = Host();
        if (!c.withProductId)
            host = Variant(DispatchPtr(std::make_shared<TPartialHost>(host, std::vector<std::string>{"ProductID"})));
        form->SetHostObject(host);
        ASSERT_TRUE(form->Initialize(HostParams()));
        EXPECT_EQ(form->ProductID(), c.expected);
        // The caption is compared only after the form is shown, because that is when the test
        // expects the name, the edition mark and the system title to have been joined.
        form->SetVisible(true);
        EXPECT_EQ(form->Caption(), c.caption);
        form->Destroy();
    }
}

// The module file here has no .so ending, so the form is not a library and has no host handed to
// it. The checks run straight after SetModuleFile, so it is that call alone that produces the
// identity, the host and the counter.
TEST_F(BaseGeneTest, AnExecutableHarnessInitialisesItselfWithTheBuiltInParameters) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = TForm::Create<TfrmTST001>(u"TST001"_s);
    // Outside a library the form makes the host object itself, by ProgID.
    form->SetModuleFile(Q(Root()) + u"/app/TST001XY"_s);
    EXPECT_EQ(form->UserID(), u"796"_s);
    EXPECT_EQ(form->CompanyID(), u"SDTest60"_s);
    EXPECT_EQ(form->DbName(), u"SDTest60"_s);
    EXPECT_EQ(form->ProgramCode(), u"TST001"_s);
    EXPECT_FALSE(IsEmptyValue(form->HostObject()));
    EXPECT_FALSE(IsEmptyValue(form->CounterService()));
    // Three parameters are too few for a host: refused, and the form goes.
    EXPECT_EQ(form->Messages().MessageCodes(), u"E;000038; E;000038; E;000006; "_s);
    Drain();
    EXPECT_TRUE(form.isNull());
}

TEST_F(BaseGeneTest, OverTcpTheConnectionIsTheFormsToClose) {
    // The daemon keeps its data in a SQLite file under the test root. Port 0 means it did not
    // start, and its errors are printed in that case.
    test::DaemonProcess daemon(test::DaemonProcess::Program{QString::fromStdString(test::AppServerDaemon())}, Q(Root() + "/daemon.sqlite"));
    const int port = daemon.Port();
    ASSERT_NE(port, 0) << S(daemon.Errors());
    // Any address but "127.0.0.1" goes over the socket.
    WriteInstallation(true, "localhost", port);

    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Initialized();
    EXPECT_FALSE(form->InProcessServer());
    // Over TCP the connection is open and uses the daemon's own port.
    EXPECT_TRUE(form->MainMidas->Connected());
    EXPECT_EQ(form->MainMidas->Port(), port);
    EXPECT_TRUE(form->AppServer().Call("GetProviderRows", Variant("pvdConSave")).IsArray());
    // A copy of the server variant is kept past Destroy to show what happens to references the
    // form handed out.
    Variant server = form->AppServer();
    form->Destroy();
    // The form closed its connection: what it handed out no longer reaches the server.
    EXPECT_THROW(server.Call("GetProviderRows", Variant("pvdConSave")), EOleError);
    // The daemon is stopped explicitly once the last call has been tried.
    daemon.Stop();
}

// ---- host services ------------------------------------------------------------------------------

TEST_F(BaseGeneTest, SystemSettingsComeFromTheCounterWithDefaultsForTheCategorySchemes) {
    MessageBoxRecorder boxes;
    {
        // Company C02 has its own counter settings, so these values differ from the defaults
        // checked below.
        QPointer<TfrmTST001> form = Initialized(HostParams("C02"));
        // Setting names are matched in any case, here lower case against the stored SYS001. The
        // date format kind read next agrees with that value.
        EXPECT_EQ(form->GetSysParam(u"sys001"_s), u"4"_s);  // any case
        EXPECT_EQ(form->GetDateFormatKind(), 4);
        EXPECT_EQ(form->GetSysParam(u"SYS008"_s), u"商品中类"_s);
        EXPECT_EQ(form->GetSysParam(u"SYS010"_s), u"商品品牌"_s);
        EXPECT_EQ(form->SystemTitle(), u"芬摩台灣分公司"_s);
        // An unknown setting gives a null QString rather than an error.
        EXPECT_EQ(form->GetSysParam(u"NoSuchSetting"_s), QString());
        form->Destroy();
    }
    // A host without a counter: every setting falls back.
    host_ = Variant(DispatchPtr(std::make_shared<TPartialHost>(Host(), std::vector<std::string>{"Com_Counter"})));
    QPointer<TfrmTST001> form = Initialized();
    EXPECT_TRUE(IsEmptyValue(form->CounterService()));
#if KV_EDITION >= 9
    const std::pair<QString, QString> defaults[] = {
        {u"sys007"_s, u"商品分类方式一"_s}, {u"sys008"_s, u"商品分类方式二"_s},
        {u"Sys009"_s, u"商品分类方式三"_s}, {u"SYS010"_s, u"商品分类方式四"_s}, {u"Sys011"_s, QString()}};
#else
    // The earlier edition has no default captions.
    const std::pair<QString, QString> defaults[] = {{u"sys007"_s, QString()}, {u"SYS010"_s, QString()}};
#endif
    // Mixed-case names again show case-insensitive lookup, and each failure prints the setting's
    // name.
    for (const auto& [name, value] : defaults) EXPECT_EQ(form->GetSysParam(name), value) << S(name);
    // Without a counter, the date kind falls back to 1 with a slash separator and the system title
    // is empty.
    EXPECT_EQ(form->GetDateFormatKind(), 1);
    EXPECT_EQ(form->GetDateSeparator(), u"/"_s);
    EXPECT_EQ(form->SystemTitle(), QString());
    form->Destroy();
}

// Worked: setting hrwr07 gives code HRWR07 and server class HRWR07S.Class1, and the name and
// logging flag come from the program table. ZZZ999 has no row, so its name is empty.
TEST_F(BaseGeneTest, ProgramTableGivesNameAndLogging) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Initialized();
    const struct {
        QString code;
        QString name;
        bool wantLog;
    } cases[] = {{u"hrwr07"_s, u"薪资明细表"_s, true}, {u"HRWR01"_s, u"员工花名册"_s, false}, {u"ZZZ999"_s, QString(), false}};
    for (const auto& c : cases) {
        // WantLog is first set to the opposite of the expected value, so a match afterwards proves
        // SetProgramCode overwrote it. For the unknown code only the agreement of property and
        // accessor is checked.
        form->SetWantLog(!c.wantLog);
        form->SetProgramCode(c.code);
        EXPECT_EQ(form->ProgramCode(), c.code.toUpper());
        EXPECT_EQ(form->ServerClassName(), c.code.toUpper() + u"S.Class1"_s);
        EXPECT_EQ(form->ProgramName(), c.name);
        EXPECT_EQ(form->CaptionName(), c.name);
        if (!c.name.isEmpty()) {
            EXPECT_EQ(form->WantLog(), c.wantLog) << S(c.code);
        }
        // The value read through the RTTI property must agree with the accessor.
        EXPECT_EQ(GetOrdPropByName(form, u"WantLog"_s) != 0, form->WantLog());
    }
    form->Destroy();
}

// Against the unknown row ZZZ999, each kind fails the check in its own way. E logs error 000001
// and shows one box, W logs warning 000004 and shows one box, and N fails silently.
TEST_F(BaseGeneTest, CheckTableValueKindsAndIndex) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Initialized();
    const Variant unknown = Variant::ArrayOf({"ZZZ999"});
    struct Case {
        QString kind;
        QString code;
    };
    const Case cases[] = {{u"E"_s, u"E;000001;输入的资料; "_s}, {u"W"_s, u"W;000004;输入的资料; "_s}, {u"N"_s, QString()}};
    for (const Case& c : cases) {
        // Each row starts with an empty message log, so MessageCodes can be compared for equality.
        form->RecordError(QString());
        boxes.Clear();
        Variant result;
        EXPECT_FALSE(form->CheckTableValue(u"ADMMB"_s, Variant("01"), c.kind, 0, result, unknown));
        EXPECT_EQ(form->Messages().MessageCodes(), c.code) << S(c.kind);
        EXPECT_EQ(boxes.Boxes().size(), c.code.isEmpty() ? 0u : 1u);
    }
    boxes.Clear();
    // Index 3 of the row of a program; an index outside the row gives the whole row.
    Variant result;
    const Variant program = Variant::ArrayOf({"HRWR07"});
    EXPECT_TRUE(form->CheckTableValue(u"ADMMB"_s, Variant("01"), u"E"_s, 3, result, program));
    EXPECT_EQ(result, Variant("R"));
    EXPECT_TRUE(form->CheckTableValue(u"ADMMB"_s, Variant("01"), u"E"_s, 42, result, program));
    ASSERT_TRUE(result.IsArray());
    EXPECT_EQ(result[0], Variant("薪资明细表"));
    // No parameters: nothing asked, the result Unassigned.
    EXPECT_TRUE(form->CheckTableValue(u"ADMMB"_s, Variant("01"), u"E"_s, 0, result, Variant()));
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_TRUE(boxes.Boxes().empty());

    // A user leaving through Cancel is not stopped by a check (the earlier
    // edition still checks).
    form->RecordError(QString());
    form->SetVisible(true);
    form->btnCancel->SetFocus();
    ASSERT_EQ(form->ActiveControl(), form->btnCancel);
#if KV_EDITION >= 9
    EXPECT_TRUE(form->CheckTableValue(u"ADMMB"_s, Variant("01"), u"E"_s, 0, result, unknown));
    EXPECT_TRUE(boxes.Boxes().empty());
#else
    EXPECT_FALSE(form->CheckTableValue(u"ADMMB"_s, Variant("01"), u"E"_s, 0, result, unknown));
    EXPECT_EQ(boxes.Boxes().size(), 1u);
#endif
    form->Destroy();
}

// Worked flags: flag A turns false only when the seventh character of the fourth field is N, and
// flag B only when the eighth is. YYYYYYYN therefore gives A true and B false, while a short or
// empty text leaves both true.
TEST_F(BaseGeneTest, RightsAnswerSetsFlagsAndTheLimitation) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Initialized();
    struct Case {
        const char* field4;
        bool a;
        bool b;
    };
    const Case cases[] = {{"YYYYYY", true, true}, {"YYYYYYNN", false, false}, {"YYYYYYYN", true, false},
                          {"", true, true}};
    for (const Case& c : cases) {
        // The limitation list holds a count followed by that many company codes.
        Variant list = Variant::ArrayOf({std::int32_t{2}, "C01", "C03"});
        // Answer layout: element 1 is comma-separated text whose fourth field is the rights text,
        // element 2 is kept as part2, element 4 names the table and element 5 is the list.
        const Variant answer = Variant::ArrayOf({Variant(), Variant(std::string("A,Y,N,") + c.field4 + ",E,F"),
                                                 "part2", "part3", "CMSMC", list});
        form->ApplyRights(answer);
        EXPECT_EQ(form->RightsFlagA(), c.a) << c.field4;
        EXPECT_EQ(form->RightsFlagB(), c.b) << c.field4;
        EXPECT_EQ(form->RightsText(), QString::fromLatin1(c.field4));
        EXPECT_EQ(form->RightsFields(), (QStringList{u"A"_s, u"Y"_s, u"N"_s, QString::fromLatin1(c.field4), u"E"_s, u"F"_s}));
        EXPECT_EQ(form->RightsPart2(), Variant("part2"));
        // BaseLimited is the table name, the count and each code, each followed by \x03. The
        // literal is split after each \x03 because a hex escape takes every following hex digit,
        // and both 2 and C would be swallowed.
        EXPECT_EQ(form->BaseLimited(), u"CMSMC\x03" "2\x03" "C01\x03" "C03\x03"_s);
    }
    // A malformed answer limits nothing and raises nothing.
    const Variant malformed[] = {Variant("not an array"), Variant::ArrayOf({Variant(), Variant::ArrayOf({"A"}), 1, 2, Variant::ArrayOf({"x"}), "y"})};
    for (const Variant& answer : malformed) {
        EXPECT_NO_THROW(form->ApplyRights(answer));
        EXPECT_TRUE(form->RightsFlagA());
        EXPECT_EQ(form->BaseLimited(), u"\x03" "0\x03"_s);
    }
    form->Destroy();
}

TEST_F(BaseGeneTest, LookupRowsGoIntoTheListAndTheEdits) {
    // Setting Lookup before initialising gives the form a lookup service; the first initialisation
    // test, without it, found none.
    TfrmTST001::Lookup = 4;
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Initialized();
    ASSERT_FALSE(IsEmptyValue(form->LookupService()));
    form->sp01->SetStyle(TSelectPanel::sp_Discrete);
    // answer plays the user in the dialog the form opens. Here it filters on C01, picks the first
    // three visible rows and accepts.
    answer = [](QDialog& d) {
        auto& lookup = dynamic_cast<TLookupDialog&>(d);
        lookup.SetFilterText(u"C01"_s);
        EXPECT_TRUE(lookup.SelectVisibleRows({0, 1, 2}));
        return static_cast<int>(QDialog::Accepted);
    };
    // Department rows have five columns; the list takes four of each.
    form->LookupToPanel(form->sp01->ListView(), u"CMSME"_s, false, QString(), Variant(""), u"01"_s);
    TListItems* items = form->sp01->ListView()->Items();
    ASSERT_EQ(items->Count(), 3);
    EXPECT_EQ(items->Item(0)->Caption(), u"D01"_s);
    EXPECT_EQ(items->Item(0)->SubItems()->Count(), 3);
    // With a join text the columns become one.
    form->sp01->ListView()->ClearRows();
    // With the discard separator on, the columns are joined with | into the caption instead of
    // going into subitems.
    form->sp01->SetUseDiscard(true);
    form->sp01->SetDiscard(u"|"_s);
    form->LookupToPanel(form->sp01->ListView(), u"CMSME"_s, true, QString(), Variant(""), u"01"_s);
    ASSERT_EQ(items->Count(), 3);
    EXPECT_TRUE(items->Item(0)->Caption().startsWith(u"D01|总经理室|C01"_s)) << S(items->Item(0)->Caption());

    // An edit of the panel takes the first column of the picked row.
    form->sp01->SetUseDiscard(false);
    form->sp01->SetStyle(TSelectPanel::sp_Range);
    // In range style, the fourth visible row is picked and the begin edit receives its first
    // column; the text is trimmed before it is compared.
    answer = [](QDialog& d) {
        EXPECT_TRUE(dynamic_cast<TLookupDialog&>(d).SelectVisibleRows({3}));
        return static_cast<int>(QDialog::Accepted);
    };
    form->LookupToControl(form->sp01->BeginEdit(), u"CMSME"_s, u"01"_s);
    EXPECT_EQ(form->sp01->BeginEdit()->Text().trimmed(), u"D04"_s);
    EXPECT_TRUE(boxes.Boxes().empty());

    // A control outside a selection panel is refused with the error box.
    form->LookupToControl(form->edEmp, u"CMSME"_s, u"01"_s);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    boxes.ExpectOnlyErrorsWithOk();
    EXPECT_TRUE(boxes.Boxes()[0].Text.contains(u"TSelectPanel"_s));
    form->Destroy();
}

TEST_F(BaseGeneTest, PickDateKeepsTheTextWithoutThePickerAndStartsAtTheFieldsDate) {
    MessageBoxRecorder boxes;
    {
        // No lookup service: F2 in a filled print date leaves it as it is.
        QPointer<TfrmTST001> form = Initialized(HostParams("C02"));
        // Without a lookup service, PickDate returns its input, and the lookup message sent for
        // the date edit leaves the text untouched.
        form->edPrintDate->SetTextValue(u"93/05/17"_s);
        EXPECT_EQ(form->PickDate(u"93/05/17"_s, true), u"93/05/17"_s);
        form->Perform(WM_LOOKUPREQUEST, 0, ControlParam(form->edPrintDate));
        EXPECT_EQ(form->edPrintDate->Text(), u"93/05/17"_s);
        form->Destroy();
    }
    TfrmTST001::Lookup = 4;
    // Date type 4 writes Minguo years, so year 93 is read by adding 1911, which puts the picker in
    // 2004.
    QPointer<TfrmTST001> form = Initialized(HostParams("C02"));  // date type 4, Minguo years
    QDate started;
    answer = [&](QDialog& d) {
        auto* calendar = dynamic_cast<TCalendarDialog*>(&d);
        EXPECT_NE(calendar, nullptr);
        if (calendar) started = calendar->SelectedDate();
        return static_cast<int>(QDialog::Accepted);
    };
    // The picker opens at the field's own day, read in the date type shown.
    EXPECT_EQ(form->PickDate(u"93/05/17"_s, true), u"93/05/17"_s);
    EXPECT_EQ(started, QDate(2004, 5, 17));
    // With false, the same pick comes back as year and month only.
    EXPECT_EQ(form->PickDate(u"93/05/17"_s, false), u"93/05"_s);
    // An empty field starts at today.
    EXPECT_EQ(form->PickDate(QString(), true), u"93/03/15"_s);
    EXPECT_EQ(started, QDate(2004, 3, 15));
    // Left without a pick: the text stays.
    answer = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
    EXPECT_EQ(form->PickDate(u"93/05/17"_s, true), u"93/05/17"_s);
    form->Destroy();
}

TEST_F(BaseGeneTest, PhrasesAndCountersComeFromTheHost) {
    MessageBoxRecorder boxes;
    {
        // No lookup service: the input keeps its text.
        QPointer<TfrmTST001> form = Initialized();
        form->edEmp->SetTextValue(u"kept"_s);
        form->PickPhrase(form->edEmp);
        EXPECT_EQ(form->edEmp->Text(), u"kept"_s);
        form->Destroy();
    }
    TfrmTST001::Lookup = 4;
    QPointer<TfrmTST001> form = Initialized();
    answer = [](QDialog& d) {
        // Row 0 of the phrase dialog is the phrase written into the edit below.
        EXPECT_TRUE(dynamic_cast<workcenter::TPhraseDialog&>(d).SelectRow(0));
        return static_cast<int>(QDialog::Accepted);
    };
    form->PickPhrase(form->edEmp);
    EXPECT_EQ(form->edEmp->Text(), u"月底结账前请再确认一次"_s);
    // A phrase window left without a pick changes nothing.
    form->edEmp->SetTextValue(u"kept"_s);
    answer = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
    form->PickPhrase(form->edEmp);
    EXPECT_EQ(form->edEmp->Text(), u"kept"_s);
#if KV_EDITION >= 9
    // The simplesql counter takes a query and a key column. Two rows come back, and the first
    // row's first column is HRWB01, read from LowBound because the array need not start at 0.
    const Variant logged = form->GetCounterValue(
        u"simplesql"_s, Variant::ArrayOf({"SELECT MB001 FROM ADMMB WHERE MB005 = 'Y' ORDER BY MB001", "MB001"}));
    ASSERT_TRUE(logged.IsArray());
    ASSERT_EQ(logged.ElementCount(), 2u);
    EXPECT_EQ(logged[logged.LowBound()][0], Variant("HRWB01"));
    // A counter the host does not know: Unassigned, the reason recorded.
    EXPECT_TRUE(form->GetCounterValue(u"NoSuchCounter"_s, Variant("x")).IsEmpty());
    EXPECT_TRUE(form->Messages().MessageTexts().contains(u"unknown operation"_s));
#endif
    EXPECT_TRUE(boxes.Boxes().empty());
    form->Destroy();
}

// ---- the request ----------------------------------------------------------------------------------

TEST_F(BaseGeneTest, BuildRequestAssemblesEveryLayersSlots) {
    // Two own options plus the base's print date make three slots. The Captions and Values hooks
    // fill slots 1 and 2, and the base fills slot 3.
    TfrmTST001::OwnOptions = 2;
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Initialized();
    EXPECT_EQ(form->OptionCount(), 3);
    form->Captions = [](Variant& names, int n) {
        EXPECT_EQ(n, 2);
        names[1] = Variant::ArrayOf({"员工", "edEmp"});
        names[2] = Variant::ArrayOf({"部门", "sp01"});
        return true;
    };
    form->Values = [](Variant& values, int) {
        values[1] = Variant("E0001");
        values[2] = Variant::ArrayOf({"\x04", "D01", "D04"});
        return true;
    };
    form->edPrintDate->SetTextValue(u"2004/03/15"_s);
    // RequestBuilt is true only once BuildRequest has succeeded.
    ASSERT_TRUE(form->BuildRequest());
    EXPECT_TRUE(form->RequestBuilt());
    // The request holds the environment at 0, the names at 1 and the values at 2. Environment
    // slots 2 and 3 carry the environment count 9 and the option count 3.
    const Variant& request = form->Request();
    ASSERT_EQ(request.HighBound(), 2);
    const Variant& env = request[0];
    EXPECT_EQ(env.LowBound(), 1);
    EXPECT_EQ(env.HighBound(), 9);
    EXPECT_EQ(env[1], Variant("TST001"));
    EXPECT_EQ(env[2], Variant(std::int32_t{9}));
    EXPECT_EQ(env[3], Variant(std::int32_t{3}));
    EXPECT_EQ(env[4], Variant("C01"));
    EXPECT_EQ(env[5], Variant("DS"));
    EXPECT_EQ(env[6], Variant("FenmorSample"));
    EXPECT_EQ(env[7].Type(), VarType::Date);
    EXPECT_EQ(env[8], Variant("TST001S.Class1"));
    EXPECT_EQ(env[9], Variant("R"));
    EXPECT_EQ(request[1][3], Variant::ArrayOf({"制表日期", "edPrintDate"}));
    // The print date is sent as its digits with the separators dropped, eight characters in all.
    EXPECT_EQ(request[2][3], Variant("20040315"));
    EXPECT_EQ(request[2][2][1], Variant("D01"));

    // A print date with a part missing is sent empty; empty is a value.
    form->edPrintDate->SetTextValue(u"2004/03/"_s);
    ASSERT_TRUE(form->BuildRequest());
    EXPECT_EQ(form->Request()[2][3], Variant(""));
    EXPECT_TRUE(boxes.Boxes().empty());
    form->Destroy();
}

TEST_F(BaseGeneTest, NothingToBuildIsSaidSo) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Initialized();
    // NoEnvironment makes BuildRequest find nothing to send. It shows the message box and leaves
    // the request unset.
    form->NoEnvironment = true;
    EXPECT_FALSE(form->BuildRequest());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, u"没有可执行的条件！"_s);
    EXPECT_TRUE(form->Request().IsEmpty());
    form->Destroy();
}

TEST_F(BaseGeneTest, BuildRequestRefusesUnfilledAndMisshapenSlots) {
    // Nine own options plus the print date make ten slots.
    TfrmTST001::OwnOptions = 9;
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Initialized();
    ASSERT_EQ(form->OptionCount(), 10);
    // fillAllBut(hole) fills slots 1 to n with "x" except the hole. Because slot 0 is never
    // visited, fillAllBut(0) fills every slot.
    auto fillAllBut = [](int hole) {
        return [hole](Variant& a, int n) {
            for (int i = 1; i <= n; ++i)
                if (i != hole) a[i] = Variant("x");
            return true;
        };
    };
    struct Case {
        const char* name;
        std::function<bool(Variant&, int)> captions;
        std::function<bool(Variant&, int)> values;
        QString shown;  // empty: no box
    };
    // Worked messages: each names the total of 10 and the slot at fault, and Null counts as no
    // value. Cutting the names array to 8 gives the count-mismatch text instead. A layer that
    // returns false stops the build without any box.
    const Case cases[] = {
        {"slot 3 of the names empty", fillAllBut(3), fillAllBut(0), u"选择条件文字（共10项）的第3项没有值！"_s},
        {"slot 3 of the values empty", fillAllBut(0), fillAllBut(3), u"选择条件信息（共10项）的第3项没有值！"_s},
        {"slot 5 Null", fillAllBut(0),
         [](Variant& a, int n) {
             for (int i = 1; i <= n; ++i) a[i] = i == 5 ? Variant::Null() : Variant("x");
             return true;
         },
         u"选择条件信息（共10项）的第5项没有值！"_s},
        {"names array cut short", [](Variant& a, int) {
             a.Redim(8);
             return true;
         },
         fillAllBut(0), u"选择条件文字的项数应为10，实际为8！"_s},
        {"a layer refuses", [](Variant&, int) { return false; }, fillAllBut(0), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        // The request kept from the last successful build must survive each failed one.
        const Variant before = form->Request();
        form->Captions = c.captions;
        form->Values = c.values;
        EXPECT_FALSE(form->BuildRequest());
        EXPECT_EQ(form->Request(), before);  // not replaced
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(boxes.Boxes().empty());
        } else {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].Type, mtWarning);
            EXPECT_EQ(boxes.Boxes()[0].Text, c.shown);
        }
    }
    form->Destroy();
}

// ---- host requests -------------------------------------------------------------------------------

TEST_F(BaseGeneTest, HostRequestsPressOkOrRunTheirCommand) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Initialized();
    const Variant names = Variant::ArrayOf({Variant::ArrayOf({"员工", "edEmp"}), Variant::ArrayOf({"部门", "sp01"}),
                                            Variant::ArrayOf({"制表日期", "edPrintDate"})});
    // The data pairs three name entries, each a caption and a control name, with three values; the
    // department value is empty.
    const Variant data = Variant::ArrayOf({names, Variant::ArrayOf({"E0001", "", "20040315"})});
    struct Case {
        int mode;
        int clicks;
        bool showJobMessage;
        std::vector<int> commands;
    };
    // Worked: mode 0 fills the controls without clicking and keeps the job message. Mode 1 clicks
    // OK once and keeps it. Mode 2 clicks once but hides it. Modes 3 and 7 click nothing and pass
    // their number on as a host command.
    const Case cases[] = {{0, 0, true, {}}, {1, 1, true, {}}, {2, 1, false, {}}, {3, 0, false, {3}}, {7, 0, false, {7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        form->OkClicks = 0;
        form->HostCommands.clear();
        // The wrapper is {true, {mode, {true, data}}}; the inner true is the flag that lets the
        // values be applied.
        form->ApplyHostRequest(Variant::ArrayOf({true, Variant::ArrayOf({std::int32_t{c.mode}, Variant::ArrayOf({true, data})})}));
        EXPECT_EQ(form->OkClicks, c.clicks);
        EXPECT_EQ(form->ShowJobMessage(), c.showJobMessage);
        // Any mode other than 0 sets AutoRun.
        EXPECT_EQ(form->AutoRun(), c.mode != 0);
        EXPECT_EQ(form->HostCommands, c.commands);
        EXPECT_TRUE(form->TextsConverted);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    form->Destroy();
}

// The host's window behind the dialog is repainted as soon as the dialog moves
// or changes size; the dialog offers only the maximise box and no close box.
TEST_F(BaseGeneTest, MovingTheDialogRepaintsTheHostWindowAtOnce) {
    struct HostWindow : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent*) override { ++paints; }
    } host;
    host.resize(640, 480);
    host.show();
    QApplication::processEvents();
    Variant params = HostParams();
    // Parameter 3 carries the host's window handle as a 32-bit integer, which the form then
    // reports as its HostWindow.
    params[3] = Variant(static_cast<std::int32_t>(host.winId()));
    QPointer<TfrmTST001> form = Initialized(params);
    ASSERT_EQ(form->HostWindow(), static_cast<WindowHandle>(host.winId()));
    EXPECT_EQ(form->BorderIcons(), TBorderIcons(biMaximize));
    form->SetVisible(true);
    QApplication::processEvents();
    // The paint count is taken after showing, so each later increase comes from one move or one
    // resize.
    const int shown = host.paints;
    form->SetBounds(form->Left() + 40, form->Top() + 30, form->Width(), form->Height());
    QApplication::processEvents();
    EXPECT_GT(host.paints, shown);
    const int moved = host.paints;
    form->SetBounds(form->Left(), form->Top(), form->Width() + 50, form->Height());
    QApplication::processEvents();
    EXPECT_GT(host.paints, moved);
    form->Destroy();
}

// On a Big5 system the caption built at opening is still in the database's
// characters; the first host request converts it with the form's texts, once.
TEST_F(BaseGeneTest, AHostRequestOnABig5SystemConvertsTheCaptionOnce) {
    WriteFile(Root() + "/app/VornikC.ini",
              "[CodePage]\nUICodePage=950\nDBCodePage=936\n[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n");
    env_.Set("KVN_LIBRARY_PATH", test::BinDir());
    env_.Set("KVN_SYSTEM_CODEPAGE", "950");
    MessageBoxRecorder boxes;
    // HRWR07's program name supplies a caption in database characters, and the first check shows
    // it is not yet converted.
    QPointer<TfrmTST001> form = Initialized(HostParams(), u"HRWR07"_s);
    ASSERT_EQ(form->CaptionName(), u"薪资明细表"_s);
    ASSERT_FALSE(form->TextsConverted);
    const Variant names = Variant::ArrayOf({Variant::ArrayOf({"员工", "edEmp"})});
    const Variant request =
        Variant::ArrayOf({true, Variant::ArrayOf({std::int32_t{0}, Variant::ArrayOf({true, Variant::ArrayOf({names, Variant::ArrayOf({"E1"})})})})});
    form->ApplyHostRequest(request);
    EXPECT_TRUE(form->TextsConverted);
    // The caption name has been converted from simplified to traditional characters.
    EXPECT_EQ(form->CaptionName(), u"薪資明細表"_s);
    EXPECT_EQ(form->Caption(), u"薪資明細表["_s + form->SystemTitle() + u"]"_s);
    form->ApplyHostRequest(request);  // converted already: not again, no suffix twice
    EXPECT_EQ(form->Caption(), u"薪資明細表["_s + form->SystemTitle() + u"]"_s);
    EXPECT_TRUE(boxes.Boxes().empty());
    form->Destroy();
}

TEST_F(BaseGeneTest, HostRequestsOfWrongShapeOrWithUnknownNamesDoNothing) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Initialized();
    // Wraps a part into {true, {mode, part}}.
    auto request = [](int mode, const Variant& part) {
        return Variant::ArrayOf({true, Variant::ArrayOf({std::int32_t{mode}, part})});
    };
    const Variant goodNames = Variant::ArrayOf({Variant::ArrayOf({"员工", "edEmp"})});
    // A names array whose bounds run from 1 to 1 rather than starting at 0.
    const Variant oneBased = [] {
        Variant names = Variant::Array(1, 1);
        names[1] = Variant::ArrayOf({"员工", "edEmp"});
        return names;
    }();
    struct Case {
        const char* name;
        Variant wrapped;
        // Set only where the request gets as far as naming controls it cannot use.
        bool warns;  // W;000014
    };
    // The rows break the request at each level: the wrapper, the mode, the check flag, the names
    // array and its entries. Only the last kind, names that are reached but cannot be matched to a
    // usable control, logs W;000014; the rest are ignored silently.
    const Case cases[] = {
        {"nothing wrapped", Variant(), false},
        {"wrapper without its request", Variant::ArrayOf({true}), false},
        {"request Null", Variant::ArrayOf({true, Variant::Null()}), false},
        {"request a text", Variant::ArrayOf({true, "1"}), false},
        {"mode 3 and Null", request(3, Variant::Null()), false},
        {"mode 1 and no check part", Variant::ArrayOf({true, Variant::ArrayOf({std::int32_t{1}})}), false},
        {"check part empty", request(1, Variant::Array(0, -1)), false},
        {"names and values Null", request(1, Variant::ArrayOf({true, Variant::Null()})), false},
        {"unknown control", request(1, Variant::ArrayOf({true, Variant::ArrayOf({Variant::ArrayOf({Variant::ArrayOf({"?", "edNoSuch"})}), Variant()})})), true},
        {"a component that takes no value", request(3, Variant::ArrayOf({true, Variant::ArrayOf({Variant::ArrayOf({Variant::ArrayOf({"?", "ImageList1"})}), Variant()})})), true},
        {"names indexed from 1", request(1, Variant::ArrayOf({true, Variant::ArrayOf({oneBased, Variant()})})), true},
        {"names not an array", request(1, Variant::ArrayOf({true, Variant::ArrayOf({"edEmp", Variant()})})), true},
        {"a name entry without its control", request(1, Variant::ArrayOf({true, Variant::ArrayOf({Variant::ArrayOf({Variant::ArrayOf({"员工"})}), Variant()})})), true},
        {"mode not a number", Variant::ArrayOf({true, Variant::ArrayOf({"one", Variant::ArrayOf({true, Variant::ArrayOf({goodNames, Variant()})})})}), false},
        {"mode an array", Variant::ArrayOf({true, Variant::ArrayOf({goodNames, Variant::ArrayOf({true, Variant::ArrayOf({goodNames, Variant()})})})}), false},
        {"check flag not a flag", request(1, Variant::ArrayOf({goodNames, Variant::ArrayOf({goodNames, Variant()})})), false},
        {"values offered, not checked", request(1, Variant::ArrayOf({false, Variant::ArrayOf({goodNames, Variant()})})), false},
    };
    // Whatever the shape, a row must not click OK, send a command or set AutoRun.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->RecordError(QString());
        boxes.Clear();
        form->OkClicks = 0;
        form->HostCommands.clear();
        form->ApplyHostRequest(c.wrapped);
        EXPECT_EQ(form->OkClicks, 0);
        EXPECT_TRUE(form->HostCommands.empty());
        EXPECT_FALSE(form->AutoRun());
        EXPECT_EQ(form->Messages().MessageCodes(), c.warns ? u"W;000014; "_s : QString());
    }
    form->Destroy();
}

// ---- the server module -------------------------------------------------------------------------------

TEST_F(BaseGeneTest, RunServerJobFindsTheModuleAndDrivesItsController) {
    MessageBoxRecorder boxes;
    const std::string log = Root() + "/module.log";
    // The test module writes each call it receives into this file, one line per call, and lines()
    // reads them back.
    env_.Set("KV_TEST_SERVER_MODULE_LOG", log);
    const std::string other = Root() + "/srv/other/";
    const std::string package = Root() + "/srv/S_PKG/";
    WriteFile(other + "README", "no modules here");
    QDir().mkpath(Q(package));
    // Writes VornikS.ini with one key=folder line per module folder under WorkDLLPath.
    auto serverProfile = [&](const std::string& folders) { WriteFile(Root() + "/app/VornikS.ini", "[WorkDLLPath]\n" + folders); };
    // Reads the log and then deletes it, so each run's lines stand alone.
    auto lines = [&] {
        QStringList read = Q(ReadFile(log)).split(u'\n', Qt::SkipEmptyParts);
        std::remove((log).c_str());
        return read;
    };
    QPointer<TfrmTST001> form = Initialized();
    // Only the job kind and the conditions vary between runs; every other argument stays fixed.
    auto run = [&](const char* kind, const Variant& conditions) {
        return form->RunServerJob(u"J0001"_s, u"TST001"_s, u"TST001_J0001"_s, Variant(true), conditions,
                                  u"FenmorSample"_s, QString::fromLatin1(kind), u"TST001S.Class1"_s, u"DS"_s, u"C01"_s,
                                  u"pdf"_s);
    };

    // No module in any folder: the package folder is tried once more, and the job fails.
    serverProfile("a=" + other + "\nb=" + package + "\n");
    EXPECT_FALSE(run("R", Variant("conditions")));
    EXPECT_TRUE(lines().isEmpty());

    // The module in the second folder: a report job gets the twelve elements.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(test::TestServerModule()), Q(package) + u"TST001S.so"_s));
    // The kind is given as lower-case r but logged as R. The call line also carries the output
    // format pdf and the code page 936.
    EXPECT_TRUE(run("r", Variant("conditions")));
    QStringList seen = lines();
    ASSERT_EQ(seen.size(), 3) << S(seen.join(u'|'));
    for (const char* part : {"\"J0001\"", "\"pdf\"", "\"C01\"", "\"DS\"", "\"FenmorSample\"", "\"conditions\"",
                             "\"R\"", "\"TST001_J0001\"", "\"936\""})
        EXPECT_TRUE(seen[0].contains(QString::fromLatin1(part))) << part << " in " << S(seen[0]);
    // After the call, the module is finished and then released, in that order.
    EXPECT_EQ(seen[1], u"finish"_s);
    EXPECT_EQ(seen[2], u"release"_s);

    // A job of kind B gets the seven elements; a module that raises fails the job,
    // is finished and released all the same, and its reason is recorded.
    EXPECT_TRUE(run("B", Variant("conditions")));
    seen = lines();
    ASSERT_EQ(seen.size(), 3);
    // Kind B sends the shorter form of the call, without the output format.
    EXPECT_FALSE(seen[0].contains(u"pdf"_s));
    form->RecordError(QString());
    // The conditions fail make the test module raise. The job then returns false, but the module
    // is still finished and released.
    EXPECT_FALSE(run("R", Variant("fail")));
    seen = lines();
    ASSERT_EQ(seen.size(), 3);
    EXPECT_TRUE(seen[0].contains(u"\"fail\""_s));
    EXPECT_EQ(seen.mid(1), (QStringList{u"finish"_s, u"release"_s}));
    EXPECT_TRUE(form->Messages().MessageTexts().contains(u"the report cannot be made"_s));
    EXPECT_TRUE(boxes.Boxes().empty());
    form->Destroy();
}

// The module a job needs is brought from its central copy first when the host
// lists one and the machine's upgrader switch is on; a central copy that cannot be
// unpacked leaves the job failed with the reason recorded, and nothing loaded.
TEST_F(BaseGeneTest, RunServerJobBringsTheModuleFromItsCentralCopyFirst) {
    MessageBoxRecorder boxes;
    const std::string log = Root() + "/module.log";
    env_.Set("KV_TEST_SERVER_MODULE_LOG", log);
    // Points the library search at the built binaries so the form can find the code it uses to
    // unpack the central copy.
    env_.Set("KVN_LIBRARY_PATH", test::BuiltBinDir());
    const std::string package = Root() + "/srv/S_PKG/";
    QDir().mkpath(Q(package));
    WriteFile(Root() + "/app/VornikS.ini", "[WorkDLLPath]\na=" + package + "\n");
    // The upgrader's switch, beside the installation key and the two libraries.
    WriteFile(Root() + "/registry.reg", ReadFile(Root() + "/registry.reg") +
                                            "\r\n[HKEY_LOCAL_MACHINE\\Software\\TRQS\\Ombrevalle]\r\n\"GoAhead\"=\"1\"\r\n");
    // The host reports this folder as where central copies are kept.
    options_.UpdateFolder = Root() + "/central";
    QFile built(QString::fromStdString(test::TestServerModule()));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    const QByteArray moduleBytes = built.readAll();
    QPointer<TfrmTST001> form = Initialized();
    auto run = [&] {
        return form->RunServerJob(u"J0002"_s, u"TST001"_s, u"TST001_J0002"_s, Variant(true), Variant("conditions"),
                                  u"FenmorSample"_s, u"R"_s, u"TST001S.Class1"_s, u"DS"_s, u"C01"_s, u"pdf"_s);
    };

    // A central copy that does not hold the module: Abort is answered, the job fails.
    test::WriteZip(Root() + "/central/tst001s.so.zip", {{"README", "not the module"}});
    boxes.Answer = mrAbort;
    EXPECT_FALSE(run());
    // Nothing is unpacked or loaded, since neither the module file nor the log exists, and the
    // recorded text names the missing file.
    EXPECT_FALSE(QFileInfo::exists(Q(package) + u"TST001S.so"_s));
    EXPECT_FALSE(QFileInfo::exists(Q(log)));
    EXPECT_TRUE(form->Messages().MessageTexts().contains(u"TST001S.so"_s)) << S(form->Messages().MessageTexts());
    ASSERT_FALSE(boxes.Boxes().empty());

    // The real module in the central copy: it lands in the package folder and runs.
    test::WriteZip(Root() + "/central/tst001s.so.zip", {{"TST001S.so", moduleBytes.toStdString()}});
    form->RecordError(QString());
    EXPECT_TRUE(run()) << S(form->Messages().MessageTexts());
    EXPECT_TRUE(QFileInfo::exists(Q(package) + u"TST001S.so"_s));
    EXPECT_TRUE(Q(ReadFile(log)).contains(u"\"J0002\""_s));
    form->Destroy();
}

// ---- the frame --------------------------------------------------------------------------------------

TEST_F(BaseGeneTest, ShownFrameHasItsPagesColumnsAndFocus) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Initialized(HostParams(), u"HRWR07"_s);
    form->SetVisible(true);
    QApplication::processEvents();
    // The caption joins the program name with the system title in brackets.
    EXPECT_EQ(form->Caption(), u"薪资明细表[芬摩示范公司]"_s);
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption1);
    EXPECT_EQ(form->ActiveControl(), form->edEmp);
    ASSERT_EQ(form->lstCondition->Columns()->Count(), 2);
    EXPECT_EQ(form->lstCondition->Column(0)->Caption(), u"方案名称"_s);
    // The first column is right-aligned, and the second is checked for a width above 20 pixels.
    EXPECT_EQ(form->lstCondition->Column(0)->Alignment(), taRightJustify);
    EXPECT_EQ(form->lstCondition->Column(1)->Caption(), u"创建时间"_s);
    EXPECT_GT(form->lstCondition->Column(1)->Width(), 20);
    EXPECT_TRUE(form->SchemeListError().isEmpty());
    EXPECT_EQ(form->Width(), 509);
    EXPECT_EQ(form->Height(), 355);
    // The focus-change notification is what LastFocused follows.
    form->pgOption->SetActivePage(form->tsOption2);
    form->edPrintDate->SetFocus();
    EXPECT_EQ(form->LastFocused(), form->edPrintDate);

    // The call is qualified with TControl so the QWidget handle comes from the control base.
    QWidget* window = form->TControl::Handle();
    ASSERT_NE(window, nullptr);
    form->pgOption->SetActivePage(form->tsOption1);
    EXPECT_TRUE(test::SaveScreenshot(window->grab().toImage(), u"BaseGeneFrame.png"_s));

    // Cancel closes the form, which frees itself.
    form->btnCancel->Click();
    Drain();
    EXPECT_TRUE(form.isNull());
}

// What the report controller relies on: its handlers chained before the form's
// own, a modal run through the modal seam that Cancel ends, and a form that frees
// itself after the run with its outcome still readable in the destroy handler.
TEST_F(BaseGeneTest, TheControllerSeesShowModalRunAndDestructionInOrder) {
    QPointer<TfrmTST001> form = Initialized(HostParams(), u"HRWR07"_s);
    // The form is used through IOptionForm, the interface a controller holds.
    IOptionForm& intf = *form;
    std::vector<std::string> events;
    const TNotifyEvent ownShow = intf.OnShow();
    ASSERT_TRUE(static_cast<bool>(ownShow));
    // The new handler records the event and then calls the form's saved handler, so the form's own
    // show work still runs.
    intf.SetOnShow([&, ownShow](TObject* sender) {
        events.push_back("show");
        ownShow(sender);
    });
    const TNotifyEvent ownDestroy = intf.OnDestroy();
    // At destruction, the handler records whether the form reports IsDestroying and which result
    // code is still readable.
    intf.SetOnDestroy([&, ownDestroy](TObject* sender) {
        events.push_back(intf.IsDestroying() ? "destroy" : "destroy before destruction");
        events.push_back("result " + std::to_string(intf.ResultCode()));
        if (ownDestroy) ownDestroy(sender);
    });
    // The result is set to 0 beforehand, so result 0 is what the destroy handler should read.
    form->SetResult(0, Variant());
    // The modal driver stands in for the modal loop. It records the shown caption and clicks
    // Cancel; the previous driver is put back afterwards.
    ModalDriver previous = SetModalDriver([&](TForm& shown) {
        events.push_back("modal " + S(shown.Caption()));
        form->btnCancel->Click();
    });
    // Cancel ends the modal run, so ShowModal returns mrCancel.
    EXPECT_EQ(intf.ShowModal(), mrCancel);
    SetModalDriver(std::move(previous));
    EXPECT_FALSE(form.isNull());  // freed once events are handled, not inside the run
    Drain();
    EXPECT_TRUE(form.isNull());
    // The expected order is show, then the modal run, then destruction with its result.
    EXPECT_EQ(events, (std::vector<std::string>{"show", "modal 薪资明细表[芬摩示范公司]", "destroy", "result 0"}));
}

// A scheme list that cannot load is recorded, and the dialog still shows.
class TfrmSchemeFails : public TfrmTST001 {
    Q_OBJECT
public:
    // Builds the form with program code TST001.
    TfrmSchemeFails() : TfrmTST001(u"TST001"_s) {}
    // Overrides the scheme-list load to throw, so the test can check that showing the form records
    // the reason rather than raising it.
    bool LoadSchemeList() override { throw EOleError("LoadTable: the scheme table is gone"); }
};

TEST_F(BaseGeneTest, ASchemeListThatFailsIsRecordedNotRaised) {
    MessageBoxRecorder boxes;
    QPointer<TfrmSchemeFails> form = TForm::Create<TfrmSchemeFails>();
    form->SetModuleFile(Q(Root()) + u"/app/TST001C.so"_s);
    form->SetHostObject(Host());
    // Initialisation does not load the scheme list, so the override first matters when the form is
    // shown.
    ASSERT_TRUE(form->Initialize(HostParams()));
    EXPECT_NO_THROW(form->SetVisible(true));
    EXPECT_TRUE(form->Visible());
    // The exception text is kept whole as SchemeListError and also reaches the message log.
    EXPECT_EQ(form->SchemeListError(), u"LoadTable: the scheme table is gone"_s);
    EXPECT_TRUE(form->Messages().MessageTexts().contains(u"the scheme table is gone"_s));
    form->Destroy();
}

}  // namespace
}  // namespace kv

#include "BaseGeneTest.moc"
