// The controller interface's own members. They live in the SDK, not in a
// module, so a host that links only the SDK has the class's virtual table and
// type information too (the sanitizer's type checks need them on the host side).
#include "kv/Controller.h"

namespace kv {

TDLLBaseController::~TDLLBaseController() = default;

void TDLLBaseController::DoFormCreated(TObject*) { DoEvent(evFormCreated); }

void TDLLBaseController::DoFormShow(TObject*) { DoEvent(evFormShow); }

void TDLLBaseController::DoFormHide(TObject*) { DoEvent(evFormHide); }

void TDLLBaseController::DoFormDestroy(TObject*) { DoEvent(evFormDestroy); }

void TDLLBaseController::DoSpareEvent() { DoEvent(evSpare); }

void TDLLBaseController::DoEvent(std::int32_t Code) {
    if (!OnEvent) return;
    // A copy: the host may free this controller from inside its handler.
    const TControllerEvent handler = OnEvent;
    handler(Code, this);
}

void TDLLBaseController::ReservedHook() {}

}  // namespace kv
