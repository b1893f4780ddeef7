// AddRow into selection rows held in memory, with duplicate removal (which keeps
// the rows sorted) and the longest texts counted, at 10,000 and 100,000 rows, with
// no Qt application object. The rows arrive in order, as a lookup window hands them
// over, with every tenth one repeating its predecessor in other letter case; one by
// one, and waiting in an update. The same rows shuffled are added in an update:
// there they wait and are put in place together when it ends.
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "BenchRows.h"
#include "RatioReporter.h"
#include "components/SelectRows.h"

namespace kv {
namespace {

void AddRows(benchmark::State& state, bool shuffled, bool inUpdate) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<QStringList> rows = MakeRows(count, shuffled);
    int kept = 0;
    for (auto _ : state) {
        TRowList list;
        TRowEngine engine;
        engine.Rules.Sorted = true;
        engine.Rules.Duplicates = TRowDuplicates::CaseInsensitive;
        for (const QStringList& row : rows) engine.AddRow(list, row, inUpdate);
        if (inUpdate) engine.PlaceWaitingRows(list);
        kept = list.RowCount();
        state.PauseTiming();
        list.Rows.clear();
        state.ResumeTiming();
    }
    state.counters["rows_kept"] = kept;
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_RowsInOrder(benchmark::State& state) { AddRows(state, false, false); }
void BM_RowsInOrderInUpdate(benchmark::State& state) { AddRows(state, false, true); }
void BM_RowsShuffledInUpdate(benchmark::State& state) { AddRows(state, true, true); }

// Three repetitions each, reported by their median: the machine is shared.
BENCHMARK(BM_RowsInOrder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RowsInOrderInUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RowsShuffledInUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kv

int main(int argc, char** argv) { return kv::RunWithRatioReporter(argc, argv); }
