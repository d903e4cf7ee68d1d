/*
 * Tests two parts of MItems. The first is the parent-window registry, which keeps BindingActive on
 * until every registered window has begun to close. The second is the binding of an item to a
 * control property: each data change writes the item's value to the control by member id, scaled
 * when the value is a number. ParentWindowTest replays step strings. BindingTest makes one group
 * with one Static.Double item and a recording group owner, and FakeControl counts lookups and
 * records writes. A failure at the control must reach the group owner and neither pending messages
 * nor message boxes.
 */
#include "GroupFixture.h"

#include <map>
#include <sstream>

#include "core/MItems.h"
#include "core/PendingMessages.h"

namespace tagwell::test {
namespace {

// ---------------------------------------------------------------- parent windows

// "R1" registers window 1, "C1" reports it closing; after each step the
// expected BindingActive: "+" set, "-" cleared.
struct RegistryCase {
    // The name doubles as the test name, both through PrintTo and through the name generator
    // below.
    const char* name;
    const char* steps;
};

void PrintTo(const RegistryCase& c, std::ostream* os) { *os << c.name; }

class ParentWindowTest : public ::testing::TestWithParam<RegistryCase> {
protected:
    void SetUp() override
    {
        // Each sequence starts with no windows registered and binding on, which is the state every
        // case's first step assumes.
        MItems::ResetParentWindows();
        MItems::SetBindingActive(true);
    }
    void TearDown() override { MItems::ResetParentWindows(); }
};

TEST_P(ParentWindowTest, BindingStopsOnceEveryRegisteredWindowBeganToClose)
{
    std::istringstream steps(GetParam().steps);
    std::string step;
    while (steps >> step) {
        // A step such as "R12+" keeps the digits between its letter and its sign: substr(1, 4 - 2)
        // is "12".
        const auto window = MItems::WindowHandle(std::stoul(step.substr(1, step.size() - 2)));
        if (step[0] == 'R')
            MItems::RegisterParentWindow(window);
        else
            MItems::ParentWindowClosing(window);
        EXPECT_EQ(MItems::BindingActive(), step.back() == '+') << "after " << step;
    }
}

// The cases show that registering one window twice counts it once, that the closing of an
// unregistered window is ignored, and that repeated closing of one window changes nothing. They
// also show that registering again after a close turns binding back on.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ParentWindowTest,
    ::testing::Values(RegistryCase{"TwoForms", "R1+ R2+ C1+ C2-"},
                      RegistryCase{"WindowRegisteredAgainAfterAnother", "R1+ R2+ R1+ C1+ C2-"},
                      RegistryCase{"WindowRegisteredTwiceInARow", "R1+ R1+ C1-"},
                      RegistryCase{"NoWindowsAtAll", "C5-"},
                      RegistryCase{"UnregisteredWindowCloses", "R1+ C9+ C1-"},
                      RegistryCase{"OneFormClosingInThreeSteps", "R1+ R2+ C1+ C1+ C1+ C2-"},
                      RegistryCase{"CancelledCloseThenBoundAgain", "R1+ C1- R1+ C1-"},
                      RegistryCase{"CancelledCloseOfOneOfTwoForms", "R1+ R2+ C1+ R1+ C2+ C1-"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParentWindowTest, ClosingWhileBindingIsOffMarksNothing)
{
    MItems::RegisterParentWindow(1);
    MItems::RegisterParentWindow(2);
    // A closing reported while binding is off is not recorded, so window 1 must close again later
    // to end binding.
    MItems::SetBindingActive(false);
    MItems::ParentWindowClosing(1);
    MItems::SetBindingActive(true);
    MItems::ParentWindowClosing(2);
    EXPECT_TRUE(MItems::BindingActive()) << "window 1 is still counted as open";
    MItems::ParentWindowClosing(1);
    EXPECT_FALSE(MItems::BindingActive());
}

// ---------------------------------------------------------------- bound properties

class FakeControl : public IBindableControl {
public:
    std::optional<int32_t> memberIdOf(const std::string& propertyName) const override
    {
        // Mutable so the const lookup can count, which lets tests check that the member id is
        // cached.
        ++lookups;
        auto it = members.find(propertyName);
        return it == members.end() ? std::nullopt : std::optional<int32_t>(it->second);
    }
    void setPropertyById(int32_t memberId, const Variant& value) override
    {
        // Simulates a control that rejects the value with a COM type-mismatch error.
        if (refuse)
            throw ComError(errors::TypeMismatch, "FakeControl", "Type mismatch");
        writes.emplace_back(memberId, value);
    }

    // Only these two names resolve; any other property yields no member id.
    std::map<std::string, int32_t> members{{"Caption", 4}, {"Value", 9}};
    mutable int lookups = 0;
    bool refuse = false;
    std::vector<std::pair<int32_t, Variant>> writes;
};

class BindingTest : public GroupFixture {
protected:
    void SetUp() override
    {
        GroupFixture::SetUp();
        // Binding is switched on so that data changes reach the registered control.
        MItems::SetBindingActive(true);
        group = addGroup("Bound", 600'000);
        item = addItem(*group, "Static.Double");
        // The owner collects the error texts, which the tests compare.
        group->SetGroupOwner(&owner);
    }

    // One data change of the bound item.
    void update(const Variant& value)
    {
        OPCGroupEvents& events = *group;
        // One-based arrays with client handle 1, the only item in the group.
        events.DataChange(0, 1, OleArray<int32_t>::oneBased({1}), OleArray<Variant>::oneBased({value}),
                          OleArray<int32_t>::oneBased({192}), OleArray<double>::oneBased({46000.0}));
    }

    std::shared_ptr<cOPCGroup> group;
    std::shared_ptr<cOPCItem> item;
    RecordingGroupOwner owner;
    FakeControl control;
};

struct ScalingCase {
    const char* name;
    Variant stored;
    double scaling;
    Variant written;
};

void PrintTo(const ScalingCase& c, std::ostream* os) { *os << c.name; }

class ScalingTest : public BindingTest, public ::testing::WithParamInterface<ScalingCase> {};

TEST_P(ScalingTest, NumbersAreScaledAndEverythingElsePassesUnchanged)
{
    item->RegisterXOPCGroupControl(&control, "Value", GetParam().scaling);
    update(GetParam().stored);
    ASSERT_EQ(control.writes.size(), 1u);
    EXPECT_EQ(control.writes[0].first, 9);
    EXPECT_EQ(control.writes[0].second, GetParam().written);
    EXPECT_TRUE(owner.errors.empty());
}

const Variant ArrayValue = Variant::array(vtR8, {Variant(1.0), Variant(2.0)});

// Numbers come out as doubles times the scaling: 10 * 0.5 = 5.0 and 1.5 * 2 = 3.0, and true counts
// as -1, so 3 gives -3.0. Text and arrays pass through unscaled.
INSTANTIATE_TEST_SUITE_P(
    Values, ScalingTest,
    ::testing::Values(ScalingCase{"HalfOfTen", Variant(int32_t(10)), 0.5, Variant(5.0)},
                      ScalingCase{"Float", Variant(1.5f), 2, Variant(3.0)},
                      ScalingCase{"TrueIsMinusOne", Variant(true), 3, Variant(-3.0)},
                      ScalingCase{"Text", Variant("abc"), 0.5, Variant("abc")},
                      ScalingCase{"ArrayUnscaled", ArrayValue, 0.5, ArrayValue}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BindingTest, ThePropertyIsLookedUpOnceAndAgainAfterANewRegistration)
{
    item->RegisterXOPCGroupControl(&control, "Caption", 1);
    update(Variant(1.0));
    update(Variant(2.0));
    // Two updates took one lookup, and a new registration forces a second, which also switches the
    // member id from 4 to 9.
    EXPECT_EQ(control.lookups, 1);
    item->RegisterXOPCGroupControl(&control, "Value", 1);
    update(Variant(3.0));
    EXPECT_EQ(control.lookups, 2);
    EXPECT_EQ(control.writes, (std::vector<std::pair<int32_t, Variant>>{{4, Variant(1.0)}, {4, Variant(2.0)},
                                                                        {9, Variant(3.0)}}));
}

TEST_F(BindingTest, NothingIsWrittenWhenBindingStoppedTheControlWentOrItWasDeregistered)
{
    item->RegisterXOPCGroupControl(&control, "Value", 1);
    // The three updates meet, in turn, binding switched off, a registered control that no longer
    // exists, and a registration that was removed.
    MItems::SetBindingActive(false);
    update(Variant(1.0));
    MItems::SetBindingActive(true);
    {
        FakeControl shortLived;
        item->RegisterXOPCGroupControl(&shortLived, "Value", 1);
    }
    update(Variant(2.0));
    item->RegisterXOPCGroupControl(&control, "Value", 1);
    item->DeregisterXOPCGroupControl();
    update(Variant(3.0));

    EXPECT_TRUE(control.writes.empty());
    EXPECT_TRUE(owner.errors.empty());
    EXPECT_EQ(item->GetItemValue(cOPCItem::ReadStored), Variant(3.0)) << "the item still stores";
}

TEST_F(BindingTest, AnUnknownPropertyOrARefusedWriteReachesTheGroupOwnerOnly)
{
    item->RegisterXOPCGroupControl(&control, "NoSuchProperty", 1);
    update(Variant(1.0));
    control.refuse = true;
    item->RegisterXOPCGroupControl(&control, "Value", 1);
    update(Variant(2.0));

    // The unknown name is reported with the property's name, and the refused write with the
    // control's own message.
    EXPECT_EQ(owner.errors, (std::vector<std::string>{"Unknown name: NoSuchProperty", "Type mismatch"}));
    EXPECT_TRUE(PendingMessages::All().empty());
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace tagwell::test
