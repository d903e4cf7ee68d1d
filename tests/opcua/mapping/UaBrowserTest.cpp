// Browsing an OPC UA server through the automation browser: branches and
// leaves from the Objects folder, properties kept out, flat listings that end
// in a cycle, the name/type/access filters, and item IDs that connect.

#include "UaMappingFixture.h"

#include <algorithm>

#include "TcpRelay.h"
#include "platform/ComError.h"

namespace tagwell::test {
namespace {

std::vector<std::string> listing(OPCBrowser& browser)
{
    std::vector<std::string> names;
    for (int32_t i = 1; i <= browser.Count(); ++i)
        names.push_back(browser.Item(i));
    return names;
}

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

bool has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

class UaBrowserTest : public UaMappingTest {
protected:
    void SetUp() override
    {
        UaMappingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        opc = connect();
        browser = opc->CreateBrowser();
        ASSERT_NE(browser, nullptr);
    }

    std::unique_ptr<OPCServer> opc;
    std::shared_ptr<OPCBrowser> browser;
};

TEST_F(UaBrowserTest, BranchesAreNodesWithChildrenAndLeavesAreVariablesWithoutTheirProperties)
{
    EXPECT_EQ(browser->Organization(), OPCHierarchical);
    browser->ShowBranches();
    const auto root = listing(*browser);
    for (const char* folder : {"Scalars", "Analog", "Access", "Cycle", "Server"})
        EXPECT_TRUE(has(root, folder)) << folder;
    browser->ShowLeafs();
    EXPECT_EQ(browser->Count(), 0) << "the Objects folder holds no variables";

    browser->MoveDown("Cycle");
    EXPECT_EQ(browser->CurrentPosition(), "Cycle");
    browser->ShowBranches();
    // The empty folder is no branch; the variable with a component is one.
    EXPECT_EQ(sorted(listing(*browser)), (std::vector<std::string>{"Inner", "Motor"}));
    browser->ShowLeafs();
    EXPECT_EQ(listing(*browser), std::vector<std::string>{"Motor"});
    browser->MoveDown("Motor");
    browser->ShowLeafs();
    EXPECT_EQ(listing(*browser), std::vector<std::string>{"Current"});
    EXPECT_EQ(browser->GetItemID("Current"), node("Cycle.Motor.Current"));

    browser->MoveToRoot();
    browser->MoveDown("analog");  // letter case need not match
    browser->ShowBranches();
    EXPECT_EQ(browser->Count(), 0) << "EURange and EngineeringUnits are properties";
    browser->ShowLeafs();
    EXPECT_EQ(sorted(listing(*browser)), (std::vector<std::string>{"Level", "Setpoint", "Speed", "Temperature"}));
    EXPECT_EQ(browser->GetItemID("Temperature"), node("Analog.Temperature"));
    EXPECT_EQ(errorOf([&] { browser->GetItemID("EURange"); }), errors::OPC_E_UNKNOWNITEMID);
    EXPECT_EQ(errorOf([&] { browser->MoveDown("Temperature"); }), errors::E_INVALIDARG_);
    EXPECT_EQ(errorOf([&] { browser->Item(5); }), errors::E_INVALIDARG_);

    browser->MoveUp();
    EXPECT_EQ(browser->CurrentPosition(), "");
    EXPECT_EQ(errorOf([&] { browser->MoveUp(); }), errors::E_FAIL_);
}

TEST_F(UaBrowserTest, ABranchNamedByItsNodeIdIsEnteredFromAnywhere)
{
    browser->MoveDown("Analog");
    browser->MoveDown(node("Scalars"));  // no child of Analog
    EXPECT_EQ(browser->CurrentPosition(), node("Scalars"));
    browser->ShowLeafs();
    EXPECT_TRUE(has(listing(*browser), "UInt32"));
    EXPECT_EQ(browser->GetItemID("UInt32"), node("Scalars.UInt32"));

    const std::string byUri = "nsu=urn:tagwell:test-server;s=Cycle";
    browser->MoveDown(byUri);
    EXPECT_EQ(browser->CurrentPosition(), byUri);
    browser->ShowBranches();
    EXPECT_EQ(sorted(listing(*browser)), (std::vector<std::string>{"Inner", "Motor"}));
    browser->MoveUp();
    EXPECT_EQ(browser->CurrentPosition(), "");

    // A variable without children, an unknown node, a text that is no node
    // id: no branch.
    for (const std::string& text : {node("Scalars.UInt32"), node("NoSuchFolder"), std::string("ns=2;x=1")})
        EXPECT_EQ(errorOf([&] { browser->MoveDown(text); }), errors::E_INVALIDARG_) << text;
    EXPECT_EQ(browser->CurrentPosition(), "");
}

TEST_F(UaBrowserTest, FlatListingsNameEveryVariableBelowOnceEvenInACycle)
{
    browser->MoveDown("Cycle");
    browser->ShowLeafs(true);
    EXPECT_EQ(sorted(listing(*browser)),
              sorted({node("Cycle.Motor"), node("Cycle.Motor.Current"), node("Cycle.Inner.Value")}));
    // A flat name is its own item ID.
    EXPECT_EQ(browser->GetItemID(node("Cycle.Inner.Value")), node("Cycle.Inner.Value"));

    // From the root: every variable of the test namespace is among them,
    // the server's own as well.
    browser->MoveToRoot();
    browser->ShowLeafs(true);
    const auto all = listing(*browser);
    for (const char* id : {"Scalars.UInt32", "Analog.Temperature", "Bulk.00001", "Cycle.Inner.Value"})
        EXPECT_TRUE(has(all, node(id))) << id;
    EXPECT_TRUE(has(all, "i=2258"));
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size()) << "listed twice";
}

TEST_F(UaBrowserTest, TheItemIdsOfALeafConnectAsItems)
{
    browser->MoveDown("Scalars");
    const std::string itemId = browser->GetItemID("UInt32");
    auto group = addGroup(*opc);
    ASSERT_EQ(addItems(*group, {itemId}), std::vector<int32_t>{0});
    ASSERT_TRUE(runUntil([&] { return events.lastValue(1) != nullptr; }));
    EXPECT_EQ(events.lastValue(1)->toString(), "4000000000");
}

TEST_F(UaBrowserTest, TheItemIdsOfTheLeavesListedComeWithoutBrowsingOncePerLeaf)
{
    // Through a relay that counts what the client sends.
    TcpRelay relay(server().port());
    ASSERT_NE(relay.port(), 0);
    OPCServer relayed(&registry);
    relayed.Connect("opc.tcp://127.0.0.1:" + std::to_string(relay.port()) + "/tagwell");
    auto bulk = relayed.CreateBrowser();
    bulk->MoveDown("Bulk");
    bulk->ShowLeafs();
    const std::vector<std::string> leaves = listing(*bulk);
    ASSERT_EQ(leaves.size(), 2000u);
    const size_t sentBefore = relay.bytesToServer();
    for (const std::string& leaf : leaves)
        ASSERT_EQ(bulk->GetItemID(leaf), node("Bulk." + leaf));
    // A Browse of the folder per leaf would send well over 100 bytes each;
    // the session's own requests (publishing) are a few.
    EXPECT_LT(relay.bytesToServer() - sentBefore, 20'000u);
    // Elsewhere the names of that listing are no leaves.
    bulk->MoveToRoot();
    EXPECT_EQ(errorOf([&] { bulk->GetItemID(leaves.front()); }), errors::OPC_E_UNKNOWNITEMID);
}

struct FilterCase {
    const char* name;
    const char* position;
    const char* filter;
    int16_t dataType;
    int32_t access;
    bool flat;
    std::vector<std::string> expected;  // sorted
};

class UaBrowserFilterTest : public UaBrowserTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(UaBrowserFilterTest, ListsWhatPassesTheFilters)
{
    const FilterCase& c = GetParam();
    browser->MoveDown(c.position);
    browser->SetFilter(c.filter);
    browser->SetDataType(c.dataType);
    browser->SetAccessRights(c.access);
    browser->ShowLeafs(c.flat);
    EXPECT_EQ(sorted(listing(*browser)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, UaBrowserFilterTest,
    ::testing::Values(
        FilterCase{"NamePattern", "Access", "Read*", 0, 0, false, {"ReadOnly", "ReadWrite"}},
        FilterCase{"NameOneCharacter", "Scalars", "?nt16", 0, 0, false, {"Int16"}},
        FilterCase{"Writable", "Access", "", 0, OPCWritable, false, {"Limited", "ReadWrite", "WriteOnly"}},
        FilterCase{"Readable", "Access", "", 0, OPCReadable, false, {"Limited", "ReadOnly", "ReadWrite"}},
        FilterCase{"ReadableAndWritable", "Access", "", 0, OPCReadable | OPCWritable, false,
                   {"Limited", "ReadWrite"}},
        FilterCase{"DataTypeDouble", "Analog", "", vtR8, 0, false, {"Setpoint", "Temperature"}},
        // A StatusCode is an unsigned 32-bit value to an automation client.
        FilterCase{"DataTypeUnsigned", "Scalars", "", vtUI4, 0, false, {"StatusCode", "UInt32"}},
        // Subtypes of Double, the server's own, pass as Doubles.
        FilterCase{"DataTypeOfSubtypes", "Subtypes", "", vtR8, 0, false, {"Depth", "Level"}},
        FilterCase{"FlatTypeAndAccess", "Cycle", "", vtR8, OPCWritable, true, {node("Cycle.Motor")}},
        FilterCase{"FlatName", "Cycle", "Val*", 0, 0, true, {node("Cycle.Inner.Value")}},
        FilterCase{"NothingPasses", "Analog", "Temp*", vtBool, 0, false, {}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tagwell::test
