// Configuration files without widgets: a plain host loads a file into the
// object layer on the simulator and writes one, hears each server, group and
// item as it joins, and gets the log lines, one hint and every report.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "PlainConfigHost.h"
#include "automation/sim/SimServer.h"
#include "automation/sim/SimulationBackend.h"
#include "core/ConfigBuilder.h"
#include "core/ConfigFile.h"
#include "core/PendingMessages.h"
#include "core/cOPCItem.h"
#include "platform/ManualDispatcher.h"
#include "platform/PrivateProfile.h"
#include "platform/RecordingMessageBoxService.h"
#include "platform/Services.h"
#include "platform/Variant.h"

namespace tagwell::test {
namespace {

constexpr const char* Demo = SimulationBackend::DemoProgId;

// Each test gets its own temporary folder, named by process id and test name, so runs and tests
// never share files. built holds what ConfigBuilder made, and loaded holds what a load produced.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dispatcher::install(&clock);
        Services::installMessageBox(&boxes);
        SimulationBackend::shared()->reset();
        PendingMessages::Clear();
        folder = std::filesystem::temp_directory_path() /
                 ("tagwell-configfile-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // The servers are dropped before the folder is removed and the services are uninstalled.
        built.servers.clear();
        loaded.servers.clear();
        std::filesystem::remove_all(folder);
        PendingMessages::Clear();
        Services::installMessageBox(nullptr);
        Dispatcher::install(nullptr);
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }
    std::string writeFile(const std::string& name, const std::string& text) const
    {
        // Binary mode writes the bytes exactly, with no line-end translation, which the tests on
        // CR and LF depend on.
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    static std::string readFile(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string demoFile(const std::string& rest)
    {
        // This gives a header for one server on the demo ProgID with one group. The caller appends
        // the group's section.
        return std::string("[Header]\nServers=1\n[Server 0]\nProgID=") + Demo + "\nGroups=1\n" + rest;
    }

    // The configuration a host holds, as lines: servers, groups with name,
    // rate, dead band and state, items with every setting a file keeps.
    static std::vector<std::string> describe(const PlainConfigHost& host)
    {
        std::vector<std::string> lines;
        for (const auto& server : host.servers) {
            lines.push_back("server " + server->GetServerName());
            for (auto& group : server->GetOPCServerGroupCollection()) {
                int32_t rate = 0;
                float deadband = 0;
                bool active = false, subscribed = false;
                // The getter results are not checked: if a getter fails, its value stays 0 or
                // false in the line.
                group.value->GetGroupUpdateRate(rate);
                group.value->GetGroupDeadBand(deadband);
                group.value->GetGroupActiveState(active);
                group.value->GetGroupSubscribed(subscribed);
                std::ostringstream line;
                line << " group " << group.value->GetGroupName() << " " << rate << " " << deadband
                     << (active ? " active" : "") << (subscribed ? " subscribed" : "");
                lines.push_back(line.str());
                for (auto& entry : group.value->GetOPCGroupItemsCollection()) {
                    cOPCItem& item = *entry.value;
                    std::ostringstream row;
                    row << "  " << item.GetItemID() << " active=" << item.GetItemActiveState()
                        << " logged=" << item.GetItemLogged() << " updated=" << item.GetItemDisplayUpdates()
                        << " [" << item.GetItemAlias() << "] [" << item.GetItemCustomTag1() << "] ["
                        << item.GetItemCustomTag2() << "] type=" << item.GetItemDataType(cOPCItem::ReadStored);
                    lines.push_back(row.str());
                }
            }
        }
        return lines;
    }

    ManualDispatcher clock;
    RecordingMessageBoxService boxes;
    std::filesystem::path folder;
    PlainConfigHost built;
    PlainConfigHost loaded;
};

TEST_F(ConfigFileTest, AHostWithoutWidgetsSavesAndLoadsServersGroupsItemsAndTheirSettings)
{
    ConfigBuilder builder(built);
    for (int s = 0; s < 2; ++s) {
        std::string node;
        int16_t id = -1;
        const auto server = builder.AddServer(Demo, node, id);
        ASSERT_NE(server, nullptr);
        // Rates 250 and 251 and a dead band of 2.5. The first group is made active and the second
        // subscribed, so the two get different state suffixes.
        const auto group = builder.AddGroup(server, "Line " + std::to_string(s), 250 + s, 2.5f, s == 0, s == 1);
        ASSERT_NE(group, nullptr);
        std::string key;
        ASSERT_NE(builder.AddItem(group, {"SimulatePLC.PHASED.Ramp1", 0, false, true, false, "Feed", "Unit 4", ""}, key), nullptr);
        ASSERT_NE(builder.AddItem(group, {"SimulatePLC.BOOL.In1", 0, true, false, true, "", "", "last"}, key), nullptr);
    }
    const std::string file = path("plant.ini");
    // The file is written from built and read into the separate loaded host, so the comparison
    // covers a full round trip.
    ASSERT_TRUE(ConfigFile::Write(built.servers, "Plant", file));

    ASSERT_TRUE(ConfigFile::Load(file, loaded));

    std::vector<std::string> expected = describe(built);
    for (std::string& line : expected) {
        // Loaded groups are active and subscribed, whatever they were.
        if (line.rfind(" group ", 0) == 0) {
            line = line.substr(0, line.find(" active") == std::string::npos ? line.find(" subscribed")
                                                                            : line.find(" active"));
            line += " active subscribed";
        }
    }
    EXPECT_EQ(describe(loaded), expected);
    // The configuration name is stored under the Header section.
    EXPECT_EQ(PrivateProfile::ReadString(file, "Header", "ConfigurationName").value_or(""), "Plant");
}

TEST_F(ConfigFileTest, TheHostHearsEachJoinInFileOrderWithItsLogLines)
{
    // The second item does not exist in the simulator. Its flags use 1 and 0 where the first uses
    // True and False.
    const std::string file = writeFile(
        "one.ini", demoFile("[Group 1 0]\nGroupName=Line\nUpdateRate=100\nDeadband=1.5\nItems=2\n"
                            "Item1=SimulatePLC.PHASED.Ramp1\nActive1=True\nLogged1=False\nUpdated1=True\n"
                            "Item2=No.Such.Item\nActive2=1\nLogged2=0\nUpdated2=1\n"));

    ASSERT_TRUE(ConfigFile::Load(file, loaded));

    // The refused item gets a "refused" call, yet the group's "loaded" call still carries 2, the
    // Items count of the file.
    EXPECT_EQ(loaded.calls, (std::vector<std::string>{"clear", std::string("server Server 0 ") + Demo,
                                                      "group Group 1 0 Line of Server 0", "loading Group 1 0",
                                                      "item Item 1 SimulatePLC.PHASED.Ramp1",
                                                      "refused No.Such.Item", "loaded Group 1 0 2", "completed"}));
    EXPECT_EQ(loaded.log, (std::vector<std::string>{
                              std::string("New Server connection to ") + Demo + " on node Local",
                              "Group Line added; Update Rate = 100, Deadband = 1.5, Active state = True",
                              "Item SimulatePLC.PHASED.Ramp1 added", "Unable to add Item No.Such.Item"}));
}

TEST_F(ConfigFileTest, ALoadShowsOneHintAndHandsEveryReportToTheHost)
{
    // The header claims 50 servers but there are no server sections, so every one of the 50
    // attempts fails.
    const std::string file = writeFile("many.ini", "[Header]\nServers=50\n");

    ASSERT_TRUE(ConfigFile::Load(file, loaded));

    EXPECT_EQ(loaded.hints.size(), 1u);
    EXPECT_EQ(loaded.pending.size(), 50u);
    EXPECT_EQ(PendingMessages::Count(), 0u) << "the host decides where reports go";
    EXPECT_TRUE(boxes.shown.empty()) << "nor does the load open boxes itself";
    // Failed attempts still use up indices, so the host's next index is 50.
    EXPECT_EQ(loaded.nextIndex, 50) << "every attempt takes a number";
}

TEST_F(ConfigFileTest, APathWithoutAFileFailsBeforeTheHostDropsAnything)
{
    const std::string tooLarge = writeFile("huge.ini", "[Header]\nServers=1\n");
    // The file exists but is over PrivateProfile's limit. It must be refused like a missing file,
    // a directory or an empty path.
    std::filesystem::resize_file(tooLarge, PrivateProfile::MaximumFileSize + 1);  // sparse: no disk space
    for (const std::string& missing : {path("none.ini"), folder.string(), std::string(), tooLarge}) {
        EXPECT_FALSE(ConfigFile::Load(missing, loaded)) << missing;
        // No calls means the host was never even told to clear.
        EXPECT_TRUE(loaded.calls.empty()) << missing;
    }
}

TEST_F(ConfigFileTest, AHostThatCannotCompleteFailsTheLoad)
{
    // Even a header-only file fails when the host will not complete, and the host still sees
    // "clear" and then "completed".
    loaded.completes = false;

    EXPECT_FALSE(ConfigFile::Load(writeFile("empty.ini", "[Header]\n"), loaded));
    EXPECT_EQ(loaded.calls, (std::vector<std::string>{"clear", "completed"}));
}

TEST_F(ConfigFileTest, TextsKeepTheirBytesWhateverTheirCodePage)
{
    const std::string itemId = "Temp\xE9rature.Tag1";
    // The tag is added to the simulator so the non-ASCII item id resolves. Every non-ASCII byte in
    // the id, group name and alias must come back unchanged after a load and a save.
    SimulationBackend::shared()->server(Demo).addGeneratedTags("Temp\xE9rature", 1, SimSignal::Ramp);
    const std::string file = writeFile(
        "latin1.ini", demoFile("[Group 1 0]\nGroupName=Halle \xC4\nUpdateRate=100\nDeadband=0\nItems=1\nItem1=" +
                               itemId + "\nActive1=True\nLogged1=False\nUpdated1=True\nAlias1=Caf\xE9\n"));
    ASSERT_TRUE(ConfigFile::Load(file, loaded));
    // The item join is call 4, after clear, server, group and loading.
    ASSERT_EQ(loaded.calls.at(4), "item Item 1 " + itemId);

    const std::string saved = path("saved.ini");
    ASSERT_TRUE(ConfigFile::Write(loaded.servers, "x", saved));
    EXPECT_EQ(PrivateProfile::ReadString(saved, "Group 1 0", "GroupName").value_or(""), "Halle \xC4");
    EXPECT_EQ(PrivateProfile::ReadString(saved, "Group 1 0", "Item1").value_or(""), itemId);
    EXPECT_EQ(PrivateProfile::ReadString(saved, "Group 1 0", "Alias1").value_or(""), "Caf\xE9");
}

// One configuration as the program that made the format writes it: CR LF,
// sections and keys in writing order, text in a Western code page.
std::string originalFile(const std::string& lineEnd)
{
    // The content is fixed and only the line ending varies, so each case differs from the original
    // in one way.
    const std::vector<std::string> lines = {
        "[Header]", "ConfigurationName=Plant A", "Servers=1",
        "[Server 0]", std::string("ProgID=") + Demo, "Node=", "Groups=2",
        "[Group 1 0]", "GroupName=Line 1", "UpdateRate=100", "Deadband=2", "Items=2",
        "Item1=SimulatePLC.PHASED.Ramp1", "Active1=True", "Logged1=False", "Updated1=True",
        "Alias1=Caf\xE9", "CustomTag11=Unit 4", "CustomTag21=",
        "Item2=SimulatePLC.BOOL.In1", "Active2=False", "Logged2=True", "Updated2=False",
        "Alias2=", "CustomTag12=", "CustomTag22=\xB0" "C",
        "[Group 1 1]", "GroupName=Line 2", "UpdateRate=250", "Deadband=0", "Items=0",
    };
    std::string text;
    for (const std::string& line : lines)
        text += line + lineEnd;
    return text;
}

TEST_F(ConfigFileTest, AFileLoadedAndSavedAgainIsWrittenAsTheProgramOfTheFormatWritesIt)
{
    // A file in UTF-16 is text in Unicode: its Western letters come back in
    // UTF-8.
    std::string inUtf16 = "\xFF\xFE";
    // Each byte becomes one little-endian 16-bit unit after the FF FE mark. The expected save
    // replaces those two non-ASCII texts with their UTF-8 encodings.
    for (const char c : originalFile("\r\n")) {
        inUtf16 += c;
        inUtf16 += '\0';
    }
    std::string inUtf8 = originalFile("\r\n");
    inUtf8.replace(inUtf8.find("Caf\xE9"), 4, "Caf\xC3\xA9");
    inUtf8.replace(inUtf8.find("\xB0" "C"), 2, "\xC2\xB0" "C");

    // written defaults to the CR LF original. Only the UTF-16 case expects different bytes.
    struct Case { const char* name; std::string file; std::string written = originalFile("\r\n"); };
    // The hand-written file has a BOM, a comment, sections out of order, mixed-case names, spaces
    // and tabs around "=", quoted values, leading zeros and "+", and no Node or empty keys. It
    // must still save byte for byte as the original.
    const Case cases[] = {
        {"the program's own file", originalFile("\r\n")},
        {"UTF-16 with a byte-order mark", inUtf16, inUtf8},
        {"line feeds", originalFile("\n")},
        {"CR CR LF", originalFile("\r\r\n")},
        {"carriage returns alone, no end at the end", originalFile("\r").substr(0, originalFile("\r").size() - 1)},
        {"written by hand",
         "\xEF\xBB\xBF; plant A\r\n"
         "[ group 1 1 ]\n  updaterate = 250 \n deadband\t=\t0\nGROUPNAME=\"Line 2\"\n"
         "[Group 1 0]\nItems=02\nDeadband=+2\nUpdateRate=0100\nGroupName=Line 1\n"
         "active2=false\nlogged2=-1\nupdated2=0\ncustomtag22='\xB0" "C'\nItem2 = SimulatePLC.BOOL.In1\n"
         "Item1=SimulatePLC.PHASED.Ramp1\nActive1=TRUE\nLogged1=0\nUpdated1=1\nAlias1=Caf\xE9\n"
         "CustomTag11=Unit 4\n\n"
         "[SERVER 0]\ngroups=2\nprogid=" + std::string(Demo) + "\n"
         "[header]\nservers=1\n"},
    };
    for (const Case& c : cases) {
        // A fresh host per case keeps servers from one case out of the next.
        PlainConfigHost host;
        ASSERT_TRUE(ConfigFile::Load(writeFile("in.ini", c.file), host)) << c.name;
        const std::string saved = path("out.ini");
        ASSERT_TRUE(ConfigFile::Write(host.servers, "Plant A", saved)) << c.name;
        EXPECT_EQ(readFile(saved), c.written) << c.name;
    }
}

TEST_F(ConfigFileTest, NumbersAndFlagsAreReadAsTheyAreWrittenAndNothingElse)
{
    // The group's update rate and dead band and its one item's Active flag
    // as stored; what the load gives (nothing: the load fails at the group,
    // or at the item when the rate and band are good).
    struct Case { const char* rate; const char* deadband; const char* active; bool loads; int32_t loadedRate;
                  float loadedDeadband; bool loadedActive; };
    // Traced: "1E3" gives 1000, while "250.5" gives 250 and "251.5" gives 252, so halves round to
    // even. "-1" is true, "0.0" false, and quotes are stripped. Hex, units, 2147483648 (past
    // int32), empty text, a comma decimal, inf, nan, 1e39, hex floats, "yes", "" and "Truex" all
    // fail.
    const Case cases[] = {
        {"100", "2.5", "True", true, 100, 2.5f, true},
        {" +0100 ", "+2.5", " false ", true, 100, 2.5f, false},
        {"1E3", ".5", "-1", true, 1000, 0.5f, true},
        {"250.5", "5.", "0", true, 250, 5.0f, false},
        {"251.5", "1e-2", "0.0", true, 252, 0.01f, false},
        {"\"100\"", "'2'", "\"TRUE\"", true, 100, 2.0f, true},
        {"0x64", "0", "True", false},
        {"100ms", "0", "True", false},
        {"2147483648", "0", "True", false},
        {"", "0", "True", false},
        {"100", "2,5", "True", false},
        {"100", "inf", "True", false},
        {"100", "nan", "True", false},
        {"100", "1e39", "True", false},
        {"100", "0x1p3", "True", false},
        {"100", "0", "yes", false},
        {"100", "0", "", false},
        {"100", "0", "Truex", false},
        {"100", "0", "inf", false},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.rate) + " / " + c.deadband + " / " + c.active;
        PlainConfigHost host;
        const std::string file = writeFile(
            "numbers.ini", demoFile(std::string("[Group 1 0]\nGroupName=G\nUpdateRate=") + c.rate +
                                    "\nDeadband=" + c.deadband + "\nItems=1\nItem1=SimulatePLC.PHASED.Ramp1\n"
                                    "Active1=" + c.active + "\nLogged1=False\nUpdated1=True\n"));
        EXPECT_EQ(ConfigFile::Load(file, host), c.loads) << name;
        // A failing case checks only that Load returned false.
        if (!c.loads)
            continue;
        ASSERT_EQ(host.servers.size(), 1u) << name;
        auto& groups = host.servers[0]->GetOPCServerGroupCollection();
        ASSERT_EQ(groups.count(), 1u) << name;
        cOPCGroup& group = *groups.begin()->value;
        int32_t rate = 0;
        // The dead band starts at -1 so a getter that writes nothing cannot pass as 0.
        float deadband = -1;
        ASSERT_TRUE(group.GetGroupUpdateRate(rate) && group.GetGroupDeadBand(deadband)) << name;
        EXPECT_EQ(rate, c.loadedRate) << name;
        EXPECT_EQ(deadband, c.loadedDeadband) << name;
        ASSERT_EQ(group.GetOPCGroupItemsCollection().count(), 1u) << name;
        EXPECT_EQ(group.GetOPCGroupItemsCollection().begin()->value->GetItemActiveState(), c.loadedActive) << name;
    }
}

TEST_F(ConfigFileTest, AGroupOfMoreItemsThanASixteenBitCountSavesAndLoadsBackWhole)
{
    // 32768 is one past the largest 16-bit signed value, so the count must not be held in 16 bits
    // anywhere on the way.
    constexpr int32_t Items = 32768;
    SimulationBackend::shared()->server(Demo).addGeneratedTags("Big", Items, SimSignal::Ramp);
    std::string file = demoFile("[Group 1 0]\nGroupName=Big\nUpdateRate=1000\nDeadband=0\nItems=" +
                                std::to_string(Items) + "\n");
    for (int32_t i = 1; i <= Items; ++i) {
        const std::string n = std::to_string(i);
        file += "Item" + n + "=Big.Tag" + n + "\nActive" + n + "=False\nLogged" + n + "=False\nUpdated" + n +
                "=False\n";
    }
    ASSERT_TRUE(ConfigFile::Load(writeFile("big.ini", file), loaded));
    ASSERT_EQ(loaded.servers.size(), 1u);
    cOPCGroup& group = *loaded.servers[0]->GetOPCServerGroupCollection().begin()->value;
    ASSERT_EQ(group.GetOPCGroupItemsCollection().count(), size_t(Items));

    const std::string saved = path("saved.ini");
    ASSERT_TRUE(ConfigFile::Write(loaded.servers, "Big", saved));
    // The Items key must hold the full count, "32768".
    EXPECT_EQ(PrivateProfile::ReadString(saved, "Group 1 0", "Items"), std::to_string(Items));
    PlainConfigHost again;
    ASSERT_TRUE(ConfigFile::Load(saved, again));
    EXPECT_EQ(describe(again), describe(loaded));
}

TEST(ConfigFileDeadband, EveryFloatIsWrittenShortestAndReadsBackTheSame)
{
    // These are shortest decimal forms. Small values use a capital E and a two-digit exponent, as
    // in "1E-05".
    const std::pair<float, const char*> named[] = {{2.5f, "2.5"},         {2.0f, "2"},     {0.0f, "0"},
                                                   {12.345678f, "12.345678"}, {0.1f, "0.1"}, {1e-5f, "1E-05"},
                                                   {100.0f, "100"},       {33.333332f, "33.333332"}};
    for (const auto& [value, text] : named)
        EXPECT_EQ(ConfigFile::DeadbandText(value), text) << value;

    // A spread of floats, most of which need eight or nine digits: each reads
    // back the same and has no more significant digits than the shortest
    // form the standard library finds.
    const auto significantDigits = [](std::string text) {
        // The exponent, point, sign, leading zeros and trailing zeros are dropped: "33.333332"
        // counts 8, "100" counts 1 and "1E-05" counts 1. All zeros count as 1.
        text = text.substr(0, text.find_first_of("eE"));
        text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
        const size_t first = text.find_first_not_of("-0");
        const size_t last = text.find_last_not_of('0');
        return first == std::string::npos ? size_t(1) : last - first + 1;
    };
    uint32_t seed = 1;
    for (int n = 0; n < 20000; ++n) {
        // A fixed linear congruential step gives the same 20000 values on every run.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits over 2^24 give a value in [0, 1) that a float holds exactly, scaled to
        // [0, 100).
        const float value = float(seed >> 8) / float(1u << 24) * 100.0f;
        const std::string text = ConfigFile::DeadbandText(value);
        // The text read back as a 4-byte float must equal the value exactly.
        ASSERT_EQ(Variant(text).toR4(), value) << text;
        char shortest[32];
        // to_chars without a format gives the shortest text that reads back to the same float, so
        // DeadbandText may match its digit count but never exceed it.
        const auto end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
        ASSERT_LE(significantDigits(text), significantDigits(std::string(shortest, end)))
            << text << " against " << std::string(shortest, end);
    }
}

}  // namespace
}  // namespace tagwell::test
