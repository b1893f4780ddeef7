// A console reporter that prints, after the table, how the time for 100,000 rows
// compares to that for 10,000 rows of the same family (10 means a constant cost per
// row), from the medians when runs are repeated.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kv {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((!single && !median) || run.run_name.args.empty()) continue;
            FTimes[run.run_name.function_name][std::stol(run.run_name.args)] = {run.GetAdjustedRealTime(),
                                                                               run.GetAdjustedCPUTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [family, times] : FTimes) {
            const auto small = times.find(10000);
            const auto large = times.find(100000);
            if (small == times.end() || large == times.end() || small->second.first <= 0 ||
                small->second.second <= 0)
                continue;
            std::printf("%s: 100000 rows take %.1f times as long as 10000 rows (CPU time: %.1f times)\n",
                        family.c_str(), large->second.first / small->second.first,
                        large->second.second / small->second.second);
        }
    }

private:
    // Real and CPU time per family and row count.
    std::map<std::string, std::map<long, std::pair<double, double>>> FTimes;
};

// The main of a benchmark program reporting through RatioReporter (any Qt
// application object it needs is made by the caller first).
inline int RunWithRatioReporter(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace kv
