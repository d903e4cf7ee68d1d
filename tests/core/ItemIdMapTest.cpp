#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ItemIdMap.h"
#include "platform/TextCase.h"

using namespace tagwell;

namespace {

std::string idOf(int n) { return "Plant.Area" + std::to_string(n % 7) + ".Tag" + std::to_string(n); }

}  // namespace

// The first ItemID recorded in any letter case keeps its handle; a text
// that is exactly a recorded one is shared, one that differs in case is not.
TEST(ItemIdMap, FirstRecordedHandleHoldsInAnyLetterCase)
{
    ItemIdMap map;
    const ItemIdMap::Text first = map.keep("Random.Int4");
    map.record(first, 1);
    const ItemIdMap::Text again = map.keep("Random.Int4");
    map.record(again, 2);
    const ItemIdMap::Text upper = map.keep("RANDOM.INT4");
    map.record(upper, 3);

    EXPECT_EQ(again.text.get(), first.text.get());
    EXPECT_NE(upper.text.get(), first.text.get());
    EXPECT_EQ(*upper.text, "RANDOM.INT4");
    EXPECT_EQ(map.count(), 1u);
    for (const char* spelling : {"Random.Int4", "random.int4", "RANDOM.INT4"})
        EXPECT_EQ(map.find(spelling), std::optional<int32_t>(1)) << spelling;
    EXPECT_EQ(map.find("Random.Int"), std::nullopt);
    EXPECT_EQ(map.find(""), std::nullopt);
    EXPECT_EQ(ItemIdMap().find("Random.Int4"), std::nullopt);
}

// Through many growths every ItemID keeps its handle and its text its
// place; texts outlive the map that made them.
TEST(ItemIdMap, ManyItemIdsKeepTheirHandlesAndTextsThroughGrowth)
{
    constexpr int Count = 5000;
    std::vector<ItemIdMap::SharedText> held;
    std::vector<const std::string*> places;
    {
        ItemIdMap map;
        for (int n = 1; n <= Count; ++n) {
            const ItemIdMap::Text text = map.keep(idOf(n));
            map.record(text, n);
            held.push_back(text.text);
            places.push_back(text.text.get());
        }
        EXPECT_EQ(map.count(), size_t(Count));
        for (int n = 1; n <= Count; ++n) {
            ASSERT_EQ(map.find(TextCase::upper(idOf(n))), std::optional<int32_t>(n)) << n;
            EXPECT_EQ(map.keep(idOf(n)).text.get(), places[size_t(n - 1)]) << n;
        }
        EXPECT_EQ(map.find(idOf(Count + 1)), std::nullopt);
    }
    for (int n = 1; n <= Count; ++n)
        ASSERT_EQ(*held[size_t(n - 1)], idOf(n));
}
