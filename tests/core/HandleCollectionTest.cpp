#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/HandleCollection.h"

using namespace tagwell;

namespace {

using Values = HandleCollection<std::shared_ptr<int>>;

std::shared_ptr<int> valueOf(int32_t handle) { return std::make_shared<int>(handle); }

// The handles in walking order, read from the values (each holds its own
// handle), checked against the iterator's own handle on the way.
std::vector<int32_t> walk(const Values& values)
{
    std::vector<int32_t> order;
    for (auto it = values.begin(); it != values.end(); ++it) {
        EXPECT_EQ(*it->value, it.handle());
        order.push_back(*it->value);
    }
    return order;
}

// Every handle from 0 to the limit is found exactly when it is in the order.
void expectFoundExactly(const Values& values, const std::vector<int32_t>& order, int32_t limit)
{
    for (int32_t handle = 0; handle <= limit; ++handle) {
        const bool listed = std::find(order.begin(), order.end(), handle) != order.end();
        const std::shared_ptr<int>* found = values.find(handle);
        EXPECT_EQ(found != nullptr, listed) << handle;
        if (found) {
            EXPECT_EQ(**found, handle);
        }
    }
    EXPECT_EQ(values.count(), order.size());
}

struct Step {
    bool add;
    int32_t handle;
};

struct OrderCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<int32_t> order;
};

class HandleCollectionOrder : public testing::TestWithParam<OrderCase> {};

}  // namespace

// The walk follows the order of addition through removals at either end and
// in the middle, and a handle added again goes to the end; the links both
// ways stay right (later removals next to an earlier one show it).
TEST_P(HandleCollectionOrder, WalksInOrderOfAddition)
{
    Values values;
    for (const Step& step : GetParam().steps) {
        if (step.add)
            ASSERT_TRUE(values.add(step.handle, valueOf(step.handle))) << step.handle;
        else
            ASSERT_TRUE(values.remove(step.handle)) << step.handle;
    }
    EXPECT_EQ(walk(values), GetParam().order);
    expectFoundExactly(values, GetParam().order, 3000);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandleCollectionOrder,
    testing::Values(
        OrderCase{"AddedOutOfHandleOrder", {{true, 3}, {true, 1}, {true, 2}}, {3, 1, 2}},
        OrderCase{"MiddleRemoved", {{true, 1}, {true, 2}, {true, 3}, {true, 4}, {false, 2}}, {1, 3, 4}},
        OrderCase{"FirstRemoved", {{true, 1}, {true, 2}, {true, 3}, {false, 1}}, {2, 3}},
        OrderCase{"LastRemovedThenAdded", {{true, 1}, {true, 2}, {true, 3}, {false, 3}, {true, 4}}, {1, 2, 4}},
        OrderCase{"NeighboursRemovedInTurn",
                  {{true, 1}, {true, 2}, {true, 3}, {true, 4}, {true, 5}, {false, 3}, {false, 4}, {false, 2},
                   {true, 6}},
                  {1, 5, 6}},
        OrderCase{"HandleReusedGoesLast", {{true, 1}, {true, 2}, {true, 3}, {false, 2}, {true, 2}}, {1, 3, 2}},
        OrderCase{"EmptiedThenRefilled", {{true, 1}, {true, 2}, {false, 2}, {false, 1}, {true, 2}, {true, 1}}, {2, 1}},
        OrderCase{"AcrossBlocks", {{true, 2500}, {true, 0}, {true, 1024}, {true, 1023}, {false, 1024}}, {2500, 0, 1023}},
        OrderCase{"AcrossSmallBlocks",
                  {{true, 16}, {true, 15}, {true, 31}, {true, 32}, {true, 511}, {true, 512}, {true, 2048},
                   {false, 31}, {true, 1}, {false, 512}},
                  {16, 15, 32, 511, 2048, 1}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST(HandleCollection, RefusesNegativeHandlesEmptyValuesAndHandlesPresent)
{
    Values values;
    ASSERT_TRUE(values.add(1, valueOf(1)));
    EXPECT_FALSE(values.add(-1, valueOf(-1)));
    EXPECT_FALSE(values.add(2, nullptr));
    EXPECT_FALSE(values.add(1, valueOf(7)));
    EXPECT_FALSE(values.remove(2));
    EXPECT_FALSE(values.remove(-1));
    EXPECT_FALSE(values.remove(1 << 30));
    EXPECT_EQ(walk(values), std::vector<int32_t>{1});
    EXPECT_EQ(**values.find(1), 1);
}

// Keys are the handles in signed-field form, exactly: other spellings of the
// number name nothing.
TEST(HandleCollection, FindsAndRemovesByKeyOnlyInSignedFieldForm)
{
    Values values;
    for (int32_t handle : {0, 12, 2147483647})
        ASSERT_TRUE(values.add(handle, valueOf(handle)));
    struct Case {
        const char* key;
        int32_t found;  // -1: nothing
    };
    const Case cases[] = {
        {" 12", 12}, {" 0", 0}, {" 2147483647", 2147483647}, {"12", -1}, {" 012", -1}, {" +12", -1},
        {"  12", -1}, {" 12 ", -1}, {"-0", -1}, {"-12", -1}, {" 2147483648", -1}, {" 99999999999", -1},
        {"", -1}, {" ", -1}, {"-", -1}, {" 1x", -1}, {" 13", -1},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<int>* found = values.find(std::string_view(c.key));
        EXPECT_EQ(found ? **found : -1, c.found) << '"' << c.key << '"';
    }
    EXPECT_FALSE(values.remove(std::string_view(" 012")));
    EXPECT_TRUE(values.remove(std::string_view(" 12")));
    EXPECT_EQ(walk(values), (std::vector<int32_t>{0, 2147483647}));
}

// Entries added during a walk, blocks more included, leave the entries and
// the walk where they were, and the walk reaches them; removing another entry
// during the walk is safe too.
TEST(HandleCollection, AddingAndRemovingOthersDuringAWalkIsSafe)
{
    Values values;
    for (int32_t handle = 1; handle <= 3; ++handle)
        ASSERT_TRUE(values.add(handle, valueOf(handle)));
    const std::shared_ptr<int>* first = values.find(1);
    std::vector<int32_t> seen;
    for (auto it = values.begin(); it != values.end(); ++it) {
        seen.push_back(it.handle());
        if (it.handle() == 1) {
            for (int32_t handle = 4; handle <= 5000; ++handle)
                ASSERT_TRUE(values.add(handle, valueOf(handle)));
            ASSERT_TRUE(values.remove(2));
        }
    }
    EXPECT_EQ(values.find(1), first);
    ASSERT_EQ(seen.size(), 4999u);
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[1], 3);
    EXPECT_EQ(seen.back(), 5000);
    EXPECT_EQ(walk(values), seen);
}

// A value leaves the collection before it is released: what its release
// sets off finds the collection without it.
TEST(HandleCollection, ReleasesAValueOnlyAfterItsEntryLeft)
{
    struct Probe {
        HandleCollection<std::shared_ptr<Probe>>* owner;
        int32_t handle;
        bool* presentAtRelease;
        // Set as the probe goes (copies made on the way in set it too).
        ~Probe() { *presentAtRelease = owner->contains(handle) || owner->count() != 1; }
    };
    HandleCollection<std::shared_ptr<Probe>> probes;
    bool present = true;
    std::weak_ptr<Probe> watched;
    {
        auto probe = std::make_shared<Probe>(Probe{&probes, 7, &present});
        watched = probe;
        ASSERT_TRUE(probes.add(7, probe));
        ASSERT_TRUE(probes.add(8, std::make_shared<Probe>(Probe{&probes, 8, &present})));
    }
    ASSERT_FALSE(watched.expired());
    ASSERT_TRUE(probes.remove(7));
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(present);
    probes.clear();
    EXPECT_TRUE(probes.empty());
    EXPECT_EQ(probes.begin(), probes.end());
}
