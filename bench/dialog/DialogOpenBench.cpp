// Opening the option dialog as a host does, against a bare Qt dialog with the same
// widgets, measured in one run (offscreen). The dialog: GetController, the work
// center and the five host parameters, Initialize (the form is made, its host
// services and settings read, the application server created in process), the
// form shown (SetVisible) and painted once. The baseline: the bare dialog made,
// shown and painted once. Closing is not measured. After the table the ratio of
// the two medians (or single runs) is printed, with the dialog's time split into
// its phases (counters init_ms, show_ms, paint_ms) and the widgets each side has.
#include <QApplication>
#include <QEvent>
#include <QPointer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "BareDialog.h"
#include "DialogBench.h"
#include "HostSupport.h"
#include "Installation.h"
#include "WorkCenter.h"

namespace kv {
namespace {

using bench::Drain;
using bench::PaintOnce;

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Host {
    e2e::LoadedModule Module;
    Variant WorkCenter;
};
Host* TheHost = nullptr;

void BM_OptionDialogOpen(benchmark::State& state) {
    double init = 0, show = 0, paint = 0;
    int widgets = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::unique_ptr<TDLLBaseController> controller(TheHost->Module.GetController());
        controller->HostObject = TheHost->WorkCenter;
        if (controller->Initialize(e2e::HostParameters()) != 0) {
            state.SkipWithError("Initialize refused the host's parameters");
            break;
        }
        const auto t1 = Clock::now();
        controller->SetVisible(WordTrue);
        QWidget* window = QWidget::find(static_cast<WId>(controller->GetHandle()));
        const auto t2 = Clock::now();
        if (!window) {
            state.SkipWithError("the form has no window");
            break;
        }
        if (!PaintOnce(window)) {
            state.SkipWithError("the form was not painted");
            break;
        }
        const auto t3 = Clock::now();
        widgets = static_cast<int>(window->findChildren<QWidget*>().size()) + 1;
        init += Ms(t1 - t0);
        show += Ms(t2 - t1);
        paint += Ms(t3 - t2);
        state.PauseTiming();
        controller.reset();
        Drain();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0) {
        state.counters["init_ms"] = init / n;
        state.counters["show_ms"] = show / n;
        state.counters["paint_ms"] = paint / n;
    }
    state.counters["widgets"] = widgets;
}

void BM_BareQtDialogOpen(benchmark::State& state) { bench::OpenBareDialogs(state, [] { return bench::NewBareDialog(); }); }

BENCHMARK(BM_OptionDialogOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQtDialogOpen)->Unit(benchmark::kMillisecond);

// Every modal run of the module (a message box, were one shown) is answered
// at once: a benchmark never waits for a user.
void AnswerModalRun(QObject* form, void*) { form->setProperty("ModalResult", 1); }

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const std::string bin = std::getenv("KV_BIN_DIR") ? std::getenv("KV_BIN_DIR") : KV_EDITION_BIN_DIR;
    kv::e2e::Installation install(bin);
    kv::Host host{kv::e2e::LoadedModule::Load(bin + "/TST001C.so"), kv::Variant()};
    if (!host.Module.Error.empty() || !host.Module.SetModalDriver) {
        std::fprintf(stderr, "%s\n", host.Module.Error.empty() ? "no modal seam in the module" : host.Module.Error.c_str());
        return 1;
    }
    host.Module.SetModalDriver(&kv::AnswerModalRun, nullptr);
    host.WorkCenter = kv::CreateWorkCenterManager(install.Options());
    kv::TheHost = &host;
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kv::bench::DialogRatioReporter reporter("BM_OptionDialogOpen", "BM_BareQtDialogOpen", "option dialog");
    ::benchmark::RunSpecifiedBenchmarks(&reporter);
    ::benchmark::Shutdown();
    host.Module.SetModalDriver(nullptr, nullptr);
    host.WorkCenter = kv::Variant();
    kv::TheHost = nullptr;
    return 0;
}
