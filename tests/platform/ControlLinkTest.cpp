// Model notifications of controls (bounds, visibility, focus, destruction) as a
// follower sees them through TControlLink, and clicks and press ends made by the
// model without window-system events.
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WidgetTestSupport.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

namespace kv {
namespace {

// Builds a 300 x 200 form with a 120 x 100 panel at (150, 10), two edits down the left side and an
// edit named inner at the panel's origin. The geometry tests below rely on these numbers, for
// example form point (170, 20) lying inside inner.
class LinkForm : public TForm {
public:
    LinkForm() : TForm(nullptr) {
        SetBounds(0, 0, 300, 200);
        panel = CreateNamed<TCustomControl>(this, "panel");
        panel->SetParent(this);
        panel->SetBounds(150, 10, 120, 100);
        e1 = CreateNamed<TEdit>(this, "e1");
        e1->SetParent(this);
        e1->SetBounds(8, 8, 100, 21);
        e2 = CreateNamed<TEdit>(this, "e2");
        e2->SetParent(this);
        e2->SetBounds(8, 40, 100, 21);
        inner = CreateNamed<TEdit>(this, "inner");
        inner->SetParent(panel);
        inner->SetBounds(0, 0, 50, 21);
    }
    TCustomControl* panel;
    TEdit* e1;
    TEdit* e2;
    TEdit* inner;
};

// Turns a change into the word the expected lists use. Each listed enumerator returns from the
// switch, so "?" is reached only by a value outside the five.
std::string Name(TControlChange c) {
    switch (c) {
        case TControlChange::Bounds: return "bounds";
        case TControlChange::Visible: return "visible";
        case TControlChange::Entered: return "entered";
        case TControlChange::Exited: return "exited";
        case TControlChange::Gone: return "gone";
    }
    return "?";
}

// Each case builds a fresh form, binds a follower to one control, runs the change and compares the
// words heard in order. It then unbinds and runs the change again to check that nothing more
// arrives.
TEST(ControlLink, AFollowerHearsEachModelChangeOfItsControlOnce) {
    struct Case {
        const char* Name;
        bool Shown;  // the form on screen (hidden widgets report no moves of their own)
        std::function<TEdit*(LinkForm&)> Followed;
        std::function<void(LinkForm&)> Change;
        std::vector<std::string> Heard;
    };
    // The "same bounds again" case expects an empty list: setting bounds a control already has is
    // not a change.
    const Case cases[] = {
        {"moved on a hidden form", false, [](LinkForm& f) { return f.e1; },
         [](LinkForm& f) { f.e1->SetBounds(20, 8, 100, 21); }, {"bounds"}},
        {"resized on screen", true, [](LinkForm& f) { return f.e1; },
         [](LinkForm& f) { f.e1->SetWidth(140); }, {"bounds"}},
        {"same bounds again", true, [](LinkForm& f) { return f.e1; },
         [](LinkForm& f) { f.e1->SetBounds(8, 8, 100, 21); }, {}},
        {"placed by its parent's alignment", false, [](LinkForm& f) { return f.inner; },
         [](LinkForm& f) {
             // Aligning inner and then resizing its panel are together expected to reach inner's
             // follower as exactly one bounds notice.
             f.inner->SetAlign(alClient);
             f.panel->SetBounds(150, 10, 130, 90);
         },
         {"bounds"}},
        {"hidden and shown", true, [](LinkForm& f) { return f.e2; },
         [](LinkForm& f) {
             f.e2->Hide();
             f.e2->Show();
             // The second Show on an edit that is already visible is expected to add nothing, so
             // three calls yield two notices.
             f.e2->Show();
         },
         {"visible", "visible"}},
        {"focus arrives and leaves", true, [](LinkForm& f) { return f.e2; },
         [](LinkForm& f) {
             // The shown form has e1 focused first, so focusing e2 is a real arrival, and moving
             // focus back to e1 is e2's exit.
             f.e2->SetFocus();
             f.e1->SetFocus();
         },
         {"entered", "exited"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* form = TForm::Create<LinkForm>();
        if (c.Shown) {
            form->Show();
            // Focusing e1 up front means no case starts with focus already on e2.
            form->e1->SetFocus();
        }
        QObject follower;
        std::vector<std::string> heard;
        // The link is declared after the follower, so it is destroyed first at the end of each
        // pass.
        TControlLink link;
        link.Bind(&follower, c.Followed(*form), [&](TControlChange change) { heard.push_back(Name(change)); });
        c.Change(*form);
        EXPECT_EQ(heard, c.Heard);
        // Unbound, it hears nothing more.
        heard.clear();
        link.Unbind();
        c.Change(*form);
        EXPECT_TRUE(heard.empty());
        // Freeing the form also removes the controls it holds, after the link has already let go.
        form->Free();
    }
}

TEST(ControlLink, AControlFreedFirstIsGoneAndTheLinkLetsGo) {
    auto* form = TForm::Create<LinkForm>();
    QObject follower;
    std::vector<std::string> heard;
    TControlLink link;
    link.Bind(&follower, form->e2, [&](TControlChange change) { heard.push_back(Name(change)); });
    // The control is deleted on its own, not through the form; the follower hears "gone" and the
    // link drops its pointer.
    delete form->e2;
    EXPECT_EQ(heard, std::vector<std::string>{"gone"});
    EXPECT_EQ(link.Control(), nullptr);
    // A follower that goes first stops the handler without unbinding.
    auto* shortLived = new QObject;
    // The same link is bound again to a live edit, with a follower that is deleted before any
    // unbind.
    link.Bind(shortLived, form->e1, [&](TControlChange change) { heard.push_back(Name(change)); });
    delete shortLived;
    heard.clear();
    // Moving e1 is a bounds change that a live follower would hear.
    form->e1->SetLeft(30);
    EXPECT_TRUE(heard.empty());
    form->Free();
}

// A self-drawn control that counts the mouse events its widget receives.
class TClickProbe : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    // The model calls in arrival order: down and up with their coordinates, and click.
    std::vector<std::string> seen;
    // Counts window-system presses and releases that reach the widget, which shows whether a path
    // went through Qt events.
    int widgetMouseEvents = 0;

protected:
    void MouseDown(TMouseButton, TShiftState shift, int x, int y) override {
        seen.push_back("down " + std::to_string(x) + "," + std::to_string(y) + (shift & ssShift ? " shift" : ""));
    }
    void MouseUp(TMouseButton, TShiftState, int x, int y) override {
        seen.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    }
    void Click() override { seen.push_back("click"); }
    // Counts the event and then hands it on, so the base class still handles it normally.
    bool WidgetEvent(QWidget* widget, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
            ++widgetMouseEvents;
        return TGraphicControl::WidgetEvent(widget, event);
    }
};

// A click follows only when the point lies inside the control and the control is enabled. Press
// and release are recorded in every case.
TEST(ControlClick, SimulateClickRunsTheModelsPressReleaseAndClickWithoutWidgetEvents) {
    struct Case {
        const char* Name;
        QPoint At;
        bool Enabled;
        TShiftState Shift;
        std::vector<std::string> Seen;
    };
    const Case cases[] = {
        {"inside", {5, 6}, true, {}, {"down 5,6", "up 5,6", "click"}},
        {"with shift", {5, 6}, true, ssShift, {"down 5,6 shift", "up 5,6", "click"}},
        {"outside: no click", {-3, 6}, true, {}, {"down -3,6", "up -3,6"}},
        {"disabled: no click", {5, 6}, false, {}, {"down 5,6", "up 5,6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* form = TForm::Create<LinkForm>();
        auto* probe = new TClickProbe(form);
        probe->SetParent(form);
        // The client area spans x 0..39 and y 0..19, so (5, 6) is inside and (-3, 6) is outside.
        probe->SetBounds(10, 100, 40, 20);
        probe->SetEnabled(c.Enabled);
        probe->SimulateClick(c.Shift, c.At.x(), c.At.y());
        EXPECT_EQ(probe->seen, c.Seen);
        // Zero here shows that the simulated click called the model methods directly.
        EXPECT_EQ(probe->widgetMouseEvents, 0);
        form->Free();
    }
}

TEST(ControlGeometry, ControlAtFindsTheDeepestChildAndClientToParentMapsUpTheChain) {
    auto* form = TForm::Create<LinkForm>();
    auto* memo = CreateNamed<TMemo>(form, "memo");
    memo->SetParent(form->panel);
    memo->SetBounds(20, 30, 60, 40);
    form->Show();
    TCustomControl* panel = form->panel;  // 120 x 100; "inner" at (0, 0) 50 x 21
    const struct {
        const char* Name;
        QPoint At;
        TControl* Want;
    } hits[] = {
        {"on a child", {10, 10}, form->inner},
        {"on a child's inner widget (the memo's viewport)", {50, 50}, memo},
        {"on no child", {100, 90}, panel},
        {"left of it", {-1, 5}, nullptr},
        {"right of it", {120, 5}, nullptr},
    };
    // (50, 50) falls within the memo's span of x 20..79 and y 30..69, so the memo is returned, not
    // its viewport. x = 120 is outside, because the panel covers x 0..119.
    for (const auto& h : hits) EXPECT_EQ(panel->ControlAt(h.At.x(), h.At.y()), h.Want) << h.Name;
    // Form point (170, 20) minus the panel's (150, 10) gives (20, 10), which lies inside inner's
    // 50 x 21.
    EXPECT_EQ(form->ControlAt(170, 20), form->inner);

    // The memo sits at (20, 30), so (1, 2) maps to (21, 32). The default target is the direct
    // parent, the panel.
    EXPECT_EQ(memo->ClientToParent(QPoint(1, 2)), QPoint(21, 32));
    EXPECT_EQ(memo->ClientToParent(QPoint(1, 2), panel), QPoint(21, 32));
    EXPECT_EQ(form->inner->ClientToParent(QPoint(3, 4)), QPoint(3, 4));
    // A control that does not hold it is no parent to map to.
    EXPECT_THROW(memo->ClientToParent(QPoint(1, 2), form->e1), EInvalidOperation);
    form->Free();
}

TEST(ControlClick, APostedLeftButtonUpEndsAPressAndNeverClicks) {
    auto* form = TForm::Create<LinkForm>();
    form->Show();
    auto* probe = new TClickProbe(form);
    probe->SetParent(form);
    probe->SetBounds(10, 100, 40, 20);
    // A real press at widget point (4, 4), sent synchronously, records "down 4,4".
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), probe->Handle()->mapToGlobal(QPointF(4, 4)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(probe->Handle(), &press);
    // With no coordinates given, the posted release reports (0, 0). It runs only when messages are
    // processed.
    PostMessage(probe, WM_LBUTTONUP);
    Application()->ProcessMessages();
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"down 4,4", "up 0,0"}));
    // The press is over: a late release of the window system clicks nothing.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(4, 4), probe->Handle()->mapToGlobal(QPointF(4, 4)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(probe->Handle(), &release);
    // The window-system release is still reported, but the press already ended, so there is no
    // click and the count stays at 3.
    EXPECT_EQ(probe->seen.back(), "up 4,4");
    EXPECT_EQ(probe->seen.size(), 3u);
    // Nothing pressed: the release is still reported, and still clicks nothing.
    PostMessage(probe, WM_LBUTTONUP, 0, static_cast<LPARAM>(7 | (2 << 16)));
    Application()->ProcessMessages();
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"down 4,4", "up 0,0", "up 4,4", "up 7,2"}));
    form->Free();
}

}  // namespace
}  // namespace kv
