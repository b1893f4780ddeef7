// The plug-in's dialog as the host sees it: an automation tool's view through
// Qt's object tree. Each control's widget carries the control ("kvControl"), the
// control's name is its objectName and its published properties are Qt
// properties; the plug-in's classes stay hidden from the host.
#pragma once

#include <QString>

class QObject;
class QWidget;

namespace kv::host {

// The control a widget shows; null for a widget of no control.
QObject* ControlOf(const QWidget* widget);

// The widget that shows a control; null when it has none.
QWidget* WidgetOf(const QObject* control);

// The control named `name` (any case) shown inside root's widget.
QObject* FindControl(const QObject* root, const QString& name);

// Whether the object's class or a base of it has this bare name ("TMessageForm").
bool IsA(const QObject* object, const char* bareName);

}  // namespace kv::host
