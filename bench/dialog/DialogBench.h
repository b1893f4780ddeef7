// What the dialog-open benchmarks share: waiting for a window's first paint,
// letting the module free its form, the bare Qt dialog's timed loop, and the
// console reporter that prints the dialog's time over the bare dialog's.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kv::bench {

// Counts the paint events a window gets.
class PaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

// Handles events until the window has been painted once, as it is when a user
// first sees it (the platform exposes it, then Qt paints it); false when that
// takes more than a bounded number of rounds.
inline bool PaintOnce(QWidget* window) {
    PaintCounter counter;
    window->installEventFilter(&counter);
    for (int round = 0; round < 100 && counter.Paints == 0; ++round) QCoreApplication::processEvents();
    window->removeEventFilter(&counter);
    return counter.Paints > 0;
}

// The module frees its form when events are next handled.
inline void Drain() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The baseline: a bare dialog made, shown and painted once per iteration; freeing
// it is not measured. Counter "widgets" counts Qt's own helper widgets too.
inline void OpenBareDialogs(benchmark::State& state, const std::function<QDialog*()>& make) {
    int widgets = 0;
    for (auto _ : state) {
        QPointer<QDialog> dialog = make();
        widgets = static_cast<int>(dialog->findChildren<QWidget*>().size()) + 1;
        dialog->show();
        if (!PaintOnce(dialog)) {
            state.SkipWithError("the dialog was not painted");
            break;
        }
        state.PauseTiming();
        delete dialog;
        Drain();
        state.ResumeTiming();
    }
    state.counters["widgets"] = widgets;
}

// The console table, then the dialog's time over the bare dialog's, from the
// medians when runs are repeated: in wall time, and in CPU time, which other
// work on the machine disturbs less.
class DialogRatioReporter : public benchmark::ConsoleReporter {
public:
    DialogRatioReporter(std::string dialog, std::string bare, std::string label)
        : FDialog(std::move(dialog)), FBare(std::move(bare)), FLabel(std::move(label)) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median)
                FTimes[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto dialog = FTimes.find(FDialog);
        const auto bare = FTimes.find(FBare);
        if (dialog == FTimes.end() || bare == FTimes.end() || bare->second.first <= 0 || bare->second.second <= 0) return;
        std::printf("%s / bare Qt dialog: %.2f, in CPU time %.2f (goal: at most 1.30)\n", FLabel.c_str(),
                    dialog->second.first / bare->second.first, dialog->second.second / bare->second.second);
    }

private:
    std::string FDialog, FBare, FLabel;
    // Wall and CPU time per run.
    std::map<std::string, std::pair<double, double>> FTimes;
};

}  // namespace kv::bench
