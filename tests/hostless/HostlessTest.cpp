// A host without Qt: the first control creates the application object on the
// calling thread, without a display it draws offscreen, and forms work as usual.
#include <QApplication>

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/Forms.h"
#include "platform/StdCtrls.h"

namespace kv {
namespace {

TEST(Hostless, TheFirstControlCreatesTheApplicationAndFormsWork) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    auto* form = TForm::Create<TForm>(nullptr);
    ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
    auto* edit = CreateNamed<TEdit>(form, "ed1");
    edit->SetParent(form);
    form->Show();
    EXPECT_EQ(form->ActiveControl(), edit);
    // Nobody named the program: the application carries the process's own name.
    EXPECT_EQ(QCoreApplication::applicationName(), QString::fromLocal8Bit(program_invocation_short_name));
    EnsureApplication("Another");  // a second call keeps the same application and name
    EXPECT_EQ(QCoreApplication::instance(), qApp);
    EXPECT_EQ(QCoreApplication::applicationName(), QString::fromLocal8Bit(program_invocation_short_name));
    form->Free();
}

}  // namespace
}  // namespace kv
