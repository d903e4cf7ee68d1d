/*
 * These tests drive the cOPCBrowser wrapper against the simulation backend. Each test starts from
 * a reset backend, an empty PendingMessages and a browser on the demo server whose errors go to a
 * recording owner. Listings are read by index from 1 to the count and are compared with a second
 * automation browser walked the same way. Faults injected by member name check that each failing
 * call returns its failure value and gives exactly one ErrorReport text to both the owner and
 * PendingMessages. A message box hint is expected only for a call-rejected error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/sim/SimulationBackend.h"
#include "core/ErrorReport.h"
#include "core/IBrowserCallback.h"
#include "core/OPCKeys.h"
#include "core/PendingMessages.h"
#include "core/cOPCBrowser.h"
#include "core/cOPCServer.h"
#include "platform/ManualDispatcher.h"
#include "platform/RecordingMessageBoxService.h"
#include "platform/Services.h"

using namespace tagwell;

namespace {

constexpr int16_t TypeBoolean = 11;
constexpr int16_t TypeDouble = 5;
// This is the exact prompt the message box must show when a call is rejected.
constexpr const char* DcomHint = "Error! Possible cause: DCOM Timeout on Remote OPC Server";

// Errors are kept in arrival order, so tests can compare the whole sequence with an expected
// vector.
class RecordingBrowserOwner : public IBrowserCallback {
public:
    void OPCBrowserError(const std::string& BrowserError) override { errors.push_back(BrowserError); }
    std::vector<std::string> errors;
};

// Every name of the last listing, read the way the item explorer reads it.
std::vector<std::string> listing(cOPCBrowser& browser)
{
    std::vector<std::string> names;
    // The count is read once and indices run from 1 to count inclusive. Names whose GetItemName
    // fails are skipped, so a count of 0 yields an empty listing without any name call.
    const int32_t count = browser.GetItemCount();
    for (int32_t i = 1; i <= count; ++i) {
        std::string name;
        if (browser.GetItemName(name, i))
            names.push_back(name);
    }
    return names;
}

// The same listing read straight from an automation browser.
std::vector<std::string> listing(OPCBrowser& browser)
{
    std::vector<std::string> names;
    // Count() is called on every pass, and indices are 1-based as in the wrapper helper above.
    for (int32_t i = 1; i <= browser.Count(); ++i)
        names.push_back(browser.Item(i));
    return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Services are installed before the backend reset and the first connect, and TearDown
        // removes them in reverse order after the browser and servers are gone.
        Dispatcher::install(&clock);
        Services::installMessageBox(&boxes);
        // The backend and PendingMessages are shared across tests. Both are cleared so faults and
        // reports from an earlier test cannot reach this one.
        SimulationBackend::shared()->reset();
        PendingMessages::Clear();
        browser = browserOf(SimulationBackend::DemoProgId);
        ASSERT_NE(browser, nullptr);
        browser->SetBrowserOwner(&owner);
    }
    void TearDown() override
    {
        // The browser is released before the servers it came from.
        browser.reset();
        servers.clear();
        Services::installMessageBox(nullptr);
        Dispatcher::install(nullptr);
    }

    cOPCServer& connect(const std::string& progId)
    {
        servers.push_back(std::make_unique<cOPCServer>());
        // The index is the server's position in the vector: the third connect uses 2, with key
        // ServerKey(2) and an empty node.
        const auto index = static_cast<int16_t>(servers.size() - 1);
        EXPECT_TRUE(servers.back()->ConnectOPCServer(progId, OPCKeys::ServerKey(index), index, ""));
        return *servers.back();
    }
    std::shared_ptr<cOPCBrowser> browserOf(const std::string& progId)
    {
        std::shared_ptr<cOPCBrowser> result;
        // If the request fails, result stays null and the failed EXPECT records it.
        EXPECT_TRUE(connect(progId).GetServerBrowseObject(result));
        return result;
    }
    SimServer& demo() { return SimulationBackend::shared()->server(SimulationBackend::DemoProgId); }
    // A second, independent walk of the same address space.
    std::shared_ptr<OPCBrowser> referenceBrowser(const std::string& progId)
    {
        // This browser comes straight from the automation server's CreateBrowser, bypassing
        // cOPCBrowser, so its listing serves as the expected answer.
        return connect(progId).GetOPCServerObject()->CreateBrowser();
    }
    void moveTo(cOPCBrowser& target, const std::vector<std::string>& path)
    {
        // Every move starts from the root, so a path is absolute no matter where earlier calls
        // left the browser.
        ASSERT_TRUE(target.MoveToRoot());
        for (const auto& branch : path)
            ASSERT_TRUE(target.MoveDown(branch)) << branch;
    }

    ManualDispatcher clock;
    RecordingMessageBoxService boxes;
    RecordingBrowserOwner owner;
    std::vector<std::unique_ptr<cOPCServer>> servers;
    std::shared_ptr<cOPCBrowser> browser;
};

}  // namespace

// ---- walking and listing -------------------------------------------------------

TEST_F(BrowserTest, WalksTheHierarchicalSpaceDownToLeavesAndTheirItemIds)
{
    int32_t organization = 0;
    ASSERT_TRUE(browser->GetBrowserOrganization(organization));
    EXPECT_EQ(organization, OPCHierarchical);

    ASSERT_TRUE(browser->ShowBranches());
    EXPECT_TRUE(contains(listing(*browser), "SimulatePLC"));
    moveTo(*browser, {"SimulatePLC", "PHASED"});
    ASSERT_TRUE(browser->ShowLeafs());
    const auto leaves = listing(*browser);
    ASSERT_FALSE(leaves.empty());
    for (const auto& leaf : leaves) {
        // An item id is the branch path joined with dots plus the leaf: Ramp1 under
        // SimulatePLC/PHASED gives "SimulatePLC.PHASED.Ramp1". Each id must also exist in the
        // simulator's address space.
        const std::string id = browser->GetItemID(leaf);
        EXPECT_EQ(id, "SimulatePLC.PHASED." + leaf);
        EXPECT_NE(demo().addressSpace().find(id), nullptr) << id;
    }

    // Moving up from PHASED lands at SimulatePLC, so PHASED shows again among the branches.
    ASSERT_TRUE(browser->MoveUp());
    ASSERT_TRUE(browser->ShowBranches());
    EXPECT_TRUE(contains(listing(*browser), "PHASED")) << "back at SimulatePLC";
    ASSERT_TRUE(browser->MoveToRoot());
    ASSERT_TRUE(browser->ShowBranches());
    EXPECT_TRUE(contains(listing(*browser), "SimulatePLC"));
    EXPECT_TRUE(owner.errors.empty());
    EXPECT_EQ(PendingMessages::Count(), 0u);
}

TEST_F(BrowserTest, FlatServerListsEveryItemAsALeafNamedByItsId)
{
    auto flat = browserOf(SimulationBackend::FlatProgId);
    ASSERT_NE(flat, nullptr);
    int32_t organization = 0;
    ASSERT_TRUE(flat->GetBrowserOrganization(organization));
    EXPECT_EQ(organization, OPCFlat);

    ASSERT_TRUE(flat->ShowBranches());
    // A flat space has no branches. Its leaves number the same as the address space, and each
    // leaf's name is its own id.
    EXPECT_TRUE(listing(*flat).empty());
    ASSERT_TRUE(flat->ShowLeafs());
    const auto leaves = listing(*flat);
    SimServer& server = SimulationBackend::shared()->server(SimulationBackend::FlatProgId);
    EXPECT_EQ(leaves.size(), server.addressSpace().size());
    for (const auto& leaf : leaves)
        EXPECT_EQ(flat->GetItemID(leaf), leaf);
    EXPECT_EQ(PendingMessages::Count(), 0u);
}

TEST_F(BrowserTest, FiltersSetBeforeAListingApplyToIt)
{
    // Each case gives a path, a name pattern, a data type (0 for none), an access filter, an
    // optional mode for ShowLeafs, and the names that must and must not appear.
    struct Case {
        std::vector<std::string> position;
        std::string pattern;
        int16_t type;
        int32_t access;
        std::optional<bool> flat;
        std::vector<std::string> mustList;
        std::vector<std::string> mustNotList;
    };
    // "*3" keeps Ramp3 and drops Ramp1 and Ramp5, and "ramp?" still lists Ramp1, so matching
    // ignores case. The last case, with flat true from SimulatePLC, lists full ids of leaves
    // further down.
    const Case cases[] = {
        {{"SimulatePLC", "PHASED"}, "*3", 0, OPCAnyAccess, std::nullopt, {"Ramp3"}, {"Ramp1", "Ramp5"}},
        {{"SimulatePLC", "PHASED"}, "ramp?", 0, OPCAnyAccess, false, {"Ramp1", "Ramp5"}, {}},
        {{"SimulatePLC", "BOOL"}, "", TypeBoolean, OPCAnyAccess, std::nullopt, {"In1", "Out2"}, {}},
        {{"SimulatePLC", "BOOL"}, "", TypeDouble, OPCAnyAccess, std::nullopt, {}, {"In1", "Out1"}},
        {{"SimulatePLC", "BOOL"}, "", 0, OPCWritable, std::nullopt, {"Out1", "Out2"}, {"In1", "In2"}},
        {{"Access"}, "", 0, OPCReadable, std::nullopt, {"ReadOnly", "ReadWrite"}, {"WriteOnly"}},
        {{"SimulatePLC"}, "In*", TypeBoolean, OPCReadable, true,
         {"SimulatePLC.BOOL.In1", "SimulatePLC.BOOL.In2"}, {"SimulatePLC.BOOL.Out1"}},
    };
    auto reference = referenceBrowser(SimulationBackend::DemoProgId);
    ASSERT_NE(reference, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + " type " + std::to_string(c.type) + " access " + std::to_string(c.access));
        moveTo(*browser, c.position);
        ASSERT_TRUE(browser->SetFilter(c.pattern));
        ASSERT_TRUE(browser->SetDataTypeFilter(c.type));
        ASSERT_TRUE(browser->SetAccessFilter(c.access));
        // The optional mode is passed as it stands. The reference gets value_or(false), so a
        // missing mode is expected to list like false.
        ASSERT_TRUE(browser->ShowLeafs(c.flat));
        const auto names = listing(*browser);
        for (const auto& name : c.mustList)
            EXPECT_TRUE(contains(names, name)) << name;
        for (const auto& name : c.mustNotList)
            EXPECT_FALSE(contains(names, name)) << name;

        reference->MoveToRoot();
        for (const auto& branch : c.position)
            reference->MoveDown(branch);
        reference->SetFilter(c.pattern);
        reference->SetDataType(c.type);
        reference->SetAccessRights(c.access);
        reference->ShowLeafs(c.flat.value_or(false));
        // The whole ordered listing must match, not only the names the case checks by hand.
        EXPECT_EQ(names, listing(*reference)) << "the whole listing is the automation browser's";
    }
    EXPECT_EQ(PendingMessages::Count(), 0u);
}

TEST_F(BrowserTest, ShowLeafsWithoutModeListsOnlyTheLeavesAtThePosition)
{
    moveTo(*browser, {"SimulatePLC"});
    ASSERT_TRUE(browser->ShowLeafs());
    const auto here = listing(*browser);
    ASSERT_TRUE(browser->ShowLeafs(true));
    const auto below = listing(*browser);

    // Ramp1 lies under PHASED, so the default listing at SimulatePLC holds neither its name nor
    // its id. The flat listing holds its full id.
    EXPECT_FALSE(contains(here, "SimulatePLC.PHASED.Ramp1"));
    EXPECT_FALSE(contains(here, "Ramp1"));
    EXPECT_TRUE(contains(below, "SimulatePLC.PHASED.Ramp1"));
    EXPECT_GT(below.size(), here.size());
    for (const auto& leaf : here)
        EXPECT_NE(browser->GetItemID(leaf), "") << leaf << " is a leaf at this position";
}

// ---- failures ------------------------------------------------------------------

TEST_F(BrowserTest, EveryOperationReportsOnceUnderItsLabelAndReturnsItsFailureValue)
{
    struct Case {
        // member is the fault key after "OPCBrowser.", label is the name the report uses, and
        // callSucceeded runs the operation and reports whether it worked.
        const char* member;  // of the automation browser
        const char* label;
        std::function<bool(cOPCBrowser&)> callSucceeded;
    };
    const Case cases[] = {
        {"Organization", "GetBrowserOrganization",
         [](cOPCBrowser& b) { int32_t o = -5; return b.GetBrowserOrganization(o); }},
        {"MoveToRoot", "MoveToRoot", [](cOPCBrowser& b) { return b.MoveToRoot(); }},
        {"MoveDown", "MoveDown", [](cOPCBrowser& b) { return b.MoveUp() && b.MoveDown("PHASED"); }},
        {"MoveUp", "MoveUp", [](cOPCBrowser& b) { return b.MoveUp(); }},
        {"Filter", "SetFilter", [](cOPCBrowser& b) { return b.SetFilter("*"); }},
        {"DataType", "SetDataTypeFilter", [](cOPCBrowser& b) { return b.SetDataTypeFilter(TypeBoolean); }},
        {"AccessRights", "SetAccessFilter", [](cOPCBrowser& b) { return b.SetAccessFilter(OPCReadable); }},
        {"ShowBranches", "ShowBranches", [](cOPCBrowser& b) { return b.ShowBranches(); }},
        {"ShowLeafs", "ShowLeafs", [](cOPCBrowser& b) { return b.ShowLeafs(); }},
        {"Count", "GetItemCount", [](cOPCBrowser& b) { return b.GetItemCount() != 0; }},
        {"Item", "GetItemName",
         [](cOPCBrowser& b) { std::string n; return b.GetItemName(n, 1); }},
        {"GetItemID", "GetItemID", [](cOPCBrowser& b) { return !b.GetItemID("Ramp1").empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A position, filters and listing where every call would succeed.
        ASSERT_TRUE(browser->SetFilter(""));
        ASSERT_TRUE(browser->SetDataTypeFilter(0));
        ASSERT_TRUE(browser->SetAccessFilter(OPCAnyAccess));
        moveTo(*browser, {"SimulatePLC", "PHASED"});
        ASSERT_TRUE(browser->ShowLeafs());
        // A clean run first proves that only the fault makes the call fail. The position and
        // listing are then set again because the call may have moved them.
        ASSERT_TRUE(c.callSucceeded(*browser)) << "succeeds without the fault";
        moveTo(*browser, {"SimulatePLC", "PHASED"});
        ASSERT_TRUE(browser->ShowLeafs());
        PendingMessages::Clear();
        owner.errors.clear();

        // Here the fault is limited to one call. Without that argument, as in the next test, it
        // hits every call.
        demo().faults().fail(std::string("OPCBrowser.") + c.member, errors::E_FAIL_, 1);
        EXPECT_FALSE(c.callSucceeded(*browser));
        // The same report, built from the Browser reporter, the label and the code, must appear
        // exactly once for the owner and once in PendingMessages.
        const std::string report = ErrorReport::Text(ErrorReport::Reporter::Browser, c.label, errors::E_FAIL_);
        EXPECT_EQ(owner.errors, std::vector<std::string>{report});
        EXPECT_EQ(PendingMessages::All(), std::vector<std::string>{report});
    }
    // E_FAIL_ never opens a message box in any of these cases.
    EXPECT_TRUE(boxes.shown.empty()) << "no hint for this error number";
}

TEST_F(BrowserTest, AFailedCountMakesTheListingLoopDoNothing)
{
    moveTo(*browser, {"SimulatePLC", "PHASED"});
    ASSERT_TRUE(browser->ShowLeafs());
    demo().faults().fail("OPCBrowser.Count", errors::RPC_S_SERVER_UNAVAILABLE_);
    EXPECT_EQ(browser->GetItemCount(), 0);
    EXPECT_TRUE(listing(*browser).empty());
    // Two reports come in: one from the direct GetItemCount and one from the count inside listing.
    // With a count of 0, listing never asks for a name.
    EXPECT_EQ(PendingMessages::Count(), 2u) << "one report per GetItemCount, none from GetItemName";
}

TEST_F(BrowserTest, GetItemIdOfANameThatIsNoLeafHereGivesEmptyTextAndOneReport)
{
    moveTo(*browser, {"SimulatePLC"});
    // PHASED is a branch, Ramp1 is a leaf one level down and NoSuchName does not exist. Each gives
    // an empty id and one report.
    for (const std::string name : {"PHASED", "Ramp1", "NoSuchName"}) {
        PendingMessages::Clear();
        owner.errors.clear();
        EXPECT_EQ(browser->GetItemID(name), "") << name;
        ASSERT_EQ(owner.errors.size(), 1u) << name;
        EXPECT_EQ(PendingMessages::All(), owner.errors);
        // Only the report's opening is checked, because the error number after it may differ.
        EXPECT_EQ(owner.errors[0].find("OPC function 'GetItemID' returned an error of "), 0u) << owner.errors[0];
    }
}

TEST_F(BrowserTest, OnlyACallRejectedErrorShowsTheDcomHint)
{
    struct Case { int32_t error; bool hint; };
    // Only RPC_E_CALL_REJECTED_ opens the hint, as an OK-only box. The retry-later code, E_FAIL_
    // and the ActiveX creation error do not.
    const Case cases[] = {
        {errors::RPC_E_CALL_REJECTED_, true},
        {errors::RPC_E_SERVERCALL_RETRYLATER_, false},
        {errors::E_FAIL_, false},
        {errors::ActiveXCannotCreateObject, false},
    };
    for (const Case& c : cases) {
        boxes.shown.clear();
        demo().faults().fail("OPCBrowser.MoveToRoot", c.error, 1);
        EXPECT_FALSE(browser->MoveToRoot());
        if (c.hint) {
            ASSERT_EQ(boxes.shown.size(), 1u) << c.error;
            EXPECT_EQ(boxes.shown[0].prompt, DcomHint);
            EXPECT_EQ(boxes.shown[0].style, msgbox::OKOnly);
        } else {
            EXPECT_TRUE(boxes.shown.empty()) << c.error;
        }
    }
}

TEST_F(BrowserTest, WithoutAnAutomationBrowserOrOwnerEveryCallStillFailsCleanly)
{
    // A default-constructed browser has no automation browser. Each of the four calls fails,
    // reports ObjectVariableNotSet and leaves name as it was.
    cOPCBrowser empty;
    std::string name = "unchanged";
    EXPECT_FALSE(empty.ShowBranches());
    EXPECT_EQ(empty.GetItemCount(), 0);
    EXPECT_FALSE(empty.GetItemName(name, 1));
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(empty.GetItemID("Ramp1"), "");
    ASSERT_EQ(PendingMessages::Count(), 4u);
    EXPECT_EQ(PendingMessages::All().front(),
              ErrorReport::Text(ErrorReport::Reporter::Browser, "ShowBranches", errors::ObjectVariableNotSet));

    {
        // The owner set here is destroyed at the end of this block while the browser still holds
        // it. The next failure must still raise PendingMessages from 4 to 5.
        RecordingBrowserOwner shortLived;
        browser->SetBrowserOwner(&shortLived);
    }
    demo().faults().fail("OPCBrowser.MoveUp", errors::E_FAIL_, 1);
    EXPECT_FALSE(browser->MoveUp());
    EXPECT_EQ(PendingMessages::Count(), 5u) << "reported although the owner has gone";
}

// ---- handing out browsers -------------------------------------------------------

TEST_F(BrowserTest, AServerWithoutBrowserGivesNoneAndTrue)
{
    // The pointer starts non-null to show that the call clears it. A server without a browser
    // gives true and no report.
    std::shared_ptr<cOPCBrowser> none = std::make_shared<cOPCBrowser>();
    EXPECT_TRUE(connect(SimulationBackend::NoBrowserProgId).GetServerBrowseObject(none));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(PendingMessages::Count(), 0u);
}

TEST_F(BrowserTest, AFailedBrowserRequestIsReportedByTheServer)
{
    cOPCServer& server = connect(SimulationBackend::DemoProgId);
    // A CreateBrowser fault is reported by the Server reporter under "Browser Object", with a
    // different hint than the Browser's.
    demo().faults().fail("CreateBrowser", errors::E_FAIL_, 1);
    std::shared_ptr<cOPCBrowser> result;
    EXPECT_FALSE(server.GetServerBrowseObject(result));
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(PendingMessages::All(), std::vector<std::string>{ErrorReport::Text(
                                          ErrorReport::Reporter::Server, "Browser Object", errors::E_FAIL_)});
    EXPECT_EQ(boxes.prompts(),
              std::vector<std::string>{"Error! Possible cause: Invalid ProgID or OPC Server Disconnected"});
}
