// Creating a control the way a form's layout code does: owned, named, in its
// parent, at its place. One helper for every form that lays itself out in code.
#pragma once

#include <QString>

#include "platform/Classes.h"
#include "platform/Controls.h"

namespace kv {

// A new T owned by `owner`, named `name`, shown in `parent` (none when null) at
// the given bounds.
template <class T>
T* CreateControl(TComponent* owner, const char* name, TWinControl* parent, int left, int top, int width, int height) {
    T* c = CreateNamed<T>(owner, QString::fromLatin1(name));
    if (parent) c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

}  // namespace kv
