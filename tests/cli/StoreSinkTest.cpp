// The sink of a store with its spool, on a store that comes and goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <semaphore>
#include <stdexcept>

#include "cli/MqttStore.h"
#include "cli/RowSpool.h"
#include "cli/StoreSink.h"

using namespace tagwell;
using namespace tagwell::cli;
using namespace std::chrono_literals;

namespace {

// A store that keeps "item=value" texts per item, and is away or refuses
// when told to. With a writer thread, write() runs there: the switches are
// atomic, and beforeWrite lets a test hold a write at its start.
class FakeStore : public RowStore {
public:
    std::string name() const override { return "fake"; }
    void open() override
    {
        ++opens;
        if (away)
            throw StoreError::unreachable("connection refused");
    }
    void write(const RowBatch& batch, const ItemNames& names) override
    {
        if (beforeWrite)
            beforeWrite();
        ++writes;
        if (away || busy)
            throw StoreError::unreachable("connection lost");
        if (refuse)
            throw StoreError::refused("disk full");
        for (const StoredRow& row : batch.rows)
            rows[names[row.item].item].push_back(std::stoi(std::string(batch.value(row))));
        ++batches;
    }
    void close() override {}
    std::string caveat() const override { return caveatText; }

    std::string caveatText;
    std::atomic<bool> away = false;
    std::atomic<bool> refuse = false;
    std::atomic<bool> busy = false;  // opens, but every write fails (a database locked by another writer)
    std::function<void()> beforeWrite;
    int opens = 0;
    int writes = 0;
    int batches = 0;
    std::map<std::string, std::vector<int>> rows;
};

class TempDirectory {
public:
    TempDirectory()
    {
        char name[] = "/tmp/tagwell-spool-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempDirectory() { std::filesystem::remove_all(path); }
    std::string path;
};

class StoreSinkTest : public ::testing::Test {
protected:
    void make(uint64_t limit = RowSpool::DefaultLimitBytes, RowSpool::WhenFull whenFull = RowSpool::WhenFull::DropOldest,
              StoreSink::Handover handover = StoreSink::Handover::Wait)
    {
        sink.reset();
        spool = std::make_unique<RowSpool>(directory.path + "/spool", limit, whenFull);
        sink = std::make_unique<StoreSink>(store, *spool, [this] { return now; }, handover);
        sink->onMessage = [this](const std::string& text) { messages.push_back(text); };
        sink->open();
        items.clear();
        for (const char* item : {"A", "B", "C"})
            items.push_back(sink->itemFields("Server", "Group", item));
    }

    // One collection tick 100 ms after the last: every item has the value tick.
    void tick()
    {
        now += 100ms;
        ++ticks;
        sink->beginTick(46000.0 + ticks / 864000.0);
        for (const std::string& item : items)
            sink->add(item, Variant(int32_t(ticks)), 192, 46000.0);
        sink->endTick();
    }

    void ticksFor(int count)
    {
        for (int i = 0; i < count; ++i)
            tick();
    }

    // Every item has every value 1..ticks, in order.
    void expectEveryRowInOrder(int first = 1)
    {
        std::vector<int> expected;
        for (int v = first; v <= ticks; ++v)
            expected.push_back(v);
        for (const char* item : {"A", "B", "C"})
            EXPECT_EQ(store.rows[item], expected) << item;
    }

    TempDirectory directory;
    FakeStore store;
    std::unique_ptr<RowSpool> spool;
    std::unique_ptr<StoreSink> sink;
    std::vector<std::string> items;
    std::vector<std::string> messages;
    std::chrono::milliseconds now{0};
    int ticks = 0;
};

}  // namespace

TEST_F(StoreSinkTest, RowsWaitOnDiskWhileTheStoreIsAwayAndArriveInOrderWhenItIsBack)
{
    make();
    ticksFor(10);
    store.away = true;
    ticksFor(30);
    // Three seconds away: tries at 0.5, 1.5 and 3.5 s after the loss, not at every tick.
    EXPECT_LE(store.opens, 1 + 3);
    EXPECT_EQ(spool->files(), 30u);
    EXPECT_EQ(spool->rows(), 90u);
    EXPECT_EQ(store.rows["A"].size(), 10u);
    store.away = false;
    ticksFor(20);
    expectEveryRowInOrder();
    EXPECT_TRUE(spool->empty());
    EXPECT_EQ(sink->rowsWritten(), uint64_t(ticks) * 3);
    EXPECT_TRUE(std::filesystem::is_empty(spool->directory()));
    ASSERT_GE(messages.size(), 3u);
    EXPECT_NE(messages[0].find("fake is away (connection lost)"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("fake is back"), std::string::npos) << messages[1];
    EXPECT_NE(messages.back().find("is empty again"), std::string::npos) << messages.back();
}

TEST_F(StoreSinkTest, ASpoolFolderItMadeGoesWhenItEndsEmptyAndStaysOtherwise)
{
    struct Case {
        const char* what;
        bool folderThereBefore;
        bool storeAwayAtTheEnd;
        bool folderStays;
    };
    const Case cases[] = {
        {"made by the spool, ends empty", false, false, false},
        {"made by the spool, rows left", false, true, true},
        {"there before, ends empty", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = directory.path + "/spool";
        std::filesystem::remove_all(folder);
        if (c.folderThereBefore)
            std::filesystem::create_directory(folder);
        store.away = false;
        make();
        ticksFor(2);
        store.away = c.storeAwayAtTheEnd;
        ticksFor(2);
        sink.reset();
        spool.reset();
        EXPECT_EQ(std::filesystem::exists(folder), c.folderStays);
    }
}

TEST_F(StoreSinkTest, AStoreThatOpensButFailsEveryWriteIsTriedLessAndLessOften)
{
    make();
    ticksFor(5);
    const int writesBefore = store.writes;
    store.busy = true;
    ticksFor(40);
    // Four seconds: tries at 0.5, 1.5, 3.5 s after the first failure, each one write.
    EXPECT_LE(store.writes - writesBefore, 1 + 3);
    store.busy = false;
    now += 10s;
    ticksFor(2);
    expectEveryRowInOrder();
    EXPECT_TRUE(spool->empty());
}

TEST_F(StoreSinkTest, AFullSpoolDropsItsOldestRowsAndCountsThemOrStopsTheRun)
{
    // Room for about five ticks of three rows.
    constexpr uint64_t Limit = 5 * 200;
    make(Limit);
    store.away = true;
    ticksFor(20);
    EXPECT_LE(spool->bytes(), Limit);
    EXPECT_GT(spool->droppedRows(), 0u);
    EXPECT_EQ(spool->rows() + spool->droppedRows(), 60u);
    store.away = false;
    now += 10s;
    tick();
    // What was kept arrives in order, after it the new tick.
    const uint64_t firstKept = spool->droppedRows() / 3 + 1;
    EXPECT_TRUE(spool->empty());
    expectEveryRowInOrder(int(firstKept));

    TempDirectory other;
    RowSpool stopping(other.path, Limit, RowSpool::WhenFull::Refuse);
    ItemNames names;
    RowBatch batch;
    batch.values = "1";
    batch.rows.push_back({names.intern("S", "G", "I"), 0, vtI4, 192, 0, 0, 1});
    for (int i = 0; i < 5; ++i)
        stopping.push(batch, names);
    EXPECT_THROW(
        for (int i = 0; i < 100; ++i) stopping.push(batch, names), std::runtime_error);
    EXPECT_EQ(stopping.droppedRows(), 0u);
    EXPECT_LE(stopping.bytes(), Limit);
}

TEST_F(StoreSinkTest, RowsTheStoreRefusesStayInTheSpoolAndEndTheRun)
{
    make();
    ticksFor(2);
    store.refuse = true;
    EXPECT_THROW(tick(), StoreError);
    EXPECT_EQ(spool->rows(), 3u);
    // Refused again while the spool is sent: the tick's rows join the spool.
    store.away = true;
    now += 10s;
    tick();
    store.away = false;
    now += 10s;
    EXPECT_THROW(tick(), StoreError);
    EXPECT_EQ(spool->rows(), 9u);
    // The next run takes them over and sends them first.
    store.refuse = false;
    make();
    EXPECT_EQ(spool->rows(), 9u);
    tick();
    expectEveryRowInOrder();
}

TEST_F(StoreSinkTest, ADamagedSpoolFileIsSetAsideCountedAndSkipped)
{
    make();
    store.away = true;
    ticksFor(3);
    ASSERT_EQ(spool->files(), 3u);
    // Damage the middle file.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(spool->directory()))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::filesystem::resize_file(files[1], std::filesystem::file_size(files[1]) - 3);
    store.away = false;
    now += 10s;
    tick();
    EXPECT_EQ(store.rows["A"], (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(spool->damagedFiles(), 1u);
    EXPECT_EQ(spool->droppedRows(), 3u);
    EXPECT_TRUE(std::filesystem::exists(files[1].string() + ".bad"));
    EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                           [](const std::string& m) { return m.find("damaged") != std::string::npos; }),
              messages.end());
}

TEST_F(StoreSinkTest, ABigSpoolDrainsAFewTicksAtATimeWhileCollectionGoesOn)
{
    make();
    store.away = true;
    // More rows than one tick sends back: 20,000 ticks of three rows.
    ticksFor(20'000);
    store.away = false;
    now += 10s;
    tick();
    EXPECT_GT(spool->rows(), 0u);
    // Whole ticks up to the share, the new tick behind them in the spool.
    EXPECT_LE(store.rows["A"].size() * 3, StoreSink::MinimumReplayRows + 3);
    while (!spool->empty())
        tick();
    expectEveryRowInOrder();
}

TEST_F(StoreSinkTest, TheStoresCaveatIsToldOnceWhenTheSinkOpens)
{
    store.caveatText = "fake: a table of an older shape";
    make();
    EXPECT_EQ(messages, std::vector<std::string>{store.caveatText});
    store.away = true;
    tick();
    store.away = false;
    now += StoreSink::LongestRetry;
    tick();
    ASSERT_EQ(store.batches, 2);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), store.caveatText), 1) << "told again at a reopening";
}

// With a writer thread: endTick hands the tick over and returns while the
// store takes it; the next endTick, finish or the end of the sink takes the
// outcome.
class OverlappedStoreSinkTest : public StoreSinkTest {
protected:
    void make() { StoreSinkTest::make(RowSpool::DefaultLimitBytes, RowSpool::WhenFull::DropOldest, Overlap); }

    // The next write waits at its start until go is released. The write on
    // its way now is waited for first.
    void holdNextWrite()
    {
        sink->finish();
        store.beforeWrite = [this] {
            started.release();
            go.acquire();
        };
    }

    static constexpr auto Overlap = StoreSink::Handover::Overlap;
    std::binary_semaphore started{0};
    std::binary_semaphore go{0};
};

TEST_F(OverlappedStoreSinkTest, ATickCountsOnceTakenAndOneLostOnItsWayIsSentAgainInOrder)
{
    make();
    ticksFor(20);
    holdNextWrite();
    tick();
    started.acquire();
    // The tick is on its way: neither counted nor in the spool.
    EXPECT_EQ(sink->rowsWritten(), 20u * 3);
    EXPECT_TRUE(spool->empty());
    // The connection is lost in the middle of the write.
    store.away = true;
    go.release();
    tick();
    store.beforeWrite = nullptr;
    EXPECT_EQ(sink->rowsWritten(), 20u * 3);
    EXPECT_EQ(spool->files(), 2u);
    EXPECT_EQ(store.rows["A"].size(), 20u);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find("fake is away (connection lost)"), std::string::npos) << messages[0];
    store.away = false;
    ticksFor(30);
    sink->finish();
    expectEveryRowInOrder();
    EXPECT_TRUE(spool->empty());
    EXPECT_EQ(sink->rowsWritten(), uint64_t(ticks) * 3);
}

TEST_F(OverlappedStoreSinkTest, ARefusedTickStaysInTheSpoolWithTheNextAndEndsTheRun)
{
    make();
    ticksFor(3);
    sink->finish();
    store.refuse = true;
    tick();  // handed over; the refusal comes with the next tick
    EXPECT_THROW(tick(), StoreError);
    EXPECT_EQ(spool->files(), 2u);
    EXPECT_EQ(sink->rowsWritten(), 3u * 3);
    store.refuse = false;
    make();
    tick();
    sink->finish();
    expectEveryRowInOrder();

    // Refused as the last tick of a run: finish throws.
    store.refuse = true;
    tick();
    EXPECT_THROW(sink->finish(), StoreError);
    EXPECT_EQ(spool->files(), 1u);
}

TEST_F(OverlappedStoreSinkTest, ATickNotTakenWhenTheSinkEndsWaitsInTheSpoolForTheNextRun)
{
    make();
    ticksFor(5);
    holdNextWrite();
    tick();
    started.acquire();
    store.away = true;
    go.release();
    sink.reset();
    store.beforeWrite = nullptr;
    EXPECT_EQ(spool->files(), 1u);
    store.away = false;
    make();
    tick();
    sink->finish();
    expectEveryRowInOrder();
    EXPECT_TRUE(spool->empty());
}

TEST_F(OverlappedStoreSinkTest, ATickLeftUnstoredAtTheEndOfTheSinkIsToldWithWhereItsRowsAre)
{
    const struct {
        const char* name;
        bool refuse;
        uint64_t spoolLimit;
        const char* told;
        size_t spoolFiles;
    } cases[] = {
        {"refused, in the spool", true, RowSpool::DefaultLimitBytes, "disk full; its rows wait in the spool", 1},
        {"away, spool full", false, 1, "is full", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreSinkTest::make(c.spoolLimit, RowSpool::WhenFull::Refuse, Overlap);
        messages.clear();
        store.refuse = c.refuse;
        store.away = !c.refuse;
        tick();
        sink.reset();
        store.refuse = false;
        store.away = false;
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(messages.back().find("The last tick (3 rows) was not stored"), std::string::npos) << messages.back();
        EXPECT_NE(messages.back().find(c.told), std::string::npos) << messages.back();
        if (!c.refuse) {
            EXPECT_NE(messages.back().find("its rows are lost"), std::string::npos) << messages.back();
        }
        EXPECT_EQ(spool->files(), c.spoolFiles);
        spool.reset();
        std::filesystem::remove_all(directory.path + "/spool");
    }
}

TEST(MqttTopics, NamesBecomeOneTopicLevelEachThatABrokerTakes)
{
    const struct {
        std::string name;
        std::string level;
    } cases[] = {
        {"Line 1.Speed", "Line 1.Speed"},
        {"a/b+c#d%e", "a%2Fb%2Bc%23d%25e"},
        {"\xC3\xBC\xE2\x82\xAC", "\xC3\xBC\xE2\x82\xAC"},  // valid UTF-8 stays
        {std::string("nul\0tab\t", 8), "nul%00tab%09"},
        {"latin \xFC", "latin %FC"},
        {"c1 \xC2\x85", "c1 %C2%85"},  // U+0085, a control character
    };
    for (const auto& c : cases) {
        std::string level;
        MqttStore::appendLevel(c.name, level);
        EXPECT_EQ(level, c.level) << c.name;
    }
}
