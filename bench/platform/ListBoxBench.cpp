// Texts added one by one to a list box, at 1,000 and 4,000 lines, the way a form
// fills one from a query: the cost per line must not grow with the list. Shown
// and with a selected line, so the view and the kept selection take part.
#include <QApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "../components/RatioReporter.h"
#include "platform/StdCtrls.h"

namespace kv {
namespace {

void BM_ListBoxAdd(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    int lines = 0;
    int index = -1;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<TListBox>(nullptr);
        list->SetBounds(0, 0, 200, 300);
        list->Show();
        list->Items()->Add(QStringLiteral("first"));
        list->SetItemIndex(0);
        state.ResumeTiming();
        for (int i = 1; i < count; ++i) list->Items()->Add(QStringLiteral("line %1").arg(i));
        QApplication::processEvents();
        state.PauseTiming();
        lines = list->Count();
        index = list->ItemIndex();
        list.reset();
        state.ResumeTiming();
    }
    // Every line arrived and the first stayed selected.
    state.counters["lines"] = lines;
    state.counters["item_index"] = index;
    state.SetItemsProcessed(state.iterations() * count);
}

// Three repetitions each, reported by their median: the machine is shared.
BENCHMARK(BM_ListBoxAdd)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return kv::RunWithRatioReporter(argc, argv);
}
