#include "automation/opcua/SubscriptionTracker.h"

#include <algorithm>

namespace tagwell::opcua {

SubscriptionTracker::Step SubscriptionTracker::received(NotificationMessage message,
                                                        const std::vector<uint32_t>& available)
{
    Step step;
    // Acknowledgements the server no longer holds are useless: drop them.
    std::erase_if(m_acknowledge, [&available](uint32_t n) {
        return std::find(available.begin(), available.end(), n) == available.end();
    });
    const uint32_t sequence = message.sequenceNumber;
    if (message.isKeepAlive()) {
        // The next message will carry `sequence`: everything before it was sent.
        if (!m_started) {
            m_started = true;
            m_lastDelivered = sequence - 1;
        } else if (sequence > m_lastDelivered + 1)
            requestMissing(sequence - 1, available, step);
        release(step);
        return step;
    }
    m_acknowledge.push_back(sequence);
    if (!m_started) {
        m_started = true;
        m_lastDelivered = sequence;
        step.deliver.push_back(std::move(message));
        release(step);
        return step;
    }
    if (sequence <= m_lastDelivered || m_held.count(sequence))
        return step;  // a duplicate
    m_requested.erase(sequence);
    m_held.emplace(sequence, std::move(message));
    requestMissing(sequence - 1, available, step);
    release(step);
    return step;
}

SubscriptionTracker::Step SubscriptionTracker::republished(uint32_t sequenceNumber,
                                                           std::optional<NotificationMessage> message)
{
    Step step;
    m_requested.erase(sequenceNumber);
    if (sequenceNumber <= m_lastDelivered)
        return step;
    if (message && !message->isKeepAlive()) {
        m_acknowledge.push_back(sequenceNumber);
        m_held.emplace(sequenceNumber, std::move(*message));
    } else {
        m_givenUp.insert(sequenceNumber);
    }
    release(step);
    return step;
}

SubscriptionTracker::Step SubscriptionTracker::transferred(const std::vector<uint32_t>& available)
{
    Step step;
    std::erase_if(m_acknowledge, [&available](uint32_t n) {
        return std::find(available.begin(), available.end(), n) == available.end();
    });
    if (!m_started || available.empty())
        return step;
    const uint32_t newest = *std::max_element(available.begin(), available.end());
    if (newest > m_lastDelivered)
        requestMissing(newest, available, step);
    release(step);
    return step;
}

void SubscriptionTracker::requestMissing(uint32_t upTo, const std::vector<uint32_t>& available, Step& step)
{
    for (uint32_t n = m_lastDelivered + 1; n <= upTo && n != 0; ++n) {
        if (m_held.count(n) || m_requested.count(n) || m_givenUp.count(n))
            continue;
        if (std::find(available.begin(), available.end(), n) == available.end()) {
            m_givenUp.insert(n);  // the server does not have it any more
            continue;
        }
        m_requested.insert(n);
        step.republish.push_back(n);
    }
}

void SubscriptionTracker::release(Step& step)
{
    for (;;) {
        const uint32_t next = m_lastDelivered + 1;
        if (auto held = m_held.find(next); held != m_held.end()) {
            step.deliver.push_back(std::move(held->second));
            m_held.erase(held);
        } else if (m_givenUp.erase(next) == 0) {
            if (m_held.size() <= MaxHeldMessages || m_held.empty())
                return;
            // Too much is waiting for this gap: give it up.
            m_requested.erase(next);
        }
        m_lastDelivered = next;
    }
}

std::vector<uint32_t> SubscriptionTracker::takeAcknowledgements()
{
    std::vector<uint32_t> acks;
    acks.swap(m_acknowledge);
    return acks;
}

}  // namespace tagwell::opcua
