// watch, run in this process on the simulator under a virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/cli/CommandFixture.h"

using namespace tagwell;
using namespace tagwell::test;
using cli::ExitStatus;

namespace {

// Adds to the command fixture a count of the JSON output lines that name a given item.
class WatchCommand : public CommandFixture {
protected:
    size_t linesAbout(const std::string& itemId) const
    {
        const auto all = lines();
        return size_t(std::count_if(all.begin(), all.end(), [&](const std::string& line) {
            // The pattern includes the closing quote of the item ID, so an ID that only starts
            // with itemId is not counted; lines() is read again on every call.
            return line.find("\"item\":\"" + itemId + "\"") != std::string::npos;
        }));
    }
};

}  // namespace

TEST_F(WatchCommand, PrintsEveryChangeAtTheRateAskedForUntilTheTimeHasPassed)
{
    // A ramp changes at every update: one line at each of 100, 200, ... 1000 ms.
    EXPECT_EQ(run({"watch", Demo, "SimulatePLC.RAMP.Double", "--rate", "100", "--for", "1", "--json"}),
              ExitStatus::Success);
    ASSERT_EQ(lines().size(), 10u);
    // rfind with position 0 only matches at the start, so this checks that each line opens with
    // the item field and then the value.
    EXPECT_EQ(lines()[0].rfind(R"({"item":"SimulatePLC.RAMP.Double","value":)", 0), 0u);
    EXPECT_NE(lines()[0].find(R"("timestamp":"2026-01-05T08:00:00.100Z"})"), std::string::npos) << lines()[0];
    EXPECT_NE(lines()[9].find(R"("timestamp":"2026-01-05T08:00:01.000Z"})"), std::string::npos) << lines()[9];
}

TEST_F(WatchCommand, StopsAfterTheCountOfChangesEvenInTheMiddleOfOneDataChange)
{
    // Three items that all change at each 50 ms update give three lines at 50 ms and three at 100
    // ms; the count of five is reached within the second data change, so only five lines are
    // printed.
    EXPECT_EQ(run({"watch", Demo, "SimulatePLC.RAMP.Double", "SimulatePLC.RAMP.Float", "SimulatePLC.RAMP.Long",
                   "--rate", "50", "--count", "5", "--json"}),
              ExitStatus::Success);
    EXPECT_EQ(lines().size(), 5u);
    // The clock standing at 100 ms shows the run ended at that update and did not wait for the
    // next one.
    EXPECT_EQ(loop.clock.now(), std::chrono::milliseconds(100));
}

TEST_F(WatchCommand, ADeadbandHoldsBackSmallChangesOfAnalogItems)
{
    EXPECT_EQ(run({"watch", Demo, "SimulatePLC.RAMP.Double", "--rate", "100", "--for", "5", "--json"}),
              ExitStatus::Success);
    const size_t everyChange = lines().size();
    clearOutput();
    EXPECT_EQ(run({"watch", Demo, "SimulatePLC.RAMP.Double", "--rate", "100", "--deadband", "10", "--for", "5",
                   "--json"}),
              ExitStatus::Success);
    // Five seconds at 100 ms give 50 changes with no deadband; a deadband of 10 must cut that
    // below ten while still printing at least two.
    EXPECT_EQ(everyChange, 50u);
    EXPECT_LT(lines().size(), everyChange / 5);
    EXPECT_GE(lines().size(), 2u);
}

TEST_F(WatchCommand, UnknownItemsAreReportedAndTheOthersWatched)
{
    EXPECT_EQ(run({"watch", Demo, "No.Such.Item", "SimulatePLC.RAMP.Short", "--rate", "100", "--count", "3",
                   "--json"}),
              ExitStatus::ItemFailed);
    // The unknown item's line comes first and carries the error code in hex with its text, and the
    // run's status is ItemFailed even though the other item still gave its three changes.
    EXPECT_EQ(lines()[0], R"({"item":"No.Such.Item","error":"0xC0040007","message":"the server has no item of this ID"})");
    EXPECT_EQ(linesAbout("SimulatePLC.RAMP.Short"), 3u);
    clearOutput();
    // Without --json the same failure goes to standard error as one line, with the code in
    // parentheses after the message.
    EXPECT_EQ(run({"watch", Demo, "No.Such.Item", "--count", "3"}), ExitStatus::ItemFailed);
    EXPECT_EQ(err(), "tagwell: No.Such.Item: the server has no item of this ID (0xC0040007)\n");
}

TEST_F(WatchCommand, ForPeopleItPrintsOneTableThatGrowsAsChangesCome)
{
    // The header is printed once and each change adds a row below it, with the timestamp of that
    // change.
    EXPECT_EQ(run({"watch", Demo, "Static.Long", "SimulatePLC.BOOL.In1", "--count", "2"}), ExitStatus::Success);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "ITEM                  VALUE       TYPE     QUALITY  TIMESTAMP",
                           "Static.Long           123456      Long     Good     2026-01-05T08:00:00.000Z",
                           "SimulatePLC.BOOL.In1  true        Boolean  Good     2026-01-05T08:00:01.000Z"}));
}

TEST_F(WatchCommand, AStopRequestEndsItWithSuccessAndAShutdownWithNoConnection)
{
    // The server shuts down at 350 ms, after the updates at 100, 200 and 300 ms, hence three
    // lines; with --no-reconnect a shutdown ends the run with NoConnection and its reason goes to
    // standard error.
    loop.dispatcher().startTimer(std::chrono::milliseconds(350), [this] { demo().shutdown("maintenance"); });
    EXPECT_EQ(run({"watch", Demo, "SimulatePLC.RAMP.Double", "--rate", "100", "--json", "--no-reconnect"}),
              ExitStatus::NoConnection);
    EXPECT_EQ(lines().size(), 3u);
    EXPECT_NE(err().find("ICONICS.Simulator.1 shut down: maintenance"), std::string::npos) << err();
}

TEST_F(WatchCommand, ALostConnectionComesBackByItselfWithItsStatesOnStandardError)
{
    struct Case {
        const char* name;
        std::function<void(SimServer&)> lose;
        const char* lostLine;
    };
    const Case cases[] = {
        {"drop", [](SimServer& s) { s.dropConnections("cable pulled"); },
         "tagwell: ICONICS.Simulator.1 connection lost: cable pulled\n"},
        {"shutdown", [](SimServer& s) { s.shutdown("maintenance"); },
         "tagwell: ICONICS.Simulator.1 connection lost: maintenance\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearOutput();
        Dispatcher::TimerId once = 0;
        // once is read by reference when the timer fires, after startTimer has returned its id;
        // stopping the timer inside its own callback makes the loss happen only once in each run.
        once = loop.dispatcher().startTimer(std::chrono::milliseconds(350), [&] {
            loop.dispatcher().stopTimer(once);
            c.lose(demo());
        });
        EXPECT_EQ(run({"watch", Demo, "SimulatePLC.RAMP.Double", "--rate", "100", "--for", "3", "--json"}),
                  ExitStatus::Success);
        EXPECT_EQ(err().rfind(c.lostLine, 0), 0u) << err();
        EXPECT_NE(err().find("tagwell: ICONICS.Simulator.1 connection reconnected: 1 groups and 1 items rebuilt\n"),
                  std::string::npos)
            << err();
        // Good values, the one line of the loss with the last value, good values again.
        const auto all = lines();
        const auto bad = std::find_if(all.begin(), all.end(), [](const std::string& line) {
            return line.find(R"("quality":24,"qualityText":"Bad - Communication failure")") != std::string::npos;
        });
        ASSERT_NE(bad, all.end());
        // The single Bad line (quality 24) comes at index 3, straight after the good values of
        // 100, 200 and 300 ms.
        EXPECT_EQ(bad - all.begin(), 3);
        EXPECT_EQ(std::count_if(all.begin(), all.end(),
                                [](const std::string& line) { return line.find(R"("quality":24)") != std::string::npos; }),
                  1);
        // More than ten lines after it show that updates came back within the three seconds, not
        // just one last value.
        EXPECT_GT(all.end() - bad, 10) << "updates resumed";
    }
}

TEST_F(WatchCommand, WithoutReconnectALostConnectionEndsItWithNoConnection)
{
    loop.dispatcher().startTimer(std::chrono::milliseconds(350), [this] { demo().dropConnections("cable pulled"); });
    EXPECT_EQ(run({"watch", Demo, "SimulatePLC.RAMP.Double", "--rate", "100", "--no-reconnect", "--json"}),
              ExitStatus::NoConnection);
    EXPECT_NE(err().find("tagwell: ICONICS.Simulator.1 connection lost: cable pulled\n"), std::string::npos) << err();
    // The loss is reported, but no text containing "reconnect" may appear, since no attempt is
    // made.
    EXPECT_EQ(err().find("reconnect"), std::string::npos) << err();
}

TEST_F(WatchCommand, OptionsOutOfRangeAreUsageErrors)
{
    // Each option is out of range or not a number: a deadband above 100, a count of zero, a
    // negative rate and a duration that is not a number.
    for (const auto& option : std::vector<std::vector<std::string>>{
             {"--deadband", "101"}, {"--count", "0"}, {"--rate", "-5"}, {"--for", "soon"}}) {
        SCOPED_TRACE(option[0]);
        clearOutput();
        // A usage error must stop the run before any output; out() is checked empty after
        // clearOutput() resets it for each option.
        EXPECT_EQ(run({"watch", Demo, "Static.Long", option[0], option[1]}), ExitStatus::Usage);
        EXPECT_EQ(out(), "");
    }
}
