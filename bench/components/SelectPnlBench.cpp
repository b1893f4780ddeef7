// AddRow into a selection panel with duplicate removal (which keeps the list
// sorted) and automatic column sizing, at 10,000 and 100,000 rows. The rows arrive
// in order, as a lookup window hands them over, with every tenth one repeating its
// predecessor in other letter case; one by one, and inside an update of the list.
// The same rows shuffled are added inside an update: there they wait and are put
// in place together when it ends (one by one, each would move the rows after it).
#include <QApplication>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "BenchRows.h"
#include "RatioReporter.h"
#include "components/SelectPnl.h"

namespace kv {
namespace {

void AddRows(benchmark::State& state, bool shuffled, bool inUpdate) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<QStringList> rows = MakeRows(count, shuffled);
    int kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = std::make_unique<TSelectPanel>(nullptr);
        panel->SetStyle(sp_Discrete);
        panel->SetCheckDuplicate(cd_CaseInsensitive);
        panel->SetColumnsAutoSize(true);
        state.ResumeTiming();
        if (inUpdate) panel->Items()->BeginUpdate();
        for (const QStringList& row : rows) panel->ListView()->AddRow(row);
        if (inUpdate) panel->Items()->EndUpdate();
        state.PauseTiming();
        kept = panel->Items()->Count();
        panel.reset();
        state.ResumeTiming();
    }
    state.counters["rows_kept"] = kept;
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_AddRowInOrder(benchmark::State& state) { AddRows(state, false, false); }
void BM_AddRowInOrderInUpdate(benchmark::State& state) { AddRows(state, false, true); }
void BM_AddRowShuffledInUpdate(benchmark::State& state) { AddRows(state, true, true); }

// Three repetitions each, reported by their median: the machine is shared.
BENCHMARK(BM_AddRowInOrder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_AddRowInOrderInUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_AddRowShuffledInUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return kv::RunWithRatioReporter(argc, argv);
}
