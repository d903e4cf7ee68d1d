// The command-line client (and through it the object layer) against OPC UA
// servers whose settings differ from the test server's defaults: tiny
// operation limits, a small transport, namespaces before the test namespace,
// endpoints that advertise a host name the client cannot resolve, an
// anonymous user token under another policy id, Browse answers cut short per
// node with few continuation points, and operation limits enforced but not
// announced. Each setting runs one server; every command of the table runs
// against it and must give the same exact values as on any other server.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestServerProcess.h"
#include "tests/cli/program/ChildProcess.h"
#include "tests/cli/program/CsvText.h"
#include "tests/cli/program/JsonLine.h"

namespace tagwell::test {
namespace {

using Result = ChildProcess::Result;
using Fields = std::map<std::string, std::string>;

constexpr const char* TestNamespace = "urn:tagwell:test-server";
constexpr int BulkCount = 1000;  // a Bulk folder too large for the small transport's messages

struct Setting {
    const char* name;
    std::vector<std::string> arguments;
    int namespaceIndex;        // of the test namespace
    bool smallTransport;       // answers over 32 kB cannot be sent
};

const Setting Settings[] = {
    {"TinyOperationLimits",
     {"--operation-limits", "read=7,write=3,browse=2,monitored=5,translate=2"}, 2, false},
    {"SmallTransport", {"--buffer-size", "8192", "--max-chunk-count", "4", "--max-message-size", "32768"}, 2, true},
    {"NamespacesBeforeTheTestNamespace", {"--namespaces-before", "3"}, 5, false},
    {"AdvertisedHostDoesNotResolve", {"--advertised-host", "no-such-host.invalid"}, 2, false},
    {"AnonymousPolicyIdOfItsOwn", {"--anonymous-policy-id", "open-to-all"}, 2, false},
    // Three references per node and answer, two continuation points per session.
    {"BrowseAnswersCutShort", {"--max-references-per-node", "3", "--max-browse-continuation-points", "2"}, 2, false},
    // Limits enforced but not announced; fewer nodes per Read than the
    // client reads when it connects.
    {"UnannouncedOperationLimits",
     {"--unannounced-operation-limits", "--operation-limits", "read=5,write=2,browse=2,monitored=3,translate=1"}, 2,
     false},
};

std::string jsonText(const std::string& text) { return "\"" + text + "\""; }

std::vector<Fields> jsonLines(const Result& result)
{
    std::vector<Fields> all;
    for (const std::string& line : result.lines())
        all.push_back(jsonFields(line));
    return all;
}

// The value fields of read, watch and write lines by item.
std::map<std::string, std::string> valuesByItem(const Result& result)
{
    std::map<std::string, std::string> values;
    for (const Fields& line : jsonLines(result))
        if (line.count("item") && line.count("value"))
            values[line.at("item")] = line.at("value");
    return values;
}

std::string describe(const Result& result)
{
    return "exit " + std::to_string(result.status) + (result.hung ? " (hung)" : "") + "\nout:\n" +
           result.out.substr(0, 2000) + "\nerr:\n" + result.err.substr(0, 2000);
}

class UaServerSettingsTest : public testing::TestWithParam<Setting> {
protected:
    void SetUp() override
    {
        if (auto reason = TestServerProcess::unavailableReason())
            GTEST_SKIP() << *reason;
        std::vector<std::string> arguments = {"--bulk", std::to_string(BulkCount), "--interval", "100"};
        arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
        ASSERT_EQ(server.start(TestServerProcess::Options{arguments}), "");
        url = server.endpointUrl();
    }

    // A node id of the test namespace as a user of this server writes it.
    std::string namespacePrefix() const { return "ns=" + std::to_string(GetParam().namespaceIndex); }
    std::string node(const std::string& id) const { return namespacePrefix() + ";s=" + id; }

    Result run(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin() + 1, url);
        return ChildProcess::run(arguments);
    }

    void statusReadAndWriteGiveExactValues();
    void browseListsExactlyAndWhatItPrintsReadsBack();
    void propsWatchAndCollectDeliverEveryItem();
    void aValueTooLargeForTheTransportFailsAlone();
    // Arrays.Large (10,000 Doubles): whole, or on the small transport empty
    // with a bad quality.
    void expectLargeValue(const Fields& line) const;

    TestServerProcess server;
    std::string url;
};

void UaServerSettingsTest::statusReadAndWriteGiveExactValues()
{
    const Result status = run({"status", "--json"});
    ASSERT_EQ(status.status, 0) << describe(status);
    const Fields state = jsonFields(status.lines().at(0));
    EXPECT_EQ(state.at("server"), jsonText(url));
    EXPECT_EQ(state.at("state"), "1");
    EXPECT_EQ(state.at("vendor"), jsonText("Tagwell Tagwell Test Server"));
    EXPECT_EQ(state.at("version"), jsonText("2.5.42"));

    // Items named both ways, more of them than one Read or Write may carry
    // under tiny limits, and a structure.
    const std::string byUri = std::string("nsu=") + TestNamespace + ";s=Scalars.UInt64";
    std::vector<std::string> items = {node("Scalars.UInt32"), byUri, node("Scalars.Range"), node("Arrays.Int64")};
    for (int i = 0; i < 10; ++i)
        items.push_back(node("Bulk.0000" + std::to_string(i)));
    std::vector<std::string> read = {"read"};
    read.insert(read.end(), items.begin(), items.end());
    read.push_back("--json");
    for (const char* source : {"cache", "device"}) {
        SCOPED_TRACE(source);
        std::vector<std::string> arguments = read;
        if (std::string(source) == "device")
            arguments.push_back("--device");
        const Result result = run(arguments);
        ASSERT_EQ(result.status, 0) << describe(result);
        auto values = valuesByItem(result);
        ASSERT_EQ(values.size(), items.size()) << describe(result);
        EXPECT_EQ(values[jsonText(items[0])], "4000000000");
        EXPECT_EQ(values[jsonText(byUri)], "12345678901234567890");
        EXPECT_EQ(values[jsonText(items[2])], "[0,0,0,0,0,0,248,191,0,0,0,0,0,0,4,64]");
        EXPECT_EQ(values[jsonText(items[3])], "[-9223372036854775808,0,9223372036854775807]");
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(values[jsonText(items[4 + size_t(i)])], std::to_string(i)) << i;
    }

    // Writes split by the limits; a refused one stands alone.
    const Result written = run({"write", node("Access.ReadWrite") + "=11", node("Scalars.Int16") + "=-12",
                                std::string("nsu=") + TestNamespace + ";s=Scalars.Double=13.25",
                                node("Access.ReadOnly") + "=1", node("Access.Limited") + "=500",
                                node("Scalars.String") + "=settings", "--json"});
    EXPECT_EQ(written.status, 1) << describe(written);
    std::map<std::string, std::string> errors;
    for (const Fields& line : jsonLines(written))
        if (line.count("error"))
            errors[line.at("item")] = line.at("error");
    EXPECT_EQ(errors, (std::map<std::string, std::string>{{jsonText(node("Access.ReadOnly")), jsonText("0xC0040006")},
                                                          {jsonText(node("Access.Limited")), jsonText("0xC004000B")}}));
    const Result back = run({"read", node("Access.ReadWrite"), node("Scalars.Int16"), node("Scalars.Double"),
                             node("Scalars.String"), "--device", "--json"});
    ASSERT_EQ(back.status, 0) << describe(back);
    EXPECT_EQ(valuesByItem(back), (std::map<std::string, std::string>{{jsonText(node("Access.ReadWrite")), "11"},
                                                                      {jsonText(node("Scalars.Int16")), "-12"},
                                                                      {jsonText(node("Scalars.Double")), "13.25"},
                                                                      {jsonText(node("Scalars.String")), jsonText("settings")}}));
}

void UaServerSettingsTest::browseListsExactlyAndWhatItPrintsReadsBack()
{
    const Result top = run({"browse", "--json"});
    ASSERT_EQ(top.status, 0) << describe(top);
    std::set<std::string> branches;
    for (const Fields& line : jsonLines(top))
        if (line.at("kind") == jsonText("branch"))
            branches.insert(line.at("name"));
    for (const char* folder : {"Scalars", "Arrays", "Analog", "Bulk", "Cycle", "Control"})
        EXPECT_TRUE(branches.count(jsonText(folder))) << folder << "\n" << describe(top);

    // A flat listing of a folder larger than one answer of the small
    // transport, under a per-node cut, with a name filter.
    const Result bulk = run({"browse", "--branch", "Bulk", "--flat", "--filter", "0099*", "--json"});
    ASSERT_EQ(bulk.status, 0) << describe(bulk);
    std::vector<std::string> ids;
    for (const Fields& line : jsonLines(bulk))
        ids.push_back(line.at("item"));
    std::vector<std::string> expected;
    for (int i = 990; i < 1000; ++i)
        expected.push_back(jsonText(node("Bulk.00" + std::to_string(i))));
    EXPECT_EQ(ids, expected);

    // Type and access filters read attributes of several nodes at once.
    const Result analog = run({"browse", "--branch", "Analog", "--type", "Double", "--access", "readwrite", "--json"});
    ASSERT_EQ(analog.status, 0) << describe(analog);
    std::vector<std::string> leaves;
    for (const Fields& line : jsonLines(analog))
        leaves.push_back(line.at("item"));
    EXPECT_EQ(leaves, (std::vector<std::string>{jsonText(node("Analog.Temperature")), jsonText(node("Analog.Setpoint"))}));

    // A branch named by its node id, in either form, lists what its name
    // lists.
    const Result byName = run({"browse", "--branch", "Analog", "--json"});
    ASSERT_EQ(byName.status, 0) << describe(byName);
    for (const std::string& id : {node("Analog"), std::string("nsu=urn:tagwell:test-server;s=Analog")}) {
        const Result byId = run({"browse", "--branch", id, "--json"});
        ASSERT_EQ(byId.status, 0) << id << "\n" << describe(byId);
        EXPECT_EQ(byId.lines(), byName.lines()) << id;
    }

    // Node ids of every kind read back as browse prints them.
    const Result idListing = run({"browse", "--branch", "Ids", "--flat", "--json"});
    ASSERT_EQ(idListing.status, 0) << describe(idListing);
    std::vector<std::string> printed = {"read"};
    for (const Fields& line : jsonLines(idListing))
        printed.push_back(line.at("item").substr(1, line.at("item").size() - 2));
    ASSERT_EQ(printed.size(), 5u) << describe(idListing);
    EXPECT_EQ(printed[1], namespacePrefix() + ";i=5001");
    EXPECT_EQ(printed[2], namespacePrefix() + ";g=1E14849E-3744-470D-8C7B-5F9110C2FA32");
    EXPECT_EQ(printed[3], namespacePrefix() + ";b=VGFnd2VsbA==");
    printed.push_back("--json");
    const Result idValues = run(printed);
    ASSERT_EQ(idValues.status, 0) << describe(idValues);
    auto byId = valuesByItem(idValues);
    for (size_t i = 1; i <= 4; ++i)
        EXPECT_EQ(byId[jsonText(printed[i])], std::to_string(5000 + i)) << printed[i];

    // Every id a flat listing prints reads back.
    const Result scalars = run({"browse", "--branch", "Scalars", "--flat"});
    ASSERT_EQ(scalars.status, 0) << describe(scalars);
    std::vector<std::string> read = {"read"};
    for (const std::string& line : scalars.lines())
        if (line.rfind("ns=", 0) == 0)
            read.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(read.size(), 26u) << describe(scalars);
    read.push_back("--json");
    const Result values = run(read);
    EXPECT_EQ(values.status, 0) << describe(values);
    EXPECT_EQ(valuesByItem(values).size(), read.size() - 2);
}

void UaServerSettingsTest::propsWatchAndCollectDeliverEveryItem()
{
    const Result props = run({"props", node("Analog.Temperature"), "--json"});
    ASSERT_EQ(props.status, 0) << describe(props);
    std::map<std::string, std::string> byId;
    for (const Fields& line : jsonLines(props))
        byId[line.at("id")] = line.at("value");
    EXPECT_EQ(byId["1"], "5");
    EXPECT_EQ(byId["2"], "21.5");
    EXPECT_EQ(byId["100"], jsonText("\u00b0C"));
    EXPECT_EQ(byId["102"], "150");
    EXPECT_EQ(byId["103"], "-50");

    // Every bulk item: many CreateMonitoredItems under tiny limits, first
    // values in more than one Publish answer of the small transport. Their
    // first values all arrive.
    std::vector<std::string> items;
    for (int i = 0; i < BulkCount; ++i) {
        const std::string number = std::to_string(i);
        items.push_back(node("Bulk." + std::string(5 - number.size(), '0') + number));
    }
    items.push_back(node("Scalars.Range"));
    std::vector<std::string> watch = {"watch"};
    watch.insert(watch.end(), items.begin(), items.end());
    const std::string count = std::to_string(items.size());
    watch.insert(watch.end(), {"--count", count, "--rate", "100", "--json"});
    const Result watched = run(watch);
    ASSERT_EQ(watched.status, 0) << describe(watched);
    auto values = valuesByItem(watched);
    ASSERT_EQ(values.size(), items.size()) << describe(watched);
    for (int i = 0; i < BulkCount; ++i)
        EXPECT_EQ(values[jsonText(items[size_t(i)])], std::to_string(i));
    EXPECT_EQ(values[jsonText(items.back())], "[0,0,0,0,0,0,248,191,0,0,0,0,0,0,4,64]");

    // A configuration of the same items, collected for a short while.
    const std::string config = "/tmp/tagwell-settings-" + std::to_string(::getpid()) + ".ini";
    {
        std::ofstream out(config);
        out << "[Header]\nConfigurationName=Settings\nServers=1\n[Server 0]\nProgID=" << url
            << "\nNode=\nGroups=1\n[Group 1 0]\nGroupName=Line\nUpdateRate=100\nDeadband=0\nItems=" << items.size()
            << "\n";
        for (size_t i = 1; i <= items.size(); ++i)
            out << "Item" << i << "=" << items[i - 1] << "\nActive" << i << "=True\nLogged" << i
                << "=True\nUpdated" << i << "=False\n";
    }
    const Result collected = ChildProcess::run({"collect", config, "--for", "2", "--interval", "200"});
    std::remove(config.c_str());
    ASSERT_EQ(collected.status, 0) << describe(collected);
    const CsvText csv = CsvText::parse(collected.out);
    ASSERT_TRUE(csv.valid);
    std::map<std::string, std::string> rows;  // item -> value of its first row
    for (size_t r = 1; r < csv.rows.size(); ++r)
        rows.emplace(csv.rows[r].at(3), csv.rows[r].at(4));
    ASSERT_EQ(rows.size(), items.size()) << describe(collected);
    for (int i = 0; i < BulkCount; ++i)
        EXPECT_EQ(rows[items[size_t(i)]], std::to_string(i));
    EXPECT_EQ(rows[items.back()], "[0,0,0,0,0,0,248,191,0,0,0,0,0,0,4,64]");
}

// A value larger than the transport carries fails alone, with a bad quality;
// the other items of the same read or watch arrive. Elsewhere it reads whole.
void UaServerSettingsTest::aValueTooLargeForTheTransportFailsAlone()
{
    const Result result = run({"read", node("Arrays.Large"), node("Scalars.Int32"), "--device", "--json"});
    ASSERT_EQ(result.status, 0) << describe(result);
    const std::vector<Fields> lines = jsonLines(result);
    ASSERT_EQ(lines.size(), 2u) << describe(result);
    EXPECT_EQ(lines[1].at("value"), "-2000000000");
    expectLargeValue(lines[0]);

    // Its properties: the value with its quality and time, or none of them.
    const Result props = run({"props", node("Arrays.Large"), "--json"});
    ASSERT_EQ(props.status, 0) << describe(props);
    std::map<std::string, std::string> byId;
    for (const Fields& line : jsonLines(props))
        byId[line.at("id")] = line.at("value");
    EXPECT_EQ(byId["1"], "8197");
    EXPECT_EQ(byId["3"], GetParam().smallTransport ? "0" : "192");
    EXPECT_EQ(byId["4"] == "null", GetParam().smallTransport) << byId["4"];

    // Watched along with others, its first value is one notification too
    // large for a Publish answer: the values of that answer are read afresh.
    const Result watched = run({"watch", node("Arrays.Large"), node("Scalars.Int32"), node("Limits.UInt32Max"),
                                "--count", "3", "--rate", "100", "--json"});
    ASSERT_EQ(watched.status, 0) << describe(watched);
    std::map<std::string, Fields> byItem;
    for (const Fields& line : jsonLines(watched))
        byItem[line.at("item")] = line;
    ASSERT_EQ(byItem.size(), 3u) << describe(watched);
    expectLargeValue(byItem[jsonText(node("Arrays.Large"))]);
    EXPECT_EQ(byItem[jsonText(node("Scalars.Int32"))].at("value"), "-2000000000");
    EXPECT_EQ(byItem[jsonText(node("Limits.UInt32Max"))].at("value"), "4294967295");
}

void UaServerSettingsTest::expectLargeValue(const Fields& line) const
{
    if (GetParam().smallTransport) {
        EXPECT_EQ(line.at("value"), "null");
        EXPECT_EQ(line.at("quality"), "0");
    } else {
        EXPECT_EQ(line.at("quality"), "192");
        EXPECT_EQ(line.at("value").substr(0, 13), "[0,0.25,0.5,0");
        EXPECT_EQ(std::count(line.at("value").begin(), line.at("value").end(), ','), 9999);
    }
}

// One server per setting: every command against it.
TEST_P(UaServerSettingsTest, EveryCommandGivesTheSameExactValues)
{
    {
        SCOPED_TRACE("status, read and write");
        statusReadAndWriteGiveExactValues();
    }
    {
        SCOPED_TRACE("browse");
        browseListsExactlyAndWhatItPrintsReadsBack();
    }
    {
        SCOPED_TRACE("props, watch and collect");
        propsWatchAndCollectDeliverEveryItem();
    }
    {
        SCOPED_TRACE("a value too large for the transport");
        aValueTooLargeForTheTransportFailsAlone();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, UaServerSettingsTest, testing::ValuesIn(Settings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tagwell::test
