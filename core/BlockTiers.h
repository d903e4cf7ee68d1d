#pragma once

#include <bit>
#include <cstddef>

namespace tagwell {

// Where numbered slots lie in blocks that never move, for collections that
// are mostly small yet sometimes very large: the first block holds First
// slots, each block after it as many as all before it together (16, 16, 32,
// 64 ...), up to Full slots; every further block holds Full. A collection
// of a few entries thus costs a small block, not a full one, while a large
// one still finds any slot in two array steps, and the blocks together never
// hold more than Full slots beyond the highest number used.
template <size_t First, size_t Full>
struct BlockTiers {
    static_assert(std::has_single_bit(First) && std::has_single_bit(Full) && First <= Full,
                  "block sizes are powers of two, the first no larger than the full one");

    struct Position {
        size_t block;
        size_t offset;
    };

    // The blocks before the first block of Full slots.
    static constexpr size_t GrowingBlocks = size_t(std::countr_zero(Full) - std::countr_zero(First)) + 1;

    static constexpr Position position(size_t number)
    {
        if (number < First)
            return {0, number};
        if (number < Full) {
            const size_t width = size_t(std::bit_width(number));
            const size_t start = size_t(1) << (width - 1);
            return {width - size_t(std::countr_zero(First)), number - start};
        }
        return {GrowingBlocks - 1 + number / Full, number % Full};
    }

    // The slots of a block.
    static constexpr size_t size(size_t block)
    {
        if (block == 0)
            return First;
        if (block < GrowingBlocks)
            return First << (block - 1);
        return Full;
    }
};

}  // namespace tagwell
