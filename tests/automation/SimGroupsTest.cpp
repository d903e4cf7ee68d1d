/*
 * Checks the group collection of a connected simulated server: naming, case-insensitive
 * duplicates, renaming, removal, defaults for new groups, range checks on update rate and
 * deadband, and what closing the connection does. SetUp connects and keeps the OPCGroups
 * collection that every test uses. Each row of the bad-settings table must be refused with
 * E_INVALIDARG_ and leave both the group and the defaults unchanged.
 */
#include <cmath>
#include <functional>
#include <set>
#include <strings.h>

#include "SimFixture.h"
#include "automation/sim/SimGroup.h"

namespace tagwell::test {
namespace {

class SimGroupsTest : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        server = connected();
        groups = server->OPCGroups();
    }
    std::shared_ptr<OPCGroups> groups;
};

TEST_F(SimGroupsTest, EmptyNamesGetDistinctServerChosenNamesAvoidingNamesInUse)
{
    groups->Add("group2");
    // Names are compared in lower case, so a server-chosen name equal to group2 in any case counts
    // as given twice.
    std::set<std::string> lowered{"group2"};
    for (int i = 0; i < 3; ++i) {
        std::string name = groups->Add("")->Name();
        EXPECT_FALSE(name.empty());
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(lowered.insert(name).second) << name << " given twice";
    }
    // One named group plus three unnamed ones.
    EXPECT_EQ(groups->Count(), 4);
}

TEST_F(SimGroupsTest, DuplicateNamesAreRefusedWithoutRegardToCaseAndLeaveOneGroup)
{
    groups->Add("Test1");
    for (const char* again : {"Test1", "TEST1", "test1"}) {
        // Each refused add must leave exactly the one Test1 group.
        EXPECT_EQ(errorOf([&] { groups->Add(again); }), errors::OPC_E_DUPLICATENAME) << again;
        EXPECT_EQ(groups->Count(), 1);
    }
    auto other = groups->Add("Test2");
    // Renaming to a name already in use is refused, and the old name stays.
    EXPECT_EQ(errorOf([&] { other->SetName("tEST1"); }), errors::OPC_E_DUPLICATENAME);
    EXPECT_EQ(other->Name(), "Test2");
}

TEST_F(SimGroupsTest, RenamedGroupsAreFoundByTheirNewNameAndFreeTheOldOne)
{
    auto group = groups->Add("Old");
    group->SetName("oLD");  // its own name in another case is no duplicate
    EXPECT_EQ(groups->GetOPCGroup("old")->Name(), "oLD");
    group->SetName("New");
    EXPECT_EQ(groups->GetOPCGroup("NEW"), group);
    // The old name no longer finds the renamed group.
    EXPECT_NE(errorOf([&] { groups->GetOPCGroup("Old"); }), 0);
    EXPECT_EQ(groups->Add("old")->Name(), "old") << "the old name is free again";
    groups->Remove("new");
    EXPECT_EQ(groups->Count(), 1);
    EXPECT_EQ(groups->Add("New")->Name(), "New");
}

TEST_F(SimGroupsTest, RemovedNamesCanBeUsedAgainAndUnknownNamesAreRefused)
{
    auto first = groups->Add("A");
    groups->Add("B");
    groups->Remove("a");
    EXPECT_EQ(groups->Count(), 1);
    EXPECT_NE(errorOf([&] { groups->Remove("A"); }), 0);
    EXPECT_NE(errorOf([&] { groups->GetOPCGroup("A"); }), 0);
    // Any access through a handle to a removed group throws E_FAIL_.
    EXPECT_EQ(errorOf([&] { first->Name(); }), errors::E_FAIL_) << "a removed group answers no more";
    EXPECT_EQ(groups->Add("A")->Name(), "A");
    EXPECT_EQ(groups->GetOPCGroup("b")->Name(), "B");
    groups->RemoveAll();
    EXPECT_EQ(groups->Count(), 0);
}

TEST_F(SimGroupsTest, NewGroupsTakeTheDefaults)
{
    groups->SetDefaultGroupIsActive(false);
    groups->SetDefaultGroupUpdateRate(250);
    groups->SetDefaultGroupDeadband(2.5f);
    groups->SetDefaultGroupTimeBias(-60);
    auto group = groups->Add("");
    EXPECT_FALSE(group->IsActive());
    EXPECT_EQ(group->UpdateRate(), 250);
    EXPECT_FLOAT_EQ(group->DeadBand(), 2.5f);
    EXPECT_EQ(group->TimeBias(), -60);
    // A new group reports IsSubscribed true even though it was created inactive.
    EXPECT_TRUE(group->IsSubscribed());
}

// what names the row and its generated test. set makes one out-of-range assignment, either to the
// collection's defaults or to the group.
struct BadSetting {
    const char* what;
    std::function<void(OPCGroups&, OPCGroup&)> set;
};

void PrintTo(const BadSetting& c, std::ostream* os) { *os << c.what; }

class SimGroupSettingsTest : public SimGroupsTest, public ::testing::WithParamInterface<BadSetting> {};

TEST_P(SimGroupSettingsTest, OutOfRangeValuesAreRefusedAndChangeNothing)
{
    auto group = groups->Add("G");
    // Read before the bad call. The defaults are compared with the same values, since a new group
    // takes the defaults.
    const int32_t rate = group->UpdateRate();
    const float band = group->DeadBand();
    EXPECT_EQ(errorOf([&] { GetParam().set(*groups, *group); }), errors::E_INVALIDARG_);
    EXPECT_EQ(group->UpdateRate(), rate);
    EXPECT_EQ(group->DeadBand(), band);
    EXPECT_EQ(groups->DefaultGroupUpdateRate(), rate);
    EXPECT_EQ(groups->DefaultGroupDeadband(), band);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimGroupSettingsTest,
    ::testing::Values(
        BadSetting{"NegativeRate", [](OPCGroups&, OPCGroup& g) { g.SetUpdateRate(-1); }},
        BadSetting{"NegativeBand", [](OPCGroups&, OPCGroup& g) { g.SetDeadBand(-0.5f); }},
        BadSetting{"BandAbove100", [](OPCGroups&, OPCGroup& g) { g.SetDeadBand(100.5f); }},
        BadSetting{"BandNaN", [](OPCGroups&, OPCGroup& g) { g.SetDeadBand(std::nanf("")); }},
        BadSetting{"DefaultNegativeRate", [](OPCGroups& s, OPCGroup&) { s.SetDefaultGroupUpdateRate(-5); }},
        BadSetting{"DefaultBandAbove100", [](OPCGroups& s, OPCGroup&) { s.SetDefaultGroupDeadband(101); }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(SimGroupsTest, RatesBelowTheMinimumAreRevisedUpAndOthersKept)
{
    auto group = groups->Add("");
    // 0, 1 and one below the minimum are all raised to SimGroup::MinimumUpdateRate rather than
    // refused, unlike negative rates.
    for (int32_t requested : {0, 1, SimGroup::MinimumUpdateRate - 1}) {
        group->SetUpdateRate(requested);
        EXPECT_EQ(group->UpdateRate(), SimGroup::MinimumUpdateRate) << requested;
    }
    group->SetUpdateRate(SimGroup::MinimumUpdateRate + 7);
    EXPECT_EQ(group->UpdateRate(), SimGroup::MinimumUpdateRate + 7);
    // 0 and 100 are the inclusive ends of the deadband range and are kept as given.
    for (float band : {0.0f, 100.0f}) {
        group->SetDeadBand(band);
        EXPECT_EQ(group->DeadBand(), band);
    }
}

TEST_F(SimGroupsTest, ClosingTheConnectionEndsItsGroups)
{
    auto group = groups->Add("G");
    // After Disconnect, both the group and the collection throw E_FAIL_, and no timer is left
    // running.
    server->Disconnect();
    EXPECT_EQ(errorOf([&] { group->IsActive(); }), errors::E_FAIL_);
    EXPECT_EQ(errorOf([&] { groups->Add("H"); }), errors::E_FAIL_);
    EXPECT_EQ(clock.activeTimerCount(), 0u);
}

}  // namespace
}  // namespace tagwell::test
