#pragma once

#include <list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/TextCase.h"

namespace tagwell {

// An ordered collection of values under text keys, the keys compared
// without regard to letter case: what the object layer keeps its groups and
// items in. Adding, finding and removing cost the same whatever the size;
// iteration follows the order of addition, and a value stays where it is
// (pointers to it stay valid) until it is removed.
//
// The entries live in a list; the index is a hash set of list positions that
// hashes and compares the entries' own keys folded on the fly, so no folded
// copy of a key is ever stored.
template <class T>
class KeyedCollection {
public:
    struct Entry {
        std::string key;
        T value;
    };

    size_t count() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    bool contains(std::string_view key) const { return m_index.find(key) != m_index.end(); }

    // False (and nothing changes) when the key is already present.
    bool add(const std::string& key, T value)
    {
        if (contains(key))
            return false;
        m_entries.push_back({key, std::move(value)});
        m_index.insert(std::prev(m_entries.end()));
        return true;
    }

    // nullptr when absent.
    T* find(std::string_view key)
    {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &(*it)->value;
    }
    const T* find(std::string_view key) const
    {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &(*it)->value;
    }

    bool remove(std::string_view key)
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            return false;
        const Position entry = *it;
        m_index.erase(it);
        m_entries.erase(entry);
        return true;
    }

    // Removes the last entry and returns its value.
    T takeLast()
    {
        const Position last = std::prev(m_entries.end());
        m_index.erase(last);
        T value = std::move(last->value);
        m_entries.erase(last);
        return value;
    }

    void clear()
    {
        m_index.clear();
        m_entries.clear();
    }

    // Empties the collection, destroying the values from the last to the
    // first. The index, with its one large table, is given back first: a
    // large block freed after many small ones makes the heap sort all the
    // small ones there and then, and the allocations that follow (the next
    // configuration, as a rule) then find none of them ready for reuse.
    void clearFromLast()
    {
        std::unordered_set<Position, FoldedHash, FoldedEqual>().swap(m_index);
        while (!m_entries.empty())
            m_entries.pop_back();
    }

    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    using Position = typename std::list<Entry>::iterator;

    static std::string_view keyOf(std::string_view key) { return key; }
    static std::string_view keyOf(Position entry) { return entry->key; }

    struct FoldedHash {
        using is_transparent = void;
        template <class Key>
        size_t operator()(const Key& key) const
        {
            return TextCase::foldedHash(keyOf(key));
        }
    };
    struct FoldedEqual {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            return TextCase::equalFolded(keyOf(a), keyOf(b));
        }
    };

    std::list<Entry> m_entries;
    std::unordered_set<Position, FoldedHash, FoldedEqual> m_index;
};

}  // namespace tagwell
