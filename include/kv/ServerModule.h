// The boundary of a report program's server module ("<code>S.so"): the one
// export GetSvrController hands out a controller that the option dialog drives
// by slot position to run a job inside the host's process. No Qt here: server
// modules compile against the SDK alone.
#pragma once

#include <string>

#include "kv/Variant.h"

namespace kv {

class TSvrController {
public:
    // Slots 0 and 1: kept for the module's own use; the dialog never calls them.
    virtual void ReservedSlot0() {}
    virtual void ReservedSlot1() {}
    // Slot 2: called once after the job, run or failed; the module's closing text.
    virtual std::string Finish() = 0;
    // Slot 3: runs one job. A report job gets the 12-element array [JobNo,
    // ExtName, CompanyID, UserID, DbName, Conditions, Flag, JobKind, FileBase,
    // ProductID, RequestBuilt, interface code page]; a job of kind "B" the
    // 7-element array [JobNo, CompanyID, UserID, Conditions, DbName, FileBase,
    // ProductID]. A failure raises (an exception derived from std::exception).
    virtual void RunJob(const Variant& job) = 0;
    // Frees the controller inside its module; the caller holds it no longer.
    virtual void Release() = 0;

protected:
    // Only Release ends a controller, so it is freed by the module that made it.
    virtual ~TSvrController() = default;
};

inline constexpr const char* kGetSvrControllerExport = "GetSvrController";
// The export: a new controller, or null when the module cannot make one.
using GetSvrControllerFn = TSvrController* (*)();

}  // namespace kv
