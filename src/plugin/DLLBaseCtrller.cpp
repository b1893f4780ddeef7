#include "plugin/DLLBaseCtrller.h"

namespace kv {

// A plain pointer, so the reference is empty before any start-up code of the
// module can register into it, whatever order the objects are initialised in.
TControllerClass DLLControllerClass;

std::string NotAssignedMessage(const std::string& variableName) {
    return "KVN DLL Internal Error :\rNot Assign \"" + variableName + "\" varible";
}

}  // namespace kv
