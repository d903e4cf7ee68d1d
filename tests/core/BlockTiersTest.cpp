#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "core/BlockTiers.h"

using namespace tagwell;

namespace {

// Numbers from 0 fill the blocks in order, each block from offset 0 to its
// size, with no slot skipped or shared; the sizes run from First, doubling
// after the second block, up to Full and stay there.
template <size_t First, size_t Full>
void expectSlotsFilledInOrder(size_t numbers)
{
    using Tiers = BlockTiers<First, Full>;
    size_t block = 0;
    size_t offset = 0;
    for (size_t number = 0; number < numbers; ++number) {
        if (offset == Tiers::size(block)) {
            ++block;
            offset = 0;
        }
        const typename Tiers::Position at = Tiers::position(number);
        ASSERT_EQ(at.block, block) << number;
        ASSERT_EQ(at.offset, offset) << number;
        ++offset;
    }
    EXPECT_EQ(Tiers::size(0), First);
    for (size_t b = 1; b <= block; ++b) {
        const size_t expected = b == 1 ? First : std::min(Full, Tiers::size(b - 1) * 2);
        EXPECT_EQ(Tiers::size(b), expected) << b;
    }
}

}  // namespace

TEST(BlockTiers, NumbersFillTheBlocksInOrderWithoutGapsOrOverlaps)
{
    expectSlotsFilledInOrder<16, 1024>(5000);
    expectSlotsFilledInOrder<16, 256>(3000);
    expectSlotsFilledInOrder<4, 4>(100);
    expectSlotsFilledInOrder<1, 8>(100);
}

TEST(BlockTiers, SmallCollectionsStayInSmallBlocks)
{
    using Tiers = BlockTiers<16, 1024>;
    EXPECT_EQ(Tiers::position(15).block, 0u);
    EXPECT_EQ(Tiers::position(16).block, 1u);
    EXPECT_EQ(Tiers::position(1023).block, 6u);
    EXPECT_EQ(Tiers::position(1024).block, 7u);
    EXPECT_EQ(Tiers::position(1024 * 100 + 5).block, 6u + 100u);
    EXPECT_EQ(Tiers::position(1024 * 100 + 5).offset, 5u);
}
