// The library project of the tests' job program TST002: the same controller
// and option dialog base as the shipped module, with the tests' own form class.
// Built for the tests only; the shipped module never registers this form.
#include "TST002Form.h"
#include "TestModuleHooks.h"
#include "platform/Forms.h"
#include "plugin/DLLRPCtrller.h"

namespace {

// The start-up block: the controller class, then this program's form class.
__attribute__((constructor)) void StartTestLibrary() {
    kv::InitDLLRPCtrllerUnit();
    kv::frmBaseGeneClass = {QStringLiteral("TfrmTST002"),
                            [] { return static_cast<kv::IOptionForm*>(kv::TForm::Create<kv::e2e::TfrmTST002>()); }};
}

}  // namespace

// The module keeps its own copy of the platform, so a host-side test cannot reach
// the modal seam with kv::SetModalDriver from its own code: this entry installs
// the driver inside the module. Test builds only.
extern "C" __attribute__((visibility("default"))) void KvTestSetModalDriver(KvTestModalDriver driver, void* context) {
    if (!driver) {
        kv::SetModalDriver({});
        return;
    }
    kv::SetModalDriver([driver, context](kv::TForm& form) { driver(&form, context); });
}
