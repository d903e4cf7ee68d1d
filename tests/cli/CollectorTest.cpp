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
#include "tests/cli/CommandFixture.h"

using namespace tagwell;
using namespace tagwell::cli;
using namespace tagwell::test;
using namespace std::chrono_literals;

namespace {

constexpr int32_t BulkRate = 10;

CollectionPlan::Item itemOf(const std::string& itemId, const std::string& alias = {})
{
    CollectionPlan::Item item;
    item.itemId = itemId;
    item.alias = alias;
    return item;
}

CollectionPlan::Group groupOf(const std::string& name, int32_t rate, std::vector<CollectionPlan::Item> items)
{
    CollectionPlan::Group group;
    group.name = name;
    group.updateRate = rate;
    group.items = std::move(items);
    return group;
}

class CollectorTest : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        char name[] = "/tmp/tagwell-collect-XXXXXX";
        m_fd = mkstemp(name);
        m_path = name;
    }
    void TearDown() override
    {
        ::close(m_fd);
        std::remove(m_path.c_str());
        CommandFixture::TearDown();
    }

    static CollectionPlan::Group bulkGroup(const std::string& name, int first, int count)
    {
        CollectionPlan::Group group;
        group.name = name;
        group.updateRate = BulkRate;
        for (int n = first; n < first + count; ++n)
            group.items.push_back(itemOf("Bulk.Tag" + std::to_string(n)));
        return group;
    }

    // Runs a collection of the plan for the virtual time, a tick every
    // interval, then the last take; returns the totals.
    Collector::Totals collect(const CollectionPlan& plan, CollectionMode mode, std::chrono::milliseconds time,
                              std::chrono::milliseconds interval = 100ms)
    {
        CsvWriter csv(m_fd);
        CollectionRows rows(csv);
        Console console(m_out, m_err, false);
        Watchdog watchdog(std::chrono::hours(1), [](const std::string&, std::chrono::milliseconds) {});
        Collector collector(mode, rows, console, watchdog);
        collector.load(plan);
        rows.writeHeading();
        collector.start();
        const auto tick = loop.clock.startTimer(interval, [&] {
            collector.collect(loop.clock.currentDate());
            csv.flush();
        });
        loop.runFor(time);
        loop.clock.stopTimer(tick);
        collector.stop();
        collector.collect(loop.clock.currentDate());
        csv.flush();
        return collector.totals();
    }

    std::vector<std::string> fileRows() const
    {
        std::string text;
        char buffer[1 << 16];
        const int reader = ::open(m_path.c_str(), O_RDONLY);
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(n));
        ::close(reader);
        std::vector<std::string> rows;
        std::istringstream in(text);
        for (std::string row; std::getline(in, row);)
            rows.push_back(row);
        return rows;
    }

    int fd() const { return m_fd; }

    std::ostringstream m_out;
    std::ostringstream m_err;

private:
    int m_fd = -1;
    std::string m_path;
};

}  // namespace

TEST_F(CollectorTest, LosesNothingOverHundredsOfThousandsOfUpdatesInEitherMode)
{
    constexpr int Items = 2000;
    demo().addGeneratedTags("Bulk", Items, SimSignal::Ramp);
    CollectionPlan plan;
    plan.servers.push_back({Demo, "", {bulkGroup("First", 1, Items / 2), bulkGroup("Second", Items / 2 + 1, Items / 2)}});
    for (const CollectionMode mode : {cmItem, cmAll}) {
        SCOPED_TRACE(mode);
        const auto totals = collect(plan, mode, 1000ms, 70ms);
        // Every item changes at every update: 100 updates of each in one second.
        EXPECT_EQ(totals.delivered, uint64_t(Items) * 100);
        EXPECT_EQ(totals.rows, totals.delivered);
        EXPECT_EQ(totals.items, Items);
        EXPECT_EQ(totals.failures, 0);
    }
    // Both runs went to the one file, each with its heading.
    EXPECT_EQ(fileRows().size(), 2 + 2 * size_t(Items) * 100);
}

TEST_F(CollectorTest, ARowHoldsTheCollectionTimeServerGroupItemValueQualityAndTimestamp)
{
    CollectionPlan plan;
    const auto group = groupOf("Line, \"A\"", 50, {itemOf("Static.Arrays.LongArray"), itemOf("Static.String")});
    plan.servers.push_back({Demo, "", {group}});
    collect(plan, cmItem, 120ms, 100ms);
    EXPECT_EQ(fileRows(), (std::vector<std::string>{
                              "collected_at,server,group,item,value,quality,timestamp",
                              "2026-01-05T08:00:00.100Z,ICONICS.Simulator.1,\"Line, \"\"A\"\"\",Static.Arrays.LongArray,"
                              "\"[10,20,30]\",192,2026-01-05T08:00:00.000Z",
                              "2026-01-05T08:00:00.100Z,ICONICS.Simulator.1,\"Line, \"\"A\"\"\",Static.String,Hello,192,"
                              "2026-01-05T08:00:00.000Z"}));
}

TEST_F(CollectorTest, OnlyLoggedItemsAreCollectedAndCounted)
{
    CollectionPlan plan;
    auto group = groupOf("G", 10, {itemOf("SimulatePLC.RAMP.Double"), itemOf("SimulatePLC.RAMP.Long")});
    group.items[1].logged = false;
    plan.servers.push_back({Demo, "", {group}});
    const auto totals = collect(plan, cmAll, 200ms);
    EXPECT_EQ(totals.items, 1);
    EXPECT_EQ(totals.delivered, 20u);
    EXPECT_EQ(totals.rows, 20u);
    for (const std::string& row : fileRows())
        EXPECT_EQ(row.find("RAMP.Long"), std::string::npos) << row;
}

TEST_F(CollectorTest, InModeAllAnItemLoggedTwiceUnderOneAliasCannotNameItsGroup)
{
    CollectionPlan plan;
    const auto one = groupOf("One", 100, {itemOf("Static.Long"), itemOf("Static.Byte", "first")});
    const auto two = groupOf("Two", 100, {itemOf("Static.Long"), itemOf("Static.Byte", "second")});
    plan.servers.push_back({Demo, "", {one, two}});
    const auto totals = collect(plan, cmAll, 150ms);
    EXPECT_EQ(totals.rows, 4u);
    const auto rows = fileRows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(),
                         "2026-01-05T08:00:00.100Z,,,Static.Long,123456,192,2026-01-05T08:00:00.000Z"),
              2);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const std::string& r) { return r.find(",One,Static.Byte,") != std::string::npos; }),
              1);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const std::string& r) { return r.find(",Two,Static.Byte,") != std::string::npos; }),
              1);
    EXPECT_NE(m_err.str().find("item Static.Long is logged in several groups under one alias"), std::string::npos);
}

TEST_F(CollectorTest, WhatCannotBeAddedIsToldAndCountedAndTheRestIsCollected)
{
    CollectionPlan plan;
    plan.servers.push_back({"No.Such.Server", "", {groupOf("G", 100, {itemOf("Static.Long")})}});
    plan.servers.push_back({Demo, "", {groupOf("G", 100, {itemOf("No.Such.Item"), itemOf("Static.Long")})}});
    const auto totals = collect(plan, cmItem, 150ms);
    EXPECT_EQ(totals.servers, 2);
    EXPECT_EQ(totals.serversConnected, 1);
    EXPECT_EQ(totals.failures, 2);
    EXPECT_EQ(totals.items, 1);
    EXPECT_EQ(totals.rows, 1u);
    EXPECT_EQ(m_err.str(),
              "tagwell: cannot connect to No.Such.Server: the server refused or is not available (0x80004005)\n"
              "tagwell: ICONICS.Simulator.1: group G: unable to add item No.Such.Item: the server has no item of "
              "this ID (0xC0040007)\n");
}

TEST_F(CollectorTest, AServerThatShutsDownIsToldAndWhatItDeliveredIsStillWritten)
{
    CollectionPlan plan;
    plan.servers.push_back({Demo, "", {groupOf("G", 10, {itemOf("SimulatePLC.RAMP.Double")})}});
    bool noServerLeft = false;
    CsvWriter csv(fd());
    loop.clock.startTimer(55ms, [&] { demo().shutdown("maintenance"); });
    CollectionRows rows(csv);
    Console console(m_out, m_err, false);
    Watchdog watchdog(std::chrono::hours(1), [](const std::string&, std::chrono::milliseconds) {});
    Collector collector(cmItem, rows, console, watchdog);
    collector.load(plan);
    collector.onNoServerLeft = [&] {
        noServerLeft = true;
        loop.quit();
    };
    collector.start();
    loop.runFor(1000ms);
    collector.stop();
    collector.collect(loop.clock.currentDate());
    EXPECT_TRUE(noServerLeft);
    EXPECT_EQ(collector.totals().serversConnected, 0);
    EXPECT_EQ(collector.totals().rows, 5u);
    EXPECT_EQ(collector.totals().delivered, 5u);
    EXPECT_EQ(m_err.str(), "tagwell: ICONICS.Simulator.1 shut down: maintenance\n");
}
