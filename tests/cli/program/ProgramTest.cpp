// The built program, run as a child process on the built-in simulator: every
// command and option, for people and as JSON, and bad input.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/cli/program/ChildProcess.h"
#include "tests/cli/program/JsonLine.h"

using namespace tagwell::test;

namespace {

constexpr const char* Demo = "ICONICS.Simulator.1";
// Includes the quotes because jsonFields gives each value as raw JSON text; it matches a UTC time
// with milliseconds.
const std::regex IsoUtc(R"("\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z")");

using Result = ChildProcess::Result;
using Fields = std::map<std::string, std::string>;

Result run(const std::vector<std::string>& arguments) { return ChildProcess::run(arguments); }

// Parses each standard output line; an empty map means the line was not a JSON object.
std::vector<Fields> jsonLines(const Result& result)
{
    std::vector<Fields> all;
    for (const std::string& line : result.lines()) {
        all.push_back(jsonFields(line));
        EXPECT_FALSE(all.back().empty()) << "not a JSON object: " << line;
    }
    return all;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A read or watch line of an item with a good value of the type.
void expectGoodValueLine(const Fields& line, const std::string& item, const std::string& type)
{
    EXPECT_EQ(line.at("item"), quoted(item));
    EXPECT_EQ(line.at("type"), type);
    EXPECT_EQ(line.at("quality"), "192");
    EXPECT_EQ(line.at("qualityText"), "\"Good\"");
    EXPECT_TRUE(std::regex_match(line.at("timestamp"), IsoUtc)) << line.at("timestamp");
    EXPECT_TRUE(line.count("value"));
}

}  // namespace

TEST(Program, HelpForTheProgramAndForEachCommandAndTheVersion)
{
    const Result general = run({"--help"});
    EXPECT_EQ(general.status, 0);
    // Each command must be listed in the general help and have its own help.
    for (const char* command : {"servers", "status", "browse", "read", "write", "props", "watch", "collect"}) {
        SCOPED_TRACE(command);
        // Two spaces before and one after find the command in the help's list rather than inside
        // other words.
        EXPECT_NE(general.out.find(std::string("  ") + command + " "), std::string::npos);
        const Result help = run({command, "--help"});
        EXPECT_EQ(help.status, 0);
        // rfind from position 0 is a starts-with test.
        EXPECT_EQ(help.out.rfind(std::string("Usage: tagwell ") + command, 0), 0u);
        // Help goes only to standard output.
        EXPECT_EQ(help.err, "");
    }
    const Result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("tagwell ", 0), 0u);
}

TEST(Program, BadInputIsAUsageErrorWithAMessageAndNoData)
{
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "tagwell: no command given"},
        {{"fetch", Demo}, "tagwell: 'fetch' is not a command"},
        {{"read", Demo, "Static.Long", "--bogus"}, "tagwell: read: unknown option '--bogus'"},
        {{"read", Demo}, "tagwell: read: needs at least 2 operands"},
        {{"read", Demo, ""}, "tagwell: read: an ITEMID is empty"},
        {{"read", Demo, "Static\nLong"}, "contains a control character"},
        {{"write", Demo, "Static.Long"}, "tagwell: write: 'Static.Long' is not ITEMID=VALUE"},
        {{"write", Demo, "Static.Long=[1,2"}, "is malformed: the '[' is not closed"},
        {{"write", Demo, "Static.Long=\"open"}, "is malformed: the quote is not closed"},
        {{"write", Demo, "Static.Long=abc"}, "VALUE 'abc' is not a whole number, as a Long item needs"},
        {{"write", Demo, "Static.Arrays.LongArray=7"}, "is not an array such as [1,2,3]"},
        {{"watch", Demo, "Static.Long", "--count", "many"}, "--count wants a whole number"},
        {{"watch", Demo, "Static.Long", "--deadband", "150"}, "--deadband wants a number from 0 to 100"},
        {{"browse", Demo, "--access", "all"}, "--access wants read, write or readwrite"},
        {{"status", Demo, "--timeout", "0"}, "--timeout wants a number"},
        {{"read", Demo, "Bulk.Tag1", "--sim-bulk", "-3"}, "--sim-bulk wants a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case must end with status 2, nothing on standard output, and both the message and
        // the hint on standard error.
        const Result result = run(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Try 'tagwell"), std::string::npos) << result.err;
    }
}

TEST(Program, ServersListsTheSimulatorsInTextAndJson)
{
    const Result text = run({"servers"});
    EXPECT_EQ(text.status, 0);
    // The text form is a padded heading followed by one row per server.
    EXPECT_EQ(text.lines().at(0), "SERVER                        CLASS ID");
    EXPECT_EQ(text.lines().at(1), "ICONICS.Simulator.1           {2C6F3B8E-51A4-4F0B-9D7E-6A1C0B3E7D01}");
    const Result json = run({"servers", "--json"});
    EXPECT_EQ(json.status, 0);
    const auto lines = jsonLines(json);
    // The JSON form has no heading, only one line per server, three here.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].at("server"), "\"Tagwell.NoBrowserSimulator.1\"");
    // A node that cannot be reached ends with status 3, the no-connection status these tests use
    // throughout.
    EXPECT_EQ(run({"servers", "--node", "UNREACHABLE-NODE"}).status, 3);
}

TEST(Program, StatusInTextAndJson)
{
    const Result json = run({"status", Demo, "--json"});
    EXPECT_EQ(json.status, 0);
    const auto lines = jsonLines(json);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].at("state"), "1");
    EXPECT_EQ(lines[0].at("stateText"), "\"SERVER RUNNING - NORMAL\"");
    EXPECT_TRUE(std::regex_match(lines[0].at("startTime"), IsoUtc));
    EXPECT_TRUE(std::regex_match(lines[0].at("currentTime"), IsoUtc));
    EXPECT_EQ(lines[0].at("vendor"), "\"Tagwell Simulation Server\"");
    EXPECT_EQ(lines[0].at("version"), "\"1.0.1\"");
    // The text form still reads the status when --node localhost and a timeout are given.
    const Result text = run({"status", Demo, "--node", "localhost", "--timeout", "5"});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("State         1 SERVER RUNNING - NORMAL\n"), std::string::npos) << text.out;
}

TEST(Program, BrowseWithEachOption)
{
    const struct {
        std::vector<std::string> options;
        const char* firstItem;
        size_t entries;
    } cases[] = {
        {{}, "SimulatePLC", 4},
        {{"--branch", "SimulatePLC.PHASED"}, "SimulatePLC.PHASED.Ramp1", 5},
        {{"--branch", "Static", "--flat", "--filter", "*Long*"}, "Static.Long", 7},
        {{"--flat", "--type", "Boolean", "--branch", "SimulatePLC.BOOL"}, "SimulatePLC.BOOL.In1", 4},
        {{"--branch", "Access", "--access", "write"}, "Access.WriteOnly", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstItem);
        std::vector<std::string> args{"browse", Demo};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result text = run(args);
        EXPECT_EQ(text.status, 0);
        // The text output adds one heading line to the entries.
        EXPECT_EQ(text.lines().size(), c.entries + 1);
        args.push_back("--json");
        const Result json = run(args);
        EXPECT_EQ(json.status, 0);
        const auto lines = jsonLines(json);
        // The JSON output has exactly one line per entry.
        ASSERT_EQ(lines.size(), c.entries);
        EXPECT_EQ(lines[0].at("item"), quoted(c.firstItem));
        // Every entry is a leaf or a branch; only the first line is checked.
        EXPECT_TRUE(lines[0].at("kind") == "\"leaf\"" || lines[0].at("kind") == "\"branch\"");
        EXPECT_TRUE(lines[0].count("name"));
    }
}

TEST(Program, ReadFromCacheAndDeviceInTextAndJsonWithFailedItems)
{
    // The same checks hold reading from the cache and, with --device, from the device.
    for (const bool device : {false, true}) {
        std::vector<std::string> args{"read", Demo, "SimulatePLC.PHASED.Ramp2", "Static.Arrays.DoubleArray", "--json"};
        if (device)
            args.push_back("--device");
        const Result json = run(args);
        EXPECT_EQ(json.status, 0);
        const auto lines = jsonLines(json);
        ASSERT_EQ(lines.size(), 2u);
        expectGoodValueLine(lines[0], "SimulatePLC.PHASED.Ramp2", "5");
        expectGoodValueLine(lines[1], "Static.Arrays.DoubleArray", "8197");
        // A double array is printed as a JSON array.
        EXPECT_EQ(lines[1].at("value"), "[0.25,0.5,0.75]");
    }
    const Result failed = run({"read", Demo, "Static.Short", "No.Such.Item", "--json"});
    // One failed item makes the status 1, while the good item is still printed.
    EXPECT_EQ(failed.status, 1);
    const auto lines = jsonLines(failed);
    ASSERT_EQ(lines.size(), 2u);
    // The error code is a quoted hex string, with a message beside it.
    EXPECT_EQ(lines[1].at("error"), "\"0xC0040007\"");
    EXPECT_TRUE(lines[1].count("message"));
    const Result text = run({"read", Demo, "Static.Short", "No.Such.Item"});
    EXPECT_EQ(text.status, 1);
    // In text the failed item goes to standard error, leaving the heading and one row on standard
    // output.
    EXPECT_EQ(text.lines().size(), 2u);
    EXPECT_NE(text.lines().at(1).find("Static.Short  -12"), std::string::npos);
    EXPECT_EQ(text.err, "tagwell: No.Such.Item: the server has no item of this ID (0xC0040007)\n");
}

TEST(Program, WriteSynchronouslyAndAsynchronouslyInTextAndJson)
{
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "async" : "sync");
        std::vector<std::string> args{"write", Demo, "Static.Double=-1.5", "Static.Arrays.StringArray=[a,\"b,c\"]",
                                      "Access.ReadOnly=5", "--json"};
        if (async)
            args.push_back("--async");
        const Result json = run(args);
        // The write to Access.ReadOnly fails, so the status is 1 although the other two writes
        // succeed.
        EXPECT_EQ(json.status, 1);
        const auto lines = jsonLines(json);
        // One line per item, in the order given.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].at("value"), "-1.5");
        EXPECT_EQ(lines[0].at("type"), "5");
        // The quoted element keeps its comma and becomes one string of the array.
        EXPECT_EQ(lines[1].at("value"), "[\"a\",\"b,c\"]");
        EXPECT_EQ(lines[2].at("error"), "\"0xC0040006\"");
    }
    const Result text = run({"write", Demo, "Static.Boolean=false", "--async"});
    EXPECT_EQ(text.status, 0);
    // A boolean is printed as false with its type name.
    EXPECT_EQ(text.lines(), (std::vector<std::string>{"ITEM            VALUE  TYPE", "Static.Boolean  false  Boolean"}));
}

TEST(Program, PropsInTextAndJson)
{
    const Result json = run({"props", Demo, "SimulatePLC.PHASED.Ramp1", "--json"});
    EXPECT_EQ(json.status, 0);
    const auto lines = jsonLines(json);
    // The first of at least six properties has ID 1.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0].at("id"), "1");
    EXPECT_EQ(lines[0].at("name"), "\"Item Canonical DataType\"");
    EXPECT_EQ(lines[0].at("value"), "5");
    const Result text = run({"props", Demo, "SimulatePLC.PHASED.Ramp1"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.lines().at(0), "ID   NAME                     VALUE");
    // An unknown item ends with status 1.
    EXPECT_EQ(run({"props", Demo, "No.Such.Item"}).status, 1);
}

TEST(Program, WatchUntilACountOrATimeWithRateAndDeadbandInTextAndJson)
{
    const Result counted = run({"watch", Demo, "SimulatePLC.RAMP.Double", "SimulatePLC.RAMP.Long", "--rate", "50",
                                "--count", "7", "--json"});
    EXPECT_EQ(counted.status, 0);
    const auto lines = jsonLines(counted);
    // --count 7 with two items gives seven lines in all, not seven per item.
    ASSERT_EQ(lines.size(), 7u);
    expectGoodValueLine(lines[0], "SimulatePLC.RAMP.Double", "5");
    // The rate and deadband are only checked to be accepted; the run ends after half a second.
    const Result timed = run({"watch", Demo, "SimulatePLC.RAMP.Float", "--rate", "100", "--deadband", "0.5",
                              "--for", "0.5"});
    EXPECT_EQ(timed.status, 0);
    // The text form starts with its heading.
    EXPECT_EQ(timed.lines().at(0).rfind("ITEM", 0), 0u);
    // At least one row beneath the heading.
    EXPECT_GE(timed.lines().size(), 2u);
}

TEST(Program, WatchEndsWithSuccessOnSigintAndSigterm)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        ChildProcess child({"watch", Demo, "SimulatePLC.RAMP.Double", "--rate", "20", "--json"});
        // The first newline shows watch is running and printing before the signal arrives.
        ASSERT_TRUE(child.awaitOutput("\n"));
        child.signal(signal);
        const Result result = child.finish();
        EXPECT_FALSE(result.hung);
        // Status 0 and no signal: the program handled the signal and ended normally.
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.signal, 0);
        // A line cut off by the signal would give no fields, and at would throw.
        for (const std::string& line : result.lines())
            EXPECT_EQ(jsonFields(line).at("item"), "\"SimulatePLC.RAMP.Double\"");
    }
}

TEST(Program, ServersThatCannotBeReachedEndWithNoConnection)
{
    // Three ways to name a server that cannot be connected: an unknown name, an unreachable node
    // and a class ID.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"status", "No.Such.Server"},
             {"read", Demo, "Static.Long", "--node", "UNREACHABLE-NODE"},
             {"watch", "{00000000-0000-0000-0000-000000000000}", "X"}}) {
        SCOPED_TRACE(args[1]);
        const Result result = run(args);
        // Each ends with status 3 and the message on standard error only.
        EXPECT_EQ(result.status, 3);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("cannot connect to"), std::string::npos) << result.err;
    }
}

TEST(Program, AServerThatNeverAnswersEndsWithNoConnectionWithinTheTimeout)
{
    // A listener that takes connections and never says a word.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system pick a free port; getsockname reads it back for the URL.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string url = "opc.tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/silent";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"status", url, "--timeout", "1"}, {"read", url, "ns=2;s=X", "--timeout", "1", "--json"}}) {
        SCOPED_TRACE(args[0]);
        const Result result = run(args);
        EXPECT_FALSE(result.hung);
        EXPECT_EQ(result.status, 3);
        EXPECT_EQ(result.out, "");
        // The message names the URL that failed.
        EXPECT_NE(result.err.find(url), std::string::npos) << result.err;
    }
    ::close(listener);
}

TEST(Program, SimulatedBulkTagsAreThereOnlyWhenAskedFor)
{
    // --sim-bulk 2500 adds Bulk.Tag1 to Bulk.Tag2500, so the last of them can be read.
    const Result result = run({"read", Demo, "Bulk.Tag1", "Bulk.Tag2500", "--sim-bulk", "2500", "--json"});
    EXPECT_EQ(result.status, 0);
    const auto lines = jsonLines(result);
    ASSERT_EQ(lines.size(), 2u);
    expectGoodValueLine(lines[1], "Bulk.Tag2500", "5");
    // Without the option the bulk tags do not exist and the read fails with status 1.
    EXPECT_EQ(run({"read", Demo, "Bulk.Tag1"}).status, 1);
}
