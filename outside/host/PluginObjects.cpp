/*
 * Maps between a plug-in's controls and the Qt widgets that show them, through each widget's
 * "kvControl" property. A control is taken back to its widget by scanning every application
 * widget, and a named control is then found among that widget's children. Class tests walk Qt's
 * meta-object chain by bare class name.
 */
#include "PluginObjects.h"

#include <QApplication>
#include <QByteArray>
#include <QMetaObject>
#include <QVariant>
#include <QWidget>

namespace kv::host {

QObject* ControlOf(const QWidget* widget) {
    return widget ? widget->property("kvControl").value<QObject*>() : nullptr;
}

QWidget* WidgetOf(const QObject* control) {
    if (!control) return nullptr;
    // A scan over all application widgets; the first widget carrying the control wins.
    for (QWidget* w : QApplication::allWidgets())
        if (ControlOf(w) == control) return w;
    return nullptr;
}

QObject* FindControl(const QObject* root, const QString& name) {
    QWidget* top = WidgetOf(root);
    if (!top) return nullptr;
    for (QWidget* w : top->findChildren<QWidget*>())
        if (QObject* c = ControlOf(w); c && c->objectName().compare(name, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

bool IsA(const QObject* object, const char* bareName) {
    for (const QMetaObject* m = object ? object->metaObject() : nullptr; m; m = m->superClass()) {
        const QByteArray name(m->className());
        // Matches "TMessageForm" or "kv::TMessageForm" but not "XTMessageForm", since a prefix
        // must end in "::".
        if (name == bareName || name.endsWith(QByteArray("::") + bareName)) return true;
    }
    return false;
}

}  // namespace kv::host
