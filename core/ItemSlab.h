#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/BlockTiers.h"

namespace tagwell {

// Storage for the items of one group: slots of one size in chunks that never
// move, filled in order. A data change walks a group's items in the order
// they were added, so items that lie side by side in memory are read from
// the memory system in a stream; items that each come from the general heap
// lie among everything else allocated meanwhile, and a large group then
// spreads over several times its own size and out of the processor's caches.
//
// The slots serve std::allocate_shared through Allocator, so an item and its
// reference counts share one slot. Each allocator (and so each live item)
// holds a reference to the slab: an item that outlives its group keeps its
// slot. A freed slot is reused by the next item; once no item is left, the
// chunks are given back. The slot size is set by the first allocation; a
// request of another size or a stricter alignment goes to the general heap.
// Allocation and release lock the slab, so an item may be released on any
// thread.
class ItemSlab {
public:
    template <class T>
    class Allocator;

    // A new slab, with its one reference held by the allocator.
    template <class T>
    static Allocator<T> make()
    {
        return Allocator<T>(new ItemSlab);
    }

    ItemSlab(const ItemSlab&) = delete;
    ItemSlab& operator=(const ItemSlab&) = delete;

    // The bytes of each slot, 0 before the first allocation (for tests).
    size_t slotBytes() const;
    // Slots handed out and not yet given back (for tests).
    size_t slotsInUse() const;

private:
    // Chunk sizes in slots: 2, 2, 4, 8 ... 512, then 512 each (about 100 KB
    // of items, under the size at which the heap maps memory of its own).
    using Tiers = BlockTiers<2, 512>;
    struct FreeSlot {
        FreeSlot* next;
    };

    ItemSlab() = default;
    ~ItemSlab() = default;

    void retain() { m_references.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    void* allocate(size_t bytes, size_t alignment);
    void deallocate(void* slot, size_t bytes, size_t alignment);
    // Whether a request of this size and alignment is served by the slots
    // (once their size is set).
    bool fits(size_t bytes, size_t alignment) const;
    void* nextFreshSlot();
    void releaseChunks();

    std::atomic<size_t> m_references{1};
    mutable std::mutex m_lock;
    size_t m_slotBytes = 0;
    size_t m_slotAlignment = 0;
    size_t m_inUse = 0;
    std::vector<std::unique_ptr<std::byte[]>> m_chunks;
    size_t m_usedInLast = 0;  // slots of the last chunk handed out at least once
    FreeSlot* m_free = nullptr;
};

template <class T>
class ItemSlab::Allocator {
public:
    using value_type = T;

    Allocator(const Allocator& other) noexcept : m_slab(other.m_slab) { m_slab->retain(); }
    template <class U>
    Allocator(const Allocator<U>& other) noexcept : m_slab(other.m_slab)
    {
        m_slab->retain();
    }
    Allocator& operator=(const Allocator& other) noexcept
    {
        other.m_slab->retain();
        m_slab->release();
        m_slab = other.m_slab;
        return *this;
    }
    ~Allocator() { m_slab->release(); }

    T* allocate(size_t n) { return static_cast<T*>(m_slab->allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T* p, size_t n) noexcept { m_slab->deallocate(p, n * sizeof(T), alignof(T)); }

    template <class U>
    bool operator==(const Allocator<U>& other) const noexcept
    {
        return m_slab == other.m_slab;
    }

    const ItemSlab& slab() const { return *m_slab; }

private:
    friend class ItemSlab;
    template <class U>
    friend class Allocator;

    explicit Allocator(ItemSlab* slab) noexcept : m_slab(slab) {}

    ItemSlab* m_slab;
};

}  // namespace tagwell
