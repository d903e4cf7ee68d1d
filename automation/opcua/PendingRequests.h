#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/opcua/StatusCode.h"

namespace tagwell::opcua {

// The one table of requests waiting for their answer, keyed by request id.
//
// Whoever takes an entry out of the table (the network thread with the
// answer, the owner's timeout check, the connection loss, a disconnect)
// completes it; since taking is atomic, every request completes exactly
// once. Completing means: `finish` turns the outcome into a task (decoding
// the answer on the thread that took it), and `deliver` hands that task to
// the owner thread. Thread-safe.
class PendingRequests {
public:
    using Task = std::function<void()>;
    // What a request came to: an answer (body of the response) or a failure.
    struct Outcome {
        StatusCode status;  // Good with a body, else the failure
        std::string reason;
        std::string_view body;
    };
    struct Entry {
        std::string service;  // "Read", for error texts
        std::function<Task(const Outcome&)> finish;
        std::function<void(Task)> deliver;
        std::chrono::milliseconds deadline{0};  // on the Dispatcher's clock
        std::chrono::milliseconds timeout{0};   // for the text of a timeout
        uint64_t connection = 0;                // the connection it was sent on
        uint64_t scope = 0;                     // the waiting scope it belongs to (0 = none)
    };

    void add(uint32_t requestId, Entry entry);
    std::optional<Entry> take(uint32_t requestId);
    // Takes every entry the predicate selects, in request id order.
    std::vector<Entry> takeWhere(const std::function<bool(const Entry&)>& select);
    std::vector<Entry> takeExpired(std::chrono::milliseconds now);
    size_t size() const;

    // Completes an entry that was taken. The entry keeps nothing of the
    // caller's afterwards: the entry's `finish` travels with the task, so
    // whatever the caller's completion holds is released on the thread that
    // runs the task, whichever thread completed the entry.
    static void complete(Entry& entry, const Outcome& outcome);
    // Completes entries with one failure; the reason is prefixed with the
    // entry's service ("Read: ...").
    static void fail(std::vector<Entry>& entries, StatusCode status, const std::string& reason);

private:
    mutable std::mutex m_mutex;
    std::map<uint32_t, Entry> m_entries;
};

}  // namespace tagwell::opcua
