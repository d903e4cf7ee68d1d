#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/BlockTiers.h"
#include "core/OPCKeys.h"

namespace tagwell {

// The items of a group under their client handles: what the group finds an
// item by when a data change names its handle, and what everyone else walks
// in the order the items were added.
//
// Each entry lives in the slot of its handle; slots come in blocks that
// never move (small ones for the first handles, so a group of a few items
// stays small; see BlockTiers), so finding an entry is two array steps, no
// text is kept per entry, and adding (even a block more) leaves every entry,
// pointer and iterator where it was. The order of addition is a chain through the
// slots. Memory follows the highest handle, which suits handles that stay
// dense (the smallest free number reused). An empty value marks a free slot:
// empty values are refused. The keys of the collection are the texts of the
// handles in signed-field form (" 12"); find(key) takes them.
//
// Removing the entry an iterator stands on invalidates that iterator only;
// iterators at other entries stay valid, and an entry added during a walk is
// reached by it at the end, as in a linked list.
template <class T>
class HandleCollection {
public:
    class Entry {
    public:
        T value{};

    private:
        friend class HandleCollection;
        int32_t m_previous = None;
        int32_t m_next = None;
    };

    template <bool Const>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using Owner = std::conditional_t<Const, const HandleCollection, HandleCollection>;
        using reference = std::conditional_t<Const, const Entry&, Entry&>;
        using pointer = std::conditional_t<Const, const Entry*, Entry*>;

        Iterator() = default;
        Iterator(Owner* owner, int32_t handle) : m_owner(owner), m_handle(handle) {}
        operator Iterator<true>() const { return {m_owner, m_handle}; }

        reference operator*() const { return m_owner->slot(m_handle); }
        pointer operator->() const { return &m_owner->slot(m_handle); }
        Iterator& operator++()
        {
            m_handle = m_owner->slot(m_handle).m_next;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return m_handle == other.m_handle; }

        // The client handle of the entry.
        int32_t handle() const { return m_handle; }

    private:
        Owner* m_owner = nullptr;
        int32_t m_handle = None;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    HandleCollection() = default;
    HandleCollection(const HandleCollection&) = delete;
    HandleCollection& operator=(const HandleCollection&) = delete;

    size_t count() const { return m_count; }
    bool empty() const { return m_count == 0; }
    bool contains(int32_t handle) const { return find(handle) != nullptr; }

    // False (and nothing changes) for a negative handle, an empty value or a
    // handle already present. Throws std::bad_alloc, with nothing changed,
    // when a block cannot be made.
    bool add(int32_t handle, T value)
    {
        if (handle < 0 || !value || contains(handle))
            return false;
        ensureBlock(handle);
        Entry& entry = slot(handle);
        entry.value = std::move(value);
        entry.m_previous = m_last;
        entry.m_next = None;
        if (m_last == None)
            m_first = handle;
        else
            slot(m_last).m_next = handle;
        m_last = handle;
        ++m_count;
        return true;
    }

    // nullptr when absent.
    T* find(int32_t handle) { return const_cast<T*>(std::as_const(*this).find(handle)); }
    const T* find(int32_t handle) const
    {
        if (handle < 0)
            return nullptr;
        const typename Tiers::Position at = Tiers::position(size_t(handle));
        if (at.block >= m_blocks.size() || !m_blocks[at.block])
            return nullptr;
        const T& value = m_blocks[at.block][at.offset].value;
        return value ? &value : nullptr;
    }
    // By key (" 12"); nullptr for a text that is no key of a present entry.
    T* find(std::string_view key) { return const_cast<T*>(std::as_const(*this).find(key)); }
    const T* find(std::string_view key) const
    {
        const std::optional<int32_t> handle = OPCKeys::HandleOfItemCollectionKey(key);
        return handle ? find(*handle) : nullptr;
    }

    // False when absent. The value is released after the entry has left.
    bool remove(int32_t handle)
    {
        if (!contains(handle))
            return false;
        Entry& entry = slot(handle);
        if (entry.m_previous == None)
            m_first = entry.m_next;
        else
            slot(entry.m_previous).m_next = entry.m_next;
        if (entry.m_next == None)
            m_last = entry.m_previous;
        else
            slot(entry.m_next).m_previous = entry.m_previous;
        entry.m_previous = entry.m_next = None;
        --m_count;
        const T released = std::exchange(entry.value, T());
        return true;
    }
    bool remove(std::string_view key)
    {
        const std::optional<int32_t> handle = OPCKeys::HandleOfItemCollectionKey(key);
        return handle && remove(*handle);
    }

    void clear()
    {
        std::vector<std::unique_ptr<Entry[]>> blocks = std::exchange(m_blocks, {});
        m_first = m_last = None;
        m_count = 0;
    }

    iterator begin() { return {this, m_first}; }
    iterator end() { return {this, None}; }
    const_iterator begin() const { return {this, m_first}; }
    const_iterator end() const { return {this, None}; }

private:
    static constexpr int32_t None = -1;
    // Handles start at 1: the first block serves a group of up to 3 items.
    using Tiers = BlockTiers<4, 1024>;

    Entry& slot(int32_t handle)
    {
        const typename Tiers::Position at = Tiers::position(size_t(handle));
        return m_blocks[at.block][at.offset];
    }
    const Entry& slot(int32_t handle) const
    {
        const typename Tiers::Position at = Tiers::position(size_t(handle));
        return m_blocks[at.block][at.offset];
    }

    void ensureBlock(int32_t handle)
    {
        const size_t at = Tiers::position(size_t(handle)).block;
        if (at < m_blocks.size() && m_blocks[at])
            return;
        auto block = std::make_unique<Entry[]>(Tiers::size(at));
        if (at >= m_blocks.size())
            m_blocks.resize(at + 1);
        m_blocks[at] = std::move(block);
    }

    std::vector<std::unique_ptr<Entry[]>> m_blocks;
    int32_t m_first = None;
    int32_t m_last = None;
    size_t m_count = 0;
};

}  // namespace tagwell
