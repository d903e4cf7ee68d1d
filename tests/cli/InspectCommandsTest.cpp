// servers, status, browse and props, run in this process on the simulator.
#include <gtest/gtest.h>

#include "platform/ComError.h"
#include "tests/cli/CommandFixture.h"

using namespace tagwell;
using namespace tagwell::test;
using cli::ExitStatus;

namespace {
// Gives these command tests their own suite name; setup and output capture come from
// CommandFixture.
class InspectCommands : public CommandFixture {};
}  // namespace

// The simulator offers three servers; the table form adds one heading line to their three rows,
// hence four lines.
TEST_F(InspectCommands, ServersListsEachProgIdWithItsClassIdentifier)
{
    EXPECT_EQ(run({"servers", "--json"}), ExitStatus::Success);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           R"({"server":"ICONICS.Simulator.1","classId":"{2C6F3B8E-51A4-4F0B-9D7E-6A1C0B3E7D01}"})",
                           R"({"server":"Tagwell.FlatSimulator.1","classId":"{2C6F3B8E-51A4-4F0B-9D7E-6A1C0B3E7D02}"})",
                           R"({"server":"Tagwell.NoBrowserSimulator.1","classId":"{2C6F3B8E-51A4-4F0B-9D7E-6A1C0B3E7D03}"})"}));
    clearOutput();
    EXPECT_EQ(run({"servers"}), ExitStatus::Success);
    EXPECT_EQ(lines().front(), "SERVER                        CLASS ID");
    EXPECT_EQ(lines().size(), 4u);
}

// A node added to the simulator lists three servers. Once it is marked unreachable, listing fails
// with NoConnection, prints nothing on standard output and reports the error with its code on
// standard error.
TEST_F(InspectCommands, ServersOfAnotherNodeOrOfOneThatCannotBeReached)
{
    SimulationBackend::shared()->addNode("PLANT7");
    EXPECT_EQ(run({"servers", "--node", "PLANT7", "--json"}), ExitStatus::Success);
    EXPECT_EQ(lines().size(), 3u);
    clearOutput();
    SimulationBackend::shared()->setNodeReachable("PLANT7", false);
    EXPECT_EQ(run({"servers", "--node", "PLANT7"}), ExitStatus::NoConnection);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(err(), "tagwell: servers: cannot list the servers of PLANT7: the computer cannot be reached "
                     "(0x800706BA)\n");
}

// State 4 must come out with its text, and a vendor text holding a comma and quotes must be
// escaped in JSON. A server that has never updated gives null in JSON and "-" in the table. Each
// field is searched for on its own, so their order is not part of the check.
TEST_F(InspectCommands, StatusGivesStateTimesVendorAndVersion)
{
    demo().setServerState(4);
    demo().setVendorInfo("Plant, \"Line\" 1");
    EXPECT_EQ(run({"status", Demo, "--json"}), ExitStatus::Success);
    ASSERT_EQ(lines().size(), 1u);
    const std::string line = lines()[0];
    for (const char* field : {R"("server":"ICONICS.Simulator.1")", R"("state":4)",
                              R"("stateText":"SERVER SUSPENDED, OUT OF SERVICE")",
                              R"("startTime":"2026-01-05T08:00:00.000Z")",
                              R"("currentTime":"2026-01-05T08:00:00.000Z")", R"("lastUpdateTime":null)",
                              R"("vendor":"Plant, \"Line\" 1")", R"("version":"1.0.1")"}) {
        // The whole line is printed on failure, so a missing field can be seen in context.
        EXPECT_NE(line.find(field), std::string::npos) << field << " in " << line;
    }
    clearOutput();
    EXPECT_EQ(run({"status", Demo}), ExitStatus::Success);
    EXPECT_NE(out().find("State         4 SERVER SUSPENDED, OUT OF SERVICE\n"), std::string::npos) << out();
    EXPECT_NE(out().find("Last update   -\n"), std::string::npos);
}

// A refused connection, an unknown server and an unknown node all end as NoConnection; only the
// first message is checked.
TEST_F(InspectCommands, AServerThatRefusesOrIsUnknownIsNoConnection)
{
    demo().faults().refuseConnections(errors::E_FAIL_);
    EXPECT_EQ(run({"status", Demo, "--json"}), ExitStatus::NoConnection);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(err(), "tagwell: status: cannot connect to ICONICS.Simulator.1: the server refused or is not "
                     "available (0x80004005)\n");
    clearOutput();
    EXPECT_EQ(run({"status", "No.Such.Server"}), ExitStatus::NoConnection);
    EXPECT_EQ(run({"status", Demo, "--node", "FARAWAY"}), ExitStatus::NoConnection);
}

// Root branches do not come out in alphabetical order. Inside Static, branches are listed before
// leaves.
TEST_F(InspectCommands, BrowseListsBranchesThenLeavesWhereItStarts)
{
    EXPECT_EQ(run({"browse", Demo, "--json"}), ExitStatus::Success);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           R"({"item":"SimulatePLC","name":"SimulatePLC","kind":"branch"})",
                           R"({"item":"Static","name":"Static","kind":"branch"})",
                           R"({"item":"Access","name":"Access","kind":"branch"})",
                           R"({"item":"Plant","name":"Plant","kind":"branch"})"}));
    clearOutput();
    EXPECT_EQ(run({"browse", Demo, "--branch", "Static"}), ExitStatus::Success);
    EXPECT_EQ(lines()[0], "NAME     KIND    ITEM");
    EXPECT_EQ(lines()[1], "Arrays   branch  Static.Arrays");
    EXPECT_EQ(lines()[2], "Wide     branch  Static.Wide");
    EXPECT_EQ(lines()[4], "Boolean  leaf    Static.Boolean");
}

// Both spellings must reach the same branch, so the --branch lookup ignores letter case and walks
// several levels. An unknown branch is ItemFailed, not a usage error.
TEST_F(InspectCommands, BrowseFindsABranchByItsIdDeepDownAndInAnyLetterCase)
{
    for (const char* branch : {"Plant.Area1.Line2.Tank1", "plant.area1.LINE2.tank1"}) {
        SCOPED_TRACE(branch);
        clearOutput();
        EXPECT_EQ(run({"browse", Demo, "--branch", branch, "--json"}), ExitStatus::Success);
        ASSERT_FALSE(lines().empty());
        EXPECT_NE(lines()[0].find(R"("item":"Plant.Area1.Line2.Tank1.)"), std::string::npos) << lines()[0];
    }
    clearOutput();
    EXPECT_EQ(run({"browse", Demo, "--branch", "Plant.Area9"}), ExitStatus::ItemFailed);
    EXPECT_EQ(err(), "tagwell: browse: ICONICS.Simulator.1 has no branch 'Plant.Area9'\n");
}

// With --flat the filters reach leaves in every sub-branch, so *Array also matches items under
// Static.Wide. --type accepts a type name, its number, or a name in any letter case.
TEST_F(InspectCommands, BrowseFlatFilteredByNameTypeAndAccess)
{
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> items;
    } cases[] = {
        {{"--filter", "*Array"}, {"Static.Arrays.BooleanArray", "Static.Arrays.ByteArray", "Static.Arrays.ShortArray",
                                  "Static.Arrays.LongArray", "Static.Arrays.FloatArray",
                                  "Static.Arrays.DoubleArray", "Static.Arrays.StringArray",
                                  "Static.Wide.ULongArray", "Static.Wide.LongLongArray"}},
        {{"--type", "Float"}, {"Static.Float", "Static.Analog.Temperature"}},
        {{"--type", "8195"}, {"Static.Arrays.LongArray"}},
        {{"--type", "longarray"}, {"Static.Arrays.LongArray"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[1]);
        clearOutput();
        std::vector<std::string> args{"browse", Demo, "--branch", "Static", "--flat", "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(run(args), ExitStatus::Success);
        std::vector<std::string> items;
        for (const std::string& line : lines()) {
            EXPECT_NE(line.find(R"("kind":"leaf")"), std::string::npos);
            // 9 is the length of {"item":" at the start of each JSON line, so the substring is the
            // item ID up to its closing quote.
            items.push_back(line.substr(9, line.find('"', 9) - 9));
        }
        EXPECT_EQ(items, c.items);
    }
    const struct {
        const char* access;
        std::vector<std::string> items;
    } rights[] = {
        {"read", {"Access.ReadOnly", "Access.ReadWrite"}},
        {"write", {"Access.WriteOnly", "Access.ReadWrite"}},
        {"readwrite", {"Access.ReadWrite"}},
    };
    for (const auto& c : rights) {
        SCOPED_TRACE(c.access);
        clearOutput();
        // Read access includes read-write items, as write access does, and readwrite matches only
        // items with both rights.
        EXPECT_EQ(run({"browse", Demo, "--branch", "Access", "--access", c.access}), ExitStatus::Success);
        std::vector<std::string> items;
        for (size_t i = 1; i < lines().size(); ++i)
            items.push_back(lines()[i].substr(lines()[i].rfind(' ') + 1));
        EXPECT_EQ(items, c.items);
    }
}

// A server with only leaves lists them at its root. A server without a browser fails as
// ItemFailed, with a message naming it.
TEST_F(InspectCommands, BrowseOfAFlatServerAndOfOneWithoutBrowser)
{
    EXPECT_EQ(run({"browse", SimulationBackend::FlatProgId, "--json"}), ExitStatus::Success);
    EXPECT_EQ(lines().front(), R"({"item":"Ramp1","name":"Ramp1","kind":"leaf"})");
    clearOutput();
    EXPECT_EQ(run({"browse", SimulationBackend::NoBrowserProgId}), ExitStatus::ItemFailed);
    EXPECT_EQ(err(), "tagwell: browse: Tagwell.NoBrowserSimulator.1 offers no browser\n");
}

// The server is made to refuse connections first, so Usage rather than NoConnection shows that the
// options are rejected before any connection is tried.
TEST_F(InspectCommands, BrowseOptionsAreCheckedBeforeAnyServerIsAsked)
{
    demo().faults().refuseConnections(errors::E_FAIL_);
    EXPECT_EQ(run({"browse", Demo, "--type", "Decimal"}), ExitStatus::Usage);
    EXPECT_NE(err().find("--type wants a data type"), std::string::npos);
    clearOutput();
    EXPECT_EQ(run({"browse", Demo, "--access", "rw"}), ExitStatus::Usage);
    EXPECT_NE(err().find("--access wants read, write or readwrite, not 'rw'"), std::string::npos);
}

TEST_F(InspectCommands, PropsListsEveryPropertyWithIdNameAndValue)
{
    EXPECT_EQ(run({"props", Demo, "Static.Analog.Level", "--json"}), ExitStatus::Success);
    const auto all = lines();
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all[0], R"({"id":1,"name":"Item Canonical DataType","value":5,"type":2})");
    EXPECT_EQ(all[1], R"({"id":2,"name":"Item Value","value":250,"type":5})");
    EXPECT_EQ(all[7], R"({"id":8,"name":"Item EUInfo","value":[0,1000],"type":8197})");
    EXPECT_EQ(all[8], R"({"id":100,"name":"EU Units","value":"m","type":8})");
    clearOutput();
    EXPECT_EQ(run({"props", Demo, "Static.Analog.Level"}), ExitStatus::Success);
    EXPECT_EQ(lines()[0], "ID   NAME                     VALUE");
    EXPECT_EQ(lines()[12], "103  Low EU                   0");
}

// In JSON mode a failed item is a record on standard output, carrying its error code and message.
TEST_F(InspectCommands, PropsOfAnUnknownItemIsAFailedItem)
{
    EXPECT_EQ(run({"props", Demo, "No.Such.Item", "--json"}), ExitStatus::ItemFailed);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           R"({"item":"No.Such.Item","error":"0xC0040007","message":"the server has no item of this ID"})"}));
}
