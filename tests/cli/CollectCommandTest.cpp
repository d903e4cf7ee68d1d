// collect, run in this process on the simulator under a virtual clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/ComError.h"
#include "tests/cli/CommandFixture.h"

using namespace tagwell;
using namespace tagwell::test;
using cli::ExitStatus;

namespace {

// An item is logged unless the test says otherwise.
struct ConfigItem {
    std::string itemId;
    bool logged = true;
};

// A configuration file of one server with one group, written as the data
// control writes one.
std::string configText(const std::string& progId, const std::string& group, int rate,
                       const std::vector<ConfigItem>& items)
{
    std::ostringstream text;
    // The text has one [Server 0] section and one [Group 1 0] section. Its items are numbered from
    // 1, and each has Active, Logged, Updated, Alias and two custom tag keys.
    text << "[Header]\nConfigurationName=Test\nServers=1\n[Server 0]\nProgID=" << progId
         << "\nNode=\nGroups=1\n[Group 1 0]\nGroupName=" << group << "\nUpdateRate=" << rate
         << "\nDeadband=0\nItems=" << items.size() << "\n";
    // Keys count from 1, as in Item1, while the vector is indexed from 0.
    for (size_t i = 1; i <= items.size(); ++i) {
        const auto& item = items[i - 1];
        text << "Item" << i << "=" << item.itemId << "\nActive" << i << "=True\nLogged" << i << "="
             << (item.logged ? "True" : "False") << "\nUpdated" << i << "=True\nAlias" << i << "=\nCustomTag1" << i
             << "=\nCustomTag2" << i << "=\n";
    }
    return text.str();
}

class CollectCommand : public CommandFixture {
protected:
    void TearDown() override
    {
        // Every path file handed out is removed, whether the test wrote it or only the command
        // did.
        for (const std::string& path : m_paths)
            std::remove(path.c_str());
        CommandFixture::TearDown();
    }

    std::string file(const std::string& name, const std::string& text = {})
    {
        // The process id in the name keeps runs that happen at the same time from sharing files.
        const std::string path = "/tmp/tagwell-" + std::to_string(::getpid()) + "-" + name;
        // With text, the file is written. Without text, any leftover file is removed, so the
        // command under test creates it fresh.
        if (!text.empty())
            std::ofstream(path) << text;
        else
            std::remove(path.c_str());
        m_paths.push_back(path);
        return path;
    }

    static std::vector<std::string> linesOf(const std::string& path)
    {
        // A file that cannot be opened gives no lines.
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    std::vector<std::string> m_paths;
};

}  // namespace

TEST_F(CollectCommand, CollectsEveryUpdateOfLoggedItemsForTheTimeGivenInEitherMode)
{
    // The group updates every 10 ms. Two of its items are logged and the Float item is not.
    const std::string config = file("ramps.ini", configText(Demo, "Ramps", 10,
                                                           {{"SimulatePLC.RAMP.Double"}, {"SimulatePLC.RAMP.Long"},
                                                            {"SimulatePLC.RAMP.Float", false}}));
    for (const char* mode : {"item", "all"}) {
        SCOPED_TRACE(mode);
        const std::string out = file(std::string("rows-") + mode + ".csv");
        // clearOutput empties both buffers, so err() holds only this mode's summary.
        clearOutput();
        EXPECT_EQ(run({"collect", config, "--mode", mode, "--interval", "250", "--for", "1", "--out", out}),
                  ExitStatus::Success);
        const auto rows = linesOf(out);
        // Expected lines are one heading plus 2 logged items times 100 updates (one second at 10
        // ms). The 250 ms interval does not change this count.
        ASSERT_EQ(rows.size(), 1u + 2 * 100);
        EXPECT_EQ(rows[0], "collected_at,server,group,item,value,quality,timestamp");
        ASSERT_GE(rows.size(), 2u);
        // A collected_at stamp with milliseconds and a Z is 24 characters long, so the first comma
        // falls at offset 24 and the server field comes straight after it.
        EXPECT_EQ(rows[1].find(",ICONICS.Simulator.1,Ramps,SimulatePLC.RAMP."), 24u) << rows[1];
        EXPECT_EQ(err(), "tagwell: collect: 200 rows written of 200 updates delivered\n");
    }
}

TEST_F(CollectCommand, WritesJsonLinesToStandardOutputAndAppendsToAFileItWroteBefore)
{
    const std::string config = file("one.ini", configText(Demo, "G", 100, {{"SimulatePLC.RAMP.Short"}}));
    // A 100 ms rate over 0.3 s gives three updates, and so three JSON lines on standard output.
    EXPECT_EQ(run({"collect", config, "--json", "--interval", "100", "--for", "0.3"}), ExitStatus::Success);
    ASSERT_EQ(lines().size(), 3u);
    EXPECT_EQ(lines()[0].rfind(R"({"collected_at":"2026-01-05T08:00:00.100Z","server":"ICONICS.Simulator.1","group":"G","item":"SimulatePLC.RAMP.Short","value":)", 0),
              0u)
        << lines()[0];
    const std::string out = file("append.csv");
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(this->run({"collect", config, "--for", "0.5", "--interval", "500", "--out", out}), ExitStatus::Success);
    const auto rows = linesOf(out);
    // Each run writes five rows (0.5 s at 100 ms). The second run appends to the file and adds no
    // second heading, which the count of rows[0] confirms.
    EXPECT_EQ(rows.size(), 1u + 2 * 5);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), rows[0]), 1);
}

TEST_F(CollectCommand, AStopRequestEndsItWithEveryRowWrittenAndSuccess)
{
    const std::string config = file("ramps.ini", configText(Demo, "G", 10, {{"SimulatePLC.RAMP.Double"}}));
    const std::string out = file("stopped.csv");
    // Without --for the command runs until it is stopped. The timer quits the loop at 1234 ms, by
    // which point a 10 ms item has delivered 123 updates.
    loop.dispatcher().startTimer(std::chrono::milliseconds(1234), [this] { loop.quit(); });
    EXPECT_EQ(run({"collect", config, "--out", out}), ExitStatus::Success);
    EXPECT_EQ(linesOf(out).size(), 1u + 123);
    EXPECT_EQ(err(), "tagwell: collect: 123 rows written of 123 updates delivered\n");
}

TEST_F(CollectCommand, WhatCannotBeAddedMakesTheEndStatusOneAndNoServerAtAllThree)
{
    // One unknown item alongside one good item still collects, but the exit status becomes
    // ItemFailed.
    const std::string partly = file("partly.ini", configText(Demo, "G", 100, {{"No.Such.Item"}, {"Static.Long"}}));
    EXPECT_EQ(run({"collect", partly, "--for", "0.2", "--out", file("partly.csv")}), ExitStatus::ItemFailed);
    EXPECT_NE(err().find("unable to add item No.Such.Item to group G"), std::string::npos) << err();
    clearOutput();
    const std::string noServer = file("none.ini", configText("No.Such.Server", "G", 100, {{"Static.Long"}}));
    // When no server at all can be connected the status is NoConnection, and standard output stays
    // empty.
    EXPECT_EQ(run({"collect", noServer, "--for", "1"}), ExitStatus::NoConnection);
    EXPECT_NE(err().find("no server of " + noServer + " could be connected"), std::string::npos) << err();
    EXPECT_EQ(out(), "");
}

TEST_F(CollectCommand, AServerThatShutsDownEndsTheRunWithItsRowsWritten)
{
    const std::string config = file("ramps.ini", configText(Demo, "G", 10, {{"SimulatePLC.RAMP.Double"}}));
    // The server shuts down at 505 ms, and --no-reconnect stops the command from reconnecting. The
    // 50 updates delivered at 10 ms are still written.
    loop.dispatcher().startTimer(std::chrono::milliseconds(505), [this] { demo().shutdown("maintenance"); });
    EXPECT_EQ(run({"collect", config, "--json", "--no-reconnect"}), ExitStatus::NoConnection);
    EXPECT_EQ(lines().size(), 50u);
    EXPECT_NE(err().find("50 rows written of 50 updates delivered"), std::string::npos) << err();
}

TEST_F(CollectCommand, BadConfigurationsAndOutputsAreUsageErrorsBeforeAnyServerIsAsked)
{
    const std::string config = file("ok.ini", configText(Demo, "G", 100, {{"Static.Long"}}));
    // This configuration has a server and a group but no items, so the command reports nothing to
    // collect.
    const std::string broken = file("broken.ini", "[Header]\nServers=1\n[Server 0]\nProgID=" + std::string(Demo) +
                                                      "\nGroups=1\n[Group 1 0]\nGroupName=G\nItems=0\n");
    // The existing file starts with a different heading, so the command refuses to append
    // collected rows to it.
    const std::string foreign = file("foreign.csv", "name,age\nBob,42\n");
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"collect", "/no/such/config.ini"}, "cannot read /no/such/config.ini"},
        {{"collect", "/tmp"}, "cannot read /tmp: not a regular file"},
        {{"collect", broken, "--for", "1"}, "nothing to collect"},
        {{"collect", config, "--out", foreign}, "it holds something other than collected rows"},
        {{"collect", config, "--mode", "each"}, "--mode wants item or all"},
        {{"collect", config, "--interval", "9"}, "--interval wants a whole number from 10 to 3600000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        clearOutput();
        // Each bad case is a usage error, and none of them writes to standard output.
        EXPECT_EQ(run(c.args), ExitStatus::Usage);
        EXPECT_NE(err().find(c.message), std::string::npos) << err();
        EXPECT_EQ(out(), "");
    }
}
