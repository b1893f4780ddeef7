// The server module of the runner tests' report program "TSTRUN": each job it is
// given appends lines to the file named by KV_TEST_RUNNER_LOG:
//   run|<JobNo>|<FileBase>|<each option value, a range as begin..end>
//   array|<JobNo>|<the whole job array, as DebugString shows it>
// A job whose option values hold the text "fail" raises, as a module that cannot
// make its report does; "slow" makes the run take KV_TEST_RUNNER_SLOW_MS (a run a
// test can kill the server in).
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "kv/ServerModule.h"

namespace {

void Log(const std::string& line) {
    if (const char* path = std::getenv("KV_TEST_RUNNER_LOG")) {
        std::ofstream out(path, std::ios::app | std::ios::binary);
        out << line + "\n" << std::flush;
    }
}

std::string Text(const kv::Variant& v) {
    if (v.IsArray()) {
        if (v.ElementCount() == 3) return v[v.LowBound() + 1].ToString() + ".." + v[v.LowBound() + 2].ToString();
        return "?";
    }
    return v.IsEmpty() ? std::string() : v.ToString();
}

class TRunnerTestController final : public kv::TSvrController {
public:
    std::string Finish() override { return "report finished"; }
    void RunJob(const kv::Variant& job) override {
        const bool batch = job.ElementCount() == 7;
        const kv::Variant& values = job[batch ? 3 : 5];
        std::string line = "run|" + job[0].ToString() + "|" + job[batch ? 5 : 8].ToString();
        bool fail = false, slow = false;
        if (values.IsArray()) {
            for (const kv::Variant& v : values.Elements()) {
                const std::string text = Text(v);
                fail = fail || text == "fail";
                slow = slow || text == "slow";
                line += "|" + text;
            }
        }
        Log("array|" + job[0].ToString() + "|" + kv::DebugString(job));
        if (slow) {
            const char* ms = std::getenv("KV_TEST_RUNNER_SLOW_MS");
            std::this_thread::sleep_for(std::chrono::milliseconds(ms ? std::atoi(ms) : 5000));
        }
        Log(line);
        if (fail) throw std::runtime_error("the report cannot be made");
    }
    void Release() override { delete this; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) kv::TSvrController* GetSvrController() {
    return new TRunnerTestController;
}
