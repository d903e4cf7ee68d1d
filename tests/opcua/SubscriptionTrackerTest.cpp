// Sequence numbers of notification messages: delivery in order, Republish
// for gaps, giving up what the server no longer has, acknowledgements.
#include <gtest/gtest.h>

#include "automation/opcua/SubscriptionTracker.h"

namespace tagwell::opcua {
namespace {

using Numbers = std::vector<uint32_t>;

NotificationMessage data(uint32_t sequence)
{
    NotificationMessage m;
    m.sequenceNumber = sequence;
    m.dataChanges.push_back(MonitoredItemNotification{sequence, DataValue{}});
    return m;
}

NotificationMessage keepAlive(uint32_t nextSequence)
{
    NotificationMessage m;
    m.sequenceNumber = nextSequence;
    return m;
}

Numbers delivered(const SubscriptionTracker::Step& step)
{
    Numbers numbers;
    for (const NotificationMessage& m : step.deliver)
        numbers.push_back(m.sequenceNumber);
    return numbers;
}

TEST(SubscriptionTracker, DeliversMessagesInOrderAndAcknowledgesThem)
{
    SubscriptionTracker t;
    EXPECT_EQ(delivered(t.received(data(5), {5})), Numbers{5});
    EXPECT_EQ(delivered(t.received(data(6), {5, 6})), Numbers{6});
    EXPECT_EQ(t.takeAcknowledgements(), (Numbers{5, 6}));
    EXPECT_TRUE(t.takeAcknowledgements().empty());
}

TEST(SubscriptionTracker, AGapIsFilledByRepublishBeforeLaterMessagesAreDelivered)
{
    SubscriptionTracker t;
    t.received(data(1), {1});
    const auto step = t.received(data(4), {2, 3, 4});
    EXPECT_TRUE(step.deliver.empty());
    EXPECT_EQ(step.republish, (Numbers{2, 3}));
    EXPECT_EQ(t.heldCount(), 1u);
    EXPECT_TRUE(t.republished(3, data(3)).deliver.empty());  // 2 still missing
    EXPECT_EQ(delivered(t.republished(2, data(2))), (Numbers{2, 3, 4}));
    EXPECT_EQ(t.heldCount(), 0u);
    EXPECT_EQ(t.lastDelivered(), 4u);
}

TEST(SubscriptionTracker, WhatTheServerNoLongerHasIsGivenUp)
{
    SubscriptionTracker t;
    t.received(data(1), {1});
    const auto step = t.received(data(3), {3});  // 2 is not available
    EXPECT_TRUE(step.republish.empty());
    EXPECT_EQ(delivered(step), Numbers{3});
    EXPECT_TRUE(step.lost);

    const auto asked = t.received(data(5), {4, 5});
    EXPECT_EQ(asked.republish, Numbers{4});
    EXPECT_FALSE(asked.lost);  // not yet: it is asked for
    const auto failed = t.republished(4, std::nullopt);  // Republish failed
    EXPECT_EQ(delivered(failed), Numbers{5});
    EXPECT_TRUE(failed.lost);
    EXPECT_FALSE(t.received(data(6), {6}).lost);

    // A keep-alive tells of a message sent but no longer held.
    const auto revealed = t.received(keepAlive(8), {});
    EXPECT_TRUE(revealed.republish.empty());
    EXPECT_TRUE(revealed.lost);
    EXPECT_FALSE(t.received(keepAlive(8), {}).lost);
}

TEST(SubscriptionTracker, MessagesBeforeTheFirstOneSeenAreMissing)
{
    // The first answer, message 1, never came: a keep-alive announcing 2
    // reveals it; the server still holds it.
    SubscriptionTracker held;
    const auto asked = held.received(keepAlive(2), {1});
    EXPECT_EQ(asked.republish, Numbers{1});
    EXPECT_EQ(delivered(held.republished(1, data(1))), Numbers{1});

    // Nor does it hold it any more: given up, and said so.
    SubscriptionTracker gone;
    const auto step = gone.received(keepAlive(2), {});
    EXPECT_TRUE(step.republish.empty());
    EXPECT_TRUE(step.lost);
    EXPECT_EQ(gone.lastDelivered(), 1u);

    // A first data message after missing ones.
    SubscriptionTracker late;
    const auto third = late.received(data(3), {2, 3});
    EXPECT_EQ(third.republish, Numbers{2});
    EXPECT_TRUE(third.deliver.empty());
    EXPECT_TRUE(third.lost);  // 1 is not listed: given up at once
    const auto filled = late.republished(2, data(2));
    EXPECT_EQ(delivered(filled), (Numbers{2, 3}));
    EXPECT_FALSE(filled.lost);

    // Starting at 1 misses nothing.
    SubscriptionTracker first;
    const auto one = first.received(data(1), {1});
    EXPECT_EQ(delivered(one), Numbers{1});
    EXPECT_FALSE(one.lost);
}

TEST(SubscriptionTracker, AKeepAliveRevealsAMissingMessage)
{
    SubscriptionTracker t;
    t.received(data(1), {1});
    const auto step = t.received(keepAlive(3), {2});  // the next message is 3: 2 was sent
    EXPECT_EQ(step.republish, Numbers{2});
    const auto filled = t.republished(2, data(2));
    EXPECT_EQ(delivered(filled), Numbers{2});
    EXPECT_FALSE(filled.lost);
    EXPECT_TRUE(t.received(keepAlive(3), {}).republish.empty());
}

TEST(SubscriptionTracker, AFirstKeepAliveSetsWhereTheSequenceStarts)
{
    SubscriptionTracker t;
    EXPECT_TRUE(t.received(keepAlive(1), {}).deliver.empty());
    const auto step = t.received(data(2), {1, 2});
    EXPECT_EQ(step.republish, Numbers{1});
    EXPECT_EQ(delivered(t.republished(1, data(1))), (Numbers{1, 2}));
}

TEST(SubscriptionTracker, DuplicatesAreNotDeliveredTwice)
{
    SubscriptionTracker t;
    t.received(data(1), {1});
    t.received(data(3), {2, 3});
    EXPECT_TRUE(t.received(data(3), {2, 3}).deliver.empty());
    EXPECT_TRUE(t.received(data(1), {1}).deliver.empty());
    EXPECT_EQ(delivered(t.republished(2, data(2))), (Numbers{2, 3}));
    EXPECT_TRUE(t.republished(2, data(2)).deliver.empty());
}

TEST(SubscriptionTracker, AcknowledgesOnlyWhatTheServerStillHolds)
{
    SubscriptionTracker t;
    t.received(data(1), {1});
    t.received(data(2), {1, 2});
    t.received(data(3), {2, 3});  // the server dropped 1 meanwhile
    EXPECT_EQ(t.takeAcknowledgements(), (Numbers{2, 3}));
}

TEST(SubscriptionTracker, HoldsABoundedNumberOfMessagesBehindAGap)
{
    SubscriptionTracker t;
    t.received(data(1), {1});
    Numbers available{2};
    const uint32_t last = 2 + SubscriptionTracker::MaxHeldMessages + 1;
    Numbers all;
    for (uint32_t n = 3; n <= last; ++n) {
        available.push_back(n);
        for (uint32_t d : delivered(t.received(data(n), available)))
            all.push_back(d);
    }
    EXPECT_LE(t.heldCount(), SubscriptionTracker::MaxHeldMessages);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), 3u);  // 2 was given up
    EXPECT_EQ(all.back(), last);
}

// Taken over by a new session: what the server still holds beyond the last
// delivered message is asked for again; what was delivered is not, and
// acknowledgements the server no longer holds are dropped.
TEST(SubscriptionTracker, ATransferAsksForTheUndeliveredMessagesTheServerHolds)
{
    SubscriptionTracker t;
    t.received(data(1), {1});
    t.received(data(2), {1, 2});
    const auto step = t.transferred({2, 3, 5});
    EXPECT_TRUE(step.deliver.empty());
    EXPECT_EQ(step.republish, (Numbers{3, 5}));
    EXPECT_EQ(t.takeAcknowledgements(), Numbers{2});
    EXPECT_TRUE(t.republished(5, data(5)).deliver.empty());
    EXPECT_EQ(delivered(t.republished(3, data(3))), (Numbers{3, 5}));  // 4 is gone for good
    EXPECT_TRUE(t.transferred({}).republish.empty());
}

constexpr uint32_t Last = 4294967295u;  // followed by 1

TEST(SubscriptionTracker, DeliversInOrderAcrossTheWrapAndTreatsNumbersBeforeItAsOld)
{
    SubscriptionTracker t;
    Numbers all;
    for (uint32_t n : {Last - 1, Last, 1u, 2u}) {
        const auto step = t.received(data(n), {n});
        EXPECT_TRUE(step.republish.empty()) << n;
        for (uint32_t d : delivered(step))
            all.push_back(d);
    }
    EXPECT_EQ(all, (Numbers{Last - 1, Last, 1, 2}));
    EXPECT_EQ(t.lastDelivered(), 2u);
    // Numbers just before the wrap are old now, not far ahead.
    EXPECT_TRUE(t.received(data(Last), {Last}).deliver.empty());
    EXPECT_TRUE(t.received(keepAlive(Last), {}).republish.empty());
    EXPECT_TRUE(t.received(keepAlive(3), {}).republish.empty());
    EXPECT_EQ(t.lastDelivered(), 2u);
}

TEST(SubscriptionTracker, GapsAcrossTheWrapAreAskedForOnlyForWhatIsMissing)
{
    SubscriptionTracker t;
    t.received(data(Last - 1), {Last - 1});
    // Last and 1 are missing; 0 is no sequence number and is never asked for.
    const auto step = t.received(data(2), {Last, 1, 2});
    EXPECT_EQ(step.republish, (Numbers{Last, 1}));
    EXPECT_TRUE(step.deliver.empty());
    EXPECT_TRUE(t.republished(1, data(1)).deliver.empty());
    EXPECT_EQ(delivered(t.republished(Last, data(Last))), (Numbers{Last, 1, 2}));

    // A keep-alive announcing 1 after Last reveals nothing missing.
    SubscriptionTracker k;
    k.received(data(Last), {Last});
    EXPECT_TRUE(k.received(keepAlive(1), {}).republish.empty());
    EXPECT_EQ(delivered(k.received(data(1), {1})), Numbers{1});
    // One announcing 3 reveals 2.
    EXPECT_EQ(k.received(keepAlive(3), {2}).republish, Numbers{2});

    // A first keep-alive announcing 1 starts the sequence right at the wrap.
    SubscriptionTracker f;
    f.received(keepAlive(1), {});
    const auto first = f.received(data(1), {1});
    EXPECT_TRUE(first.republish.empty());
    EXPECT_EQ(delivered(first), Numbers{1});
}

TEST(SubscriptionTracker, ASequenceNumberFarAheadCostsNoMoreThanTheAvailableList)
{
    SubscriptionTracker t;
    t.received(data(1), {1});
    // A billion ahead is a gap: the listed number is asked for, the rest is
    // given up at once, not number by number.
    const auto step = t.received(data(1'000'000'001u), {1'000'000'000u, 1'000'000'001u});
    EXPECT_EQ(step.republish, Numbers{1'000'000'000u});
    EXPECT_EQ(delivered(t.republished(1'000'000'000u, std::nullopt)), Numbers{1'000'000'001u});
    EXPECT_EQ(t.lastDelivered(), 1'000'000'001u);
}

}  // namespace
}  // namespace tagwell::opcua
