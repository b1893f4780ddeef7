// Widget side (private to the platform): the window of a form.
#pragma once

#include <QWidget>

#include "platform/Forms.h"

namespace kv {

// The window of a form.
class TFormWidget : public QWidget {
public:
    explicit TFormWidget(TForm* form);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TForm* FForm;
};

}  // namespace kv
