// The collector in this process on the simulator under a virtual clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "cli/CollectionRows.h"
#include "cli/Collector.h"
#include "cli/Console.h"
#include "cli/CsvWriter.h"
#include "cli/Watchdog.h"
#include "core/ConfigBuilder.h"
#include "tests/cli/CommandFixture.h"

using namespace tagwell;
using namespace tagwell::cli;
using namespace tagwell::test;
using namespace std::chrono_literals;

namespace {

// The update rate of the bulk groups, in milliseconds.
constexpr int32_t BulkRate = 10;

using Items = std::vector<ConfigBuilder::ItemSettings>;

// logged builds the settings of one logged item, with an optional alias.
ConfigBuilder::ItemSettings logged(const std::string& itemId, const std::string& alias = {})
{
    ConfigBuilder::ItemSettings item;
    item.ItemID = itemId;
    item.Logged = true;
    item.Alias = alias;
    return item;
}

// bulk builds items named Bulk.Tag followed by a number, from first up to first + count - 1.
Items bulk(int first, int count)
{
    Items items;
    for (int n = first; n < first + count; ++n)
        items.push_back(logged("Bulk.Tag" + std::to_string(n)));
    return items;
}

// A temporary file, removed at the end.
struct TempFile {
    TempFile()
    {
        // mkstemp replaces the X characters with a unique name and opens the file. The descriptor
        // is kept for the CsvWriter.
        char name[] = "/tmp/tagwell-collect-XXXXXX";
        fd = mkstemp(name);
        path = name;
    }
    ~TempFile()
    {
        ::close(fd);
        std::remove(path.c_str());
    }
    int fd = -1;
    std::string path;
};

// A collector on a temporary file, with its configuration built the way a
// loaded file builds it, run on the virtual clock.
class CollectorTest : public CommandFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the virtual clock and a reset simulator are in place
        // before the first collector is built.
        CommandFixture::SetUp();
        open(cmItem);
    }
    void TearDown() override
    {
        // The builder was built on *collector, so it is released before the collector. Both go
        // before the base TearDown resets the simulator.
        builder.reset();
        collector.reset();
        CommandFixture::TearDown();
    }

    // Starts again with a new collector in this mode, on the same file.
    void open(CollectionMode mode)
    {
        // The old collector is destroyed before the new one is made. The file, csv and rows
        // members live on, so every mode writes into one file.
        collector.reset();
        collector = std::make_unique<Collector>(mode, rows, console, watchdog);
        // The builder adds servers, groups and items to this collector.
        builder = std::make_unique<ConfigBuilder>(*collector);
    }

    std::shared_ptr<cOPCGroup> addGroup(const std::string& server, const std::string& name, int32_t rate,
                                        const Items& items)
    {
        std::string node;
        int16_t id = -1;
        auto added = builder->AddServer(server, node, id);
        auto group = builder->AddGroup(added, name, rate, 0, true, true);
        builder->AddItems(group, items);
        return group;
    }

    // Collects for the virtual time, a tick every interval, then the last take.
    void collectFor(std::chrono::milliseconds time, std::chrono::milliseconds interval = 100ms)
    {
        // A heading is written on every call, so a test that collects twice gets two headings in
        // the file.
        rows.writeHeading();
        collector->start();
        // At each tick the collector writes everything delivered up to the clock's current date,
        // and csv.flush pushes it to the file.
        const auto tick = loop.clock.startTimer(interval, [&] {
            collector->collect(loop.clock.currentDate());
            csv.flush();
        });
        // The order here matters. The timer is stopped first, then the collector, and then a final
        // collect writes whatever arrived after the last tick. Without that last collect, the
        // updates since the last tick would be missing.
        loop.runFor(time);
        loop.clock.stopTimer(tick);
        collector->stop();
        collector->collect(loop.clock.currentDate());
        csv.flush();
    }

    const Collector::Totals& totals() const { return collector->totals(); }

    std::vector<std::string> fileRows() const
    {
        std::string text;
        // The file is read through a separate descriptor, so it shows exactly what csv has
        // flushed.
        char buffer[1 << 16];
        const int reader = ::open(file.path.c_str(), O_RDONLY);
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(n));
        ::close(reader);
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::ostringstream messages;
    std::ostringstream unused;
    // Console messages go to messages and standard output goes to unused. The third argument is
    // the same json switch that CommandFixture::run passes, here off.
    Console console{unused, messages, false};
    // The watchdog's limit is one hour, longer than any test here, and expiries are ignored.
    Watchdog watchdog{std::chrono::hours(1), [](const std::string&, std::chrono::milliseconds) {}};
    // Members are built in the order they are declared. The file must exist before csv takes its
    // descriptor, and csv must exist before rows writes through it.
    TempFile file;
    CsvWriter csv{file.fd};
    CollectionRows rows{csv};
    std::unique_ptr<Collector> collector;
    std::unique_ptr<ConfigBuilder> builder;
};

}  // namespace

TEST_F(CollectorTest, LosesNothingOverHundredsOfThousandsOfUpdatesInEitherMode)
{
    constexpr int Items = 2000;
    // The simulator gets 2000 ramp tags, split below into two groups of 1000 at the 10 ms bulk
    // rate.
    demo().addGeneratedTags("Bulk", Items, SimSignal::Ramp);
    for (const CollectionMode mode : {cmItem, cmAll}) {
        SCOPED_TRACE(mode);
        open(mode);
        std::string node;
        int16_t id = -1;
        auto server = builder->AddServer(Demo, node, id);
        builder->AddItems(builder->AddGroup(server, "First", BulkRate, 0, true, true), bulk(1, Items / 2));
        builder->AddItems(builder->AddGroup(server, "Second", BulkRate, 0, true, true), bulk(Items / 2 + 1, Items / 2));
        // A 70 ms tick does not divide one second evenly, so the final collect must pick up what
        // arrived after the last tick.
        collectFor(1000ms, 70ms);
        // Every item changes at every update: 100 updates of each in one second.
        EXPECT_EQ(totals().delivered, uint64_t(Items) * 100);
        EXPECT_EQ(totals().rows, totals().delivered);
        EXPECT_EQ(totals().items, Items);
        EXPECT_EQ(totals().failures, 0);
    }
    // Both runs went to the one file, each with its heading.
    EXPECT_EQ(fileRows().size(), 2 + 2 * size_t(Items) * 100);
}

TEST_F(CollectorTest, ARowHoldsTheCollectionTimeServerGroupItemValueQualityAndTimestamp)
{
    // The group name holds a comma and quotes, so in the CSV it is quoted with its inner quotes
    // doubled. The array value [10,20,30] is quoted as well, because it contains commas.
    addGroup(Demo, "Line, \"A\"", 50, {logged("Static.Arrays.LongArray"), logged("Static.String")});
    // These static items update once, so one tick at 100 ms writes both rows.
    collectFor(120ms, 100ms);
    EXPECT_EQ(fileRows(), (std::vector<std::string>{
                              "collected_at,server,group,item,value,quality,timestamp",
                              "2026-01-05T08:00:00.100Z,ICONICS.Simulator.1,\"Line, \"\"A\"\"\",Static.Arrays.LongArray,"
                              "\"[10,20,30]\",192,2026-01-05T08:00:00.000Z",
                              "2026-01-05T08:00:00.100Z,ICONICS.Simulator.1,\"Line, \"\"A\"\"\",Static.String,Hello,192,"
                              "2026-01-05T08:00:00.000Z"}));
}

TEST_F(CollectorTest, OnlyLoggedItemsAreCollectedAndCounted)
{
    open(cmAll);
    auto unlogged = logged("SimulatePLC.RAMP.Long");
    unlogged.Logged = false;
    addGroup(Demo, "G", 10, {logged("SimulatePLC.RAMP.Double"), unlogged});
    collectFor(200ms);
    EXPECT_EQ(totals().items, 1);
    // 200 ms at a 10 ms rate gives 20 updates of the single logged item.
    EXPECT_EQ(totals().delivered, 20u);
    EXPECT_EQ(totals().rows, 20u);
    for (const std::string& row : fileRows())
        EXPECT_EQ(row.find("RAMP.Long"), std::string::npos) << row;
}

TEST_F(CollectorTest, InModeAllAnItemLoggedTwiceUnderOneAliasCannotNameItsGroup)
{
    // In mode all, the same item in two groups with no alias cannot be told apart by group. The
    // expected row shows its server and group fields empty, while the aliased Static.Byte rows
    // still name One and Two.
    open(cmAll);
    std::string node;
    int16_t id = -1;
    auto server = builder->AddServer(Demo, node, id);
    builder->AddItems(builder->AddGroup(server, "One", 100, 0, true, true),
                      {logged("Static.Long"), logged("Static.Byte", "first")});
    builder->AddItems(builder->AddGroup(server, "Two", 100, 0, true, true),
                      {logged("Static.Long"), logged("Static.Byte", "second")});
    collectFor(150ms);
    EXPECT_NE(messages.str().find("item Static.Long is logged in several groups under one alias"), std::string::npos);
    // The 4 rows are two of Static.Long and one of Static.Byte per group.
    EXPECT_EQ(totals().rows, 4u);
    const auto rows = fileRows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(),
                         "2026-01-05T08:00:00.100Z,,,Static.Long,123456,192,2026-01-05T08:00:00.000Z"),
              2);
    for (const char* group : {",One,Static.Byte,", ",Two,Static.Byte,"}) {
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                [&](const std::string& r) { return r.find(group) != std::string::npos; }),
                  1)
            << group;
    }
}

TEST_F(CollectorTest, WhatCannotBeAddedIsToldAndCountedAndTheRestIsCollected)
{
    // The first group is on a server that does not exist. The second has one unknown item and one
    // good one, so only one server and one item count.
    addGroup("No.Such.Server", "G", 100, {logged("Static.Long")});
    addGroup(Demo, "G", 100, {logged("No.Such.Item"), logged("Static.Long")});
    collectFor(150ms);
    EXPECT_EQ(totals().serversConnected, 1);
    EXPECT_EQ(totals().items, 1);
    EXPECT_EQ(totals().rows, 1u);
    EXPECT_NE(messages.str().find("unable to add item No.Such.Item to group G\n"), std::string::npos) << messages.str();
}

// With reconnecting (the default) a lost connection is a gap in the rows:
// each item's last value once with the bad quality of a communication
// failure, then its updates again. Nothing is written twice or lost.
TEST_F(CollectorTest, ALostConnectionLeavesOneBadRowPerItemAndCollectingGoesOn)
{
    addGroup(Demo, "G", 10, {logged("SimulatePLC.RAMP.Double"), logged("SimulatePLC.RAMP.Long")});
    bool noServerLeft = false;
    collector->onNoServerLeft = [&] { noServerLeft = true; };
    Dispatcher::TimerId once = 0;
    // The timer stops itself inside its own callback, so the drop happens only once. The id is
    // captured by reference because it is assigned after the timer is created.
    once = loop.clock.startTimer(55ms, [&] {
        loop.clock.stopTimer(once);
        demo().dropConnections("cable pulled");
    });
    collectFor(2000ms);

    EXPECT_FALSE(noServerLeft);
    EXPECT_EQ(totals().serversConnected, 1);
    EXPECT_EQ(totals().rows, totals().delivered);
    // Per item: its qualities in order, and time stamps that only grow.
    const std::vector<std::string> written = fileRows();
    for (const std::string itemId : {"SimulatePLC.RAMP.Double", "SimulatePLC.RAMP.Long"}) {
        SCOPED_TRACE(itemId);
        std::vector<std::string> qualities;
        std::string lastStamp;
        for (size_t i = 1; i < written.size(); ++i) {
            const std::string& row = written[i];
            if (row.find("," + std::string(itemId) + ",") == std::string::npos)
                continue;
            // The time stamp is the last field, the quality the one before.
            const size_t last = row.rfind(',');
            // When no comma is found, the guard keeps last - 1 from wrapping around, and the
            // assertion below then fails the row.
            const size_t before = last == std::string::npos ? last : row.rfind(',', last - 1);
            ASSERT_NE(before, std::string::npos) << row;
            qualities.push_back(row.substr(before + 1, last - before - 1));
            const std::string stamp = row.substr(last + 1);
            // Stamps of the same fixed ISO form sort as text in time order. The empty starting
            // stamp is below every real one.
            EXPECT_GT(stamp, lastStamp) << row;
            lastStamp = stamp;
        }
        // Five updates before the drop (10 ms rate, 55 ms), the bad row, and
        // after the reconnect (within 600 ms) an update every 10 ms again.
        ASSERT_GT(qualities.size(), 100u);
        EXPECT_EQ(std::count(qualities.begin(), qualities.end(), "24"), 1);
        // The drop comes at 55 ms, after updates at 10 to 50 ms, so the bad row is entry 5
        // counting from 0.
        EXPECT_EQ(qualities[5], "24");
        EXPECT_EQ(std::count(qualities.begin(), qualities.end(), "192"), int(qualities.size()) - 1);
    }
    EXPECT_NE(messages.str().find("tagwell: ICONICS.Simulator.1 connection lost: cable pulled\n"), std::string::npos)
        << messages.str();
    EXPECT_NE(messages.str().find("ICONICS.Simulator.1 connection reconnected: 1 groups and 2 items rebuilt"),
              std::string::npos)
        << messages.str();
}

TEST_F(CollectorTest, AServerThatShutsDownIsToldAndWhatItDeliveredIsStillWritten)
{
    collector->setAutoReconnect(false);  // set before the server joins
    addGroup(Demo, "G", 10, {logged("SimulatePLC.RAMP.Double")});
    bool noServerLeft = false;
    // Losing the only server quits the loop, so runFor ends early. stop and a final collect then
    // write what had arrived.
    collector->onNoServerLeft = [&] {
        noServerLeft = true;
        loop.quit();
    };
    // The shutdown comes at 55 ms, after five updates at 10 ms, which is why 5 rows are expected.
    loop.clock.startTimer(55ms, [&] { demo().shutdown("maintenance"); });
    collector->start();
    loop.runFor(1000ms);
    collector->stop();
    collector->collect(loop.clock.currentDate());
    EXPECT_TRUE(noServerLeft);
    EXPECT_EQ(totals().serversConnected, 0);
    EXPECT_EQ(totals().rows, 5u);
    EXPECT_EQ(totals().delivered, 5u);
    EXPECT_EQ(messages.str(), "tagwell: ICONICS.Simulator.1 shut down: maintenance\n");
}
