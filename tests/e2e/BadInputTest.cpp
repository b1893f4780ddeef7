// Bad input through the SDK: host parameter arrays and host requests of every
// wrong shape. Each ends as the controller's contract says (a status of -1, a
// message box of the host's catalogue, or a request that asks for nothing), never
// in a crash, an exception to the host or an OK pressed.
#include "E2EFixture.h"

using namespace Qt::StringLiterals;

namespace kv::e2e {
namespace {

class BadInputTest : public HostTest {};

// Every case runs on its own controller and must end the same way: status -1, exactly the listed
// boxes in order, no other form run modally, and no outcome left behind.
TEST_F(BadInputTest, HostParameterArraysOfEveryWrongShapeAreRefused) {
    const QString tooFew = u"主程序传入的参数不足！"_s;
    const QString noServer = u"无法连接应用服务器！"_s;
    struct Case {
        const char* name;
        Variant params;
        // The three- and four-element arrays expect two "too few" boxes and then the server box.
        // The five-element arrays with a wrong-typed element expect no box at all, yet still a
        // status of -1.
        std::vector<QString> boxes;  // in the order shown
    };
    Variant twoD = Variant::Array2(0, 4, 0, 0);
    const Case cases[] = {
        {"nothing", Variant(), {tooFew}},
        {"Null", Variant::Null(), {tooFew}},
        {"a text", Variant("DS;C01;FenmorSample;0;"), {tooFew}},
        {"a number", Variant(std::int32_t{5}), {tooFew}},
        {"an empty array", Variant::Array(0, -1), {tooFew}},
        {"three elements", Variant::ArrayOf({"DS", "C01", "FenmorSample"}), {tooFew, tooFew, noServer}},
        {"four elements", Variant::ArrayOf({"DS", "C01", "FenmorSample", std::int32_t{0}}), {tooFew, tooFew, noServer}},
        {"a two-dimensional array", twoD, {tooFew}},
        {"the user ID an array", Variant::ArrayOf({Variant::ArrayOf({"DS"}), "C01", "FenmorSample", std::int32_t{0}, ""}), {}},
        {"the company the host object", Variant::ArrayOf({"DS", host_, "FenmorSample", std::int32_t{0}, ""}), {}},
        {"the window a word", Variant::ArrayOf({"DS", "C01", "FenmorSample", "window", ""}), {}},
        {"the window out of range", Variant::ArrayOf({"DS", "C01", "FenmorSample", 1e30, ""}), {}},
        {"indexed from 1", [] {
             // These are the same five values as HostParameters, but bounded 1..5 rather than from
             // 0. It still expects -1, with no box, unlike the short arrays.
             Variant v = Variant::Array(1, 5);
             v[1] = "DS";
             v[2] = "C01";
             v[3] = "FenmorSample";
             v[4] = std::int32_t{0};
             v[5] = "";
             return v;
         }(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh controller per case, so state left by one refused Initialize cannot reach the
        // next case.
        TDLLBaseController& controller = NewController();
        // Scoped to the loop body, so each case's recorder unhooks itself before the next case
        // hooks its own; Boxes holds only this case's texts.
        ModalScript script(Module());
        std::int32_t status = 0;
        // status starts at 0, so if Initialize throws, the -1 check below fails as well.
        EXPECT_NO_THROW(status = controller.Initialize(c.params));
        EXPECT_EQ(status, -1);
        EXPECT_EQ(script.Boxes, c.boxes);
        EXPECT_TRUE(script.FormsRun.empty());
        // Whether it closed itself or not, the form goes and leaves no outcome.
        if (!LetFormGo(controller)) controller.CloseForm();
        EXPECT_TRUE(controller.IsFormFreed());
        // 0 means no outcome; a pressed OK leaves 1, as the end of the next test shows.
        EXPECT_EQ(controller.ResultCode, 0);
    }
}

TEST_F(BadInputTest, HostRequestsOfEveryWrongShapeAskForNothing) {
    TDLLBaseController& controller = NewController();
    ModalScript script(Module());
    // The form is made visible and reached through its window handle, so every request below goes
    // to a live, shown form.
    ASSERT_EQ(controller.Initialize(HostParameters()), 0);
    controller.SetVisible(WordTrue);
    QObject* form = FormOfHandle(controller.GetHandle());
    ASSERT_NE(form, nullptr);
    const QString cannotSet = u"主程序指定的栏位无法设置值！"_s;
    const Variant goodNames = Variant::ArrayOf({Variant::ArrayOf({"部门", "sp01"})});
    // request builds [mode, part], checked builds [true, data], and one builds an int32 mode.
    auto request = [](const Variant& mode, const Variant& part) { return Variant::ArrayOf({mode, part}); };
    auto checked = [](const Variant& data) { return Variant::ArrayOf({Variant(true), data}); };
    auto one = [](int mode) { return Variant(std::int32_t{mode}); };

    // What reaches ApplyRequest: anything but an array with an element 1 is refused.
    struct Refused {
        const char* name;
        Variant params;
    };
    // These go straight to ApplyRequest, not through ApplyRequestParams. A one-element ArrayOf has
    // only element 0, so "no element 1" is refused just as the scalars are.
    const Refused refused[] = {
        {"nothing", Variant()},
        {"Null", Variant::Null()},
        {"a text", Variant("1")},
        {"a number", Variant(std::int32_t{1})},
        {"an empty array", Variant::Array(0, -1)},
        {"no element 1", Variant::ArrayOf({HostRequest(1, true, goodNames, Variant())})},
        {"a two-dimensional array", Variant::Array2(0, 1, 0, 1)},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controller.ApplyRequest(c.params), -1);
    }

    // Requests that are handed over but ask for nothing: no OK, no outcome; a
    // check of names that fails says so.
    struct Case {
        const char* name;
        Variant request;
        std::vector<QString> boxes;
    };
    // Each request here is wrapped correctly, so both routes return 0. The cases whose names reach
    // a check expect the cannot-set box; the others expect silence.
    const Case cases[] = {
        {"nothing", Variant(), {}},
        {"Null", Variant::Null(), {}},
        {"a text", Variant("1"), {}},
        {"an empty array", Variant::Array(0, -1), {}},
        {"mode alone", Variant::ArrayOf({one(1)}), {}},
        {"mode a word", request(Variant("one"), checked(Variant::ArrayOf({goodNames, Variant()}))), {}},
        {"mode an array", request(goodNames, checked(Variant::ArrayOf({goodNames, Variant()}))), {}},
        {"check part Null", request(one(1), Variant::Null()), {}},
        {"check part empty", request(one(1), Variant::Array(0, -1)), {}},
        {"check flag a word", request(one(1), Variant::ArrayOf({"yes", Variant::ArrayOf({goodNames, Variant()})})), {}},
        {"check part two-dimensional", request(one(1), Variant::Array2(0, 1, 0, 1)), {}},
        {"values offered, not names to check", request(one(1), Variant::ArrayOf({false, Variant::ArrayOf({goodNames, Variant()})})), {}},
        {"names and values Null", request(one(1), checked(Variant::Null())), {}},
        {"names not an array", request(one(1), checked(Variant::ArrayOf({"sp01", Variant()}))), {cannotSet}},
        {"names two-dimensional", request(one(1), checked(Variant::ArrayOf({Variant::Array2(0, 1, 0, 1), Variant()}))), {cannotSet}},
        {"a name entry without its control", request(one(1), checked(Variant::ArrayOf({Variant::ArrayOf({Variant::ArrayOf({"部门"})}), Variant()}))), {cannotSet}},
        {"a name entry a text", request(one(1), checked(Variant::ArrayOf({Variant::ArrayOf({"sp01"}), Variant()}))), {cannotSet}},
        {"an unknown control", request(one(1), checked(Variant::ArrayOf({Variant::ArrayOf({Variant::ArrayOf({"?", "edNoSuch"})}), Variant()}))), {cannotSet}},
        {"a component that takes no value", request(one(3), checked(Variant::ArrayOf({Variant::ArrayOf({Variant::ArrayOf({"?", "ImageList1"})}), Variant()}))), {cannotSet}},
        {"the control name a number", request(one(1), checked(Variant::ArrayOf({Variant::ArrayOf({Variant::ArrayOf({"?", std::int32_t{7}})}), Variant()}))), {cannotSet}},
    };
    // Each case goes through ApplyRequest and then Notify kind 5. The expected boxes therefore
    // appear twice: {cannotSet} becomes {cannotSet, cannotSet}, and {} stays {}.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.Boxes.clear();
        EXPECT_EQ(controller.ApplyRequest(ApplyRequestParams(c.request)), 0);
        EXPECT_EQ(controller.Notify(5, 0, c.request), 0);
        // OkRuns staying 0 after every case shows that no bad shape pressed OK.
        EXPECT_EQ(form->property("OkRuns").toInt(), 0);
        std::vector<QString> twice = c.boxes;
        twice.insert(twice.end(), c.boxes.begin(), c.boxes.end());
        EXPECT_EQ(script.Boxes, twice);
        // ASSERT stops the loop once the form is gone, since later cases would act on a freed
        // form.
        ASSERT_FALSE(controller.IsFormFreed());
    }
    EXPECT_TRUE(script.FormsRun.empty());
    // After all that the form still takes a good request.
    EXPECT_EQ(controller.Notify(5, 0, HostRequest(1, true, goodNames, Variant())), 0);
    EXPECT_EQ(form->property("OkRuns").toInt(), 1);
    ASSERT_TRUE(LetFormGo(controller));
    EXPECT_EQ(controller.ResultCode, 1);
}

}  // namespace
}  // namespace kv::e2e
