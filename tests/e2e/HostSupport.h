// A host's view of a report module under test: the module loaded by path, its
// modal runs answered, and the dialog reached the way an automation tool reaches it,
// through Qt's object tree. The module's classes are hidden from the host; what it
// sees are QObjects: each control's widget carries the control ("kvControl"), and
// each control has its name as objectName and its published properties as Qt
// properties. Shared by the end-to-end tests and the dialog benchmark.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kv/Controller.h"
#include "kv/Variant.h"
#include "module/TestModuleHooks.h"

namespace kv::e2e {

// A module loaded as a host loads it; never closed, as a host keeps its plug-ins.
struct LoadedModule {
    GetControllerFn GetController = nullptr;
    KvTestSetModalDriverFn SetModalDriver = nullptr;  // only in the tests' module
    std::string Error;

    static LoadedModule Load(const std::string& path) {
        LoadedModule m;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            m.Error = path + ": " + (why ? why : "cannot be loaded");
            return m;
        }
        m.GetController = reinterpret_cast<GetControllerFn>(dlsym(handle, "GetController"));
        m.SetModalDriver = reinterpret_cast<KvTestSetModalDriverFn>(dlsym(handle, "KvTestSetModalDriver"));
        if (!m.GetController) m.Error = path + ": no GetController";
        return m;
    }
};

// ---- the object tree ----------------------------------------------------------------

// The control a widget shows, null for a widget of no control.
inline QObject* ControlOf(const QWidget* widget) {
    return widget ? widget->property("kvControl").value<QObject*>() : nullptr;
}

// The widget that shows a control, null when it has none.
inline QWidget* WidgetOf(const QObject* control) {
    if (!control) return nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (ControlOf(w) == control) return w;
    return nullptr;
}

// The control named `name` (any case) shown inside root's widget: a control of
// the form, or of a component's own controls when root is that component.
inline QObject* FindControl(const QObject* root, const QString& name) {
    QWidget* top = WidgetOf(root);
    if (!top) return nullptr;
    for (QWidget* w : top->findChildren<QWidget*>())
        if (QObject* c = ControlOf(w); c && c->objectName().compare(name, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

// The form of a window handle the controller gave.
inline QObject* FormOfHandle(WindowHandle handle) {
    return handle ? ControlOf(QWidget::find(static_cast<WId>(handle))) : nullptr;
}

// Whether the object's class or a base of it has this bare name ("TMessageForm").
inline bool IsA(const QObject* object, const char* bareName) {
    for (const QMetaObject* m = object ? object->metaObject() : nullptr; m; m = m->superClass()) {
        const QByteArray name(m->className());
        if (name == bareName || name.endsWith(QByteArray("::") + bareName)) return true;
    }
    return false;
}

// A left press and release in the middle of the control's widget: what a click
// does to the control. Sent events are not spontaneous: the click moves no focus.
inline bool Click(const QObject* control) {
    QWidget* w = WidgetOf(control);
    if (!w) return false;
    const QPointF pos = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    return true;
}

// Makes the form's window the active one, as a user's click on it would, so that
// clicks and keys move the focus in it; false when it did not become active.
inline bool Activate(const QObject* form) {
    QWidget* w = WidgetOf(form);
    if (!w) return false;
    w->activateWindow();
    for (int round = 0; round < 20 && QApplication::activeWindow() != w; ++round) QApplication::processEvents();
    return QApplication::activeWindow() == w;
}

// Moves the focus into the control, as tabbing into it does (a click made with
// sendEvent is no spontaneous event and moves no focus); false when it did not
// take it. The control's window must be active.
inline bool Focus(const QObject* control) {
    QWidget* w = WidgetOf(control);
    if (!w) return false;
    w->setFocus(Qt::TabFocusReason);
    return w->hasFocus();
}

// A key pressed and released in the control's widget, as the keyboard sends it.
inline bool PressKey(const QObject* control, int key) {
    QWidget* w = WidgetOf(control);
    if (!w) return false;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    return true;
}

// A click on row `row` of a control's item view, where a user would click it.
inline bool ClickRow(const QObject* control, int row) {
    QWidget* w = WidgetOf(control);
    auto* view = qobject_cast<QAbstractItemView*>(w);
    if (!view && w) view = w->findChild<QAbstractItemView*>();
    if (!view || !view->model() || row >= view->model()->rowCount()) return false;
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    if (rect.isEmpty()) return false;
    QWidget* viewport = view->viewport();
    const QPointF pos = QRectF(rect).center();
    const QPointF global = viewport->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    return true;
}

// The first-column texts of the rows a control's item view shows.
inline QStringList RowsShown(const QObject* control) {
    QStringList rows;
    QWidget* w = WidgetOf(control);
    const QAbstractItemModel* model = nullptr;
    // A combo box's items are in its model; its drop-down list is made when
    // it first drops down.
    if (auto* combo = qobject_cast<QComboBox*>(w)) model = combo->model();
    auto* view = qobject_cast<QAbstractItemView*>(w);
    if (!model && !view && w) view = w->findChild<QAbstractItemView*>();
    if (!model && view) model = view->model();
    if (!model) return rows;
    for (int r = 0; r < model->rowCount(); ++r) rows << model->index(r, 0).data().toString();
    return rows;
}

// ---- the modal runs ------------------------------------------------------------------

// While in scope, every modal run of the module comes here. Message boxes are
// recorded (their text) and answered with BoxAnswer; a run of any other form is
// handed to OnForm, which acts on the form and ends the run (or leaves it to end
// as cancelled). The same for both kinds of module:
// - a module with the tests' seam (KvTestSetModalDriver) hands each run to the
//   script directly; the module's own event loop comes back at the end;
// - a module without it (the shipped one) runs its own event loop, which handles
//   the host's events as any Qt loop does. The script answers from there, as an
//   automation tool would: a timer finds the active modal window in Qt's object
//   tree and acts on its form. Each poll schedules the next one before it acts, so
//   a box that OnForm's actions open in a nested run is answered too. A window
//   that is still modal Bound milliseconds after it was answered (or a modal
//   window of no form, after Bound) is named on stderr and the process aborts:
//   a test fails, it never waits for a user.
class ModalScript {
public:
    enum class Driver { Seam, ObjectTree };

    // driver: the seam when the module has one; ObjectTree drives any module
    // through its event loop (a module with the seam too, to compare).
    explicit ModalScript(const LoadedModule& module, Driver driver = Driver::Seam)
        : module_(module), driver_(module.SetModalDriver && driver == Driver::Seam ? Driver::Seam : Driver::ObjectTree) {
        if (driver_ == Driver::Seam) {
            module_.SetModalDriver(&ModalScript::Run, this);
        } else {
            polls_ = std::make_unique<QObject>();
            SchedulePoll();
        }
    }
    ~ModalScript() {
        if (driver_ == Driver::Seam) module_.SetModalDriver(nullptr, nullptr);
        // Destroying the context object cancels the pending poll.
        polls_.reset();
    }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    static constexpr int mrNone = 0;
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    Driver Using() const { return driver_; }

    int BoxAnswer = mrOk;
    std::function<void(QObject& form)> OnForm;
    std::vector<QString> Boxes;
    std::vector<QString> FormsRun;
    // Object-tree driver: how often it looks, and how long a modal window it
    // answered may stay before the run counts as stuck (milliseconds).
    int PollMs = 10;
    int BoundMs = 20000;

private:
    static void Run(QObject* form, void* context) { static_cast<ModalScript*>(context)->Act(*form); }

    // Answers a box or hands the form to OnForm; true when the form was a box.
    bool Act(QObject& form) {
        if (IsA(&form, "TMessageForm")) {
            const QObject* label = FindControl(&form, QStringLiteral("Message"));
            Boxes.push_back(label ? label->property("Caption").toString() : QString());
            form.setProperty("ModalResult", BoxAnswer);
            return true;
        }
        FormsRun.push_back(form.objectName());
        // Copied: OnForm may replace itself while it runs.
        if (const std::function<void(QObject&)> onForm = OnForm) onForm(form);
        return false;
    }

    void SchedulePoll() { QTimer::singleShot(PollMs, polls_.get(), [this] { Poll(); }); }

    struct Seen {
        QPointer<QWidget> window;
        QElapsedTimer since;  // since it was answered (or seen, for a window of no form)
        bool box = false;
    };

    static bool StillModal(const QWidget* window) {
        return window && window->isVisible() && window->windowModality() != Qt::NonModal;
    }

    void Poll() {
        // First, so that a run nested in what follows is polled as well.
        SchedulePoll();
        seen_.erase(std::remove_if(seen_.begin(), seen_.end(), [](const Seen& s) { return !StillModal(s.window); }),
                    seen_.end());
        QWidget* window = QApplication::activeModalWidget();
        if (!StillModal(window)) return;
        // OnForm is at work on it; a run it opens would be the active one.
        for (const QPointer<QWidget>& busy : inHand_)
            if (busy == window) return;
        QObject* form = ControlOf(window);
        auto seen = std::find_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.window == window; });
        if (seen != seen_.end()) {
            if (seen->since.elapsed() > BoundMs) GiveUp(window, form);
            // A close handler refused the end: answered again until the bound.
            if (form) form->setProperty("ModalResult", seen->box ? BoxAnswer : mrCancel);
            return;
        }
        Seen entry{window, {}, false};
        entry.since.start();
        if (!form) {
            // Nothing here can answer a window of no form; it gets the bound.
            seen_.push_back(entry);
            return;
        }
        inHand_.push_back(window);
        const QPointer<QObject> alive(form);
        entry.box = Act(*form);
        inHand_.pop_back();  // runs nest: the last one in is this one
        // Left open by OnForm: it ends as cancelled, as the seam ends it.
        if (alive && StillModal(window) && alive->property("ModalResult").toInt() == mrNone)
            alive->setProperty("ModalResult", mrCancel);
        entry.since.restart();
        if (StillModal(window)) seen_.push_back(entry);
    }

    [[noreturn]] void GiveUp(const QWidget* window, const QObject* form) {
        QString what = form ? form->objectName() : window->windowTitle();
        if (const QObject* label = form ? FindControl(form, QStringLiteral("Message")) : nullptr)
            what += QStringLiteral(": ") + label->property("Caption").toString();
        std::fprintf(stderr, "ModalScript: the modal window \"%s\" did not end within %d ms; giving up\n",
                     what.toLocal8Bit().constData(), BoundMs);
        std::fflush(stderr);
        std::abort();
    }

    const LoadedModule& module_;
    const Driver driver_;
    std::unique_ptr<QObject> polls_;
    std::vector<QPointer<QWidget>> inHand_;
    std::vector<Seen> seen_;
};

// ---- the host's side of the boundary --------------------------------------------------------

// [user ID, company ID, database name, host window, reserved].
inline Variant HostParameters(const char* company = "C01") {
    return Variant::ArrayOf({"DS", company, "FenmorSample", std::int32_t{0}, ""});
}

// A host request: [mode, [is scheme, [names, values]]].
inline Variant HostRequest(int mode, bool isScheme, const Variant& names, const Variant& values) {
    return Variant::ArrayOf({std::int32_t{mode}, Variant::ArrayOf({Variant(isScheme), Variant::ArrayOf({names, values})})});
}

// ApplyRequest takes the request as element 1 of its argument.
inline Variant ApplyRequestParams(const Variant& request) { return Variant::ArrayOf({Variant(), request}); }

// Handles events until the form has freed itself, as a host's message loop
// would; bounded, false when the form is still there.
inline bool LetFormGo(TDLLBaseController& controller) {
    for (int round = 0; round < 50 && !controller.IsFormFreed(); ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return controller.IsFormFreed();
}

}  // namespace kv::e2e
