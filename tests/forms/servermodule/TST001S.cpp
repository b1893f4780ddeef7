// A server module of the tests' own report program: it writes every call its
// controller gets to the file named by KV_TEST_SERVER_MODULE_LOG, and fails a job
// whose conditions are the text "fail", as a module that cannot make its report
// raises.
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "kv/ServerModule.h"

namespace {

void Log(const std::string& line) {
    if (const char* path = std::getenv("KV_TEST_SERVER_MODULE_LOG")) std::ofstream(path, std::ios::app) << line << '\n';
}

class TTestSvrController final : public kv::TSvrController {
public:
    std::string Finish() override {
        Log("finish");
        return "done";
    }
    void RunJob(const kv::Variant& job) override {
        Log("run " + kv::DebugString(job));
        for (const kv::Variant& item : job.Elements())
            if (item.IsText() && item.ToString() == "fail") throw std::runtime_error("the report cannot be made");
    }
    void Release() override {
        Log("release");
        delete this;
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) kv::TSvrController* GetSvrController() {
    return new TTestSvrController;
}
