#include "automation/opcua/PendingRequests.h"

#include <algorithm>
#include <memory>

namespace tagwell::opcua {

void PendingRequests::add(uint32_t requestId, Entry entry)
{
    std::lock_guard lock(m_mutex);
    m_late.erase(requestId);  // an id used again: the old request's answer can no longer be told apart
    m_entries.insert_or_assign(requestId, std::move(entry));
}

std::optional<PendingRequests::Entry> PendingRequests::take(uint32_t requestId)
{
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(requestId);
    if (it == m_entries.end())
        return std::nullopt;
    Entry entry = std::move(it->second);
    m_entries.erase(it);
    return entry;
}

std::vector<PendingRequests::Entry> PendingRequests::takeWhere(const std::function<bool(const Entry&)>& select)
{
    std::vector<Entry> taken;
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (select(it->second)) {
            taken.push_back(std::move(it->second));
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

std::vector<PendingRequests::Entry> PendingRequests::takeTimedOut(const std::function<bool(const Entry&)>& select,
                                                                  std::chrono::milliseconds now)
{
    std::vector<Entry> taken;
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!select(it->second)) {
            ++it;
            continue;
        }
        Entry& entry = it->second;
        // Taking and recording under one lock: a connection end that forgets
        // its records sees either the entry or its record.
        if (entry.late)
            m_late.insert_or_assign(it->first, LateRecord{entry.late, entry.deliver, entry.connection,
                                                          std::max(entry.deadline, now) + entry.timeout});
        taken.push_back(std::move(entry));
        it = m_entries.erase(it);
    }
    return taken;
}

std::vector<PendingRequests::Entry> PendingRequests::takeExpired(std::chrono::milliseconds now)
{
    return takeTimedOut([now](const Entry& entry) { return entry.deadline <= now; }, now);
}

size_t PendingRequests::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

bool PendingRequests::answerLate(uint32_t requestId, uint64_t connection, std::string_view body)
{
    LateRecord record;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_late.find(requestId);
        if (it == m_late.end())
            return false;
        record = std::move(it->second);
        m_late.erase(it);
    }
    if (record.connection != connection)
        return false;
    if (Task task = record.late(body))
        record.deliver(std::move(task));
    return true;
}

void PendingRequests::forgetLate(std::chrono::milliseconds now)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_late, [now](const auto& record) { return record.second.forgetAt <= now; });
}

void PendingRequests::forgetLateOf(uint64_t connection)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_late, [connection](const auto& record) { return record.second.connection == connection; });
}

size_t PendingRequests::lateCount() const
{
    std::lock_guard lock(m_mutex);
    return m_late.size();
}

void PendingRequests::complete(Entry& entry, const Outcome& outcome)
{
    Task task = entry.finish(outcome);
    // What the caller handed in (its completion and whatever that holds) goes
    // with the task and ends where the task ends, on the owner thread: the
    // last reference to it may own the client, whose end joins the network
    // thread, which must never be the thread that completes here.
    auto finish = std::make_shared<std::function<Task(const Outcome&)>>(std::move(entry.finish));
    entry.finish = nullptr;
    if (task)
        entry.deliver([task = std::move(task), finish = std::move(finish)]() mutable {
            task();
            task = nullptr;
            finish.reset();
        });
}

void PendingRequests::fail(std::vector<Entry>& entries, StatusCode status, const std::string& reason)
{
    for (Entry& entry : entries)
        complete(entry, Outcome{status, entry.service + ": " + reason, {}});
}

}  // namespace tagwell::opcua
