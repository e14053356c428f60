// The main window's own part of a start and of a resize, on the thread that runs it: CMain made,
// OnInitDialog (settings, controls, the start project, its layout), shown, its lists loaded and
// its first events handled; and one resize of the shown window by 100x60 pixels and back, as a
// user drags its corner (the layout's OnSize and the painting after it). The figure is the
// processor time of the window's thread ("cpu_ms", per start or per resize): the part of the
// start and of a resize that the program's own code decides, without the web engine's processes
// or the machine's load that a whole start's wall time carries (bench/window_start.sh times
// that). Run on a real X display (bench/window_start.sh starts one) or offscreen.
#include "addrlist/address_list_model.h"
#include "app/main_state.h"
#include "app/ui/main_window.h"
#include "bench/window_bench_support.h"

#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace {

double ThreadCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The window started as the program starts it, shown with the start project's list loaded;
// null when it did not start.
std::unique_ptr<CMain> StartWindow()
{
    auto window = std::make_unique<CMain>();
    if (!window->OnInitDialog())
        return nullptr;
    window->show();
    brl::AddressListModel& list = window->State().m_slotLists[0];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (list.LoadState.load() != brl::kLoadIdle && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return window;
}

void BM_MainWindowStart(benchmark::State& state)
{
    brl::bench::WindowApplicationAnsweringBoxes();
    brl::bench::WindowHome home;
    StartWindow();
    double cpuTotal = 0;
    int starts = 0;
    for (auto _ : state) {
        const double cpu = ThreadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<CMain> window = StartWindow();
        cpuTotal += ThreadCpuMs() - cpu;
        ++starts;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!window) {
            state.SkipWithError("the window did not start");
            break;
        }
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpuTotal / std::max(starts, 1);
}
BENCHMARK(BM_MainWindowStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_MainWindowResize(benchmark::State& state)
{
    brl::bench::WindowApplicationAnsweringBoxes();
    brl::bench::WindowHome home;
    StartWindow();
    std::unique_ptr<CMain> window = StartWindow();
    if (!window) {
        state.SkipWithError("the window did not start");
        return;
    }
    // Narrower where the window's least size lets it, else wider.
    const QSize full = window->size();
    const QSize least = window->minimumSize();
    const QSize other(full.width() - 100 >= least.width() ? full.width() - 100 : full.width() + 100,
                      full.height() - 60 >= least.height() ? full.height() - 60 : full.height() + 60);
    double cpuTotal = 0;
    int resizes = 0;
    for (auto _ : state) {
        const double cpu = ThreadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        window->resize(resizes % 2 ? full : other);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        cpuTotal += ThreadCpuMs() - cpu;
        ++resizes;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["cpu_ms"] = cpuTotal / std::max(resizes, 1);
}
BENCHMARK(BM_MainWindowResize)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

} // namespace
