// Widget side (private to the platform): the Qt widgets of the standard controls
// and the typed way the platform's units reach them.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/StdCtrls.h"
#include "WidgetSite.h"

namespace kv {

// The widget of a combo box: tells the control before the list drops down, and
// lets owner-drawn styles draw the closed box's item.
class TComboWidget : public QComboBox, public TSiteWidget<IComboSite> {
public:
    explicit TComboWidget(QWidget* parent = nullptr) : QComboBox(parent) {}
    void showPopup() override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// Each control's handle as the widget it is.
inline QLineEdit* LineEdit(const TControl* control) { return static_cast<QLineEdit*>(control->Handle()); }
inline QPushButton* PushButton(const TControl* control) { return static_cast<QPushButton*>(control->Handle()); }
inline QLabel* Label(const TControl* control) { return static_cast<QLabel*>(control->Handle()); }
inline QPlainTextEdit* PlainTextEdit(const TControl* control) { return static_cast<QPlainTextEdit*>(control->Handle()); }
inline QComboBox* ComboBox(const TControl* control) { return static_cast<QComboBox*>(control->Handle()); }
inline QCheckBox* CheckBox(const TControl* control) { return static_cast<QCheckBox*>(control->Handle()); }
inline QRadioButton* RadioButton(const TControl* control) { return static_cast<QRadioButton*>(control->Handle()); }
inline QGroupBox* GroupBox(const TControl* control) { return static_cast<QGroupBox*>(control->Handle()); }

}  // namespace kv
