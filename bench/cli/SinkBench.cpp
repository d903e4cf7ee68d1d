// Rows per second that collect sustains into each of its sinks, side by side
// in one run: CSV into a file (the baseline), SQLite, PostgreSQL over
// loopback, and an MQTT broker over loopback, one message per row and one per
// group and tick; SQLite also as it was kept before (checkpoints at the
// commit, a row a statement) and with just its checkpoints at the commit; the
// stores also with each tick written on the sink's writer thread while the
// next is formed. The PostgreSQL server and the broker are started for the
// run on free loopback ports (the test fixture's script) and stopped at the
// end. PostgreSQL writes into a table grown by GrowTicks ticks first, as a
// collector's table is after a few minutes.
//
// One iteration is one collection tick of 10,000 updates of Double items, in
// two shapes: 10,000 items with one update each, and 1,000 items with ten
// each (a tick of a second over items sampled every 100 ms): the rows formed
// from the values (as the collector hands them over), then the tick ended:
// flushed to the file, committed, or acknowledged by the broker. Real time,
// since the engines work in their own processes. Goals: SQLite at least
// 500,000 rows/s, PostgreSQL 200,000, MQTT batched 100,000. Exits 1 when a
// goal is missed.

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

#include <libpq-fe.h>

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
constexpr int GrowTicks = 120;
constexpr int TicksPerBatch = 10;

// What one tick holds: items, each with updates values.
struct Shape {
    int items;
    int updates;
    const char* name;
};

const Shape shapes[] = {
    {10'000, 1, "10,000 items x 1 update"},
    {1'000, 10, "1,000 items x 10 updates"},
};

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

// One tick's updates: Double items in Groups groups, Rows updates in all;
// an item's updates spread evenly over the tick, in the order they came.
struct Tick {
    Tick(RowSink& sink, const Shape& shape) : updates(shape.updates)
    {
        for (int i = 0; i < shape.items; ++i)
            fields.push_back(sink.itemFields("ICONICS.Simulator.1", "Line " + std::to_string(i % Groups),
                                             "Bulk.Tag" + std::to_string(i + 1)));
    }
    void run(RowSink& sink, int64_t number)
    {
        const double at = FirstTick + double(number) * TickDays;
        sink.beginTick(at);
        for (int u = 0; u < updates; ++u) {
            const double timestamp = at - TickDays + (u + 0.5) * TickDays / updates;
            for (size_t i = 0; i < fields.size(); ++i)
                sink.add(fields[i], Variant(double(number % 1000) + double(i) / 8.0 + u), 192, timestamp);
        }
        sink.endTick();
    }
    int updates;
    std::vector<std::string> fields;
};

const Shape& shapeOf(benchmark::State& state, int arg)
{
    return shapes[size_t(state.range(arg))];
}

StoreSink::Handover handoverOf(benchmark::State& state, int arg)
{
    return state.range(arg) != 0 ? StoreSink::Handover::Overlap : StoreSink::Handover::Wait;
}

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
    Tick tick(rows, shapeOf(state, 0));
    int64_t number = 0;
    for (auto _ : state)
        tick.run(rows, number++);
    report(state);
    ::close(fd);
    std::remove(path.c_str());
}

int64_t nextTick = 0;  // new collection times in every run: no key is met twice

// The test fixture's server runs without fsync and full-page writes (the
// tests kill the server, not the machine); the figures are taken with the
// server's own defaults, as a user runs it.
bool postgresDefaults()
{
    const std::string url = "postgresql://tagwell:tagwell-test@127.0.0.1:" + engineFile("pg.port") + "/postgres";
    PGconn* conn = PQconnectdb(url.c_str());
    bool done = PQstatus(conn) == CONNECTION_OK;
    for (const char* sql : {"ALTER SYSTEM SET fsync = on", "ALTER SYSTEM SET full_page_writes = on",
                            "SELECT pg_reload_conf()"}) {
        if (!done)
            break;
        PGresult* result = PQexec(conn, sql);
        done = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
    }
    PQfinish(conn);
    return done;
}

// A store behind the sink collect uses, with its spool: growTicks ticks
// first, not timed, then the timed ones.
void runStore(benchmark::State& state, RowStore& store, const Shape& shape, StoreSink::Handover handover,
              int growTicks = 0)
{
    RowSpool spool(work() + "/spool", RowSpool::DefaultLimitBytes, RowSpool::WhenFull::DropOldest);
    StoreSink sink(store, spool, [] { return std::chrono::milliseconds(0); }, handover);
    try {
        sink.open();
    } catch (const StoreError& e) {
        state.SkipWithError(e.what());
        return;
    }
    Tick tick(sink, shape);
    for (int i = 0; i < growTicks; ++i)
        tick.run(sink, nextTick++);
    sink.finish();
    const uint64_t before = sink.rowsWritten();
    // Each batch of ticks ends with its last tick confirmed, so that a tick
    // still on the writer thread is never left out of the time.
    while (state.KeepRunningBatch(TicksPerBatch)) {
        for (int i = 0; i < TicksPerBatch; ++i)
            tick.run(sink, nextTick++);
        sink.finish();
    }
    report(state);
    if (!spool.empty() || sink.rowsWritten() - before != uint64_t(state.iterations()) * Rows)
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

// Arguments: the variant, the shape, and 1 to write on the writer thread.
void BM_Sqlite(benchmark::State& state)
{
    const auto variant = size_t(state.range(0));
    SqliteStore store(work() + "/rows-" + std::to_string(variant) + "-" + std::to_string(state.range(1)) + ".db",
                      sqliteVariants[variant].tuning);
    state.SetLabel(sqliteVariants[variant].name);
    runStore(state, store, shapeOf(state, 1), handoverOf(state, 2));
}

// Arguments: the shape, and 1 to write on the writer thread. The first run
// grows the table.
void BM_Postgres(benchmark::State& state)
{
    PostgresStore store("postgresql://tagwell:tagwell-test@127.0.0.1:" + engineFile("pg.port") + "/postgres");
    static bool grown = false;
    runStore(state, store, shapeOf(state, 0), handoverOf(state, 1), grown ? 0 : GrowTicks);
    grown = true;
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
    runStore(state, store, shapeOf(state, 1), handoverOf(state, 2));
}

// Every run in both shapes; the stores also on the writer thread.
void sqliteArgs(benchmark::internal::Benchmark* b)
{
    for (int shape = 0; shape < int(std::size(shapes)); ++shape) {
        for (int variant = 0; variant < int(std::size(sqliteVariants)); ++variant)
            b->Args({variant, shape, 0});
        b->Args({0, shape, 1});
    }
}

void mqttArgs(benchmark::internal::Benchmark* b)
{
    for (int shape = 0; shape < int(std::size(shapes)); ++shape) {
        b->Args({0, shape, 0});
        b->Args({1, shape, 0});
        b->Args({1, shape, 1});
    }
}

BENCHMARK(BM_Csv)->ArgName("shape")->DenseRange(0, std::size(shapes) - 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Sqlite)->ArgNames({"variant", "shape", "thread"})->Apply(sqliteArgs)->MinTime(2.0)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Postgres)->ArgNames({"shape", "thread"})->ArgsProduct({{0, 1}, {0, 1}})->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Mqtt)->ArgNames({"per_tick", "shape", "thread"})->Apply(mqttArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

bool summarise(const MedianReporter& reporter)
{
    struct Line {
        const char* name;
        const char* run;  // the run's name up to the shape
        const char* after;  // and after it
        double goal;
    };
    const Line lines[] = {
        {"CSV file", "BM_Csv/shape:", "", 0},
        {"SQLite", "BM_Sqlite/variant:0/shape:", "/thread:0", 500'000},
        {"SQLite, on the writer thread", "BM_Sqlite/variant:0/shape:", "/thread:1", 500'000},
        {"SQLite as before: checkpoints at the commit, a row a statement", "BM_Sqlite/variant:1/shape:", "/thread:0", 0},
        {"SQLite, checkpoints at the commit", "BM_Sqlite/variant:2/shape:", "/thread:0", 0},
        {"PostgreSQL (grown table)", "BM_Postgres/shape:", "/thread:0", 200'000},
        {"PostgreSQL (grown table), on the writer thread", "BM_Postgres/shape:", "/thread:1", 200'000},
        {"MQTT, a message per row", "BM_Mqtt/per_tick:0/shape:", "/thread:0", 0},
        {"MQTT, a message per group and tick", "BM_Mqtt/per_tick:1/shape:", "/thread:0", 100'000},
        {"MQTT, a message per group and tick, on the writer thread", "BM_Mqtt/per_tick:1/shape:", "/thread:1", 100'000},
    };
    bool met = true;
    for (size_t shape = 0; shape < std::size(shapes); ++shape) {
        const std::string number = std::to_string(shape);
        const auto csv = reporter.time("BM_Csv/shape:" + number);
        std::printf("\nRows per second into each sink, ticks of %s (median real time):\n", shapes[shape].name);
        for (const Line& line : lines) {
            const auto time = reporter.time(line.run + number + line.after);  // milliseconds per tick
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
    }
    return met;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!engines("start") || !postgresDefaults()) {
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
