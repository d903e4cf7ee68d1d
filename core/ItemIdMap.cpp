#include "core/ItemIdMap.h"

#include <limits>
#include <new>
#include <utility>

#include "core/BlockTiers.h"
#include "platform/TextCase.h"

namespace tagwell {

namespace {

// Texts per block: small blocks first, so that a group of a few items keeps
// its texts in a few hundred bytes, then blocks of 256 texts (8 KB).
using Tiers = BlockTiers<4, 256>;
constexpr size_t FirstSlots = 4;
// The table grows once more than seven eighths of its slots are taken.
constexpr size_t LoadNumerator = 7;
constexpr size_t LoadDenominator = 8;
// The hash's bits are spread over the table's positions by a multiplication
// with the golden ratio's fraction, whatever the table's size.
constexpr uint64_t Spread = 0x9E3779B97F4A7C15ull;

uint32_t shortHash(size_t hash) { return uint32_t(hash ^ (uint64_t(hash) >> 32)); }

}  // namespace

ItemIdMap::ItemIdMap() = default;
ItemIdMap::~ItemIdMap() = default;

const std::string& ItemIdMap::textAt(uint32_t number) const
{
    const Tiers::Position at = Tiers::position(number);
    return m_blocks[at.block][at.offset];
}

ItemIdMap::SharedText ItemIdMap::sharedText(uint32_t number) const
{
    const Tiers::Position at = Tiers::position(number);
    return SharedText(m_blocks[at.block], &m_blocks[at.block][at.offset]);
}

size_t ItemIdMap::position(std::string_view itemId, size_t hash) const
{
    const size_t mask = m_slots.size() - 1;
    const uint32_t tag = shortHash(hash);
    size_t at = size_t((uint64_t(hash) * Spread) >> 32) & mask;
    while (m_slots[at].text != 0) {
        const Slot& slot = m_slots[at];
        if (slot.hash == tag && TextCase::equalFolded(textAt(slot.text - 1), itemId))
            return at;
        at = (at + 1) & mask;
    }
    return at;
}

std::optional<int32_t> ItemIdMap::find(std::string_view itemId) const
{
    if (m_slots.empty())
        return std::nullopt;
    const Slot& slot = m_slots[position(itemId, TextCase::foldedHash(itemId))];
    if (slot.text == 0)
        return std::nullopt;
    return slot.handle;
}

ItemIdMap::Text ItemIdMap::keep(const std::string& itemId)
{
    if (!m_slots.empty()) {
        const Slot& slot = m_slots[position(itemId, TextCase::foldedHash(itemId))];
        if (slot.text != 0 && textAt(slot.text - 1) == itemId) {
            const uint32_t number = slot.text - 1;
            return {sharedText(number), number};
        }
    }
    if (m_texts == std::numeric_limits<uint32_t>::max() - 1)
        throw std::bad_alloc();
    const uint32_t number = m_texts;
    const Tiers::Position at = Tiers::position(number);
    if (at.block == m_blocks.size()) {
        std::shared_ptr<std::string[]> block = std::make_shared<std::string[]>(Tiers::size(at.block));
        m_blocks.push_back(std::move(block));
    }
    m_blocks[at.block][at.offset] = itemId;
    ++m_texts;
    return {sharedText(number), number};
}

void ItemIdMap::record(const Text& text, int32_t clientHandle)
{
    if (text.number >= m_texts)
        return;
    const std::string& itemId = textAt(text.number);
    if ((m_recorded + 1) * LoadDenominator > m_slots.size() * LoadNumerator)
        grow();
    const size_t hash = TextCase::foldedHash(itemId);
    Slot& slot = m_slots[position(itemId, hash)];
    if (slot.text != 0)
        return;
    slot = Slot{shortHash(hash), text.number + 1, clientHandle};
    ++m_recorded;
}

void ItemIdMap::grow()
{
    std::vector<Slot> larger(m_slots.empty() ? FirstSlots : m_slots.size() * 2);
    std::swap(m_slots, larger);
    // The entries move to the new table; their hashes are known, their texts
    // all differ in any letter case, so no text is compared.
    const size_t mask = m_slots.size() - 1;
    for (const Slot& slot : larger) {
        if (slot.text == 0)
            continue;
        size_t at = size_t((uint64_t(TextCase::foldedHash(textAt(slot.text - 1))) * Spread) >> 32) & mask;
        while (m_slots[at].text != 0)
            at = (at + 1) & mask;
        m_slots[at] = slot;
    }
}

}  // namespace tagwell
