#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "automation/opcua/ServiceCodec.h"

namespace tagwell::opcua {

// The sequence numbers of one subscription's notification messages: which
// messages can be handed on (in order), which are missing and must be asked
// for again with Republish, and which to acknowledge in the next Publish.
// No I/O and no clock: the client feeds it what arrives.
//
// Sequence numbers wrap: after 4294967295 comes 1 (0 is never used), and
// order, gaps and duplicates are judged across the wrap.
//
// A subscription numbers its messages from 1, so messages before the first
// one seen are missing like any gap (the first Publish answer may be one the
// server could not send); a first number far on (half the ring and more)
// starts the count where it is.
//
// Messages after a gap wait until the gap is filled by Republish or given up
// (the server no longer has the message); at most MaxHeldMessages wait, after
// which the oldest gaps are given up, so a server that never fills a gap
// cannot make the client hold messages without bound.
class SubscriptionTracker {
public:
    static constexpr size_t MaxHeldMessages = 64;

    struct Step {
        std::vector<NotificationMessage> deliver;  // in sequence order
        std::vector<uint32_t> republish;           // sequence numbers to ask for
        // Messages were given up: their notifications never arrive, and
        // what they carried is to be read afresh.
        bool lost = false;
    };

    // A message from a Publish response (a keep-alive carries the sequence
    // number the next message will have), with the server's list of
    // sequence numbers it still holds.
    Step received(NotificationMessage message, const std::vector<uint32_t>& available);
    // The answer to a Republish: the message, or nothing when the server no
    // longer has it.
    Step republished(uint32_t sequenceNumber, std::optional<NotificationMessage> message);

    // The subscription came over to a new session (TransferSubscriptions)
    // and the server still holds `available`: the messages among them that
    // were never delivered are asked for again.
    Step transferred(const std::vector<uint32_t>& available);

    // The sequence numbers to acknowledge; they are removed from the list.
    std::vector<uint32_t> takeAcknowledgements();

    uint32_t lastDelivered() const { return m_lastDelivered; }
    size_t heldCount() const { return m_held.size(); }

    // Whether `sequence` comes after `reference`, across the wrap.
    static bool isAfter(uint32_t sequence, uint32_t reference);
    // The sequence number that follows (1 after 4294967295).
    static uint32_t nextAfter(uint32_t sequence);

private:
    void noteSent(uint32_t sequence);
    void requestMissing(uint32_t upTo, const std::vector<uint32_t>& available, Step& step);
    // The held or asked-for number nearest after the last delivered one.
    std::optional<uint32_t> nearestWaiting() const;
    void release(Step& step);

    bool m_started = false;  // a first message or keep-alive set the baseline
    uint32_t m_lastDelivered = 0;
    uint32_t m_lastSent = 0;  // the highest number the server is known to have sent
    std::map<uint32_t, NotificationMessage> m_held;
    std::set<uint32_t> m_requested;  // asked for with Republish
    std::vector<uint32_t> m_acknowledge;
};

}  // namespace tagwell::opcua
