// Widget tests: the one way a test reaches a control's widget, and keys, typed
// text and mouse clicks delivered to a widget the way the window system delivers
// them (press, then release).
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QString>
#include <QWidget>

#include "platform/Controls.h"
#include "TestSupport.h"

namespace kv::test {

// The Qt widget of kind W that shows the control: its handle when that is a W,
// otherwise the first W inside the handle (a view, an embedded editor); null when
// there is none. Tests reach widgets only through here.
template <class W>
W* WidgetOf(const TControl* control) {
    QWidget* handle = control ? control->Handle() : nullptr;
    if (!handle) return nullptr;
    if (auto* w = qobject_cast<W*>(handle)) return w;
    return handle->findChild<W*>();
}

// The Qt widget of kind W with that object name inside the control's handle (a
// spin edit's "UpButton"), or null.
template <class W>
W* WidgetOf(const TControl* control, const char* name) {
    QWidget* handle = control ? control->Handle() : nullptr;
    return handle ? handle->findChild<W*>(QString::fromLatin1(name)) : nullptr;
}

// A row of an item view made current the way a user's click makes it (with the
// view's own selection command), and the text a row shows.
inline void ClickRow(QAbstractItemView* view, int row) { view->setCurrentIndex(view->model()->index(row, 0)); }
inline QString RowText(const QAbstractItemView* view, int row) {
    return view->model()->index(row, 0).data().toString();
}

// A grid's (or any item view's) open in-place editor: the view keeps it as the
// widget of the edited cell, which is the current one; null while none is open.
inline QWidget* OpenEditor(const TControl* control) {
    auto* view = WidgetOf<QAbstractItemView>(control);
    return view ? view->indexWidget(view->currentIndex()) : nullptr;
}

inline void SendKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

inline void SendKey(QWidget* widget, int key, const QString& text = {},
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    SendKey(widget, key, modifiers, text);
}

// One key per character (letters by their upper-case key code).
inline void TypeText(QWidget* widget, const QString& text) {
    for (QChar ch : text) SendKey(widget, ch.toUpper().unicode(), QString(ch));
}

// A left press and release at pos (the widget's centre by default).
inline void SendClick(QWidget* widget, QPoint pos = QPoint(-1, -1)) {
    if (pos == QPoint(-1, -1)) pos = widget->rect().center();
    const QPoint global = widget->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Saves a picture a test drew under <bin>/screenshots/<name>, for a person to look
// at; each edition's suites have their own folder, so parallel runs never write one
// file. False when it cannot be written.
inline bool SaveScreenshot(const QImage& shot, const QString& name) {
    const QString dir = QString::fromStdString(BinDir()) + "/screenshots";
    QDir().mkpath(dir);
    return shot.save(dir + "/" + name);
}

}  // namespace kv::test
