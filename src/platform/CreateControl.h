// Creating a control the way a form's layout code does: owned, named, in its
// parent, at its place. One helper for every form that lays itself out in code.
#pragma once

#include <QString>

#include "platform/Classes.h"
#include "platform/Controls.h"

class QWidget;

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

// A new T owned by `owner`, named `name`, shown in `parent` (none when null) at
// the given bounds.
template <class T>
T* CreateControl(TComponent* owner, const char* name, TWinControl* parent, int left, int top, int width, int height) {
    T* c = nullptr;
    {
        TCreationParent place(parent);
        c = CreateNamed<T>(owner, QString::fromLatin1(name));
    }
    if (parent) c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

}  // namespace kv
