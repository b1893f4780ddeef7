// The component framework's core: ownership, string lists, properties and events
// by name, focus moves with enter/exit, key preview, modal runs through the
// driver, deferred release.
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "platform/CreateControl.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/Grids.h"
#include "platform/ListView.h"
#include "platform/StdCtrls.h"

namespace kv {
namespace {

// A bare windowed control over a line edit: enough to exercise the base classes
// without the concrete controls.
class TProbeEdit : public TWinControl {
public:
    // The owner takes ownership and the widget is a new QLineEdit. TabStop lets the framework's
    // tab order include the control, and Qt::StrongFocus lets it take focus from both the keyboard
    // and the mouse.
    explicit TProbeEdit(TComponent* owner) : TWinControl(owner, NewWidget<QLineEdit>()) {
        SetTabStop(true);
        Handle()->setFocusPolicy(Qt::StrongFocus);
    }
    // The cast holds because the handle is always the QLineEdit created in the constructor.
    QLineEdit* Line() const { return static_cast<QLineEdit*>(Handle()); }
};

// A form that owns three probe edits and places them on itself, created in the order e1, e2, e3.
// The focus tests rely on this creation order for the default tab order, and on the recorded
// FocusChanged calls.
class ProbeForm : public TForm {
public:
    explicit ProbeForm(TComponent* owner = nullptr) : TForm(owner) {
        e1 = CreateNamed<TProbeEdit>(this, "e1");
        e1->SetParent(this);
        e2 = CreateNamed<TProbeEdit>(this, "e2");
        e2->SetParent(this);
        e3 = CreateNamed<TProbeEdit>(this, "e3");
        e3->SetParent(this);
        SetBounds(0, 0, 200, 120);
    }
    TProbeEdit* e1;
    TProbeEdit* e2;
    TProbeEdit* e3;
    // Every control passed to FocusChanged, in call order; the focus test reads only the last
    // entry.
    std::vector<TWinControl*> focusChanges;

protected:
    // Only records the control; it adds no focus behaviour of its own.
    void FocusChanged(TWinControl* c) override { focusChanges.push_back(c); }
};

// Restores the production driver when a test ends.
struct DriverGuard {
    // An empty driver puts the production one back. The guard is declared first in a test, so this
    // destructor still runs when an ASSERT returns from the test early.
    ~DriverGuard() { SetModalDriver({}); }
};

// Deleting a component takes it out of its owner's list and renumbers the components after it.
// Deleting the owner frees the remaining components from the last one back to the first.
TEST(Framework, OwnerFreesOwnedLastFirstAndFreedComponentsLeaveTheirOwner) {
    std::vector<QString> order;
    // The destructor logs the component's name, so `order` records the sequence in which
    // components are destroyed.
    struct Noisy : TComponent {
        Noisy(TComponent* o, std::vector<QString>* log) : TComponent(o), log(log) {}
        ~Noisy() override { log->push_back(Name()); }
        std::vector<QString>* log;
    };
    auto* owner = new TComponent(nullptr);
    auto* a = new Noisy(owner, &order);
    a->SetName("a");
    auto* b = new Noisy(owner, &order);
    b->SetName("b");
    auto* c = new Noisy(owner, &order);
    c->SetName("c");
    EXPECT_EQ(owner->ComponentCount(), 3);
    EXPECT_EQ(c->ComponentIndex(), 2);
    // Lookup by name ignores case: "B" finds the component named "b".
    EXPECT_EQ(owner->FindComponent("B"), b);
    delete b;
    EXPECT_EQ(owner->ComponentCount(), 2);
    // After b leaves, c moves down from index 2 to index 1.
    EXPECT_EQ(c->ComponentIndex(), 1);
    delete owner;
    // "b" comes first because it was deleted on its own. The owner then frees c before a, the last
    // owned first.
    EXPECT_EQ(order, (std::vector<QString>{"b", "c", "a"}));
}

// Create returns a form whose loading state is already over for the form and its children. A
// component added afterwards never starts out loading.
TEST(Framework, LoadingEndsForTheWholeTreeAfterConstruction) {
    auto* form = TForm::Create<ProbeForm>();
    EXPECT_FALSE(form->IsLoading());
    EXPECT_FALSE(form->e2->IsLoading());
    auto* later = new TComponent(form);
    EXPECT_FALSE(later->IsLoading());
    form->Free();
}

TEST(Framework, StringListTextCommaTextAndValues) {
    TStringList list;
    // Mixed line breaks are accepted, and the trailing break adds no empty item, so the list holds
    // three lines.
    list.SetText("a\r\nb\nc\r\n");
    EXPECT_EQ(list.Count(), 3);
    // Reading Text back writes every line with a CR LF after it, the last line included.
    EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\n");
    // Quotes group a value that contains a space, and a doubled quote inside quotes stands for one
    // quote. A trailing comma adds an empty item, giving four items.
    list.SetCommaText("x,\"y z\",\"q\"\"\",");
    EXPECT_EQ(list.ToStringList(), (QStringList{"x", "y z", "q\"", ""}));
    // Writing back quotes each item that needs it, doubles the inner quote and writes the empty
    // item as a pair of quotes.
    EXPECT_EQ(list.CommaText(), "x,\"y z\",\"q\"\"\",\"\"");
    list.SetText("936=CHS\r\n950=CHT");
    // Values looks up a name=value line and returns the text after '='. A name with no line
    // returns an empty string.
    EXPECT_EQ(list.Values("950"), "CHT");
    EXPECT_EQ(list.Values("1252"), "");
    int changes = 0;
    QObject::connect(&list, &TStrings::Changed, [&] { ++changes; });
    // Between BeginUpdate and EndUpdate the two Adds raise Changed only once, when the update
    // ends.
    list.BeginUpdate();
    list.Add("1");
    list.Add("2");
    list.EndUpdate();
    EXPECT_EQ(changes, 1);
    // The list is now sorted with duplicates ignored. The final check expects IndexOf to give the
    // same result for either spelling of the case.
    list.SetSorted(true);
    list.SetDuplicates(dupIgnore);
    list.Add("1");
    EXPECT_EQ(list.IndexOf("950=cht"), list.IndexOf("950=CHT"));
}

TEST(Framework, PropertiesAndEventsByName) {
    auto* form = TForm::Create<ProbeForm>();
    int exits = 0;
    // The handler adds 1 only when the sender is e1, and 100 otherwise. A final count of 1
    // therefore proves both a single call and the right sender.
    form->e1->OnExit = [&](TObject* s) { exits += s == form->e1 ? 1 : 100; };
    // Save, replace, restore a handler by name.
    const QVariant saved = form->e1->property("OnExit");
    // Reading the event property by name gives a QVariant that holds the current handler.
    ASSERT_TRUE(saved.isValid());
    // Writing an empty TNotifyEvent through the property clears the handler.
    form->e1->setProperty("OnExit", QVariant::fromValue(TNotifyEvent()));
    EXPECT_FALSE(form->e1->OnExit);
    // Writing the saved value back restores a callable handler; the direct call below proves it.
    form->e1->setProperty("OnExit", saved);
    form->e1->OnExit(form->e1);
    EXPECT_EQ(exits, 1);

    // setProperty returns true when the declared property was written. The caption keeps its
    // non-ASCII text as given.
    EXPECT_TRUE(form->setProperty("Caption", QString("标题")));
    EXPECT_EQ(form->Caption(), "标题");
    // An enum property is set from the name of its value. Aligning to the top stretches the edit
    // to the form's client width.
    EXPECT_TRUE(form->e1->setProperty("Align", QString("alTop")));
    EXPECT_EQ(form->e1->Align(), alTop);
    EXPECT_EQ(form->e1->Width(), form->ClientWidth());
    // The Font property hands out e2's own TFont object, so a change made through the pointer is a
    // change to e2's font.
    auto* font = form->e2->property("Font").value<TFont*>();
    ASSERT_NE(font, nullptr);
    font->SetCharset(GB2312_CHARSET);
    // The charset set through the property pointer reads back from e2 as 134.
    EXPECT_EQ(form->e2->Font()->Charset(), 134);
    form->Free();
}

// A child follows its parent form's font until its own font is changed. After that, the parent's
// later changes no longer reach it, while its untouched siblings keep following.
TEST(Framework, ParentFontFollowsUntilSetOwnFont) {
    auto* form = TForm::Create<ProbeForm>();
    form->Font()->SetName("Tahoma");
    form->Font()->SetHeight(-13);
    EXPECT_EQ(form->e1->Font()->Name(), "Tahoma");
    EXPECT_EQ(form->e1->Font()->Height(), -13);
    EXPECT_TRUE(form->e1->ParentFont());
    // Changing any font attribute on the child clears ParentFont.
    form->e1->Font()->SetName("SimSun");
    EXPECT_FALSE(form->e1->ParentFont());
    form->Font()->SetName("Other");
    EXPECT_EQ(form->e1->Font()->Name(), "SimSun");
    EXPECT_EQ(form->e2->Font()->Name(), "Other");
    form->Free();
}

// Controls made for a parent start in it, with the font and colours it shows;
// what they are given later, and where they go later, still counts.
TEST(Framework, ControlsMadeInTheirParentFollowItUntilToldOtherwise) {
    auto* form = TForm::Create<TForm>(nullptr);
    form->Font()->SetName("Tahoma");
    form->Font()->SetHeight(-13);
    // The arguments are owner, name, parent, then left, top, width and height, which the geometry
    // check below compares against the widget.
    auto* panel = CreateControl<TPanel>(form, "panel", form, 0, 0, 200, 100);
    auto* follows = CreateControl<TEdit>(form, "follows", panel, 4, 4, 80, 21);
    auto* own = CreateControl<TEdit>(form, "own", panel, 4, 30, 80, 21);
    // Owned by the form but given no parent, so it is never placed anywhere.
    auto* unplaced = CreateNamed<TEdit>(form, "unplaced");
    // Both edits were created directly in the panel: the widget's parent is the panel's widget,
    // the font is inherited, and the control's bounds match the widget's geometry.
    for (TEdit* e : {follows, own}) {
        EXPECT_EQ(e->Handle()->parentWidget(), panel->Handle()) << e->Name().toStdString();
        EXPECT_EQ(e->Font()->Name(), "Tahoma");
        EXPECT_EQ(e->Handle()->font().family(), "Tahoma");
        EXPECT_EQ(QRect(e->Left(), e->Top(), e->Width(), e->Height()), e->Handle()->geometry());
    }
    // `own` opts out before the form's font changes; `follows` keeps ParentFont and tracks the
    // change.
    own->SetParentFont(false);
    form->Font()->SetName("Other");
    EXPECT_EQ(follows->Font()->Name(), "Other");
    EXPECT_EQ(follows->Handle()->font().family(), "Other");
    EXPECT_EQ(own->Font()->Name(), "Tahoma");
    // The check is on the widget's font as well as the control's, so Qt's own font propagation is
    // caught too.
    EXPECT_EQ(own->Handle()->font().family(), "Tahoma") << "the widget followed the parent on its own";
    // Owned but never placed: not shown with its owner, and placeable anywhere.
    form->Show();
    // Showing the owner does not show a control that was never placed on it.
    EXPECT_FALSE(unplaced->Handle()->isVisible());
    EXPECT_EQ(unplaced->Parent(), nullptr);
    auto* other = TForm::Create<TForm>(nullptr);
    // Placing it on another form and showing that form makes it visible inside that form's window.
    unplaced->SetParent(other);
    other->Show();
    EXPECT_TRUE(unplaced->Handle()->isVisible());
    EXPECT_EQ(unplaced->Handle()->window(), other->Handle());
    // It is taken off the other form again and left with no parent before that form is freed.
    unplaced->SetParent(nullptr);
    // Freed with its owner, after a form it was never placed on is gone.
    auto* orphan = CreateNamed<TEdit>(panel, "orphan");
    // The QPointer turns null once the widget is destroyed, which is what the last check relies
    // on.
    QPointer<QWidget> orphanWidget = orphan->Handle();
    other->Free();
    form->Free();
    // Pending deferred deletions are delivered before the check, because the widget is gone only
    // after that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(orphanWidget.isNull());
}

// List views (whichever Qt view their style needs) and grids are made in the
// window they are created for, as the simpler controls are: placing them then
// moves no widget tree between windows.
TEST(Framework, ItemViewsAreMadeInTheParentTheyAreCreatedFor) {
    auto* form = TForm::Create<TForm>(nullptr);
    auto* panel = CreateControl<TPanel>(form, "panel", form, 0, 0, 300, 200);
    struct Case {
        const char* name;
        std::function<TWinControl*()> make;
    };
    // The cases are two list views with different view styles and a string grid, all owned by the
    // form.
    const Case cases[] = {
        {"report list", [&] { return new TListView(form, vsReport); }},
        {"icon list", [&] { return new TListView(form, vsIcon); }},
        {"grid", [&] { return static_cast<TWinControl*>(CreateNamed<TStringGrid>(form, "grid")); }},
    };
    for (const Case& c : cases) {
        TWinControl* control = nullptr;
        {
            // While `place` is alive, controls created in this scope are made inside the panel.
            // The braces end it before the checks.
            TCreationParent place(panel);
            control = c.make();
        }
        // The widget is created under the panel's client widget rather than under the panel's
        // handle.
        EXPECT_EQ(control->Handle()->parentWidget(), panel->ClientWidget()) << c.name;
        // Being created inside the panel does not show the widget; only SetParent places it.
        EXPECT_FALSE(control->Handle()->isVisible()) << c.name << ": not shown before it is placed";
        control->SetParent(panel);
        // The form is shown and then hidden for each case, so every case's visibility check starts
        // from a hidden form.
        form->Show();
        EXPECT_TRUE(control->Handle()->isVisible()) << c.name;
        form->Hide();
    }
    // A list view whose style needs the other Qt view still shows its items.
    auto* list = CreatePlaced<TListView>(form, "list", panel);
    list->Items()->Add()->SetCaption("one");
    // The item is added first and the style is then switched twice. The check below finds
    // whichever item view now exists and expects its model to hold that single row.
    list->SetViewStyle(vsReport);
    list->SetViewStyle(vsList);
    form->Show();
    // The first QAbstractItemView under the list's widget is the one in use after the switch.
    auto* view = list->Handle()->findChild<QAbstractItemView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->model(), nullptr);
    EXPECT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), "one");
    form->Free();
}

// Controls that go with their parent are not turned into windows on the way
// out (Qt would send their whole trees font and parent changes just before they
// are deleted); controls another component owns outlive the parent, widgets and all.
TEST(Framework, FreeingAParentMovesNoWidgetOfTheControlsThatGoWithIt) {
    auto* form = TForm::Create<TForm>(nullptr);
    form->Font()->SetName("Tahoma");
    auto* panel = CreateControl<TPanel>(form, "panel", form, 0, 0, 300, 200);
    // inner, edit, combo and label are owned by the panel or by inner, so all of them go when the
    // panel is deleted. `kept` is owned by the form and only placed on the panel.
    auto* inner = CreateControl<TPanel>(panel, "inner", panel, 0, 0, 200, 100);
    CreateControl<TEdit>(inner, "edit", inner, 4, 4, 80, 21);
    auto* combo = CreateControl<TComboBox>(inner, "combo", inner, 4, 30, 80, 21);
    combo->Items()->Add("one");
    CreateControl<TLabel>(panel, "label", panel, 4, 120, 80, 21);
    auto* kept = CreateControl<TEdit>(form, "kept", panel, 4, 150, 80, 21);
    kept->SetTextValue("still here");
    form->Show();

    // Counts parent and font change events that reach watched widgets. It returns false, so every
    // event is still delivered normally.
    struct Watch : QObject {
        std::set<const QObject*> watched;
        int moves = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            if ((e->type() == QEvent::ParentChange || e->type() == QEvent::FontChange) && watched.count(o)) ++moves;
            return false;
        }
    } watch;
    // The watched set is every widget under the panel except kept's widget and its descendants,
    // plus the panel itself.
    for (QWidget* w : panel->Handle()->findChildren<QWidget*>())
        if (w != kept->Handle() && !kept->Handle()->isAncestorOf(w)) watch.watched.insert(w);
    watch.watched.insert(panel->Handle());
    // The application-wide filter sees events sent to any object, and it is installed only for the
    // duration of the delete.
    qApp->installEventFilter(&watch);
    // The panel is deleted directly rather than freed, so all teardown happens inside this call.
    delete panel;
    qApp->removeEventFilter(&watch);
    // None of the widgets that went with the panel received a parent or font change while being
    // deleted.
    EXPECT_EQ(watch.moves, 0);
    ASSERT_EQ(form->FindComponent("kept"), kept);
    ASSERT_NE(kept->Handle(), nullptr) << "the owned control keeps its widget";
    // The control that survives is left with no parent but keeps its text. Placing it on the shown
    // form makes it visible again.
    EXPECT_EQ(kept->Parent(), nullptr);
    EXPECT_EQ(kept->Text(), "still here");
    kept->SetParent(form);
    EXPECT_TRUE(kept->Handle()->isVisible());
    form->Free();
}

TEST(Framework, FocusMovesRaiseExitThenEnterAndTabOrderDecides) {
    auto* form = TForm::Create<ProbeForm>();
    std::vector<QString> log;
    for (TProbeEdit* e : {form->e1, form->e2, form->e3}) {
        e->OnEnter = [&log](TObject* s) { log.push_back("enter " + static_cast<TComponent*>(s)->Name()); };
        e->OnExit = [&log](TObject* s) { log.push_back("exit " + static_cast<TComponent*>(s)->Name()); };
    }
    // Tab order 0 puts e3 first, so showing the form gives e3 the focus.
    form->e3->SetTabOrder(0);
    form->Show();
    EXPECT_EQ(form->ActiveControl(), form->e3);
    // Moving forward from e3 goes to e1, the next control in tab order.
    form->SelectNext(form->e3, true, true);
    EXPECT_EQ(form->ActiveControl(), form->e1);
    // The disabled e2 is skipped, so the move forward from e1 lands on e3.
    form->e2->SetEnabled(false);
    form->SelectNext(form->e1, true, true);
    EXPECT_EQ(form->ActiveControl(), form->e3);  // wrapped around the disabled one
    // Each move raises OnExit on the old control before OnEnter on the new one. The first entry
    // comes from showing the form.
    EXPECT_EQ(log, (std::vector<QString>{"enter e3", "exit e3", "enter e1", "exit e1", "enter e3"}));
    EXPECT_EQ(form->focusChanges.back(), form->e3);
    // Focusing a disabled control throws instead of moving the focus.
    EXPECT_THROW(form->e2->SetFocus(), EInvalidOperation);
    form->Free();
}

// e1's OnExit takes the focus back while the move to e2 is under way. The expected result is that
// e1 keeps the focus and e2's OnEnter never runs.
TEST(Framework, ExitHandlerThatRefocusesKeepsTheFocus) {
    auto* form = TForm::Create<ProbeForm>();
    form->Show();
    form->e1->SetFocus();
    int e2Entered = 0;
    form->e2->OnEnter = [&](TObject*) { ++e2Entered; };
    form->e1->OnExit = [&](TObject*) { form->e1->SetFocus(); };
    form->e2->SetFocus();
    EXPECT_EQ(form->ActiveControl(), form->e1);
    EXPECT_EQ(e2Entered, 0);
    form->Free();
}

TEST(Framework, KeyPreviewSeesKeysFirstAndCanSwallowOrChangeThem) {
    auto* form = TForm::Create<ProbeForm>();
    form->Show();
    form->e1->SetFocus();
    std::vector<QString> log;
    // With KeyPreview on, the form's key handlers run before the focused control's handlers.
    form->SetKeyPreview(true);
    form->OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState) {
        log.push_back("form down " + QString::number(key));
        // Setting the key to 0 swallows it, so the edit's OnKeyDown never sees F2.
        if (key == VK_F2) key = 0;
    };
    form->OnKeyPress = [&](TObject*, QChar& ch) {
        // Changing the character changes what is typed: the 'a' goes into the edit as 'b'.
        if (ch == 'a') ch = 'b';
    };
    form->e1->OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState) { log.push_back("edit down " + QString::number(key)); };
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    // sendEvent delivers synchronously to e1's widget, so the log is complete when checked below.
    QApplication::sendEvent(form->e1->Handle(), &f2);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(form->e1->Handle(), &a);
    // Entries follow send order. F2 is logged only by the form, which swallows it; A is logged by
    // the form and then by the edit.
    EXPECT_EQ(log, (std::vector<QString>{"form down 113", "form down 65", "edit down 65"}));
    EXPECT_EQ(form->e1->Line()->text(), "b");
    // Tab moves in tab order.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
    // Tab sent to e1 moves the active control to e2, the next control in tab order.
    QApplication::sendEvent(form->e1->Handle(), &tab);
    EXPECT_EQ(form->ActiveControl(), form->e2);
    form->Free();
}

TEST(Framework, ModalRunsGoThroughTheDriverAndCloseQueryCanRefuse) {
    DriverGuard guard;
    auto* form = TForm::Create<ProbeForm>();
    int queries = 0;
    // The first close query refuses and every later one allows.
    form->OnCloseQuery = [&](TObject*, bool& can) { can = ++queries > 1; };
    // The driver runs the modal session. ShowModal calls it with the form visible and modal, and
    // the driver ends the session through SetModalResult and CheckModalEnd.
    SetModalDriver([&](TForm& f) {
        EXPECT_TRUE(f.Visible());
        EXPECT_TRUE(f.IsModal());
        f.SetModalResult(mrOk);
        // The refused query makes CheckModalEnd return false and resets the result to mrNone.
        EXPECT_FALSE(f.CheckModalEnd());  // refused once
        EXPECT_EQ(f.ModalResult(), mrNone);
        f.SetModalResult(mrYes);
        // The second query allows the close, so ShowModal returns mrYes and leaves the form
        // hidden.
        EXPECT_TRUE(f.CheckModalEnd());
    });
    EXPECT_EQ(form->ShowModal(), mrYes);
    EXPECT_FALSE(form->Visible());
    // A driver that gives up ends the session as cancelled.
    SetModalDriver([](TForm&) {});
    EXPECT_EQ(form->ShowModal(), mrCancel);
    // The form is hidden if it is still visible, then shown non-modally. ShowModal on a form that
    // is already visible throws EInvalidOperation.
    form->Visible() ? form->Hide() : void();
    form->Show();
    EXPECT_THROW(form->ShowModal(), EInvalidOperation);
    form->Free();
}

TEST(Framework, CloseWithActionFreeReleasesAfterTheModalRun) {
    DriverGuard guard;
    auto* form = TForm::Create<ProbeForm>();
    QPointer<TForm> alive(form);
    int destroyed = 0;
    form->OnDestroy = [&](TObject*) { ++destroyed; };
    // caFree asks for the form to be released when it closes.
    form->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    SetModalDriver([](TForm& f) { f.Close(); });
    // Closing without a modal result ends the run as mrCancel.
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_TRUE(alive);  // freed only when events are next handled
    // Handling pending events delivers the deferred release. The form is then gone and OnDestroy
    // has run exactly once, so the test does not free it.
    Application()->ProcessMessages();
    EXPECT_FALSE(alive);
    EXPECT_EQ(destroyed, 1);
}

TEST(Framework, PerformAndPostedMessages) {
    struct Receiver : TForm {
        using TForm::TForm;
        std::vector<unsigned> got;
        // Only WM_USER + 10 is handled here: it records LParam, answers 7 and skips the base
        // class. Every other message goes on to TForm::WndProc.
        void WndProc(TMessage& m) override {
            if (m.Msg == WM_USER + 10) {
                got.push_back(static_cast<unsigned>(m.LParam));
                m.Result = 7;
                return;
            }
            TForm::WndProc(m);
        }
    };
    auto* form = TForm::Create<Receiver>(nullptr);
    // Perform delivers synchronously and returns the message's Result.
    EXPECT_EQ(form->Perform(WM_USER + 10, 0, 42), 7);
    // A posted message waits for the event loop, so only the performed message has arrived so far.
    PostMessage(form, WM_USER + 10, 0, 43);
    EXPECT_EQ(form->got.size(), 1u);
    QCoreApplication::processEvents();
    // After events are processed, both LParams are recorded in the order they were sent.
    EXPECT_EQ(form->got, (std::vector<unsigned>{42, 43}));
    // A message posted to a control freed before it runs is dropped.
    auto* other = TForm::Create<Receiver>(nullptr);
    // The form is freed before its posted message is processed. The loop below must then drop that
    // message without delivering it.
    PostMessage(other, WM_USER + 10, 0, 1);
    other->Free();
    QCoreApplication::processEvents();
    form->Free();
}


// A form says when its window moved or changed size (WM_MOVE, WM_SIZE), and
// UpdateWindow repaints a window of this process at once by its native id.
TEST(Framework, MovedFormsSayItAndUpdateWindowRepaintsAtOnce) {
    // A plain widget that only counts its paint events, used as the UpdateWindow target.
    struct Painted : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent*) override { ++paints; }
    } host;
    host.resize(320, 240);
    host.show();
    // Lets the first show and paint settle, so the paint count used below starts from a quiet
    // state.
    QCoreApplication::processEvents();
    struct Mover : TForm {
        using TForm::TForm;
        std::vector<unsigned> got;
        void WndProc(TMessage& m) override {
            // Records move and size messages and still passes each one on to the base class.
            if (m.Msg == WM_MOVE || m.Msg == WM_SIZE) got.push_back(m.Msg);
            TForm::WndProc(m);
        }
    };
    auto* form = TForm::Create<Mover>(nullptr);
    form->SetBounds(10, 10, 200, 120);
    form->SetVisible(true);
    QCoreApplication::processEvents();
    // The messages from the first placement and show are flushed and then discarded.
    form->got.clear();
    // The position changes and the size does not, so exactly one WM_MOVE is expected.
    form->SetBounds(60, 40, 200, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(std::count(form->got.begin(), form->got.end(), WM_MOVE), 1);
    form->SetBounds(60, 40, 260, 150);
    QCoreApplication::processEvents();
    // Only a lower bound is checked, because a single resize may produce more than one WM_SIZE.
    EXPECT_GE(std::count(form->got.begin(), form->got.end(), WM_SIZE), 1);

    const int before = host.paints;
    // The window is named by its native id cast to an unsigned integer. The call returns true and
    // paints the window synchronously.
    EXPECT_TRUE(UpdateWindow(static_cast<std::uintptr_t>(host.winId())));
    EXPECT_EQ(host.paints, before + 1);  // at once, not when events are next handled
    // Id 0 names no window, so the call returns false.
    EXPECT_FALSE(UpdateWindow(0));
    host.hide();
    EXPECT_FALSE(UpdateWindow(static_cast<std::uintptr_t>(host.winId())));  // nothing to repaint
    form->Free();
}

// Only the title-bar boxes asked for are offered to the window system.
TEST(Framework, BorderIconsChooseTheTitleBarBoxes) {
    auto* form = TForm::Create<TForm>(nullptr);
    // Reads the widget's current flags each time it is called, so every check sees the state after
    // the latest SetBorderIcons.
    const auto flags = [&] { return form->Handle()->windowFlags(); };
    EXPECT_EQ(form->BorderIcons(), TBorderIcons(biSystemMenu | biMinimize | biMaximize));
    struct Case {
        TBorderIcons icons;
        bool close, minimize, maximize;
    };
    // Maximize alone offers no close box, while the system menu brings the close box. The title
    // hint stays set in every case.
    const Case cases[] = {
        {TBorderIcons(biMaximize), false, false, true},
        {TBorderIcons(biSystemMenu), true, false, false},
        {TBorderIcons(biSystemMenu | biMinimize), true, true, false},
    };
    for (const Case& c : cases) {
        // Tags any failure with the icon set being tested.
        SCOPED_TRACE(int(c.icons));
        form->SetBorderIcons(c.icons);
        EXPECT_EQ(bool(flags() & Qt::WindowCloseButtonHint), c.close);
        EXPECT_EQ(bool(flags() & Qt::WindowMinimizeButtonHint), c.minimize);
        EXPECT_EQ(bool(flags() & Qt::WindowMaximizeButtonHint), c.maximize);
        EXPECT_TRUE(flags() & Qt::WindowTitleHint);
    }
    // Set by name, as a form resource sets it.
    EXPECT_TRUE(form->setProperty("BorderIcons", QVariant::fromValue(TBorderIcons(biSystemMenu))));
    EXPECT_EQ(form->BorderIcons(), TBorderIcons(biSystemMenu));
    form->Free();
}

}  // namespace
}  // namespace kv
