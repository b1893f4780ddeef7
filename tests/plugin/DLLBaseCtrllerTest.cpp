/*
 * Tests the controller factory behind GetController and the event slots that the base controller
 * offers. A fixture saves the global DLLControllerClass and restores it after each test, because
 * the tests assign it directly or through InitDLLRPCtrllerUnit. The error cases install a Qt
 * message handler to capture what GetController logs, and they restore the previous handler before
 * asserting.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <stdexcept>

#include "kv/Controller.h"
#include "plugin/DLLBaseCtrller.h"
#include "plugin/DLLRPCtrller.h"

namespace kv {
namespace {

// Restores the controller class a test changes.
class ControllerClassTest : public ::testing::Test {
protected:
    void TearDown() override { DLLControllerClass = saved_; }

private:
    // saved_ is initialized when the fixture is built, before the test body runs, so TearDown puts
    // back whatever the class held beforehand.
    TControllerClass saved_ = DLLControllerClass;
};

// The export is extern "C": a missing class or a failing constructor goes to the
// log, never out to the host, and the host gets no controller.
TEST_F(ControllerClassTest, GetControllerLogsItsErrorsAndGivesNoController) {
    // This list is static because QtMessageHandler is a plain function pointer: the lambda below
    // cannot capture anything, so it reaches the list through static storage.
    static QStringList logged;
    const struct {
        const char* name;
        TControllerClass cls;
        QString expected;
    } cases[] = {
        {"no class", TControllerClass{}, QStringLiteral("KVN DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible")},
        {"constructor raises",
         TControllerClass{[]() -> TDLLBaseController* { throw std::runtime_error("no memory for the controller"); }},
         QStringLiteral("no memory for the controller")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
        DLLControllerClass = c.cls;
        // The pointer starts non-null so that a throw, which would skip the assignment, cannot
        // pass as a null result.
        TDLLBaseController* controller = reinterpret_cast<TDLLBaseController*>(1);
        EXPECT_NO_THROW(controller = GetController());
        // The old handler goes back before any ASSERT can end the test early with the capturing
        // handler still installed.
        qInstallMessageHandler(previous);
        EXPECT_EQ(controller, nullptr);
        ASSERT_EQ(logged.size(), 1);
        // endsWith leaves room for whatever the logger puts in front of the message.
        EXPECT_TRUE(logged[0].endsWith(c.expected)) << logged[0].toStdString();
    }
}

TEST_F(ControllerClassTest, TheUnitRegistersTheReportControllerAndEachCallMakesANewOne) {
    DLLControllerClass = TControllerClass{};
    // Starting from the empty class, InitDLLRPCtrllerUnit must set it. Each GetController call
    // then builds a separate TDLLRPCtrller owned by the caller, with result code 0 and empty
    // result data.
    InitDLLRPCtrllerUnit();
    ASSERT_TRUE(DLLControllerClass);
    std::unique_ptr<TDLLBaseController> first(GetController());
    std::unique_ptr<TDLLBaseController> second(GetController());
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(dynamic_cast<TDLLRPCtrller*>(first.get()), nullptr);
    EXPECT_NE(dynamic_cast<TDLLRPCtrller*>(second.get()), nullptr);
    EXPECT_EQ(first->ResultCode, 0);
    EXPECT_TRUE(first->ResultData.IsEmpty());
}

TEST(ControllerEvents, EachEventSlotRaisesItsCodeWithTheControllerAsSender) {
    TDLLRPCtrller c;
    std::vector<std::pair<std::int32_t, TDLLBaseController*>> seen;
    c.OnEvent = [&](std::int32_t code, TDLLBaseController* sender) { seen.emplace_back(code, sender); };
    TObject someSender;
    c.DoFormCreated(&someSender);
    // The qualified calls reach the base-class slots even if TDLLRPCtrller overrides them. Each
    // slot passes its own code and the controller itself to OnEvent, and DoEvent passes its
    // argument through. ReservedHook raises nothing, so the seven calls give six entries.
    c.TDLLBaseController::DoFormShow(&someSender);
    c.TDLLBaseController::DoFormHide(&someSender);
    c.TDLLBaseController::DoFormDestroy(&someSender);
    c.DoSpareEvent();
    c.DoEvent(7);
    c.ReservedHook();
    const std::vector<std::pair<std::int32_t, TDLLBaseController*>> expected{
        {256, &c}, {272, &c}, {288, &c}, {304, &c}, {320, &c}, {7, &c}};
    EXPECT_EQ(seen, expected);
}

// With OnEvent unset, raising an event must do nothing and must not throw.
TEST(ControllerEvents, NoHandlerMeansNothingHappens) {
    TDLLRPCtrller c;
    EXPECT_NO_THROW(c.DoEvent(evFormCreated));
    EXPECT_NO_THROW(c.DoSpareEvent());
}

}  // namespace
}  // namespace kv
