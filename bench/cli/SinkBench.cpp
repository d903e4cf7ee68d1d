// Rows per second that collect sustains into each of its sinks, side by side
// in one run: CSV into a file (the baseline), SQLite, PostgreSQL over
// loopback, and an MQTT broker over loopback, one message per row and one per
// group and tick; SQLite also as it was kept before (checkpoints at the
// commit, a row a statement) and with just its checkpoints at the commit. The PostgreSQL server and the
// broker are started for the run on free loopback ports (the test fixture's
// script) and stopped at the end.
//
// One iteration is one collection tick of 10,000 updates of Double items:
// the rows formed from the values (as the collector hands them over), then
// the tick ended: flushed to the file, committed, or acknowledged by the
// broker. Real time, since the engines work in their own processes. Goals:
// SQLite at least 500,000 rows/s, PostgreSQL 200,000, MQTT batched 100,000.
// Exits 1 when a goal is missed.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/MedianReporter.h"
#include "cli/CollectionRows.h"
#include "cli/CsvWriter.h"
#include "cli/MqttStore.h"
#include "cli/PostgresStore.h"
#include "cli/RowSpool.h"
#include "cli/SqliteStore.h"
#include "cli/StoreSink.h"

namespace {

using namespace tagwell;
using namespace tagwell::cli;

constexpr int Rows = 10'000;
constexpr int Groups = 10;
constexpr double TickDays = 0.1 / 86'400;  // 100 ms as an automation date
constexpr double FirstTick = 46'000.25;

const std::string& work()
{
    static const std::string path = [] {
        char name[] = "/tmp/tagwell-sink-bench-XXXXXX";
        return std::string(::mkdtemp(name));
    }();
    return path;
}

std::string engineFile(const std::string& name)
{
    std::ifstream in(work() + "/engines/" + name);
    std::string text;
    std::getline(in, text);
    return text;
}

bool engines(const char* action)
{
    const std::string command =
        std::string("bash '") + TAGWELL_ENGINES_SCRIPT + "' " + action + " '" + work() + "/engines'";
    return std::system(command.c_str()) == 0;
}

// One tick's updates: Rows Double items in Groups groups.
struct Tick {
    explicit Tick(RowSink& sink)
    {
        for (int i = 0; i < Rows; ++i)
            fields.push_back(sink.itemFields("ICONICS.Simulator.1", "Line " + std::to_string(i % Groups),
                                             "Bulk.Tag" + std::to_string(i + 1)));
    }
    void run(RowSink& sink, int64_t number)
    {
        const double at = FirstTick + double(number) * TickDays;
        sink.beginTick(at);
        for (int i = 0; i < Rows; ++i)
            sink.add(fields[size_t(i)], Variant(double(number % 1000) + i / 8.0), 192, at - TickDays / 2);
        sink.endTick();
    }
    std::vector<std::string> fields;
};

void report(benchmark::State& state)
{
    state.counters["rows"] = benchmark::Counter(double(state.iterations()) * Rows, benchmark::Counter::kIsRate);
}

void BM_Csv(benchmark::State& state)
{
    const std::string path = work() + "/rows.csv";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    CsvWriter writer(fd);
    CollectionRows rows(writer);
    Tick tick(rows);
    int64_t number = 0;
    for (auto _ : state)
        tick.run(rows, number++);
    report(state);
    ::close(fd);
    std::remove(path.c_str());
}

// A store behind the sink collect uses, with its spool.
void runStore(benchmark::State& state, RowStore& store)
{
    RowSpool spool(work() + "/spool", RowSpool::DefaultLimitBytes, RowSpool::WhenFull::DropOldest);
    StoreSink sink(store, spool, [] { return std::chrono::milliseconds(0); });
    try {
        sink.open();
    } catch (const StoreError& e) {
        state.SkipWithError(e.what());
        return;
    }
    Tick tick(sink);
    static int64_t number = 0;  // new collection times in every run: no key is met twice
    for (auto _ : state)
        tick.run(sink, number++);
    report(state);
    if (!spool.empty() || sink.rowsWritten() != uint64_t(state.iterations()) * Rows)
        state.SkipWithError("rows went to the spool: the store was away");
}

// SQLite as collect keeps it, and ways of keeping it to compare with, each in
// a database of its own.
struct SqliteVariant {
    const char* name;
    SqliteStore::Tuning tuning;
};

SqliteStore::Tuning tuned(void (*change)(SqliteStore::Tuning&))
{
    SqliteStore::Tuning tuning;
    change(tuning);
    return tuning;
}

const SqliteVariant sqliteVariants[] = {
    {"as collect keeps it", {}},
    // As it was kept before: the commit that fills 16,384 pages of WAL
    // checkpoints them, a statement inserts one row.
    {"checkpoints at the commit, a row a statement", tuned([](SqliteStore::Tuning& t) {
         t.checkpointPages = 16384;
         t.backgroundCheckpoints = false;
         t.manyRowsPerInsert = false;
     })},
    {"checkpoints at the commit", tuned([](SqliteStore::Tuning& t) {
         t.checkpointPages = 16384;
         t.backgroundCheckpoints = false;
     })},
};

void BM_Sqlite(benchmark::State& state)
{
    const auto variant = size_t(state.range(0));
    SqliteStore store(work() + "/rows-" + std::to_string(variant) + ".db", sqliteVariants[variant].tuning);
    state.SetLabel(sqliteVariants[variant].name);
    runStore(state, store);
}

void BM_Postgres(benchmark::State& state)
{
    PostgresStore store("postgresql://tagwell:tagwell-test@127.0.0.1:" + engineFile("pg.port") + "/postgres");
    runStore(state, store);
}

void BM_Mqtt(benchmark::State& state)
{
    MqttStore::Settings settings;
    settings.host = "127.0.0.1";
    settings.port = std::atoi(engineFile("mqtt.port").c_str());
    settings.user = "tagwell";
    settings.password = "tagwell-test";
    settings.hasPassword = true;
    settings.prefix = "bench";
    settings.perTick = state.range(0) != 0;
    MqttStore store(settings);
    runStore(state, store);
}

BENCHMARK(BM_Csv)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Sqlite)->ArgName("variant")->DenseRange(0, std::size(sqliteVariants) - 1)->MinTime(2.0)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Postgres)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Mqtt)->ArgName("per_tick")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

bool summarise(const MedianReporter& reporter)
{
    struct Line {
        const char* name;
        const char* run;
        double goal;
    };
    const Line lines[] = {
        {"CSV file", "BM_Csv/", 0},
        {"SQLite", "BM_Sqlite/variant:0", 500'000},
        {"SQLite as before: checkpoints at the commit, a row a statement", "BM_Sqlite/variant:1", 0},
        {"SQLite, checkpoints at the commit", "BM_Sqlite/variant:2", 0},
        {"PostgreSQL", "BM_Postgres/", 200'000},
        {"MQTT, a message per row", "BM_Mqtt/per_tick:0", 0},
        {"MQTT, a message per group and tick", "BM_Mqtt/per_tick:1", 100'000},
    };
    const auto csv = reporter.time("BM_Csv/");
    bool met = true;
    std::printf("\nRows per second into each sink, ticks of %d rows (median real time):\n", Rows);
    for (const Line& line : lines) {
        const auto time = reporter.time(line.run);  // milliseconds per tick
        if (!time || *time <= 0) {
            std::printf("  %-64s not measured\n", line.name);
            met = met && line.goal == 0;
            continue;
        }
        const double rate = Rows * 1000.0 / *time;
        std::printf("  %-64s %10.0f rows/s, %6.2f x the time of CSV", line.name, rate, csv ? *time / *csv : 0.0);
        if (line.goal > 0)
            std::printf("  [goal: >= %.0f rows/s]", line.goal);
        std::printf("\n");
        met = met && rate >= line.goal;
    }
    return met;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!engines("start")) {
        std::fprintf(stderr, "bench_cli_sinks: the engines did not start\n");
        engines("stop");
        std::filesystem::remove_all(work());
        return 1;
    }
    MedianReporter reporter(MedianReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const bool met = summarise(reporter);
    engines("stop");
    std::filesystem::remove_all(work());
    return met ? 0 : 1;
}
