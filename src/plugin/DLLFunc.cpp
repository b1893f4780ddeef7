// The plug-in's one export.
#include <QtGlobal>

#include <exception>

#include "kv/Controller.h"
#include "plugin/DLLBaseCtrller.h"

// Each call makes a new controller that the host owns; the module keeps no
// reference to it. A C export cannot carry a C++ exception to a host built with
// another compiler or runtime: a missing controller class (or a constructor that
// fails) is written to the log and the host gets no controller.
extern "C" __attribute__((visibility("default"))) kv::TDLLBaseController* GetController() {
    try {
        if (!kv::DLLControllerClass) throw kv::EDLLInternalError(kv::NotAssignedMessage("DLLControllerClass"));
        return kv::DLLControllerClass.Create();
    } catch (const std::exception& e) {
        qCritical("GetController: %s", e.what());
    } catch (...) {
        qCritical("GetController: unknown exception");
    }
    return nullptr;
}
