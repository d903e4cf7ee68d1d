#include "core/ItemSlab.h"

#include <algorithm>
#include <cstddef>

namespace tagwell {

namespace {

// Chunks are aligned as the heap aligns its blocks; a slot is a whole
// multiple of its alignment, at least that of the free list's link.
constexpr size_t ChunkAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
constexpr size_t LeastSlotAlignment = alignof(void*);
// Larger objects are no items: they go to the general heap.
constexpr size_t MaximumSlotBytes = 1024;

constexpr size_t roundedUp(size_t bytes, size_t alignment) { return (bytes + alignment - 1) / alignment * alignment; }

}  // namespace

size_t ItemSlab::slotBytes() const
{
    std::lock_guard lock(m_lock);
    return m_slotBytes;
}

size_t ItemSlab::slotsInUse() const
{
    std::lock_guard lock(m_lock);
    return m_inUse;
}

bool ItemSlab::fits(size_t bytes, size_t alignment) const
{
    return m_slotBytes != 0 && alignment <= m_slotAlignment && roundedUp(bytes, m_slotAlignment) == m_slotBytes;
}

void* ItemSlab::allocate(size_t bytes, size_t alignment)
{
    std::lock_guard lock(m_lock);
    if (m_slotBytes == 0 && alignment <= ChunkAlignment && bytes > 0 && bytes <= MaximumSlotBytes) {
        m_slotAlignment = std::max(alignment, LeastSlotAlignment);
        m_slotBytes = roundedUp(bytes, m_slotAlignment);
    }
    if (!fits(bytes, alignment))
        return ::operator new(bytes, std::align_val_t(alignment));
    void* slot = m_free;
    if (slot)
        m_free = m_free->next;
    else
        slot = nextFreshSlot();
    ++m_inUse;
    return slot;
}

void ItemSlab::deallocate(void* slot, size_t bytes, size_t alignment)
{
    std::lock_guard lock(m_lock);
    if (!fits(bytes, alignment)) {
        ::operator delete(slot, std::align_val_t(alignment));
        return;
    }
    if (--m_inUse == 0) {
        releaseChunks();
        return;
    }
    m_free = new (slot) FreeSlot{m_free};
}

void* ItemSlab::nextFreshSlot()
{
    if (m_chunks.empty() || m_usedInLast == Tiers::size(m_chunks.size() - 1)) {
        // A failed allocation leaves the slab as it was.
        m_chunks.reserve(m_chunks.size() + 1);
        m_chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(Tiers::size(m_chunks.size()) * m_slotBytes));
        m_usedInLast = 0;
    }
    return m_chunks.back().get() + m_usedInLast++ * m_slotBytes;
}

// With no slot in use, the next item starts afresh at a small chunk: a group
// emptied of a large number of items does not keep their memory.
void ItemSlab::releaseChunks()
{
    m_chunks.clear();
    m_usedInLast = 0;
    m_free = nullptr;
}

}  // namespace tagwell
