// The option dialog end to end: a host loads the tests' report module by path,
// initialises it with the work center and the five host parameters against the
// application server in process, fills the dialog through Qt's object tree and
// published properties, and sends the host request that presses OK. OK hands the
// request it built back as the outcome, so the test sees what crossed the SDK.
#include "E2EFixture.h"

#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include "LookupDialogs.h"

using namespace Qt::StringLiterals;

namespace kv::e2e {
namespace {

using workcenter::TLookupDialog;

class EndToEndTest : public HostTest {};

// The same host script through either driver of the modal runs: the module's
// seam, or its own event loop answered from Qt's object tree.
class EndToEndDriverTest : public HostTest, public ::testing::WithParamInterface<ModalScript::Driver> {};

std::string DriverName(const ::testing::TestParamInfo<ModalScript::Driver>& info) {
    return info.param == ModalScript::Driver::Seam ? "Seam" : "ObjectTree";
}

const std::vector<std::int32_t> kWholeLife{evFormCreated, evFormShow, evFormHide, evFormDestroy};

// The names a host request checks: the three inputs of the form and its print date.
Variant FormNames() {
    return Variant::ArrayOf({Variant::ArrayOf({"部门", "sp01"}), Variant::ArrayOf({"发薪日期", "edPayDate"}),
                             Variant::ArrayOf({"薪资年月", "edYM"}), Variant::ArrayOf({"制表日期", "edPrintDate"})});
}

std::string Str(const Variant& v) { return v.IsArray() ? DebugString(v) : v.ToString(); }

// What every request of the form holds, whatever was filled in.
void ExpectRequestFrame(const Variant& request) {
    ASSERT_TRUE(request.IsArray()) << Str(request);
    ASSERT_EQ(request.ElementCount(), 3u);
    const Variant& env = request[0];
    ASSERT_EQ(env.LowBound(), 1);
    ASSERT_EQ(env.HighBound(), 9);
    EXPECT_EQ(env[1], Variant("TST001"));
    EXPECT_EQ(env[2], Variant(std::int32_t{9}));
    EXPECT_EQ(env[3], Variant(std::int32_t{4}));  // three of the form, the print date of the base
    EXPECT_EQ(env[4], Variant("C01"));
    EXPECT_EQ(env[5], Variant("DS"));
    EXPECT_EQ(env[6], Variant("FenmorSample"));
    EXPECT_EQ(env[8], Variant("TST001S.Class1"));
    EXPECT_EQ(env[9], Variant("R"));
    const Variant& names = request[1];
    ASSERT_EQ(names.HighBound(), 4);
    const char* controls[] = {"sp01", "edPayDate", "edYM", "edPrintDate"};
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(names[i][1], Variant(controls[i - 1])) << i;
    EXPECT_EQ(request[2].HighBound(), 4);
}

TEST_P(EndToEndDriverTest, AHostFillsTheDialogInItsModalRunAndARequestPressesOk) {
    TDLLBaseController& controller = NewController();
    ModalScript script(Module(), GetParam());
    ASSERT_EQ(script.Using(), GetParam());
    ASSERT_EQ(controller.Initialize(HostParameters()), 0) << script.Boxes.size();
    EXPECT_EQ(controller.GetVersion(), "870401-0.00.00");
    Variant info;
    ASSERT_EQ(controller.GetInfo(info), 0);
    EXPECT_EQ(info[0], Variant("DS"));
    EXPECT_EQ(info[2], Variant("TST001"));

    // The lookup window picks the first three departments of company C01.
    QStringList offered;
    lookupAnswer_ = [&](QDialog& dialog) {
        auto& lookup = dynamic_cast<TLookupDialog&>(dialog);
        lookup.SetFilterText(u"C01"_s);
        EXPECT_TRUE(lookup.SelectVisibleRows({0, 1, 2}));
        return static_cast<int>(QDialog::Accepted);
    };
    QStringList rowsBeforeOk;
    std::int32_t requestResult = -9;
    script.OnForm = [&](QObject& form) {
        EXPECT_EQ(form.objectName(), u"frmTST001"_s);
        EXPECT_TRUE(IsA(&form, "TfrmBaseGene"));
        EXPECT_TRUE(form.property("Caption").toString().endsWith(u"[芬摩示范公司]"_s))
            << form.property("Caption").toString().toStdString();
        QObject* panel = FindControl(&form, u"sp01"_s);
        ASSERT_NE(panel, nullptr);
        // The style by its name, as a property editor would write it.
        EXPECT_TRUE(panel->setProperty("Style", u"sp_Discrete"_s));
        EXPECT_EQ(panel->property("Style").toInt(), 1);
        // The panel's lookup button asks the form, the form the host's lookup window.
        ASSERT_TRUE(Click(FindControl(panel, u"ListButton"_s)));
        rowsBeforeOk = RowsShown(FindControl(panel, u"ListView"_s));
        for (const char* name : {"edPayDate", "edYM", "edPrintDate"}) ASSERT_NE(FindControl(&form, QString::fromLatin1(name)), nullptr) << name;
        EXPECT_TRUE(FindControl(&form, u"edPayDate"_s)->setProperty("Text", u"2004/05/17"_s));
        EXPECT_TRUE(FindControl(&form, u"edYM"_s)->setProperty("Text", u"2004/05"_s));
        EXPECT_TRUE(FindControl(&form, u"edPrintDate"_s)->setProperty("Text", u"2004/03/15"_s));
        EXPECT_EQ(FindControl(&form, u"edPayDate"_s)->property("Text").toString(), u"2004/05/17"_s);
        EXPECT_EQ(form.property("OkRuns").toInt(), 0);
        // A request naming what the form lacks: its warning is a box run inside
        // the dialog's run, and the dialog stays.
        const Variant unknown = Variant::ArrayOf({Variant::ArrayOf({"?", "edNoSuch"})});
        EXPECT_EQ(controller.ApplyRequest(ApplyRequestParams(HostRequest(1, true, unknown, Variant()))), 0);
        EXPECT_EQ(script.Boxes, std::vector<QString>{u"主程序指定的栏位无法设置值！"_s});
        // The host's request while the dialog runs: check the names, then OK.
        requestResult = controller.ApplyRequest(ApplyRequestParams(HostRequest(1, true, FormNames(), Variant())));
    };
    const Variant modal = controller.ShowFormModal();
    EXPECT_EQ(modal, Variant(std::int32_t{2}));  // every modal run ends as cancelled; the outcome says more
    EXPECT_EQ(requestResult, 0);
    EXPECT_EQ(script.FormsRun, std::vector<QString>{u"frmTST001"_s});
    EXPECT_EQ(hostDialogs_, 1);
    ASSERT_EQ(rowsBeforeOk.size(), 3);
    EXPECT_EQ(script.Boxes.size(), 1u);

    // The form frees itself once the host handles events; then the outcome is there.
    ASSERT_TRUE(LetFormGo(controller));
    EXPECT_EQ(Events(), kWholeLife);
    EXPECT_EQ(controller.ResultCode, 1);
    const Variant& request = controller.ResultData;
    ExpectRequestFrame(request);
    const Variant& values = request[2];
    // The list's rows, each [code, the other columns], after the list marker.
    ASSERT_TRUE(values[1].IsArray()) << Str(values[1]);
    ASSERT_EQ(values[1].ElementCount(), 4u) << Str(values[1]);
    EXPECT_EQ(values[1][0], Variant("\x05"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(QString::fromStdString(values[1][i + 1][0].ToString()), rowsBeforeOk[i]);
    EXPECT_EQ(values[1][1][0], Variant("D01"));
    EXPECT_EQ(values[2], Variant("20040517"));
    EXPECT_EQ(values[3], Variant("200405"));
    EXPECT_EQ(values[4], Variant("20040315"));
}

TEST_P(EndToEndDriverTest, AShownDialogTakesRequestsThroughNotifyAndRefusesWhatDoesNotRead) {
    TDLLBaseController& controller = NewController();
    ModalScript script(Module(), GetParam());
    ASSERT_EQ(controller.Initialize(HostParameters()), 0);
    controller.SetVisible(WordTrue);
    EXPECT_EQ(controller.GetVisible(), WordTrue);
    QObject* form = FormOfHandle(controller.GetHandle());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), u"frmTST001"_s);
    QObject* date = FindControl(form, u"edPayDate"_s);
    ASSERT_NE(date, nullptr);

    // A kind Notify does not forward leaves the form alone.
    const Variant press = HostRequest(2, true, FormNames(), Variant());
    EXPECT_EQ(controller.Notify(7, 0, press), -1);
    EXPECT_EQ(form->property("OkRuns").toInt(), 0);

    // Names the form does not have: refused with the host's warning, no OK.
    const Variant unknown = Variant::ArrayOf({Variant::ArrayOf({"?", "edNoSuch"})});
    EXPECT_EQ(controller.Notify(5, 0, HostRequest(1, true, unknown, Variant())), 0);
    EXPECT_EQ(form->property("OkRuns").toInt(), 0);
    ASSERT_EQ(script.Boxes.size(), 1u);
    EXPECT_EQ(script.Boxes[0], u"主程序指定的栏位无法设置值！"_s);

    // A date that does not read: OK runs, the request is refused with the
    // slot named, and the form stays for the user to mend it.
    script.Boxes.clear();
    date->setProperty("Text", u"2004/13/45"_s);
    EXPECT_EQ(controller.Notify(9, 0, press), 0);
    EXPECT_EQ(form->property("OkRuns").toInt(), 1);
    EXPECT_FALSE(form->property("LastBuildPassed").toBool());
    ASSERT_EQ(script.Boxes.size(), 1u);
    EXPECT_TRUE(script.Boxes[0].contains(u"第2项"_s)) << script.Boxes[0].toStdString();
    EXPECT_FALSE(controller.IsFormFreed());

    // Mended, the next request goes through (kind 9 forwards as 5 does).
    script.Boxes.clear();
    date->setProperty("Text", u"2004/02/29"_s);
    EXPECT_EQ(controller.Notify(9, 0, press), 0);
    EXPECT_TRUE(script.Boxes.empty());
    ASSERT_TRUE(LetFormGo(controller));
    EXPECT_EQ(controller.ResultCode, 1);
    ExpectRequestFrame(controller.ResultData);
    EXPECT_EQ(controller.ResultData[2][1], Variant::ArrayOf({"\x05"}));  // no departments picked
    EXPECT_EQ(controller.ResultData[2][2], Variant("20040229"));
    // A form shown without a modal run and closed by its OK frees itself without
    // being hidden first: no hide event.
    EXPECT_EQ(Events(), (std::vector<std::int32_t>{evFormCreated, evFormShow, evFormDestroy}));
}

// Without a driver the module runs its own event loop, as it does for a user: a
// host's automation acts from the event queue (a queued call that finds the
// modal window) and presses Cancel. A watchdog closes whatever is still modal
// after a while, so a fault fails the test instead of hanging it.
TEST_F(EndToEndTest, TheModulesOwnModalLoopIsDrivenFromTheHostsEventQueue) {
    TDLLBaseController& controller = NewController();
    {
        ModalScript script(Module());
        ASSERT_EQ(controller.Initialize(HostParameters()), 0);
    }
    QString seen;
    QTimer::singleShot(0, [&] {
        QObject* form = ControlOf(QApplication::activeModalWidget());
        if (!form) return;
        seen = form->objectName();
        if (QObject* date = FindControl(form, u"edPayDate"_s)) date->setProperty("Text", u"2004/05/17"_s);
        Click(FindControl(form, u"btnCancel"_s));
    });
    bool watchdogFired = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        watchdogFired = true;
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    watchdog.start(10000);
    const Variant modal = controller.ShowFormModal();
    watchdog.stop();
    EXPECT_FALSE(watchdogFired);
    EXPECT_EQ(seen, u"frmTST001"_s);
    EXPECT_EQ(modal, Variant(std::int32_t{2}));
    ASSERT_TRUE(LetFormGo(controller));
    EXPECT_EQ(Events(), kWholeLife);
    EXPECT_NE(controller.ResultCode, 1);  // nothing was submitted
}

// A scheme saved in one dialog with a dynamic date opens in a fresh dialog with
// the same inputs and the date moved as the save dialog set it (here: one month
// on, to that month's first day); the reopened dialog's OK sends what it shows.
// Everything through the object tree: the tool buttons, the save dialog's
// check box, spin edit and combo boxes, the scheme list's rows.
TEST_P(EndToEndDriverTest, ASchemeWithADynamicDateOpensInAFreshDialogWithTheDateMoved) {
    ModalScript script(Module(), GetParam());
    lookupAnswer_ = [](QDialog& dialog) {
        auto& lookup = dynamic_cast<TLookupDialog&>(dialog);
        lookup.SetFilterText(u"C01"_s);
        EXPECT_TRUE(lookup.SelectVisibleRows({1, 2}));
        return static_cast<int>(QDialog::Accepted);
    };
    QStringList departments;
    {
        TDLLBaseController& controller = NewController();
        ASSERT_EQ(controller.Initialize(HostParameters()), 0);
        controller.SetVisible(WordTrue);
        QObject* form = FormOfHandle(controller.GetHandle());
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(RowsShown(FindControl(form, u"lstCondition"_s)).isEmpty());
        QObject* panel = FindControl(form, u"sp01"_s);
        ASSERT_TRUE(Click(FindControl(panel, u"ListButton"_s)));
        departments = RowsShown(FindControl(panel, u"ListView"_s));
        ASSERT_EQ(departments.size(), 2);
        FindControl(form, u"edPayDate"_s)->setProperty("Text", u"2004/03/15"_s);
        FindControl(form, u"edYM"_s)->setProperty("Text", u"2004/05"_s);

        script.OnForm = [&](QObject& dialog) {
            ASSERT_EQ(dialog.objectName(), u"frmGeneCondition"_s);
            // The program's one date input is offered; its date moves one month
            // on, to the first day of that month.
            EXPECT_EQ(RowsShown(FindControl(&dialog, u"cbodatecondition"_s)).size(), 1);
            ASSERT_TRUE(Activate(&dialog));
            ASSERT_TRUE(Click(FindControl(&dialog, u"edSetDate"_s)));
            EXPECT_TRUE(FindControl(&dialog, u"edSetDate"_s)->property("Checked").toBool());
            QObject* count = FindControl(&dialog, u"seSetDay1"_s);
            ASSERT_TRUE(Focus(count));  // entering a setting makes its changes count
            count->setProperty("Text", u"1"_s);
            ASSERT_TRUE(PressKey(FindControl(&dialog, u"cboSetDay1"_s), Qt::Key_Down));  // months
            ASSERT_TRUE(PressKey(FindControl(&dialog, u"cboSetDay2"_s), Qt::Key_Down));  // the first day
            FindControl(&dialog, u"edConName"_s)->setProperty("Text", u"月报"_s);
            Click(FindControl(&dialog, u"btnOk"_s));
        };
        ASSERT_TRUE(Click(FindControl(form, u"btnInsert"_s)));
        EXPECT_EQ(script.FormsRun, std::vector<QString>{u"frmGeneCondition"_s});
        EXPECT_TRUE(script.Boxes.empty()) << script.Boxes.front().toStdString();
        // The list was loaded again and shows the scheme.
        EXPECT_EQ(RowsShown(FindControl(form, u"lstCondition"_s)), QStringList{u"月报"_s});
        controller.CloseForm();
    }

    // A fresh dialog: the scheme is listed; selected and opened, it fills the inputs.
    TDLLBaseController& controller = NewController();
    ASSERT_EQ(controller.Initialize(HostParameters()), 0);
    controller.SetVisible(WordTrue);
    QObject* form = FormOfHandle(controller.GetHandle());
    ASSERT_NE(form, nullptr);
    QObject* schemes = FindControl(form, u"lstCondition"_s);
    ASSERT_EQ(RowsShown(schemes), QStringList{u"月报"_s});
    ASSERT_TRUE(ClickRow(schemes, 0));
    ASSERT_TRUE(Click(FindControl(form, u"btnOpen"_s)));
    EXPECT_TRUE(script.Boxes.empty()) << script.Boxes.front().toStdString();
    EXPECT_EQ(RowsShown(FindControl(FindControl(form, u"sp01"_s), u"ListView"_s)), departments);
    EXPECT_EQ(FindControl(form, u"edPayDate"_s)->property("Text").toString(), u"2004/04/01"_s);
    EXPECT_EQ(FindControl(form, u"edYM"_s)->property("Text").toString(), u"2004/05"_s);

    EXPECT_EQ(controller.Notify(5, 0, HostRequest(1, true, FormNames(), Variant())), 0);
    ASSERT_TRUE(LetFormGo(controller));
    ASSERT_EQ(controller.ResultCode, 1);
    const Variant& values = controller.ResultData[2];
    ASSERT_EQ(values[1].ElementCount(), 3u) << Str(values[1]);
    EXPECT_EQ(QString::fromStdString(values[1][1][0].ToString()), departments[0]);
    EXPECT_EQ(values[2], Variant("20040401"));
    EXPECT_EQ(values[3], Variant("200405"));
}

// A run the script's OnForm leaves open ends as cancelled, and the dialog
// frees itself: nothing waits for a user.
TEST_P(EndToEndDriverTest, ARunOnFormLeavesOpenEndsAsCancelled) {
    TDLLBaseController& controller = NewController();
    ModalScript script(Module(), GetParam());
    ASSERT_EQ(controller.Initialize(HostParameters()), 0);
    int calls = 0;
    script.OnForm = [&](QObject&) { ++calls; };
    EXPECT_EQ(controller.ShowFormModal(), Variant(std::int32_t{2}));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(script.FormsRun, std::vector<QString>{u"frmTST001"_s});
    ASSERT_TRUE(LetFormGo(controller));
    EXPECT_EQ(Events(), kWholeLife);
    EXPECT_NE(controller.ResultCode, 1);
}

// A modal window the object-tree driver cannot end (here a host's dialog, no
// form of the module) is named and the process fails after the bound: a
// stuck script never waits for a user.
TEST_F(EndToEndTest, AModalWindowTheScriptCannotEndFailsInsteadOfHanging) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ModalScript script(Module(), ModalScript::Driver::ObjectTree);
            script.BoundMs = 200;
            QDialog dialog;
            dialog.setWindowTitle(u"no form"_s);
            dialog.exec();
        },
        "\"no form\" did not end within 200 ms");
}

INSTANTIATE_TEST_SUITE_P(Drivers, EndToEndDriverTest,
                         ::testing::Values(ModalScript::Driver::Seam, ModalScript::Driver::ObjectTree), DriverName);

// The shipped module registers the payroll form, never the tests' form: loaded
// into the same host as the tests' module, each opens its own dialog.
TEST_F(EndToEndTest, TheShippedModuleOpensThePayrollForm) {
    const LoadedModule shipped = LoadedModule::Load(test::BinDir() + "/HRWR07C.so");
    ASSERT_TRUE(shipped.Error.empty()) << shipped.Error;
    EXPECT_EQ(shipped.SetModalDriver, nullptr);
    std::unique_ptr<TDLLBaseController> controller(shipped.GetController());
    ASSERT_NE(controller, nullptr);
    controller->HostObject = host_;
    ASSERT_EQ(controller->Initialize(HostParameters()), 0);
    EXPECT_EQ(controller->GetVersion(), "881013-0.00.01");
    Variant info;
    ASSERT_EQ(controller->GetInfo(info), 0);
    EXPECT_EQ(info[2], Variant("HRWR07"));
    controller->CloseForm();
    EXPECT_TRUE(controller->IsFormFreed());
    // The tests' module beside it is unaffected.
    TDLLBaseController& ours = NewController();
    ModalScript script(Module());
    EXPECT_EQ(ours.Initialize(HostParameters()), 0);
    EXPECT_NE(ours.GetVersion(), "881013-0.00.01");
}

}  // namespace
}  // namespace kv::e2e
