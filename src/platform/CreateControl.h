// Creating a control the way a form's layout code does: owned, named, in its
// parent, at its place. One helper for every form that lays itself out in code,
// and for the controls' own widgets.
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include "platform/Classes.h"
#include "platform/Controls.h"

namespace kv {

// While it lives, the next control's widget made on this thread is made under
// parent's client area, where the control is about to be placed: placing it then
// moves nothing between windows. Controls that the new control makes for itself
// are not affected.
class TCreationParent {
public:
    explicit TCreationParent(TWinControl* parent);
    ~TCreationParent();
    TCreationParent(const TCreationParent&) = delete;
    TCreationParent& operator=(const TCreationParent&) = delete;

private:
    QWidget* FPrevious;
};

// Where a new control's widget is made: under the client area of the parent the
// control is being created for (TCreationParent; the first widget made takes
// it), else under its owner's client area when the owner is a windowed control,
// else nowhere. The widget stays hidden until the control is placed, as the
// control's constructor hides it.
QWidget* CreationParentWidget(TComponent* owner);

// A control's widget, made where CreationParentWidget says. A widget made without
// a parent is a window, and placing it turns it into a child: Qt then resolves
// fonts and palettes down the new child again and sends it change events (a combo
// box builds its drop-down list on a font change). Made under its parent, or at
// least in its window, it starts with the font and colours it will show.
template <class W>
W* NewChildWidget(TComponent* owner) {
    EnsureApplication();
    QWidget* parent = CreationParentWidget(owner);
    auto* widget = new W(parent);
    if (parent && !widget->testAttribute(Qt::WA_Resized)) {
        // The size a widget made as a window starts with: controls that set no
        // bounds of their own keep it, wherever their widget was made.
        widget->resize(QSize(640, 480));
        widget->setAttribute(Qt::WA_Resized, false);
    }
    return widget;
}

// A new T owned by `owner`, named `name`, shown in `parent` (none when null).
template <class T>
T* CreatePlaced(TComponent* owner, const QString& name, TWinControl* parent) {
    T* c = nullptr;
    {
        TCreationParent place(parent);
        c = CreateNamed<T>(owner, name);
    }
    if (parent) c->SetParent(parent);
    return c;
}

// A new T owned by `owner`, named `name`, shown in `parent` (none when null) at
// the given bounds.
template <class T>
T* CreateControl(TComponent* owner, const char* name, TWinControl* parent, int left, int top, int width, int height) {
    T* c = CreatePlaced<T>(owner, QString::fromLatin1(name), parent);
    c->SetBounds(left, top, width, height);
    return c;
}

}  // namespace kv
