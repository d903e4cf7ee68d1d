// Collecting every update of 10,000 simulated items that change every
// 100 ms into a CSV file, side by side in one run:
//
//   tagwell   the command-line collector's path: the object layer's
//             collection buffers taken by the Collector and written as rows;
//   XOPC      the same configuration loaded into the data control, offscreen,
//             its batch events (BatchItemUpdate per item or BatchAllUpdates)
//             written as the same rows by a host slot;
//
// in both collection modes. One iteration is one update of all 10,000 items
// (the simulator's tick), one collection tick and a flush of its rows to the
// file, on a virtual clock. Reports the CPU time per collected row, the rows
// per second one core sustains at that cost, and the ratio of the two paths.
// Goals: at least 1,000,000 rows/s for tagwell, and at least 2 x less CPU per
// row than XOPC. Exits 1 when a goal is missed.

#include <QWidget>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>

#include "automation/sim/SimulationBackend.h"
#include "bench/MedianReporter.h"
#include "bench/OffscreenBenchmarkMain.h"
#include "cli/CollectionRows.h"
#include "cli/Collector.h"
#include "cli/Console.h"
#include "cli/CsvWriter.h"
#include "cli/Watchdog.h"
#include "controls/xopc/XOPC.h"
#include "core/MCollector.h"
#include "platform/ManualDispatcher.h"
#include "timer/CPacetick.h"

namespace {

using namespace tagwell;
using namespace std::chrono_literals;

constexpr int Items = 10'000;
constexpr int UpdateRateMs = 100;
constexpr double RowsPerSecondGoal = 1'000'000;
constexpr double CpuRatioGoal = 2.0;
constexpr const char* Server = SimulationBackend::DemoProgId;

std::string tempPath(const char* name) { return "/tmp/tagwell-bench-" + std::to_string(::getpid()) + "-" + name; }

// The configuration both paths load: one group of Items ramps, all logged.
const std::string& configPath()
{
    static const std::string path = [] {
        const std::string p = tempPath("collect.ini");
        std::ofstream out(p);
        out << "[Header]\nConfigurationName=Bench\nServers=1\n[Server 0]\nProgID=" << Server
            << "\nNode=\nGroups=1\n[Group 1 0]\nGroupName=Bulk\nUpdateRate=" << UpdateRateMs
            << "\nDeadband=0\nItems=" << Items << "\n";
        for (int i = 1; i <= Items; ++i)
            out << "Item" << i << "=Bulk.Tag" << i << "\nActive" << i << "=True\nLogged" << i << "=True\nUpdated" << i
                << "=False\n";
        return p;
    }();
    return path;
}

// The simulator on a virtual clock with the bulk tags, and an empty file
// for the rows.
struct Scene {
    Scene()
    {
        Dispatcher::install(&clock);
        SimulationBackend::shared()->reset();
        SimulationBackend::shared()->server(Server).addGeneratedTags("Bulk", Items, SimSignal::Ramp);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    ~Scene()
    {
        ::close(fd);
        std::remove(path.c_str());
        SimulationBackend::shared()->reset();
        Dispatcher::install(nullptr);
    }
    void update() { clock.advance(std::chrono::milliseconds(UpdateRateMs)); }

    ManualDispatcher clock;
    std::string path = tempPath("rows.csv");
    int fd = -1;
};

void report(benchmark::State& state, uint64_t rows)
{
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.counters["rows_per_iteration"] = double(rows) / double(state.iterations());
}

void BM_TagwellCollect(benchmark::State& state)
{
    Scene scene;
    cli::CsvWriter writer(scene.fd);
    cli::CollectionRows rows(writer);
    std::ostringstream quiet;
    cli::Console console(quiet, quiet, false);
    cli::Watchdog watchdog(std::chrono::hours(1));
    cli::Collector collector(CollectionMode(state.range(0)), rows, console, watchdog);
    collector.load(configPath());
    rows.writeHeading();
    collector.start();
    scene.update();  // the first values
    collector.collect(scene.clock.currentDate());
    writer.flush();
    const uint64_t before = collector.totals().rows;
    for (auto _ : state) {
        scene.update();
        collector.collect(scene.clock.currentDate());
        writer.flush();
    }
    report(state, collector.totals().rows - before);
    if (collector.totals().rows != collector.totals().delivered)
        state.SkipWithError("rows lost");
}

// A host of the data control that writes its batch events as rows.
class BatchRowsHost : public QObject {
public:
    BatchRowsHost(XOPC& control, cli::CollectionRows& rows) : m_rows(rows)
    {
        for (int i = 1; i <= Items; ++i) {
            const std::string id = "Bulk.Tag" + std::to_string(i);
            m_fields[id] = rows.itemFields(Server, "Bulk", id);
        }
        connect(&control, &XOPC::BatchItemUpdate, this,
                [this](const QString& itemId, qint32 count, const OleArray<Variant>& values,
                       const OleArray<double>& dates, const OleArray<qint32>& qualities) {
                    const std::string& fields = m_fields[itemId.toStdString()];
                    for (qint32 i = 1; i <= count; ++i)
                        m_rows.add(fields, values[i], qualities[i], dates[i]);
                    written += uint64_t(count);
                });
        connect(&control, &XOPC::BatchAllUpdates, this,
                [this](qint32 count, const OleArray<std::string>&, const OleArray<std::string>& itemIds,
                       const OleArray<Variant>& values, const OleArray<double>& dates,
                       const OleArray<qint32>& qualities) {
                    for (qint32 i = 1; i <= count; ++i)
                        m_rows.add(m_fields[itemIds[i]], values[i], qualities[i], dates[i]);
                    written += uint64_t(count);
                });
    }

    uint64_t written = 0;

private:
    cli::CollectionRows& m_rows;
    std::unordered_map<std::string, std::string> m_fields;
};

void BM_XopcCollect(benchmark::State& state)
{
    Scene scene;
    int32_t timerNow = 0;
    XOPC::setTimerFactory([&timerNow] { return CPacetick::create([&timerNow] { return timerNow; }); });
    {
        QWidget window;
        auto* control = new XOPC(&window);
        control->setReceiveItemUpdateEvents(false);
        control->setReceiveGroupUpdateEvents(false);
        control->setCollectMode(CollectionMode(state.range(0)));
        control->setCollectInterval(UpdateRateMs);
        control->LoadConfig(QString::fromStdString(configPath()));
        cli::CsvWriter writer(scene.fd);
        cli::CollectionRows rows(writer);
        BatchRowsHost host(*control, rows);
        rows.writeHeading();
        control->StartCollectionUpdates();
        scene.update();
        control->RaiseBatchEvents();  // the collection tick, here on the virtual clock
        writer.flush();
        const uint64_t before = host.written;
        for (auto _ : state) {
            scene.update();
            control->RaiseBatchEvents();
            writer.flush();
        }
        report(state, host.written - before);
        control->StopCollectionUpdates();
    }
    XOPC::setTimerFactory({});
}

BENCHMARK(BM_TagwellCollect)->ArgName("mode")->Arg(cmItem)->Arg(cmAll)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_XopcCollect)->ArgName("mode")->Arg(cmItem)->Arg(cmAll)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Medians of CPU time: the cost of a row, whatever else the machine runs.
class CpuMedianReporter : public MedianReporter {
public:
    CpuMedianReporter() : MedianReporter(Clock::Cpu) {}
};

bool summarise(const MedianReporter& reporter)
{
    bool met = true;
    std::printf("\nCollecting %d items changing every %d ms into CSV (median CPU time):\n", Items, UpdateRateMs);
    for (const auto& [mode, name] : {std::pair{cmItem, "item"}, std::pair{cmAll, "all"}}) {
        const std::string arg = "mode:" + std::to_string(int(mode));
        const auto tagwell = reporter.time("BM_TagwellCollect/" + arg);
        const auto xopc = reporter.time("BM_XopcCollect/" + arg);
        const auto tagwellRows = reporter.counter("BM_TagwellCollect/" + arg, "rows_per_iteration");
        const auto xopcRows = reporter.counter("BM_XopcCollect/" + arg, "rows_per_iteration");
        if (!tagwell || !xopc || !tagwellRows || !xopcRows || *tagwellRows <= 0 || *xopcRows <= 0) {
            std::printf("  mode %s: not measured\n", name);
            met = false;
            continue;
        }
        // Times are in milliseconds per iteration.
        const double tagwellNs = *tagwell * 1e6 / *tagwellRows;
        const double xopcNs = *xopc * 1e6 / *xopcRows;
        const double sustained = 1e9 / tagwellNs;
        const double ratio = xopcNs / tagwellNs;
        std::printf("  mode %-4s tagwell %6.1f ns/row (%.2f million rows/s on one core), XOPC %6.1f ns/row "
                    "(%.2f million rows/s): XOPC costs %.2f x as much [goals: >= 1 million rows/s, >= %.0f x]\n",
                    name, tagwellNs, sustained / 1e6, xopcNs, 1e3 / xopcNs, ratio, CpuRatioGoal);
        met = met && sustained >= RowsPerSecondGoal && ratio >= CpuRatioGoal;
    }
    std::remove(configPath().c_str());
    return met;
}

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOffscreen<CpuMedianReporter>(argc, argv, [](const MedianReporter& r) { return summarise(r); });
}
