// Where Qt calls into the model. Qt's event processing and signal delivery are not
// exception safe: an exception thrown through them is undefined behaviour and can
// take a host down. Every call from Qt into the model (event filters, event
// overrides, paint handlers, slots connected to lambdas) therefore runs through
// Dispatch, which hands an exception to TApplication::HandleException and lets the
// event loop go on.
#pragma once

#include <QObject>
#include <QPointer>

#include <type_traits>
#include <utility>

namespace kv {

// Gives the exception being handled (call only inside a catch block) to the
// application's exception handler; never throws.
void HandleCurrentException(QObject* sender) noexcept;

// Runs one call from Qt into the model; an exception stops here.
template <class F>
void Dispatch(QObject* sender, F&& call) noexcept {
    try {
        std::forward<F>(call)();
    } catch (...) {
        HandleCurrentException(sender);
    }
}

// The same for calls whose result Qt uses (an event filter's "consumed"); failed
// is the result when the call raised.
template <class R, class F>
R DispatchOr(R failed, QObject* sender, F&& call) noexcept {
    try {
        return std::forward<F>(call)();
    } catch (...) {
        HandleCurrentException(sender);
        return failed;
    }
}

// A slot for QObject::connect whose body runs through Dispatch. The body takes
// either all of the signal's arguments or none.
template <class F>
auto Guarded(QObject* sender, F body) {
    return [sender = QPointer<QObject>(sender), body = std::move(body)](auto&&... args) mutable {
        // No lambda in the branch not taken: clang 14 instantiates it anyway.
        if constexpr (std::is_invocable_v<F&, decltype(args)...>)
            Dispatch(sender.data(), [&] { body(std::forward<decltype(args)>(args)...); });
        else
            Dispatch(sender.data(), body);
    };
}

}  // namespace kv
