/*
 * Checks the small building blocks shared by the core: key strings, a smallest-free index
 * allocator, a case-insensitive ordered keyed collection, and the text tables for quality codes,
 * data types and server states. Most tests run fixed tables or sequences through one function and
 * compare exact strings or numbers. The allocator is also checked against a plain restatement of
 * its rule over 20000 random steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/IndexAllocator.h"
#include "core/KeyedCollection.h"
#include "core/OPCKeys.h"
#include "core/OPCText.h"

using namespace tagwell;

TEST(OPCKeys, NumbersInsideKeysKeepTheirSignedFieldBlank)
{
    // A non-negative number is written with a blank where a minus sign would go, so 0 gives
    // "Server 0" and -1 gives "Server-1".
    EXPECT_EQ(OPCKeys::ServerKey(0), "Server 0");
    EXPECT_EQ(OPCKeys::ServerKey(-1), "Server-1");
    EXPECT_EQ(OPCKeys::GroupKey(1, 0), "Group 1 0");
    EXPECT_EQ(OPCKeys::GroupKey(2, -1), "Group 2-1");
    EXPECT_EQ(OPCKeys::ItemKey(12), "Item 12");
    // An item's collection key is just that signed-field number. It is taken from an item key only
    // when the key has the blank, so "Item12" yields no value.
    EXPECT_EQ(OPCKeys::ItemCollectionKey(12), " 12");
    EXPECT_EQ(OPCKeys::CollectionKeyOfItemKey("Item 12"), " 12");
    EXPECT_EQ(OPCKeys::CollectionKeyOfItemKey("Item12"), std::nullopt);
}

// The allocation rule stated plainly: with n entries, the first of 1..n not
// taken, else n + 1.
static int32_t ruleOfSmallestFree(const std::set<int32_t>& taken)
{
    // For example, taken {1, 3} gives 2, taken {1, 2} has no gap in 1..2 and gives 3, and an empty
    // set gives 1.
    for (int32_t candidate = 1; candidate <= int32_t(taken.size()); ++candidate)
        if (!taken.count(candidate))
            return candidate;
    return int32_t(taken.size()) + 1;
}

TEST(IndexAllocator, ReusesTheFreedNumber)
{
    IndexAllocator a;
    EXPECT_EQ(a.allocate(), 1);
    EXPECT_EQ(a.allocate(), 2);
    EXPECT_EQ(a.allocate(), 3);
    a.release(2);
    EXPECT_EQ(a.allocate(), 2);
    EXPECT_EQ(a.allocate(), 4);
}

TEST(IndexAllocator, AgreesWithTheSmallestFreeRuleOverRandomAddsAndRemoves)
{
    // The fixed seed 7 makes the 20000 steps the same on every run.
    std::mt19937 random(7);
    IndexAllocator allocator;
    std::set<int32_t> taken;
    for (int step = 0; step < 20000; ++step) {
        // An add happens whenever the set is empty, and otherwise in about two of three steps, so
        // the set grows while gaps keep opening.
        const bool add = taken.empty() || random() % 3 != 0;
        if (add) {
            const int32_t expected = ruleOfSmallestFree(taken);
            const int32_t got = allocator.allocate();
            ASSERT_EQ(got, expected) << "step " << step;
            taken.insert(got);
        } else {
            auto it = taken.begin();
            // A randomly chosen taken number, possibly from the middle, is released, which opens a
            // gap the allocator must fill next.
            std::advance(it, random() % taken.size());
            allocator.release(*it);
            taken.erase(it);
        }
    }
}

TEST(KeyedCollection, FindsKeysWithoutRegardToCaseAndKeepsOrder)
{
    KeyedCollection<int> c;
    EXPECT_TRUE(c.add("Group 1 0", 1));
    EXPECT_TRUE(c.add("Group 2 0", 2));
    // A key that differs only in case counts as a duplicate, so the add fails and the first value
    // stays.
    EXPECT_FALSE(c.add("GROUP 1 0", 3));
    ASSERT_NE(c.find("group 1 0"), nullptr);
    EXPECT_EQ(*c.find("group 1 0"), 1);
    EXPECT_TRUE(c.add("Group 3 0", 3));
    EXPECT_TRUE(c.remove("GROUP 2 0"));
    EXPECT_FALSE(c.remove("Group 2 0"));
    std::vector<int> order;
    // Iteration follows insertion order and skips the removed entry.
    for (auto& entry : c)
        order.push_back(entry.value);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    // takeLast returns the last value and removes it, leaving one entry.
    EXPECT_EQ(c.takeLast(), 3);
    EXPECT_EQ(c.count(), 1u);
}

TEST(KeyedCollection, ClearFromLastDestroysTheLastFirstAndLeavesItUsable)
{
    std::vector<int> destroyed;
    // Each value's deleter records its number, so the order of destruction can be checked.
    const auto noted = [&destroyed](int n) {
        return std::shared_ptr<int>(new int(n), [&destroyed](int* p) {
            destroyed.push_back(*p);
            delete p;
        });
    };
    KeyedCollection<std::shared_ptr<int>> c;
    for (int n = 1; n <= 300; ++n)
        ASSERT_TRUE(c.add("Group " + std::to_string(n), noted(n)));
    ASSERT_TRUE(c.remove("group 150"));
    // The list is cleared after removing 150, so only the destructions caused by clearFromLast are
    // compared.
    destroyed.clear();

    c.clearFromLast();

    std::vector<int> expected;
    for (int n = 300; n >= 1; --n)
        if (n != 150)
            expected.push_back(n);
    EXPECT_EQ(destroyed, expected);
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(c.find("Group 1"), nullptr);
    // After clearing, keys can be added and found again without regard to case.
    EXPECT_TRUE(c.add("Group 1", noted(1)));
    ASSERT_NE(c.find("GROUP 1"), nullptr);
    EXPECT_EQ(**c.find("GROUP 1"), 1);
}

TEST(OPCText, QualityTextsMatchTheWholeNumber)
{
    struct Case { int32_t quality; const char* full; const char* brief; };
    const Case cases[] = {
        {0, "Bad, Non Specific", "Bad  0"},
        {8, "Bad - Not connected", "Bad  8"},
        {28, "Bad - Out of service", "Bad  28"},
        {64, "Uncertain", "Good"},
        {88, "Uncertain - Sub-normal", "Good"},
        {192, "Good", "Good"},
        {193, "??", "Good"},
        {216, "Good - Local override", "Good"},
        {-1, "??", "Good"},
        {3, "??", "Bad  3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OPCText::QualityText(c.quality), c.full) << c.quality;
        EXPECT_EQ(OPCText::ShortQualityText(c.quality), c.brief) << c.quality;
    }
}

TEST(OPCText, DataTypeTextsForScalarsArraysAndUnknownCodes)
{
    struct Case { int32_t type; const char* properties; const char* write; };
    // The two texts differ in wording and spacing. Codes outside the table, here 22, 8192, 8214
    // and -1, get the same warning in both.
    const Case cases[] = {
        {2, "Short Integer - 16 bit Signed", "Integer - 16 bit Signed"},
        {8194, "Short Integer - 16 bit Signed Array", "Integer - 16 bit SignedArray"},
        {17, "Char - 8 bit Unsigned Byte", "Byte - 8 bit Unsigned "},
        {8209, "Char - 8 bit Unsigned Byte Array", "Byte - 8 bit Unsigned Array"},
        {14, "Decimal  - Not Allowed", "Decimal Type Not Allowed"},
        {8192, "Possible Unsigned data type, Writes may not work",
         "Possible Unsigned data type, Writes may not work"},
        {16, "Signed Char - 8 bit Signed Byte", "SByte - 8 bit Signed"},
        {18, "Unsigned Short Integer - 16 bit Unsigned", "Unsigned Integer - 16 bit Unsigned"},
        {8210, "Unsigned Short Integer - 16 bit Unsigned Array", "Unsigned Integer - 16 bit UnsignedArray"},
        {19, "Unsigned Long Integer - 32 bit Unsigned", "Unsigned Long - 32 bit Unsigned"},
        {8211, "Unsigned Long Integer - 32 bit Unsigned Array", "Unsigned Long - 32 bit UnsignedArray"},
        {20, "Long Long Integer - 64 bit Signed", "Int64 - 64 bit Signed"},
        {21, "Unsigned Long Long Integer - 64 bit Unsigned", "UInt64 - 64 bit Unsigned"},
        {8213, "Unsigned Long Long Integer - 64 bit Unsigned Array", "UInt64 - 64 bit UnsignedArray"},
        {22, "Possible Unsigned data type, Writes may not work",
         "Possible Unsigned data type, Writes may not work"},
        {8214, "Possible Unsigned data type, Writes may not work",
         "Possible Unsigned data type, Writes may not work"},
        {-1, "Possible Unsigned data type, Writes may not work",
         "Possible Unsigned data type, Writes may not work"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OPCText::PropertiesDataTypeText(c.type), c.properties) << c.type;
        EXPECT_EQ(OPCText::WriteDataTypeText(c.type), c.write) << c.type;
    }
    EXPECT_EQ(OPCText::AccessRightsChoices()[3], "Read/Write");
}

TEST(OPCText, DataTypeChoicesKeepTheClassicOrderAndOfferEveryIntegerWidth)
{
    const auto& choices = OPCText::DataTypeChoices();
    using Choice = std::pair<std::string, int16_t>;
    // The first eleven choices must appear in exactly this order. Each array code is its scalar
    // code plus 8192, as Byte 17 pairs with ByteArray 8209.
    const std::vector<Choice> classic = {
        {"Native", 0},  {"Boolean", 11},      {"Byte", 17}, {"ByteArray", 8209},
        {"Short", 2},   {"ShortArray", 8194}, {"Long", 3},  {"LongArray", 8195},
        {"Float", 4},   {"FloatArray", 8196}, {"String", 8},
    };
    ASSERT_GE(choices.size(), classic.size());
    EXPECT_EQ(std::vector<Choice>(choices.begin(), choices.begin() + long(classic.size())), classic);
    // Every integer code from 16 to 21, and each of them plus 8192, must be offered and must have
    // its own properties text rather than the fallback warning.
    for (int16_t code : {16, 18, 19, 20, 21}) {
        for (int16_t offered : {code, int16_t(code + 8192)}) {
            const bool found = std::any_of(choices.begin(), choices.end(),
                                           [&](const Choice& c) { return c.second == offered; });
            EXPECT_TRUE(found) << offered;
            // Every choice has its own text in the vocabulary.
            EXPECT_NE(OPCText::PropertiesDataTypeText(offered),
                      "Possible Unsigned data type, Writes may not work") << offered;
        }
    }
}

TEST(OPCText, ServerStateTextsForDialogAndStatusMessage)
{
    EXPECT_EQ(OPCText::ServerStateText(1), "SERVER RUNNING - NORMAL");
    // ServerStateText gives an empty string for 99 but no value at all for an unlisted code such
    // as 42.
    EXPECT_EQ(OPCText::ServerStateText(99), "");
    EXPECT_EQ(OPCText::ServerStateText(42), std::nullopt);
    // ServerStateMessage gives an empty string both for 1 and for the unlisted 999, a failure text
    // for 99, and a generic error text for 7.
    EXPECT_EQ(OPCText::ServerStateMessage(1), "");
    EXPECT_EQ(OPCText::ServerStateMessage(2), "OPC SERVER FAILED - CHECK WITH OPC SERVER VENDOR");
    EXPECT_EQ(OPCText::ServerStateMessage(6), "OPC SERVER DISCONNECTED");
    EXPECT_EQ(OPCText::ServerStateMessage(99), "Failed to obtain OPC Server State");
    EXPECT_EQ(OPCText::ServerStateMessage(999), "");
    EXPECT_EQ(OPCText::ServerStateMessage(7), "Unknown Error Occurred While Obtaining OPC Server State");
}
