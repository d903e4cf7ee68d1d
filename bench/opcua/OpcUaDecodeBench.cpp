// Decode throughput of Publish responses recorded from a real OPC UA server
// (1,000 data changes of Double values each, as the server sent them), and
// the simulator's data-change path for the same number of changing items.
//
// Prints, after the benchmark table, notifications per second for both and
// their ratio. Run it with the working directory anywhere; the recordings
// are found in bench/opcua/data/.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "automation/OPCGroup.h"
#include "automation/OPCGroupEvents.h"
#include "automation/OPCGroups.h"
#include "automation/OPCItems.h"
#include "automation/OPCServer.h"
#include "automation/opcua/BinaryDecoder.h"
#include "automation/opcua/ServiceCodec.h"
#include "automation/opcua/SubscriptionTracker.h"
#include "automation/sim/SimulationBackend.h"
#include "bench/MedianReporter.h"
#include "platform/ManualDispatcher.h"

namespace tagwell {
namespace {

using namespace opcua;

constexpr int RecordingCount = 4;
constexpr int32_t SimulatedItems = 1000;  // as many as one recorded message carries
constexpr int32_t SimulatedRate = 100;

std::vector<std::string> loadRecordings()
{
    std::vector<std::string> bodies;
    for (int i = 1; i <= RecordingCount; ++i) {
        const std::string path = std::string(TAGWELL_OPCUA_BENCH_DATA) + "/publish-" + std::to_string(i) + ".bin";
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "missing recording %s\n", path.c_str());
            std::exit(1);
        }
        bodies.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bodies;
}

const std::vector<std::string>& recordings()
{
    static const std::vector<std::string> bodies = loadRecordings();
    return bodies;
}

PublishResult decode(const std::string& body)
{
    BinaryDecoder d(body);
    const ResponseHeader header = ServiceCodec::readResponseStart(d, typeids::PublishResponse);
    if (header.serviceResult.isBad())
        std::abort();
    return ServiceCodec::readPublish(d);
}

// What the network thread does with a Publish response: decode it.
void BM_DecodePublish(benchmark::State& state)
{
    int64_t notifications = 0;
    for (auto _ : state) {
        for (const std::string& body : recordings()) {
            PublishResult r = decode(body);
            notifications += int64_t(r.message.dataChanges.size());
            benchmark::DoNotOptimize(r);
        }
    }
    state.counters["notifications_per_s"] = benchmark::Counter(double(notifications), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodePublish)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

// Decoding plus what the owner thread does before the handler: sequence
// tracking and handing the notifications on.
void BM_DecodeAndDeliver(benchmark::State& state)
{
    int64_t notifications = 0;
    uint32_t sequence = 0;
    SubscriptionTracker tracker;
    for (auto _ : state) {
        for (const std::string& body : recordings()) {
            PublishResult r = decode(body);
            r.message.sequenceNumber = ++sequence;
            const auto step = tracker.received(std::move(r.message), {sequence});
            for (const NotificationMessage& m : step.deliver) {
                for (const MonitoredItemNotification& n : m.dataChanges)
                    benchmark::DoNotOptimize(n.clientHandle);
                notifications += int64_t(m.dataChanges.size());
            }
            tracker.takeAcknowledgements();
        }
    }
    state.counters["notifications_per_s"] = benchmark::Counter(double(notifications), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeAndDeliver)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

// The simulator: a subscribed group of ramping items, one tick per
// iteration, every item changed and delivered to a sink that looks at it.
class CountingSink : public OPCGroupEvents {
public:
    void DataChange(int32_t, int32_t NumItems, const OleArray<int32_t>& ClientHandles, const OleArray<Variant>&,
                    const OleArray<int32_t>&, const OleArray<double>&) override
    {
        rows += NumItems;
        benchmark::DoNotOptimize(ClientHandles);
    }
    void AsyncWriteComplete(int32_t, int32_t, const OleArray<int32_t>&, const OleArray<int32_t>&) override {}
    int64_t rows = 0;
};

void BM_SimulatorDataChange(benchmark::State& state)
{
    ManualDispatcher clock;
    Dispatcher::install(&clock);
    SimulationBackend::shared()->reset();
    SimulationBackend::shared()->server(SimulationBackend::DemoProgId)
        .addGeneratedTags("Bench", SimulatedItems, SimSignal::Ramp);
    {
        OPCServer server;
        server.Connect(SimulationBackend::DemoProgId, "");
        auto group = server.OPCGroups()->Add("");
        group->SetUpdateRate(SimulatedRate);
        CountingSink sink;
        group->setEventSink(&sink);
        for (int32_t n = 1; n <= SimulatedItems; ++n)
            group->OPCItems()->AddItem("Bench.Tag" + std::to_string(n), n);
        clock.advance(std::chrono::milliseconds(SimulatedRate));  // the initial values
        sink.rows = 0;
        for (auto _ : state)
            clock.advance(std::chrono::milliseconds(SimulatedRate));
        state.counters["notifications_per_s"] = benchmark::Counter(double(sink.rows), benchmark::Counter::kIsRate);
        group->setEventSink(nullptr);
    }
    Dispatcher::install(nullptr);
}
BENCHMARK(BM_SimulatorDataChange)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace tagwell

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter(MedianReporter::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto decode = reporter.counter("BM_DecodePublish/", "notifications_per_s");
    const auto deliver = reporter.counter("BM_DecodeAndDeliver/", "notifications_per_s");
    const auto simulator = reporter.counter("BM_SimulatorDataChange/", "notifications_per_s");
    if (decode && deliver && simulator && *simulator > 0) {
        std::printf("\nDecoding recorded Publish responses: %.0f notifications/s (%.2fx the simulator's %.0f/s)\n",
                    *decode, *decode / *simulator, *simulator);
        std::printf("Decoding, sequence tracking and handing on: %.0f notifications/s (%.2fx the simulator)\n",
                    *deliver, *deliver / *simulator);
    }
    benchmark::Shutdown();
    return 0;
}
