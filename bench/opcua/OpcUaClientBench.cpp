// The OPC UA client against the OPC UA test server: this toolkit's client
// through the automation interface, and node-opcua's own client
// (bench/opcua/client-baseline.js) as the baseline, side by side in one run
// against the same server:
//   AddItemsUntilFirstValues  adding 10,000 items to one group until every
//                             first value arrived (wall time);
//   CpuPerNotification        CPU time (user + system of the client process)
//                             per data change received over a fixed run, with
//                             5,000 items changing every 100 ms.
//
// Before the measured runs, each client adds the items once unmeasured, so
// that the server's first-use costs fall on neither. Prints, after the table,
// both medians and the baseline's figure divided by ours. Needs the test
// server installed (build target opcua_test_server).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <sys/resource.h>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TestServerProcess.h"
#include "automation/AutomationRegistry.h"
#include "automation/OPCGroup.h"
#include "automation/OPCGroupEvents.h"
#include "automation/OPCGroups.h"
#include "automation/OPCItems.h"
#include "automation/OPCServer.h"
#include "bench/MedianReporter.h"
#include "platform/LoopDispatcher.h"

namespace tagwell {
namespace {

using namespace std::chrono_literals;

// Items added in each add run, with client handles 1 to ItemCount; main also starts the server
// with this many bulk nodes, so every ID bulkId makes below it exists.
constexpr int32_t ItemCount = 10'000;
// Passed as the default update rate of the add run's group.
constexpr int32_t UpdateRate = 100;
// How long a run waits for every first value; an add run that reaches it reports failure, a CPU
// run measures anyway.
constexpr auto Limit = 300s;
// Uses the first ChangingItems of the bulk nodes, so it must stay at or below ItemCount.
constexpr int32_t ChangingItems = 5'000;
constexpr int ChangeInterval = 100;  // ms
// Length of the measured CPU window; it is also reported as the iteration time, so the table's
// time column is fixed and the counter carries the figure.
constexpr int CpuRunSeconds = 5;

// Set by main before the warm-up runs and any benchmark; everything below uses it without a check.
test::TestServerProcess* server = nullptr;

std::string bulkId(int32_t index)
{
    char id[40];
    // Five digits, zero padded: index 42 gives "ns=2;s=Bulk.00042".
    std::snprintf(id, sizeof id, "ns=2;s=Bulk.%05d", index);
    return id;
}

// User + system CPU time the server process used so far, in milliseconds
// (what each client's run costs the server; 0 when it cannot be read).
double serverCpuMilliseconds()
{
    std::ifstream in("/proc/" + std::to_string(server->pid()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name sits in parentheses and may itself hold blanks or ')', so the last ')'
    // marks its end; end + 2 skips the blank and starts at field 3.
    const size_t end = text.rfind(')');  // the command name may hold blanks
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    double user = 0, system = 0;
    // Fields are numbered as in the stat file, counting from 3; utime is 14 and stime 15, in clock
    // ticks. A short text leaves them at 0.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stod(field);
        else if (i == 15)
            system = std::stod(field);
    }
    // Ticks to milliseconds: 250 ticks at 100 ticks per second give 2500 ms.
    return (user + system) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// Counts the first value of every item.
class FirstValues : public OPCGroupEvents {
public:
    // One slot more than count, so handles 1 to count index directly; slot 0 stays unused.
    explicit FirstValues(int32_t count) : m_seen(size_t(count) + 1, false) {}
    void DataChange(int32_t, int32_t NumItems, const OleArray<int32_t>& ClientHandles, const OleArray<Variant>&,
                    const OleArray<int32_t>&, const OleArray<double>&) override
    {
        notifications += NumItems;
        for (int32_t i = 1; i <= NumItems; ++i) {
            // The arrays are one-based. A handle out of range or already seen is skipped, so
            // arrived counts distinct items only.
            const int32_t handle = ClientHandles[i];
            if (handle > 0 && size_t(handle) < m_seen.size() && !m_seen[size_t(handle)]) {
                m_seen[size_t(handle)] = true;
                ++arrived;
            }
        }
    }
    void AsyncWriteComplete(int32_t, int32_t, const OleArray<int32_t>&, const OleArray<int32_t>&) override {}
    int32_t arrived = 0;
    int64_t notifications = 0;  // every data change row, first values included

private:
    std::vector<bool> m_seen;
};

// The figures of one add run; ms < 0 when it failed.
struct AddRun {
    double ms = -1;             // until every first value arrived
    double addItemsMs = 0;      // until AddItems returned (ours only)
    double serverCpuMs = 0;     // what the run cost the server
};

// Wall time starts before Connect, so connecting and adding both count toward ms.
AddRun addOurs()
{
    std::vector<std::string> ids;
    std::vector<int32_t> handles;
    for (int32_t i = 0; i < ItemCount; ++i) {
        ids.push_back(bulkId(i));
        handles.push_back(i + 1);
    }
    AddRun run;
    LoopDispatcher loop;
    // The loop is installed before the server object exists and removed only after its teardown's
    // pending work has run.
    Dispatcher::install(&loop);
    const double serverBefore = serverCpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&start] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    {
        OPCServer opc(&AutomationRegistry::instance());
        opc.Connect(server->endpointUrl());
        auto groups = opc.OPCGroups();
        groups->SetDefaultGroupUpdateRate(UpdateRate);
        auto group = groups->Add("Bench");
        FirstValues values(ItemCount);
        group->setEventSink(&values);
        OleArray<int32_t> serverHandles;
        OleArray<int32_t> errs;
        // Handles are wrapped one-based, matching how FirstValues indexes them.
        group->OPCItems()->AddItems(ItemCount, OleArray<std::string>::oneBased(ids),
                                    OleArray<int32_t>::oneBased(handles), serverHandles, errs, {});
        run.addItemsMs = elapsed();
        // The deadline counts from start, so connect and AddItems use up part of Limit.
        const auto deadline = start + Limit;
        // Drives the loop in 5 ms slices until every first value arrived or time is up.
        while (values.arrived < ItemCount && std::chrono::steady_clock::now() < deadline)
            loop.runFor(5ms);
        // Past the deadline ms stays -1, which the benchmark reports as failure.
        if (values.arrived == ItemCount)
            run.ms = elapsed();
        // Server CPU is read before Disconnect, so the disconnect's cost is left out.
        run.serverCpuMs = serverCpuMilliseconds() - serverBefore;
        // The sink is cleared while values still exists, before the block destroys it.
        group->setEventSink(nullptr);
        opc.Disconnect();
    }
    loop.runPending();
    Dispatcher::install(nullptr);
    return run;
}

AddRun addTheirs()
{
    // Paths come from build-time macros; stderr is dropped, and the script is expected to print a
    // line "ms <number>".
    const std::string command = "NODE_PATH='" TAGWELL_OPCUA_SERVER_DIR "/node_modules' '" TAGWELL_NODE
                                "' '" TAGWELL_BASELINE_SCRIPT "' add '" + server->endpointUrl() + "' " +
                                std::to_string(ItemCount) + " 2>/dev/null";
    AddRun run;
    const double serverBefore = serverCpuMilliseconds();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe) {
        std::array<char, 256> line{};
        // Every line is scanned; the last "ms" line wins, and with none ms stays -1.
        while (std::fgets(line.data(), int(line.size()), pipe))
            std::sscanf(line.data(), "ms %lf", &run.ms);
        ::pclose(pipe);
    }
    // Includes the baseline's disconnect, which costs the server little.
    run.serverCpuMs = serverCpuMilliseconds() - serverBefore;
    return run;
}

// One iteration per repetition; the run's milliseconds become the manual iteration time in
// seconds.
void BM_AddItemsUntilFirstValues_Tagwell(benchmark::State& state)
{
    for (auto _ : state) {
        const AddRun run = addOurs();
        if (run.ms < 0) {
            // Ends the repetition at once, without timing a failed run.
            state.SkipWithError("not every first value arrived");
            break;
        }
        state.SetIterationTime(run.ms / 1000);
        state.counters["additems_ms"] = run.addItemsMs;
        state.counters["server_cpu_ms"] = run.serverCpuMs;
    }
}

void BM_AddItemsUntilFirstValues_NodeOpcua(benchmark::State& state)
{
    for (auto _ : state) {
        const AddRun run = addTheirs();
        if (run.ms < 0) {
            state.SkipWithError("the node-opcua client failed");
            break;
        }
        state.SetIterationTime(run.ms / 1000);
        state.counters["server_cpu_ms"] = run.serverCpuMs;
    }
}

// User + system CPU time of this process, in microseconds.
double processCpuMicroseconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto us = [](const timeval& t) { return double(t.tv_sec) * 1e6 + double(t.tv_usec); };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

// The bulk values change every ChangeInterval while the CPU runs measure.
void startChanging()
{
    // Sent once per CPU benchmark, not per iteration; the bulk values keep changing afterwards.
    server->command("interval " + std::to_string(ChangeInterval));
    server->command("bulk on");
}

void reportCpu(benchmark::State& state, double cpuMicroseconds, int64_t notifications)
{
    // Zero notifications would divide by zero, so the run is marked failed instead.
    if (notifications <= 0) {
        state.SkipWithError("no data change arrived during the run");
        return;
    }
    state.SetIterationTime(double(CpuRunSeconds));
    state.counters["notifications"] = double(notifications);
    state.counters["cpu_us_per_notification"] = cpuMicroseconds / double(notifications);
}

void BM_CpuPerNotification_Tagwell(benchmark::State& state)
{
    startChanging();
    std::vector<std::string> ids;
    std::vector<int32_t> handles;
    for (int32_t i = 0; i < ChangingItems; ++i) {
        ids.push_back(bulkId(i));
        handles.push_back(i + 1);
    }
    // Each iteration makes a fresh connection and group under its own loop.
    for (auto _ : state) {
        LoopDispatcher loop;
        Dispatcher::install(&loop);
        {
            OPCServer opc(&AutomationRegistry::instance());
            opc.Connect(server->endpointUrl());
            auto groups = opc.OPCGroups();
            groups->SetDefaultGroupUpdateRate(ChangeInterval);
            auto group = groups->Add("Changing");
            FirstValues values(ChangingItems);
            group->setEventSink(&values);
            OleArray<int32_t> serverHandles;
            OleArray<int32_t> errs;
            group->OPCItems()->AddItems(ChangingItems, OleArray<std::string>::oneBased(ids),
                                        OleArray<int32_t>::oneBased(handles), serverHandles, errs, {});
            // All first values are awaited before the window opens, so adding and the initial
            // values stay outside the measurement.
            const auto deadline = std::chrono::steady_clock::now() + Limit;
            while (values.arrived < ChangingItems && std::chrono::steady_clock::now() < deadline)
                loop.runFor(5ms);
            // The count before the window excludes the first values from the notifications
            // measured.
            const int64_t before = values.notifications;
            const double cpuBefore = processCpuMicroseconds();
            // Everything this process does during the window counts, not only the handling of data
            // changes.
            loop.runFor(std::chrono::seconds(CpuRunSeconds));
            const double cpu = processCpuMicroseconds() - cpuBefore;
            reportCpu(state, cpu, values.notifications - before);
            group->setEventSink(nullptr);
            opc.Disconnect();
        }
        loop.runPending();
        Dispatcher::install(nullptr);
    }
}

void BM_CpuPerNotification_NodeOpcua(benchmark::State& state)
{
    startChanging();
    // The "cpu" mode gets the item count and window length; the script prints its own
    // notifications and CPU microseconds.
    const std::string command = "NODE_PATH='" TAGWELL_OPCUA_SERVER_DIR "/node_modules' '" TAGWELL_NODE
                                "' '" TAGWELL_BASELINE_SCRIPT "' cpu '" + server->endpointUrl() + "' " +
                                std::to_string(ChangingItems) + " " + std::to_string(CpuRunSeconds) + " 2>/dev/null";
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        double notifications = -1;
        double cpu = -1;
        if (pipe) {
            std::array<char, 256> line{};
            while (std::fgets(line.data(), int(line.size()), pipe))
                std::sscanf(line.data(), "notifications %lf cpu_us %lf", &notifications, &cpu);
            ::pclose(pipe);
        }
        if (notifications < 0 || cpu < 0) {
            state.SkipWithError("the node-opcua client failed");
            break;
        }
        // The reported count is truncated to a whole number.
        reportCpu(state, cpu, int64_t(notifications));
    }
}

// Manual time makes the reported time the one set per iteration; every repetition is one run, and
// single runs are reported alongside the aggregates.
BENCHMARK(BM_AddItemsUntilFirstValues_Tagwell)->UseManualTime()->Iterations(1)->Repetitions(3)
    ->ReportAggregatesOnly(false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddItemsUntilFirstValues_NodeOpcua)->UseManualTime()->Iterations(1)->Repetitions(3)
    ->ReportAggregatesOnly(false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuPerNotification_Tagwell)->UseManualTime()->Iterations(1)->Repetitions(3)
    ->ReportAggregatesOnly(false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuPerNotification_NodeOpcua)->UseManualTime()->Iterations(1)->Repetitions(3)
    ->ReportAggregatesOnly(false)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tagwell

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    tagwell::test::TestServerProcess process;
    const std::string failure =
        process.start(tagwell::test::TestServerProcess::Options{{"--bulk", std::to_string(tagwell::ItemCount)}});
    // start returns an empty text on success and the reason otherwise.
    if (!failure.empty()) {
        std::fprintf(stderr, "The OPC UA test server did not start: %s\n", failure.c_str());
        return 1;
    }
    tagwell::server = &process;
    // A fresh server compiles its code paths on their first use: one
    // unmeasured add by each client first, so that neither pays for that.
    tagwell::addOurs();
    // Both warm-up results are discarded.
    tagwell::addTheirs();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Medians are looked up by run name; an empty result means the run failed or a filter left it
    // out.
    const auto ours = reporter.time("BM_AddItemsUntilFirstValues_Tagwell/");
    const auto theirs = reporter.time("BM_AddItemsUntilFirstValues_NodeOpcua/");
    const auto ourServer = reporter.counter("BM_AddItemsUntilFirstValues_Tagwell/", "server_cpu_ms");
    const auto theirServer = reporter.counter("BM_AddItemsUntilFirstValues_NodeOpcua/", "server_cpu_ms");
    // The ratio is theirs over ours: ours at 2000 ms and node-opcua at 5000 ms give 2.50x, above 1
    // when ours is faster.
    if (ours && theirs && *ours > 0)
        std::printf("\nAdd %d items until every first value: ours %.0f ms, node-opcua %.0f ms, ratio %.2fx"
                    " (server CPU meanwhile: %.0f ms for ours, %.0f ms for node-opcua's)\n",
                    tagwell::ItemCount, *ours, *theirs, *theirs / *ours, ourServer.value_or(0),
                    theirServer.value_or(0));
    else
        std::printf("\nadd: ratio unavailable (a run failed or was filtered out)\n");
    const auto ourCpu = reporter.counter("BM_CpuPerNotification_Tagwell/", "cpu_us_per_notification");
    const auto theirCpu = reporter.counter("BM_CpuPerNotification_NodeOpcua/", "cpu_us_per_notification");
    // Again theirs over ours, so a ratio above 1 means ours spends less CPU per data change.
    if (ourCpu && theirCpu && *ourCpu > 0)
        std::printf("CPU per data change (%d items every %d ms): ours %.3f us, node-opcua %.3f us, ratio %.2fx\n",
                    tagwell::ChangingItems, tagwell::ChangeInterval, *ourCpu, *theirCpu, *theirCpu / *ourCpu);
    else
        std::printf("cpu: ratio unavailable (a run failed or was filtered out)\n");
    benchmark::Shutdown();
    // The exit status depends on neither figure; only a server that fails to start returns 1.
    return 0;
}
