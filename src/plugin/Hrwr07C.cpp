// The library project of the payroll report program HRWR07C.
#include "platform/Forms.h"
#include "plugin/DLLRPCtrller.h"
#include "report/Hrwr07CF.h"

namespace {

// The library's start-up block: runs once per load, before the host can call
// GetController. It is the one place the module registers its classes: the
// controller class first, then the program's form class. No unit registers
// itself.
__attribute__((constructor)) void StartLibrary() {
    kv::InitDLLRPCtrllerUnit();
    kv::frmBaseGeneClass = {QStringLiteral("TfrmHrwr07"),
                            [] { return static_cast<kv::IOptionForm*>(kv::TForm::Create<kv::TfrmHrwr07>()); }};
}

}  // namespace
