// A weak reference to a component that stays comparable while the component is
// being destroyed.
#pragma once

#include <QPointer>

#include "platform/Classes.h"

namespace kv {

// A weak reference to a component of class T that Notification can compare with
// the component being removed: that one is announced from its destructor, when it
// is only a TComponent any more and a QPointer<T> may not be read.
template <class T>
class TComponentRef {
public:
    TComponentRef& operator=(T* component) {
        FRef = component;
        return *this;
    }
    T* get() const { return static_cast<T*>(FRef.data()); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    bool Is(const TComponent* component) const { return component && FRef.data() == component; }

private:
    QPointer<TComponent> FRef;
};

}  // namespace kv
