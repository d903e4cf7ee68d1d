// Adding 10,000 items to one group until every first value arrived, against
// the OPC UA test server: this toolkit's client through the automation
// interface, and node-opcua's own client (bench/opcua/client-baseline.js) as
// the baseline, side by side in one run against the same server.
//
// Prints, after the table, both medians and the baseline's time divided by
// ours. Needs the test server installed (build target opcua_test_server).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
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

constexpr int32_t ItemCount = 10'000;
constexpr int32_t UpdateRate = 100;
constexpr auto Limit = 300s;

test::TestServerProcess* server = nullptr;

std::string bulkId(int32_t index)
{
    char id[40];
    std::snprintf(id, sizeof id, "ns=2;s=Bulk.%05d", index);
    return id;
}

// Counts the first value of every item.
class FirstValues : public OPCGroupEvents {
public:
    explicit FirstValues(int32_t count) : m_seen(size_t(count) + 1, false) {}
    void DataChange(int32_t, int32_t NumItems, const OleArray<int32_t>& ClientHandles, const OleArray<Variant>&,
                    const OleArray<int32_t>&, const OleArray<double>&) override
    {
        for (int32_t i = 1; i <= NumItems; ++i) {
            const int32_t handle = ClientHandles[i];
            if (handle > 0 && size_t(handle) < m_seen.size() && !m_seen[size_t(handle)]) {
                m_seen[size_t(handle)] = true;
                ++arrived;
            }
        }
    }
    void AsyncWriteComplete(int32_t, int32_t, const OleArray<int32_t>&, const OleArray<int32_t>&) override {}
    int32_t arrived = 0;

private:
    std::vector<bool> m_seen;
};

void BM_AddItemsUntilFirstValues_Tagwell(benchmark::State& state)
{
    std::vector<std::string> ids;
    std::vector<int32_t> handles;
    for (int32_t i = 0; i < ItemCount; ++i) {
        ids.push_back(bulkId(i));
        handles.push_back(i + 1);
    }
    for (auto _ : state) {
        LoopDispatcher loop;
        Dispatcher::install(&loop);
        const auto start = std::chrono::steady_clock::now();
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
            group->OPCItems()->AddItems(ItemCount, OleArray<std::string>::oneBased(ids),
                                        OleArray<int32_t>::oneBased(handles), serverHandles, errs, {});
            const auto deadline = start + Limit;
            while (values.arrived < ItemCount && std::chrono::steady_clock::now() < deadline)
                loop.runFor(5ms);
            if (values.arrived < ItemCount)
                state.SkipWithError("not every first value arrived");
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            group->setEventSink(nullptr);
            opc.Disconnect();
        }
        loop.runPending();
        Dispatcher::install(nullptr);
    }
}

void BM_AddItemsUntilFirstValues_NodeOpcua(benchmark::State& state)
{
    const std::string command = "NODE_PATH='" TAGWELL_OPCUA_SERVER_DIR "/node_modules' '" TAGWELL_NODE
                                "' '" TAGWELL_BASELINE_SCRIPT "' add '" + server->endpointUrl() + "' " +
                                std::to_string(ItemCount) + " 2>/dev/null";
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        double ms = -1;
        if (pipe) {
            std::array<char, 256> line{};
            while (std::fgets(line.data(), int(line.size()), pipe))
                std::sscanf(line.data(), "ms %lf", &ms);
            ::pclose(pipe);
        }
        if (ms < 0) {
            state.SkipWithError("the node-opcua client failed");
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
}

BENCHMARK(BM_AddItemsUntilFirstValues_Tagwell)->UseManualTime()->Iterations(1)->Repetitions(3)
    ->ReportAggregatesOnly(false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddItemsUntilFirstValues_NodeOpcua)->UseManualTime()->Iterations(1)->Repetitions(3)
    ->ReportAggregatesOnly(false)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tagwell

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    tagwell::test::TestServerProcess process;
    const std::string failure =
        process.start(tagwell::test::TestServerProcess::Options{{"--bulk", std::to_string(tagwell::ItemCount)}});
    if (!failure.empty()) {
        std::fprintf(stderr, "The OPC UA test server did not start: %s\n", failure.c_str());
        return 1;
    }
    tagwell::server = &process;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.time("BM_AddItemsUntilFirstValues_Tagwell/");
    const auto theirs = reporter.time("BM_AddItemsUntilFirstValues_NodeOpcua/");
    if (ours && theirs && *ours > 0)
        std::printf("\nAdd %d items until every first value: ours %.0f ms, node-opcua %.0f ms, ratio %.2fx\n",
                    tagwell::ItemCount, *ours, *theirs, *theirs / *ours);
    else
        std::printf("\nratio unavailable (a run failed or was named differently)\n");
    benchmark::Shutdown();
    return 0;
}
