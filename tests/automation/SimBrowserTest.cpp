/*
 * Tests the simulation server's browser through a SimFixture connection: walking branches by name,
 * refused moves and lookups, filters on name, access and data type, flat leaf listings, and the
 * flat and browser-less server variants. A parameterized suite checks NamePattern's star and
 * question-mark matching directly. Listings are read through Item, which counts from 1 to Count.
 */
#include <algorithm>

#include "SimFixture.h"
#include "automation/NamePattern.h"
#include "automation/sim/SimBrowser.h"

namespace tagwell::test {
namespace {

// Collects the current listing in the browser's order, with Item indexed from 1 to Count
// inclusive.
std::vector<std::string> listing(OPCBrowser& browser)
{
    std::vector<std::string> names;
    for (int32_t i = 1; i <= browser.Count(); ++i)
        names.push_back(browser.Item(i));
    return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

class SimBrowserTest : public SimFixture {
protected:
    // Each test starts with a freshly connected server and a new browser at the root; ASSERT_NE
    // ends the test here if no browser is offered.
    void SetUp() override
    {
        SimFixture::SetUp();
        server = connected();
        browser = server->CreateBrowser();
        ASSERT_NE(browser, nullptr);
    }
    std::shared_ptr<OPCBrowser> browser;
};

TEST_F(SimBrowserTest, WalksDownToTheDemonstrationItemsAndBackUp)
{
    EXPECT_EQ(browser->Organization(), OPCHierarchical);
    browser->ShowBranches();
    EXPECT_TRUE(contains(listing(*browser), "SimulatePLC"));
    // Branch names match without regard to case, and each MoveDown goes down one level, so two
    // calls reach SimulatePLC.PHASED.
    browser->MoveDown("simulateplc");
    browser->MoveDown("PHASED");
    EXPECT_EQ(browser->CurrentPosition(), "SimulatePLC.PHASED");
    browser->ShowBranches();
    EXPECT_EQ(browser->Count(), 0);
    browser->ShowLeafs();
    EXPECT_EQ(listing(*browser), (std::vector<std::string>{"Ramp1", "Ramp2", "Ramp3", "Ramp4", "Ramp5"}));
    // A leaf name in any case gives the item ID in the server's own spelling, which AddItem then
    // accepts.
    const std::string id = browser->GetItemID("ramp3");
    EXPECT_EQ(id, "SimulatePLC.PHASED.Ramp3");
    auto group = server->OPCGroups()->Add("");
    EXPECT_NO_THROW(group->OPCItems()->AddItem(id, 1));

    browser->MoveUp();
    EXPECT_EQ(browser->CurrentPosition(), "SimulatePLC");
    browser->ShowLeafs();
    EXPECT_EQ(browser->Count(), 0);
    browser->MoveToRoot();
    EXPECT_EQ(browser->CurrentPosition(), "");
}

TEST_F(SimBrowserTest, UnknownBranchesLeavesAndPositionsAreRefused)
{
    EXPECT_NE(errorOf([&] { browser->MoveDown("NoSuchBranch"); }), 0);
    EXPECT_NE(errorOf([&] { browser->MoveUp(); }), 0) << "already at the root";
    EXPECT_EQ(browser->CurrentPosition(), "");
    browser->MoveDown("SimulatePLC");
    // GetItemID resolves only leaves of the current position: a branch name, or a leaf of another
    // branch, gives OPC_E_UNKNOWNITEMID.
    EXPECT_EQ(errorOf([&] { browser->GetItemID("PHASED"); }), errors::OPC_E_UNKNOWNITEMID) << "a branch";
    EXPECT_EQ(errorOf([&] { browser->GetItemID("Ramp1"); }), errors::OPC_E_UNKNOWNITEMID) << "a leaf elsewhere";
    browser->ShowBranches();
    // Indexes outside 1 to Count are refused.
    EXPECT_NE(errorOf([&] { browser->Item(0); }), 0);
    EXPECT_NE(errorOf([&] { browser->Item(browser->Count() + 1); }), 0);
}

TEST_F(SimBrowserTest, FiltersOnNameTypeAndAccessApplyToTheNextListing)
{
    browser->MoveDown("Access");
    struct Case { const char* pattern; int32_t access; std::vector<std::string> expected; };
    // Filters take effect at the next ShowLeafs, so each case sets both filters and lists again;
    // OPCReadable and OPCWritable together require both rights.
    const Case cases[] = {
        {"", OPCAnyAccess, {"ReadOnly", "WriteOnly", "ReadWrite"}},
        {"", OPCReadable, {"ReadOnly", "ReadWrite"}},
        {"", OPCWritable, {"WriteOnly", "ReadWrite"}},
        {"", OPCReadable | OPCWritable, {"ReadWrite"}},
        {"read*", OPCAnyAccess, {"ReadOnly", "ReadWrite"}},
        {"*only", OPCWritable, {"WriteOnly"}},
        {"?rite*", OPCAnyAccess, {"WriteOnly"}},
    };
    for (const Case& c : cases) {
        browser->SetFilter(c.pattern);
        browser->SetAccessRights(c.access);
        browser->ShowLeafs();
        EXPECT_EQ(listing(*browser), c.expected) << c.pattern << " access " << c.access;
    }

    // The name and access filters persist across moves, so they are reset before the data-type
    // check.
    browser->SetFilter("");
    browser->SetAccessRights(OPCAnyAccess);
    browser->MoveToRoot();
    browser->MoveDown("Static");
    browser->MoveDown("Arrays");
    // The data-type filter takes a full type code; an array of vtI4 is 8195, which fits the
    // int16_t. Setting 0 afterwards removes the filter.
    browser->SetDataType(int16_t(vtArray | vtI4));
    browser->ShowLeafs();
    EXPECT_EQ(listing(*browser), std::vector<std::string>{"LongArray"});
    browser->SetDataType(0);
    browser->ShowLeafs();
    EXPECT_TRUE(contains(listing(*browser), "LongArray"));
    EXPECT_GT(browser->Count(), 1);
}

TEST_F(SimBrowserTest, FlatLeafListingGivesItemIdsOfEveryLeafBelow)
{
    browser->MoveDown("SimulatePLC");
    browser->SetDataType(vtBool);
    // With true the listing gives the full item ID of every matching leaf below the position,
    // across SimulatePLC's branches.
    browser->ShowLeafs(true);
    const auto ids = listing(*browser);
    for (const char* expected : {"SimulatePLC.BOOL.In1", "SimulatePLC.BOOL.Out2", "SimulatePLC.RANDOM.Boolean"})
        EXPECT_TRUE(contains(ids, expected)) << expected;
    auto group = server->OPCGroups()->Add("");
    for (const auto& id : ids) {
        EXPECT_EQ(id.rfind("SimulatePLC.", 0), 0u) << id;
        // A full ID given to GetItemID comes back unchanged, and each listed item's canonical type
        // matches the vtBool filter.
        EXPECT_EQ(browser->GetItemID(id), id);
        EXPECT_EQ(group->OPCItems()->AddItem(id, 1)->CanonicalDataType(), vtBool);
    }
}

struct PatternCase {
    const char* test;  // the test's name
    const char* pattern;
    const char* name;
    bool matches;
};

// Lets gtest print a failing case as its pattern and name.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << "'" << c.pattern << "' on '" << c.name << "'"; }

class SimPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(SimPatternTest, StarAndQuestionMarkMatchWithoutRegardToCase)
{
    EXPECT_EQ(NamePattern::matches(GetParam().pattern, GetParam().name), GetParam().matches);
}

// Each instance is named after its test field; the last case checks that many stars on a long text
// without the closing 'b' still end in no match.
INSTANTIATE_TEST_SUITE_P(
    Table, SimPatternTest,
    ::testing::Values(PatternCase{"EmptyPatternMatchesAll", "", "anything", true},
                      PatternCase{"StarMatchesEmpty", "*", "", true},
                      PatternCase{"QuestionMarkIgnoresCase", "Ramp?", "ramp1", true},
                      PatternCase{"QuestionMarkIsOneCharacter", "Ramp?", "Ramp10", false},
                      PatternCase{"QuestionMarkIsNotNone", "Ramp?", "Ramp", false},
                      PatternCase{"StarInTheMiddle", "r*1", "Ramp1", true},
                      PatternCase{"StarThenWrongEnd", "r*1", "Ramp12", false},
                      PatternCase{"StarsBacktrack", "*a*b", "xaxaxb", true},
                      PatternCase{"WrongFirstCharacter", "a*", "b", false},
                      PatternCase{"QuestionMarkOnEmpty", "?", "", false},
                      PatternCase{"DoubleStar", "**x", "abx", true},
                      PatternCase{"ManyStarsNoMatch", "*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false}),
    [](const auto& info) { return std::string(info.param.test); });

// A flat server has no branches: every item is a leaf of the root whose name is already its item
// ID, and moving into a leaf is refused.
TEST_F(SimFixture, FlatServerListsEveryItemAsALeafOfTheRoot)
{
    auto flat = connected(SimulationBackend::FlatProgId);
    auto browser = flat->CreateBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->Organization(), OPCFlat);
    browser->ShowBranches();
    EXPECT_EQ(browser->Count(), 0);
    browser->ShowLeafs();
    const auto leaves = listing(*browser);
    ASSERT_FALSE(leaves.empty());
    auto group = flat->OPCGroups()->Add("");
    for (const auto& leaf : leaves) {
        EXPECT_EQ(browser->GetItemID(leaf), leaf);
        EXPECT_NO_THROW(group->OPCItems()->AddItem(leaf, 1));
    }
    EXPECT_NE(errorOf([&] { browser->MoveDown(leaves.front()); }), 0);
}

// A server without a browser returns null from CreateBrowser yet still adds items by their known
// IDs.
TEST_F(SimFixture, ServerWithoutBrowserStillServesItsItems)
{
    auto plain = connected(SimulationBackend::NoBrowserProgId);
    EXPECT_EQ(plain->CreateBrowser(), nullptr);
    auto group = plain->OPCGroups()->Add("");
    EXPECT_NO_THROW(group->OPCItems()->AddItem("SimulatePLC.PHASED.Ramp1", 1));
}

}  // namespace
}  // namespace tagwell::test
