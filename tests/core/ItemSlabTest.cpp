/*
 * Tests a slab allocator that gives each object made with std::allocate_shared a fixed-size slot
 * holding the object and its shared_ptr counts. The tests check that objects made in turn lie one
 * slot apart and never overlap, that a freed slot is used again, and that an object outlives the
 * allocator handle that made it. They also cover objects of another size, which take no slot, and
 * release on another thread. Probe's static counter shows each object built and destroyed once,
 * and slab.slab() reports slotBytes and slotsInUse. The last test checks the same layout for the
 * items of a group.
 */
#include "core/ItemSlab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "tests/core/GroupFixture.h"

using namespace tagwell;
using namespace tagwell::test;

namespace {

// Counts the live objects of its kind, so that a test sees each one built
// and destroyed exactly once.
struct Probe {
    // Only this constructor counts, and copies are deleted, so alive changes only when
    // allocate_shared builds a Probe in a slot or its last owner destroys it.
    explicit Probe(int v) : value(v) { ++alive; }
    ~Probe() { --alive; }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    int value;
    // The payload makes Probe large enough that the slot-size bounds below mean something.
    std::array<char, 100> payload{};
    // Atomic because one test destroys probes on two threads at once. It is shared by every test,
    // so each test must leave it at 0; the later expectations of 9 and 1 assume the count was 0
    // when the test began.
    static inline std::atomic<int> alive = 0;
};

// At 4000 bytes its shared block cannot fit a Probe-sized slot, so it must come from elsewhere.
struct LargeProbe {
    std::array<char, 4000> payload{};
};

uintptr_t addressOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// How many objects lie exactly one slot after the one made before them.
template <class T>
size_t adjacentInOrder(const std::vector<std::shared_ptr<T>>& objects, size_t slotBytes)
{
    // Unsigned address arithmetic: a pair counts only if the later object starts exactly slotBytes
    // above the earlier one. An object placed lower, such as the first of a new chunk, breaks the
    // run.
    size_t adjacent = 0;
    for (size_t i = 1; i < objects.size(); ++i)
        if (addressOf(objects[i].get()) == addressOf(objects[i - 1].get()) + slotBytes)
            ++adjacent;
    return adjacent;
}

TEST(ItemSlab, ObjectsMadeOneAfterAnotherLieSideBySideAndNeverOverlap)
{
    // make<Probe>() sizes the slots for the block allocate_shared builds around a Probe.
    auto slab = ItemSlab::make<Probe>();
    std::vector<std::shared_ptr<Probe>> probes;
    for (int i = 0; i < 1000; ++i)
        probes.push_back(std::allocate_shared<Probe>(slab, i));

    const size_t slot = slab.slab().slotBytes();
    ASSERT_GE(slot, sizeof(Probe));
    // The upper bound allows the two reference counts plus alignment, so a slot padded far beyond
    // that fails here.
    ASSERT_LT(slot, sizeof(Probe) + 64) << "a slot holds the object and its counts, not much more";
    // Only the first object of each chunk (a few, as chunks double) starts
    // somewhere else.
    EXPECT_GE(adjacentInOrder(probes, slot), size_t(980));

    // Equal set and vector sizes show no two objects share a start. Sorted neighbours at least one
    // slot apart show that no two overlap.
    std::set<uintptr_t> starts;
    for (const auto& p : probes)
        starts.insert(addressOf(p.get()));
    ASSERT_EQ(starts.size(), probes.size());
    // Stops before the last start. The set holds 1000 entries here, so std::next(begin) is valid.
    for (auto it = starts.begin(); std::next(it) != starts.end(); ++it)
        EXPECT_GE(*std::next(it) - *it, slot) << "two objects overlap";
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(probes[size_t(i)]->value, i);
    EXPECT_EQ(slab.slab().slotsInUse(), size_t(1000));
}

TEST(ItemSlab, AFreedSlotTakesTheNextObjectAndAnEmptiedSlabStartsAfresh)
{
    auto slab = ItemSlab::make<Probe>();
    std::vector<std::shared_ptr<Probe>> probes;
    for (int i = 0; i < 10; ++i)
        probes.push_back(std::allocate_shared<Probe>(slab, i));

    // Kept only to compare addresses after the reset; it is never dereferenced.
    const Probe* freed = probes[4].get();
    probes[4].reset();
    EXPECT_EQ(Probe::alive, 9);
    probes[4] = std::allocate_shared<Probe>(slab, 40);
    // With one slot free, the next Probe must take it, and its neighbours keep their values.
    EXPECT_EQ(probes[4].get(), freed) << "the freed slot is used again";
    EXPECT_EQ(probes[3]->value, 3);
    EXPECT_EQ(probes[5]->value, 5);

    // Destroying all ten probes returns every slot, after which allocation still works and counts
    // from zero.
    probes.clear();
    EXPECT_EQ(Probe::alive, 0);
    EXPECT_EQ(slab.slab().slotsInUse(), size_t(0));
    auto again = std::allocate_shared<Probe>(slab, 7);
    EXPECT_EQ(again->value, 7);
    EXPECT_EQ(slab.slab().slotsInUse(), size_t(1));
}

TEST(ItemSlab, AnObjectThatOutlivesItsOwnersAllocatorKeepsItsSlot)
{
    std::shared_ptr<Probe> survivor;
    std::weak_ptr<Probe> watcher;
    {
        // The allocator handle dies at the end of this block, so the slot storage must stay alive
        // as long as an object lives in it.
        auto slab = ItemSlab::make<Probe>();
        for (int i = 0; i < 5; ++i)
            survivor = std::allocate_shared<Probe>(slab, i);
        watcher = survivor;
    }
    EXPECT_EQ(Probe::alive, 1);
    EXPECT_EQ(survivor->value, 4);
    survivor.reset();
    // The weak count goes too: the whole block was released without the allocator handle.
    EXPECT_TRUE(watcher.expired());
    EXPECT_EQ(Probe::alive, 0);
}

TEST(ItemSlab, ObjectsOfAnotherSizeComeFromTheHeapBesideTheSlots)
{
    auto slab = ItemSlab::make<Probe>();
    auto first = std::allocate_shared<Probe>(slab, 1);
    // The allocator is rebound to LargeProbe from the same slab. slotsInUse stays 2 both while it
    // lives and after it goes, so it never held a slot.
    auto large = std::allocate_shared<LargeProbe>(ItemSlab::Allocator<LargeProbe>(slab));
    auto second = std::allocate_shared<Probe>(slab, 2);
    large->payload.fill('x');

    EXPECT_EQ(slab.slab().slotsInUse(), size_t(2));
    EXPECT_EQ(first->value, 1);
    EXPECT_EQ(second->value, 2);
    large.reset();
    EXPECT_EQ(slab.slab().slotsInUse(), size_t(2));
}

TEST(ItemSlab, ObjectsMayBeReleasedOnAnotherThread)
{
    auto slab = ItemSlab::make<Probe>();
    std::vector<std::shared_ptr<Probe>> mine, theirs;
    // Odd i go to mine and even i to theirs, 1000 each, interleaved in the slots.
    for (int i = 0; i < 2000; ++i)
        (i % 2 ? mine : theirs).push_back(std::allocate_shared<Probe>(slab, i));

    // While the other thread frees theirs, this thread frees and remakes each of mine, so slots
    // are freed and taken concurrently.
    std::thread other([&theirs] { theirs.clear(); });
    for (int i = 0; i < 1000; ++i) {
        mine[size_t(i)].reset();
        mine[size_t(i)] = std::allocate_shared<Probe>(slab, -i);
    }
    other.join();
    // After the join only the 1000 remade probes of mine hold slots.
    EXPECT_EQ(slab.slab().slotsInUse(), size_t(1000));
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(mine[size_t(i)]->value, -i);
    mine.clear();
    EXPECT_EQ(Probe::alive, 0);
}

// The items of a group, added one after another, follow each other in
// memory: a data change that walks them reads one stream.
TEST_F(GroupFixture, TheItemsOfAGroupLieSideBySideInTheOrderTheyWereAdded)
{
    auto group = addGroup();
    std::vector<std::shared_ptr<cOPCItem>> items;
    for (int i = 1; i <= 200; ++i)
        items.push_back(addItem(*group, "Static.Long"));

    std::vector<uintptr_t> gaps;
    for (size_t i = 1; i < items.size(); ++i)
        gaps.push_back(addressOf(items[i].get()) - addressOf(items[i - 1].get()));
    // The last gap is taken as the steady stride; up to 8 of the 199 gaps may differ, where a new
    // chunk begins.
    const uintptr_t stride = gaps.back();
    EXPECT_LT(stride, sizeof(cOPCItem) + 64);
    EXPECT_GE(size_t(std::count(gaps.begin(), gaps.end(), stride)), gaps.size() - 8);
}

}  // namespace
