// The built module, loaded the way a host loads it: by path, through its one
// export, without any of the plug-in's code linked in.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "kv/Controller.h"

namespace {

// The module is looked for in the test binary directory, under the name a host would load.
const std::string kModulePath = kv::test::BinDir() + "/HRWR07C.so";

class ModuleLoadTest : public ::testing::Test {
protected:
    // This runs once for the whole suite. RTLD_NOW resolves every symbol at load time, so an
    // unresolved symbol makes dlopen fail here. RTLD_LOCAL keeps the module's symbols out of the
    // global scope.
    static void SetUpTestSuite() {
        // Never closed, as a host keeps its plug-ins.
        handle_ = dlopen(kModulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        // A failed load leaves both pointers null, and SetUp turns that into a failure in every
        // test.
        if (handle_) getController_ = reinterpret_cast<GetControllerFn>(dlsym(handle_, "GetController"));
    }

    void SetUp() override {
        // dlerror reports the loader's most recent message, which names why dlopen failed.
        ASSERT_NE(handle_, nullptr) << kModulePath << ": " << dlerror();
        ASSERT_NE(getController_, nullptr);
    }

    std::unique_ptr<kv::TDLLBaseController> NewController() {
        // The wrapper makes the test own each controller and free it when the test ends.
        return std::unique_ptr<kv::TDLLBaseController>(getController_());
    }

    static inline void* handle_ = nullptr;
    static inline GetControllerFn getController_ = nullptr;
};

// A fresh controller from the module reports nothing. GetInfo returns -1 and leaves its argument
// alone, and ApplyRequest and Notify return -1 for these arguments.
TEST_F(ModuleLoadTest, EachGetControllerGivesANewControllerWithNeutralResults) {
    auto first = NewController();
    auto second = NewController();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    for (kv::TDLLBaseController* c : {first.get(), second.get()}) {
        EXPECT_EQ(c->ResultCode, 0);
        EXPECT_TRUE(c->ResultData.IsEmpty());
        EXPECT_TRUE(c->IsFormFreed());
        EXPECT_EQ(c->GetVersion(), "");
        EXPECT_EQ(c->GetVisible(), kv::WordFalse);
        EXPECT_EQ(c->GetHandle(), kv::WindowHandle{0});
        EXPECT_EQ(c->ShowFormModal().ToInt(), 2);
        kv::Variant info("untouched");
        EXPECT_EQ(c->GetInfo(info), -1);
        EXPECT_EQ(info, kv::Variant("untouched"));
        EXPECT_EQ(c->ApplyRequest(kv::Variant::ArrayOf({0, 0})), -1);
        EXPECT_EQ(c->Notify(5, 0, kv::Variant::ArrayOf({0})), -1);
    }
}

TEST_F(ModuleLoadTest, OnlyGetControllerIsExported) {
    // Names that exist inside the module and must stay there.
    for (const char* internal : {"_ZN2kv18DLLControllerClassE", "_ZN2kv16frmBaseGeneClassE",
                                 "_ZN2kv20InitDLLRPCtrllerUnitEv", "_ZN2kv6Variant7ArrayOfESt16initializer_listIS0_E"}) {
        // dlsym must find none of these names through the handle.
        EXPECT_EQ(dlsym(handle_, internal), nullptr) << internal;
    }
    // nm -D --defined-only lists the module's defined dynamic symbols, one per line as address,
    // type and name.
    std::unique_ptr<FILE, int (*)(FILE*)> nm(popen(("nm -D --defined-only '" + kModulePath + "' 2>/dev/null").c_str(), "r"),
                                             pclose);
    if (!nm) GTEST_SKIP() << "nm cannot be run";
    std::set<std::string> exported;
    char line[1024];
    while (fgets(line, sizeof line, nm.get())) {
        std::istringstream fields(line);
        std::string address, type, name;
        // Lines with fewer than three fields are skipped.
        if (fields >> address >> type >> name) exported.insert(name);
    }
    // The pipe is released before pclose, so the deleter does not close it a second time. If nm
    // failed and printed nothing, the test is skipped instead of failed.
    if (pclose(nm.release()) != 0 && exported.empty()) GTEST_SKIP() << "nm is not available";
    EXPECT_EQ(exported, std::set<std::string>{"GetController"});
}

}  // namespace
