// Widget side (private to the platform): the window of a form.
#pragma once

#include <QWidget>

#include "platform/Forms.h"
#include "WidgetSite.h"

namespace kv {

// The window of a form: tells the form through its site when the close box is
// pressed and when the window becomes active.
class TFormWidget : public QWidget, public TSiteWidget<IFormSite> {
public:
    TFormWidget();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
};

}  // namespace kv
