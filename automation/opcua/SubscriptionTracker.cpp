#include "automation/opcua/SubscriptionTracker.h"

#include <algorithm>

namespace tagwell::opcua {

namespace {

// Sequence numbers run 1 .. 4294967295 and then start again at 1 (0 is never
// used): a ring of this many numbers.
constexpr uint64_t RingSize = 0xFFFFFFFFull;
// A number less than half the ring ahead of another lies after it; the rest
// lies before it (a server never has that many messages outstanding).
constexpr uint64_t HalfRing = RingSize / 2;

uint32_t following(uint32_t n) { return n == 0xFFFFFFFFu ? 1 : n + 1; }
uint32_t preceding(uint32_t n) { return n <= 1 ? 0xFFFFFFFFu : n - 1; }

// Steps forward from `from` to `to` on the ring (0 when equal).
uint64_t stepsFrom(uint32_t from, uint32_t to)
{
    const int64_t difference = int64_t(to) - int64_t(from);
    return uint64_t((difference % int64_t(RingSize) + int64_t(RingSize)) % int64_t(RingSize));
}

}  // namespace

bool SubscriptionTracker::isAfter(uint32_t sequence, uint32_t reference)
{
    const uint64_t steps = stepsFrom(reference, sequence);
    return steps > 0 && steps < HalfRing;
}

uint32_t SubscriptionTracker::nextAfter(uint32_t sequence) { return following(sequence); }

SubscriptionTracker::Step SubscriptionTracker::received(NotificationMessage message,
                                                        const std::vector<uint32_t>& available)
{
    Step step;
    // Acknowledgements the server no longer holds are useless: drop them.
    std::erase_if(m_acknowledge, [&available](uint32_t n) {
        return std::find(available.begin(), available.end(), n) == available.end();
    });
    const uint32_t sequence = message.sequenceNumber;
    if (!m_started) {
        // A subscription numbers its messages from 1: a first number not far
        // past that means the messages before it were sent and not seen (the
        // first Publish answer may be one the server could not send). A first
        // number far on starts the count where it is.
        m_started = true;
        m_lastDelivered = isAfter(sequence, 0) ? 0 : preceding(sequence);
        m_lastSent = m_lastDelivered;
    }
    if (message.isKeepAlive()) {
        // The next message will carry `sequence`: everything before it was sent.
        const uint32_t sent = preceding(sequence);
        if (isAfter(sent, m_lastDelivered)) {
            noteSent(sent);
            requestMissing(sent, available, step);
        }
        release(step);
        return step;
    }
    m_acknowledge.push_back(sequence);
    if (!isAfter(sequence, m_lastDelivered) || m_held.count(sequence))
        return step;  // a duplicate
    m_requested.erase(sequence);
    m_held.emplace(sequence, std::move(message));
    noteSent(sequence);
    requestMissing(preceding(sequence), available, step);
    release(step);
    return step;
}

SubscriptionTracker::Step SubscriptionTracker::republished(uint32_t sequenceNumber,
                                                           std::optional<NotificationMessage> message)
{
    Step step;
    if (m_requested.erase(sequenceNumber) == 0 || !isAfter(sequenceNumber, m_lastDelivered))
        return step;  // not asked for, or given up meanwhile
    if (message && !message->isKeepAlive()) {
        m_acknowledge.push_back(sequenceNumber);
        m_held.emplace(sequenceNumber, std::move(*message));
    }
    // Otherwise the message is given up: it is neither held nor asked for.
    release(step);
    return step;
}

SubscriptionTracker::Step SubscriptionTracker::transferred(const std::vector<uint32_t>& available)
{
    Step step;
    std::erase_if(m_acknowledge, [&available](uint32_t n) {
        return std::find(available.begin(), available.end(), n) == available.end();
    });
    if (!m_started)
        return step;
    std::optional<uint32_t> newest;
    for (uint32_t n : available)
        if (isAfter(n, m_lastDelivered) && (!newest || isAfter(n, *newest)))
            newest = n;
    if (!newest)
        return step;
    noteSent(*newest);
    requestMissing(*newest, available, step);
    release(step);
    return step;
}

void SubscriptionTracker::noteSent(uint32_t sequence)
{
    if (isAfter(sequence, m_lastSent))
        m_lastSent = sequence;
}

void SubscriptionTracker::requestMissing(uint32_t upTo, const std::vector<uint32_t>& available, Step& step)
{
    // Only what the server still holds can be asked for; the rest of the gap
    // is given up. Asked in sequence order.
    std::vector<uint32_t> missing;
    const uint64_t gap = stepsFrom(m_lastDelivered, upTo);
    for (uint32_t n : available) {
        const uint64_t steps = stepsFrom(m_lastDelivered, n);
        if (steps == 0 || steps > gap || !isAfter(n, m_lastDelivered) || m_held.count(n) || m_requested.count(n))
            continue;
        missing.push_back(n);
    }
    std::sort(missing.begin(), missing.end(), [this](uint32_t a, uint32_t b) {
        return stepsFrom(m_lastDelivered, a) < stepsFrom(m_lastDelivered, b);
    });
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    for (uint32_t n : missing) {
        m_requested.insert(n);
        step.republish.push_back(n);
    }
}

std::optional<uint32_t> SubscriptionTracker::nearestWaiting() const
{
    std::optional<uint32_t> nearest;
    auto consider = [&](uint32_t n) {
        if (!nearest || stepsFrom(m_lastDelivered, n) < stepsFrom(m_lastDelivered, *nearest))
            nearest = n;
    };
    for (const auto& [n, message] : m_held)
        consider(n);
    for (uint32_t n : m_requested)
        consider(n);
    return nearest;
}

void SubscriptionTracker::release(Step& step)
{
    for (;;) {
        const std::optional<uint32_t> next = nearestWaiting();
        if (!next) {
            // Nothing held or asked for: whatever the server sent up to the
            // last number known is delivered or given up.
            if (isAfter(m_lastSent, m_lastDelivered)) {
                m_lastDelivered = m_lastSent;
                step.lost = true;
            }
            return;
        }
        // The numbers before it are neither held nor asked for: given up.
        if (isAfter(preceding(*next), m_lastDelivered))
            step.lost = true;
        m_lastDelivered = preceding(*next);
        if (auto held = m_held.find(*next); held != m_held.end()) {
            step.deliver.push_back(std::move(held->second));
            m_held.erase(held);
        } else {
            if (m_held.size() <= MaxHeldMessages)
                return;  // wait for the Republish
            // Too much is waiting for this gap: give it up.
            m_requested.erase(*next);
            step.lost = true;
        }
        m_lastDelivered = *next;
    }
}

std::vector<uint32_t> SubscriptionTracker::takeAcknowledgements()
{
    std::vector<uint32_t> acks;
    acks.swap(m_acknowledge);
    return acks;
}

}  // namespace tagwell::opcua
