// The option dialog's test form and fixture: a report form of the tests' own
// against the reference work-center object and application server, shared by
// the dialog's suites.
#pragma once

#include "forms/BaseGene.h"

#include "FormTestSupport.h"
#include "VornikTestEnv.h"

#include "WorkCenter.h"
#include "kv/Automation.h"
#include "components/SelectPnl.h"
#include "platform/SocketConnection.h"
#include "platform/StdCtrls.h"

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace kv {

// A report form of the tests' own, named "frm" and its program code as every
// form is. Its layer's hooks can be replaced per test.
class TfrmTST001 : public TfrmBaseGene {
    Q_OBJECT
public:
    explicit TfrmTST001(const QString& code = u"TST001"_s) : TfrmBaseGene(nullptr) {
        SetName(u"frm"_s + code);
        edEmp = CreateNamed<TEdit>(this, u"edEmp"_s);
        edEmp->SetParent(tsOption1);
        edEmp->SetBounds(80, 10, 120, 21);
        sp01 = CreateNamed<TSelectPanel>(this, u"sp01"_s);
        sp01->SetParent(tsOption1);
        sp01->SetBounds(8, 40, 300, 160);
    }

    // What this layer declares; tests set them before Initialize.
    static inline int OwnOptions = 0;
    static inline int Lookup = 0;
    static inline QString Server = u"ReportCounterS.dmReportCounter"_s;

    std::function<bool(Variant&, int)> Captions;
    std::function<bool(Variant&, int)> Values;
    int OkClicks = 0;
    std::vector<int> HostCommands;
    // Declares no environment, as a layer that forgot its count would.
    bool NoEnvironment = false;

    void DeclareProgram() override {
        TfrmBaseGene::DeclareProgram();
        FLookupFlags = Lookup;
        SetOptionCount(OwnOptions);
    }
    void ConfigureConnection(TSocketConnection* connection) override { connection->SetServerName(Server); }
    bool BuildRequest() override {
        if (NoEnvironment) FEnvCount = 0;
        return TfrmBaseGene::BuildRequest();
    }
    bool BuildConditionCaptions(Variant& captions, int count) override {
        if (!TfrmBaseGene::BuildConditionCaptions(captions, count)) return false;
        return Captions ? Captions(captions, count) : true;
    }
    bool BuildConditions(Variant& values, int count) override {
        if (!TfrmBaseGene::BuildConditions(values, count)) return false;
        return Values ? Values(values, count) : true;
    }
    void btnOkClick(TObject*) override { ++OkClicks; }
    bool RunHostCommand(int mode) override {
        HostCommands.push_back(mode);
        return true;
    }

    TEdit* edEmp;
    TSelectPanel* sp01;
};

namespace genetest {

// Handles what is queued: a posted close, the release it posts, the deletion.
inline void Drain() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

inline std::string S(const QString& s) { return s.toStdString(); }
inline QString Q(const std::string& s) { return QString::fromStdString(s); }

inline Variant HostParams(const char* company = "C01") {
    return Variant::ArrayOf({"DS", company, "FenmorSample", std::int32_t{0}, ""});
}

class BaseGeneFixture : public test::VornikEnvTest {
protected:
    void SetUp() override {
        VornikEnvTest::SetUp();
        env_.Set("KVN_APPSERVER_DB", Root() + "/appserver.sqlite");
        env_.Set("KVN_SAMPLE_DB", Root() + "/FenmorSample.sqlite");
        env_.Set("XDG_DATA_HOME", Root() + "/xdg");
        env_.Set("KVN_LANGUAGE", "936");
        WriteInstallation(true, "127.0.0.1", 211);
        TfrmTST001::OwnOptions = 0;
        TfrmTST001::Lookup = 0;
        TfrmTST001::Server = u"ReportCounterS.dmReportCounter"_s;
        options_.DatabasePath = Root() + "/FenmorSample.sqlite";
        options_.SchemeStorePath = Root() + "/appserver.sqlite";
        options_.HelpFolder = Root() + "/help";
        options_.Language = "936";
        options_.RunModal = [this](QDialog& dialog) {
            ++hostDialogs;
            return answer ? answer(dialog) : static_cast<int>(QDialog::Rejected);
        };
    }

    // The machine's registry (the installation key when withKey) naming the two
    // automation libraries, and the client profile with one server.
    void WriteInstallation(bool withKey, const std::string& host, int port) {
        std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
        if (withKey)
            text += "[HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik]\r\n\"ClientPath\"=\"" + Root() +
                    "/app\"\r\n\"ServerPath\"=\"" + Root() + "/app\"\r\n\r\n";
        text += "[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]\r\n\"Library\"=\"" + test::ReportCounterModule() +
                "\"\r\n\r\n[HKEY_CLASSES_ROOT\\FenmorWorkCenter.Manager]\r\n\"Library\"=\"" +
                test::WorkCenterModule() + "\"\r\n";
        WriteFile(Root() + "/registry.reg", text);
        WriteFile(Root() + "/app/VornikC.ini",
                  "[Server Information]\nComputerName=" + host + "\nServerPort=" + std::to_string(port) + "\n");
    }

    Variant Host() {
        if (host_.IsEmpty()) host_ = CreateWorkCenterManager(options_);
        return host_;
    }

    // A new form of class F (the tests' class unless a suite brings its own), in a
    // library module named after code.
    template <class F = TfrmTST001>
    F* NewFormOf(const QString& code = u"TST001"_s, const QString& module = {}) {
        auto* form = TForm::Create<F>(code);
        form->SetModuleFile(Q(Root()) + u"/app/"_s + (module.isEmpty() ? code + u"C.so"_s : module));
        return form;
    }
    TfrmTST001* NewForm(const QString& code = u"TST001"_s, const QString& module = {}) {
        return NewFormOf<TfrmTST001>(code, module);
    }
    // NewFormOf, with controls of a test placed on the form, given the host object
    // and initialised with the host's parameters.
    template <class F = TfrmTST001>
    F* InitializedOf(const Variant& params, const QString& code, const std::function<void(F*)>& place) {
        F* form = NewFormOf<F>(code);
        if (place) place(form);
        form->SetHostObject(Host());
        EXPECT_TRUE(form->Initialize(params)) << S(form->Messages().MessageTexts());
        return form;
    }
    // NewForm, given the host object and initialised with the host's parameters.
    TfrmTST001* Initialized(const Variant& params = HostParams(), const QString& code = u"TST001"_s) {
        return Initialized(params, code, {});
    }
    // The same with controls of a test placed on the form before it is initialised.
    TfrmTST001* Initialized(const Variant& params, const QString& code,
                            const std::function<void(TfrmTST001*)>& place) {
        return InitializedOf<TfrmTST001>(params, code, place);
    }
    // Initialized with the test's controls, then shown, so that the focus moves as
    // a user moves it.
    TfrmTST001* Shown(const std::function<void(TfrmTST001*)>& place) {
        TfrmTST001* form = Initialized(HostParams(), u"TST001"_s, place);
        form->SetVisible(true);
        QApplication::processEvents();
        return form;
    }

    test::ScopedEnv env_;
    WorkCenterOptions options_;
    Variant host_;
    std::function<int(QDialog&)> answer;
    int hostDialogs = 0;
};

}  // namespace genetest
}  // namespace kv
