// Exceptions raised by handlers where Qt calls into the model: they reach the
// application's exception handler, the form goes on working, and nothing is
// thrown through Qt to the caller.
#include <QCloseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "WidgetTestSupport.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

namespace kv {
namespace {

constexpr unsigned kProbeMessage = WM_USER + 77;

// A self-drawn control whose drawing can be made to fail.
class TProbePane : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    std::function<void()> OnPaintProbe;

protected:
    void Paint(QPainter&) override {
        if (OnPaintProbe) OnPaintProbe();
    }
};

class BoundaryForm : public TForm {
public:
    BoundaryForm() : TForm(nullptr) {
        edit = CreateNamed<TEdit>(this, "edit");
        edit->SetParent(this);
        edit->SetBounds(8, 8, 120, 24);
        button = CreateNamed<TButton>(this, "button");
        button->SetParent(this);
        button->SetBounds(8, 40, 80, 24);
        pane = CreateNamed<TProbePane>(this, "pane");
        pane->SetParent(this);
        pane->SetBounds(8, 72, 100, 60);
        SetBounds(0, 0, 240, 160);
    }
    // A handler body: counts its calls and raises while armed.
    void Fire(const std::string& what) {
        ++calls;
        if (armed) throw std::runtime_error(what);
    }
    std::function<void()> OnProbeMessage;
    TEdit* edit;
    TButton* button;
    TProbePane* pane;
    bool armed = true;
    int calls = 0;

protected:
    void WndProc(TMessage& m) override {
        if (m.Msg == kProbeMessage && OnProbeMessage) return OnProbeMessage();
        TForm::WndProc(m);
    }
};

struct Caught {
    TObject* Sender;
    std::string Message;
};

// Records what reaches the application's handler; restores the default and the
// production modal driver afterwards.
class ExceptionBoundary : public ::testing::Test {
protected:
    void SetUp() override {
        Application()->OnException = [this](TObject* sender, const std::exception& e) {
            caught.push_back({sender, e.what()});
        };
    }
    void TearDown() override {
        Application()->OnException = nullptr;
        SetModalDriver({});
    }
    std::vector<Caught> caught;
};

TEST_F(ExceptionBoundary, AHandlerThatRaisesOnAnyEventPathReachesHandleExceptionAndTheFormGoesOn) {
    struct Path {
        const char* Name;
        // Installs the raising handler (through form.Fire(Name)).
        std::function<void(BoundaryForm&, const std::string&)> Arm;
        // Drives the event the way Qt delivers it.
        std::function<void(BoundaryForm&)> Trigger;
        // The sender the application's handler is given.
        std::function<TObject*(BoundaryForm&)> Sender;
    };
    const Path paths[] = {
        {"key",
         [](BoundaryForm& f, const std::string& n) {
             f.edit->OnKeyDown = [&f, n](TObject*, std::uint16_t&, TShiftState) { f.Fire(n); };
         },
         [](BoundaryForm& f) { test::SendKey(f.edit->Handle(), Qt::Key_A, QStringLiteral("a")); },
         [](BoundaryForm& f) -> TObject* { return f.edit; }},
        {"mouse",
         [](BoundaryForm& f, const std::string& n) {
             f.pane->OnMouseDown = [&f, n](TObject*, TMouseButton, TShiftState, int, int) { f.Fire(n); };
         },
         [](BoundaryForm& f) { test::SendClick(f.pane->Handle()); },
         [](BoundaryForm& f) -> TObject* { return f.pane; }},
        {"click signal",
         [](BoundaryForm& f, const std::string& n) { f.button->OnClick = [&f, n](TObject*) { f.Fire(n); }; },
         [](BoundaryForm& f) { test::SendClick(f.button->Handle()); },
         [](BoundaryForm& f) -> TObject* { return f.button; }},
        {"paint",
         [](BoundaryForm& f, const std::string& n) { f.pane->OnPaintProbe = [&f, n] { f.Fire(n); }; },
         [](BoundaryForm& f) { (void)f.pane->Handle()->grab(); },
         [](BoundaryForm& f) -> TObject* { return f.pane; }},
        {"change",
         [](BoundaryForm& f, const std::string& n) { f.edit->OnChange = [&f, n](TObject*) { f.Fire(n); }; },
         [](BoundaryForm& f) { test::TypeText(f.edit->Handle(), QStringLiteral("x")); },
         [](BoundaryForm& f) -> TObject* { return f.edit; }},
        {"close query",
         [](BoundaryForm& f, const std::string& n) {
             f.OnCloseQuery = [&f, n](TObject*, bool&) { f.Fire(n); };
         },
         [](BoundaryForm& f) {
             QCloseEvent close;
             QApplication::sendEvent(f.Handle(), &close);
         },
         [](BoundaryForm& f) -> TObject* { return &f; }},
        {"posted message",
         [](BoundaryForm& f, const std::string& n) { f.OnProbeMessage = [&f, n] { f.Fire(n); }; },
         [](BoundaryForm& f) {
             PostMessage(&f, kProbeMessage);
             Application()->ProcessMessages();
         },
         [](BoundaryForm& f) -> TObject* { return &f; }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.Name);
        caught.clear();
        auto* form = TForm::Create<BoundaryForm>();
        form->Show();
        path.Arm(*form, path.Name);
        EXPECT_NO_THROW(path.Trigger(*form));
        ASSERT_EQ(caught.size(), 1u);
        EXPECT_EQ(caught[0].Message, path.Name);
        EXPECT_EQ(caught[0].Sender, path.Sender(*form));
        EXPECT_GE(form->calls, 1);
        // A raising close query closes nothing.
        EXPECT_TRUE(form->Visible());
        // The form still takes input, and the same path still reaches the handler.
        form->armed = false;
        const QString before = form->edit->Text();
        test::TypeText(form->edit->Handle(), QStringLiteral("ok"));
        EXPECT_EQ(form->edit->Text(), before + QStringLiteral("ok"));
        const int callsBefore = form->calls;
        EXPECT_NO_THROW(path.Trigger(*form));
        EXPECT_GT(form->calls, callsBefore);
        EXPECT_EQ(caught.size(), 1u);
        form->Free();
    }
}

// A handler that raises while the form runs modally in the production event loop
// does not unwind out of ShowModal: the run goes on and ends with the result set
// afterwards.
TEST_F(ExceptionBoundary, AHandlerThatRaisesDuringAModalRunLeavesTheRunGoing) {
    auto* form = TForm::Create<BoundaryForm>();
    form->button->OnClick = [form](TObject*) { form->Fire("modal click"); };
    SetModalDriver({});
    QTimer::singleShot(0, form, [form] { test::SendClick(form->button->Handle()); });
    QTimer::singleShot(10, form, [form] {
        form->edit->SetTextValue(QStringLiteral("after"));
        form->SetModalResult(mrOk);
    });
    int result = mrNone;
    EXPECT_NO_THROW(result = form->ShowModal());
    EXPECT_EQ(result, mrOk);
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_EQ(caught[0].Message, "modal click");
    EXPECT_EQ(caught[0].Sender, form->button);
    EXPECT_EQ(form->edit->Text(), QStringLiteral("after"));
    EXPECT_FALSE(form->Visible());
    form->Free();
}

// Without an OnException the message is shown in an error dialog (through the
// modal driver) and logged; a replacement handler that raises itself is logged
// and goes no further either.
TEST_F(ExceptionBoundary, TheDefaultShowsAnErrorDialogAndLogsAndAFailingHandlerIsContained) {
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
    std::vector<std::pair<TMsgDlgType, QString>> dialogs;
    SetModalDriver([&](TForm& f) {
        if (auto* dialog = qobject_cast<TMessageForm*>(&f))
            dialogs.emplace_back(dialog->DialogType(), dialog->MessageLabel()->Caption());
        f.SetModalResult(mrOk);
    });
    auto* form = TForm::Create<BoundaryForm>();
    form->Show();
    form->OnProbeMessage = [form] { form->Fire("the rate table is missing"); };

    Application()->OnException = nullptr;
    PostMessage(form, kProbeMessage);
    EXPECT_NO_THROW(Application()->ProcessMessages());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].first, mtError);
    EXPECT_EQ(dialogs[0].second, QStringLiteral("the rate table is missing"));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("the rate table is missing"))) << logged[0].toStdString();

    logged.clear();
    Application()->OnException = [](TObject*, const std::exception&) { throw std::logic_error("handler broke"); };
    PostMessage(form, kProbeMessage);
    EXPECT_NO_THROW(Application()->ProcessMessages());
    EXPECT_EQ(dialogs.size(), 1u);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("handler broke"))) << logged[0].toStdString();

    qInstallMessageHandler(previous);
    form->Free();
}

}  // namespace
}  // namespace kv
