// Drop-and-restart cycles against the OPC UA test server: a group of logged
// items is subscribed and collected while the server is killed and started
// again on the same port, over and over. After each cycle, once every item
// has a good value again, it prints the process's threads (/proc/self/task),
// open descriptors (/proc/self/fd) and resident memory (VmRSS), and at the
// end the figures after the warm-up cycles against those after the last.
//
//   bench_opcua_reconnect [--cycles 50] [--items 1000] [--warmup 2]
//
// Not a timing benchmark: it looks for resources that grow with every
// reconnect. Needs the test server installed (build target opcua_test_server).
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TestServerProcess.h"
#include "core/ConnectionState.h"
#include "core/IServerCallback.h"
#include "core/MCollector.h"
#include "core/PendingMessages.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"
#include "platform/LoopDispatcher.h"

namespace tagwell {
namespace {

using namespace std::chrono_literals;

// allGood counts an item as recovered only when its stored quality equals this value exactly; any
// other quality keeps the wait going.
constexpr int32_t GoodQuality = 192;
constexpr int32_t UpdateRate = 100;
// Each runUntil wait gives up after this long, so a cycle that never recovers fails with a message
// instead of hanging; one cycle has two such waits, for the loss and for the reconnect.
constexpr auto StepLimit = 300s;
// Extra loop time after every item is good again, so updates still arriving are drained before the
// figures are taken.
constexpr auto Settle = 1s;

struct Figures {
    size_t threads = 0;
    size_t descriptors = 0;
    long rssKiB = 0;
};

// Counts the entries other than "." and "..", and returns 0 when the folder cannot be opened.
size_t entriesOf(const char* folder)
{
    size_t count = 0;
    if (DIR* dir = ::opendir(folder)) {
        while (const dirent* entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                ++count;
        ::closedir(dir);
    }
    return count;
}

// std::atol skips the spaces after "VmRSS:" and stops at the unit, so "VmRSS:   51234 kB" gives
// 51234; 0 if the line is absent.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

Figures measure()
{
    Figures f;
    f.threads = entriesOf("/proc/self/task");
    // The count includes the descriptor of the open folder itself.
    f.descriptors = entriesOf("/proc/self/fd") - 1;
    f.rssKiB = residentKiB();
    return f;
}

// Keeps a tally per reported connection state plus the latest reason; dropAndRestart detects each
// cycle's loss and reconnect by these tallies rising past values it saved beforehand.
struct StateCounter : IServerCallback {
    void ServerConnectionStateChanged(const std::string&, int32_t State, const std::string& Reason) override
    {
        ++counts[State];
        last = Reason;
    }
    int counts[4] = {};
    std::string last;
};

struct Options {
    int cycles = 50;
    int items = 1000;
    int warmup = 2;
};

// Reads arguments as name/value pairs, skipping unknown names and a trailing name with no value;
// atoi gives 0 for non-numbers, negatives clamp to 0, and items to at least 1, so "--items -5"
// yields 1.
Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::max(0, std::atoi(argv[i + 1]));
        if (name == "--cycles")
            o.cycles = value;
        else if (name == "--items")
            o.items = std::max(1, value);
        else if (name == "--warmup")
            o.warmup = value;
    }
    return o;
}

// Members are destroyed in reverse order, so m_group and m_opc go before m_loop, which keeps the
// dispatcher valid while the client object is torn down.
class Run {
public:
    // The loop stays installed: the server object uses it until it is gone.
    explicit Run(const Options& options) : m_options(options) { Dispatcher::install(&m_loop); }

    int main()
    {
        // The server publishes as many bulk items as the client subscribes, all changing, so every
        // cycle has the full item count updating.
        const test::TestServerProcess::Options serverOptions{
            {"--bulk", std::to_string(m_options.items), "--bulk-changing"}};
        if (std::string failure = m_server.start(serverOptions); !failure.empty())
            return fail(failure);
        if (!connect())
            return 1;
        std::vector<Figures> figures;
        std::printf("cycle  threads  fds  rss_kib  collected_rows\n");
        // Warm-up cycles are measured and printed like the others, but report takes its baseline
        // from the first cycle after them.
        for (int cycle = 1; cycle <= m_options.warmup + m_options.cycles; ++cycle) {
            if (!dropAndRestart(serverOptions))
                return 1;
            const Figures f = measure();
            figures.push_back(f);
            std::printf("%5d  %7zu  %3zu  %7ld  %zu%s\n", cycle, f.threads, f.descriptors, f.rssKiB, m_rows,
                        cycle <= m_options.warmup ? "  (warm-up)" : "");
            std::fflush(stdout);
        }
        report(figures);
        m_opc.DisconnectOPCServer("");
        return 0;
    }

private:
    static int fail(const std::string& why)
    {
        std::fprintf(stderr, "bench_opcua_reconnect: %s\n", why.c_str());
        return 1;
    }

    // Checks the condition before pumping, so an already-true condition returns at once; otherwise
    // runs the loop in 20 ms slices and empties the collector after each slice.
    bool runUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + StepLimit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            m_loop.runFor(20ms);
            drain();
        }
        return true;
    }

    // Taking every collected update each time keeps the collector from growing across cycles and
    // showing up in the resident memory figure.
    void drain()
    {
        if (MCollector::AllUpdatesCount() == 0)
            return;
        OleArray<std::string> aliases;
        OleArray<std::string> ids;
        OleArray<Variant> values;
        OleArray<double> times;
        OleArray<int32_t> qualities;
        MCollector::TakeAllUpdates(aliases, ids, values, times, qualities);
        // Adds the values array's upper bound, never below zero, to the running row total printed
        // per cycle.
        m_rows += size_t(std::max(0, ids.ubound()));
    }

    // An empty group counts as all good.
    bool allGood()
    {
        for (auto& entry : m_group->GetOPCGroupItemsCollection())
            if (entry.value->GetItemQuality(cOPCItem::ReadStored) != GoodQuality)
                return false;
        return true;
    }

    bool connect()
    {
        // Collection is switched on before the group exists, so the first values are collected
        // too.
        MCollector::SetCollectionMode(cmAll);
        MCollector::SetCollectionActive(true);
        m_opc.SetServerOwner(&m_states);
        m_opc.SetAutoReconnect(true);
        if (!m_opc.ConnectOPCServer(m_server.endpointUrl(), "Server 0", 0, ""))
            return fail("connecting failed") == 0;
        std::string name = "Collected";
        std::string key;
        if (!m_opc.AddOPCGroup(name, UpdateRate, 0, true, true, key))
            return fail("adding the group failed") == 0;
        // AddOPCGroup fills in the key under which the new group is found in the server's group
        // collection.
        m_group = *m_opc.GetOPCServerGroupCollection().find(key);
        std::vector<cOPCGroup::ItemToAdd> items;
        for (int i = 0; i < m_options.items; ++i) {
            char id[40];
            // Item ids are zero-padded to five digits: item 42 becomes ns=2;s=Bulk.00042.
            std::snprintf(id, sizeof id, "ns=2;s=Bulk.%05d", i);
            items.emplace_back(id, 0, true, true, true);
        }
        std::vector<std::string> keys;
        if (m_group->AddOPCItems(items, keys) != m_options.items)
            return fail("the server refused items") == 0;
        if (!runUntil([&] { return allGood(); }))
            return fail("the first values did not arrive") == 0;
        return true;
    }

    bool dropAndRestart(const test::TestServerProcess::Options& serverOptions)
    {
        // The tallies are saved before the kill so the waits below look for a strictly larger
        // count, an event of this cycle only.
        const int lost = m_states.counts[csLost];
        const int reconnected = m_states.counts[csReconnected];
        m_server.kill();
        if (!runUntil([&] { return m_states.counts[csLost] > lost; }))
            return fail("the loss was not noticed") == 0;
        test::TestServerProcess::Options again = serverOptions;
        // Restarting on the same port keeps the endpoint URL unchanged, so automatic reconnection
        // can reach the new process.
        again.port = m_server.port();
        if (std::string failure = m_server.start(again); !failure.empty())
            return fail(failure) == 0;
        if (!runUntil([&] { return m_states.counts[csReconnected] > reconnected && allGood(); }))
            return fail("no reconnect: " + m_states.last) == 0;
        // Settle, then empty the collector and PendingMessages, so the following measure() sees
        // the state after recovery has finished.
        m_loop.runFor(Settle);
        drain();
        PendingMessages::Clear();
        return true;
    }

    void report(const std::vector<Figures>& figures) const
    {
        // Prints nothing when no cycle follows the warm-up, e.g. with --cycles 0.
        if (figures.size() <= size_t(m_options.warmup))
            return;
        // With warm-up 2 and 50 cycles, figures has 52 entries: base is index 2 (cycle 3), last is
        // cycle 52, and the highest values cover indices 2 to 51.
        const Figures& base = figures[size_t(m_options.warmup)];
        const Figures& last = figures.back();
        Figures most = base;
        for (size_t i = size_t(m_options.warmup); i < figures.size(); ++i) {
            most.threads = std::max(most.threads, figures[i].threads);
            most.descriptors = std::max(most.descriptors, figures[i].descriptors);
            most.rssKiB = std::max(most.rssKiB, figures[i].rssKiB);
        }
        std::printf("\nafter %d cycles (first measured cycle -> last, highest):\n", m_options.cycles);
        std::printf("  threads      %zu -> %zu, highest %zu\n", base.threads, last.threads, most.threads);
        std::printf("  descriptors  %zu -> %zu, highest %zu\n", base.descriptors, last.descriptors, most.descriptors);
        std::printf("  rss          %ld KiB -> %ld KiB (%+ld KiB), highest %ld KiB\n", base.rssKiB, last.rssKiB,
                    last.rssKiB - base.rssKiB, most.rssKiB);
        // The connection tallies cover the whole run, warm-up and first connect included.
        std::printf("  connection   %d losses, %d reconnects, %d failed attempts; last: %s\n",
                    m_states.counts[csLost], m_states.counts[csReconnected], m_states.counts[csReconnecting],
                    m_states.last.c_str());
    }

    Options m_options;
    LoopDispatcher m_loop;
    test::TestServerProcess m_server;
    StateCounter m_states;
    cOPCServer m_opc;
    std::shared_ptr<cOPCGroup> m_group;
    // Cumulative over the whole run, never reset between cycles.
    size_t m_rows = 0;
};

}  // namespace
}  // namespace tagwell

int main(int argc, char** argv)
{
    // The constructor installs the run's loop as dispatcher before anything connects; parse never
    // fails, so bad options fall back to defaults or clamped values.
    tagwell::Run run(tagwell::parse(argc, argv));
    return run.main();
}
