#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tagwell {

// The ItemIDs of one group's items: every text kept once, shared by the
// items that carry it, and, for each ItemID (any letter case), the client
// handle of the item first added with it. Add-only: a text outlives the
// items that carried it, and a handle stays recorded after its item went.
//
// The texts live in blocks that never move, small ones first (BlockTiers);
// an item holds its text through a reference that shares the ownership of
// the text's block, so one block serves many items without a count of its
// own per text. The index is an
// open-addressing table of small entries (a hash, the text's number, the
// handle) that compares texts folded on the fly, so no folded copy is kept.
// Owner thread only.
class ItemIdMap {
public:
    using SharedText = std::shared_ptr<const std::string>;

    // A kept text and its number in this map.
    struct Text {
        SharedText text;
        uint32_t number = 0;
    };

    ItemIdMap();
    ~ItemIdMap();
    ItemIdMap(const ItemIdMap&) = delete;
    ItemIdMap& operator=(const ItemIdMap&) = delete;

    // The text for an item about to carry this ItemID: the recorded one when
    // exactly this text (letter case included) is recorded, else a new one.
    // Throws std::bad_alloc with nothing recorded.
    Text keep(const std::string& itemId);
    // Records the handle under the text (a text of keep) unless an ItemID
    // equal to it in any letter case is recorded already. Throws
    // std::bad_alloc with nothing changed.
    void record(const Text& text, int32_t clientHandle);
    // The handle recorded for the ItemID in any letter case.
    std::optional<int32_t> find(std::string_view itemId) const;

    // ItemIDs recorded.
    size_t count() const { return m_recorded; }

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t text = 0;  // number of the text + 1; 0 marks a free slot
        int32_t handle = 0;
    };

    const std::string& textAt(uint32_t number) const;
    // The text, sharing the ownership of its block.
    SharedText sharedText(uint32_t number) const;
    // The slot holding the ItemID, or the free slot where it would go.
    size_t position(std::string_view itemId, size_t hash) const;
    void grow();

    std::vector<std::shared_ptr<std::string[]>> m_blocks;
    uint32_t m_texts = 0;
    std::vector<Slot> m_slots;  // a power of two of them, or none
    size_t m_recorded = 0;
};

}  // namespace tagwell
