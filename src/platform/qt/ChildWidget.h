// Widget side (private to the platform): making a control's widget in the window
// it will sit in. A widget made without a parent is a window, and placing it turns
// it into a child: Qt then resolves fonts and palettes down the new child again
// and sends it change events (a combo box builds its drop-down list on a font
// change). Made under the parent, or at least in the same window, it starts with
// the font and colours it will show.
#pragma once

#include <QSize>
#include <QWidget>

#include "platform/Controls.h"

namespace kv {

// Where a new control's widget is made: under the client area of the parent the
// control is being created for (see TCreationParent in platform/CreateControl.h;
// the first widget made takes it), else under its owner's client area when the
// owner is a windowed control, else nowhere. The widget stays hidden until the
// control is placed, as the control's constructor hides it.
QWidget* CreationParentWidget(TComponent* owner);

// A control's widget made where CreationParentWidget says.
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

}  // namespace kv
