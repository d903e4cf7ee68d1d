// Speed of the item explorer on large branches, offscreen, over the
// simulation server under a manual clock, a branch of 1,000 leaves side by
// side with one of 100,000:
//
//   first paint   a click on the branch until the control has painted its
//                 listed leaves (limit: 10 x for 100 x the leaves);
//   keystroke     one keystroke in the name filter ("*", "T*", "Ta*", "Tag*",
//                 "Tag1*", "Tag12*" in turn) until the filtered list has
//                 painted (limit: 10 x; and no keystroke over 100 ms).
//
// Times are the time the window's thread worked (CPU time), which other
// programs on a shared machine do not stretch; the slowest keystroke is also
// printed as elapsed time. Prints the ratios and the slowest keystroke after
// the runs; exits 1 when a limit is missed.

#include <QCoreApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QTreeWidget>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/MedianReporter.h"
#include "bench/OffscreenBenchmarkMain.h"
#include "automation/sim/SimulationBackend.h"
#include "controls/explorers/BrowseEntryListModel.h"
#include "controls/explorers/XOPCItemExplorer.h"
#include "platform/ManualDispatcher.h"
#include "platform/Services.h"

namespace {

using namespace tagwell;

constexpr double RatioLimit = 10;
constexpr double KeystrokeLimitMs = 100;
const char* const Keystrokes[] = {"*", "T*", "Ta*", "Tag*", "Tag1*", "Tag12*"};

// Slowest keystroke per branch size (1,000; 100,000): worked and elapsed.
double slowestWorkedMs[2] = {0, 0};
double slowestElapsedMs[2] = {0, 0};

double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// An explorer in a shown window, connected to the simulation, whose server
// has a branch "Bulk" of `leaves` leaves; the root is open.
struct Scene {
    explicit Scene(int leaves)
    {
        Dispatcher::install(&clock);
        SimulationBackend::shared()->reset();
        SimulationBackend::shared()->server(SimulationBackend::DemoProgId)
            .addGeneratedTags("Bulk", leaves, SimSignal::Static);
        host = std::make_unique<QWidget>();
        explorer = new XOPCItemExplorer(host.get());
        host->resize(explorer->size());
        host->show();
        explorer->Connect("", SimulationBackend::DemoProgId);
        tree = explorer->findChild<QTreeWidget*>("tvBranchView");
        filter = explorer->findChild<QLineEdit*>("ItemNameFilter");
        tree->topLevelItem(0)->setExpanded(true);
        for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
            if (tree->topLevelItem(0)->child(i)->text(0) == "Bulk")
                bulk = tree->topLevelItem(0)->child(i);
        tree->setCurrentItem(bulk);
    }

    ~Scene()
    {
        host.reset();
        Dispatcher::install(nullptr);
    }

    // What the user sees once the work of an input is done.
    void paint() { benchmark::DoNotOptimize(host->grab()); }

    ManualDispatcher clock;
    std::unique_ptr<QWidget> host;
    XOPCItemExplorer* explorer = nullptr;
    QTreeWidget* tree = nullptr;
    QLineEdit* filter = nullptr;
    QTreeWidgetItem* bulk = nullptr;
};

void BM_FirstPaint(benchmark::State& state)
{
    const int leaves = int(state.range(0));
    Scene scene(leaves);
    for (auto _ : state) {
        emit scene.tree->itemClicked(scene.bulk, 0);
        scene.paint();
    }
    if (scene.explorer->AvailableList()->Count() != leaves)
        state.SkipWithError("the branch did not list in full");
}
BENCHMARK(BM_FirstPaint)->ArgName("leaves")->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FilterKeystroke(benchmark::State& state)
{
    const int leaves = int(state.range(0));
    Scene scene(leaves);
    emit scene.tree->itemClicked(scene.bulk, 0);
    const int size = leaves > 1000 ? 1 : 0;
    size_t next = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double worked = threadMilliseconds();
        scene.filter->setText(Keystrokes[next++ % std::size(Keystrokes)]);
        QCoreApplication::processEvents();
        scene.paint();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        slowestWorkedMs[size] = std::max(slowestWorkedMs[size], threadMilliseconds() - worked);
        slowestElapsedMs[size] = std::max(slowestElapsedMs[size], took.count());
    }
}
BENCHMARK(BM_FilterKeystroke)->ArgName("leaves")->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

struct CpuMedianReporter : MedianReporter {
    CpuMedianReporter() : MedianReporter(Clock::Cpu) {}
};

bool summarise(const MedianReporter& reporter)
{
    bool met = true;
    std::printf("\nItem explorer, 1,000 -> 100,000 leaves (medians of the time worked):\n");
    const auto ratio = [&](const char* what, const std::string& run) {
        const auto small = reporter.time(run + "/leaves:1000");
        const auto large = reporter.time(run + "/leaves:100000");
        if (!small || !large)
            return;
        const double r = *large / *small;
        const bool ok = r <= RatioLimit;
        met = met && ok;
        std::printf("  %-32s %8.2f -> %8.2f ms  ratio %5.2f (limit %.0f)  %s\n", what, *small,
                    *large, r, RatioLimit, ok ? "ok" : "MISSED");
    };
    ratio("first paint of the branch:", "BM_FirstPaint");
    ratio("filter keystroke:", "BM_FilterKeystroke");
    const bool fast = slowestWorkedMs[1] <= KeystrokeLimitMs;
    met = met && fast;
    std::printf("  slowest keystroke, worked:  %8.2f -> %8.2f ms  limit %.0f ms  %s\n",
                slowestWorkedMs[0], slowestWorkedMs[1], KeystrokeLimitMs, fast ? "ok" : "MISSED");
    std::printf("  slowest keystroke, elapsed: %8.2f -> %8.2f ms  (includes waiting for a busy machine)\n",
                slowestElapsedMs[0], slowestElapsedMs[1]);
    return met;
}

}  // namespace

int main(int argc, char** argv)
{
    tagwell::SilentMessageBoxService boxes;
    tagwell::Services::installMessageBox(&boxes);
    return RunBenchmarksOffscreen<CpuMedianReporter>(argc, argv, summarise);
}
