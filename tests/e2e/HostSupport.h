// A host's view of a report module under test: the module loaded by path, its
// modal seam, and the dialog reached the way an automation tool reaches it,
// through Qt's object tree. The module's classes are hidden from the host; what it
// sees are QObjects: each control's widget carries the control ("kvControl"), and
// each control has its name as objectName and its published properties as Qt
// properties. Shared by the end-to-end tests and the dialog benchmark.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <dlfcn.h>

#include <functional>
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
    auto* view = qobject_cast<QAbstractItemView*>(w);
    if (!view && w) view = w->findChild<QAbstractItemView*>();
    if (!view || !view->model()) return rows;
    for (int r = 0; r < view->model()->rowCount(); ++r) rows << view->model()->index(r, 0).data().toString();
    return rows;
}

// ---- the modal seam -------------------------------------------------------------------

// While in scope, every modal run of the module comes here. Message boxes are
// recorded (their text) and answered with BoxAnswer; a run of any other form is
// handed to OnForm, which acts on the form and ends the run (or leaves it to end
// as cancelled). The module's own event loop comes back at the end.
class ModalScript {
public:
    explicit ModalScript(const LoadedModule& module) : module_(module) {
        if (module_.SetModalDriver) module_.SetModalDriver(&ModalScript::Run, this);
    }
    ~ModalScript() {
        if (module_.SetModalDriver) module_.SetModalDriver(nullptr, nullptr);
    }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    int BoxAnswer = mrOk;
    std::function<void(QObject& form)> OnForm;
    std::vector<QString> Boxes;
    std::vector<QString> FormsRun;

private:
    static void Run(QObject* form, void* context) {
        auto* self = static_cast<ModalScript*>(context);
        if (IsA(form, "TMessageForm")) {
            const QObject* label = FindControl(form, QStringLiteral("Message"));
            self->Boxes.push_back(label ? label->property("Caption").toString() : QString());
            form->setProperty("ModalResult", self->BoxAnswer);
            return;
        }
        self->FormsRun.push_back(form->objectName());
        if (self->OnForm) self->OnForm(*form);
    }

    const LoadedModule& module_;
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
