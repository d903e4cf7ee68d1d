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
//
// A request whose answer still matters after it timed out (it makes
// something on the server that no one would otherwise remove) carries a late
// handler. When such a request times out, the table keeps a small record of
// it under its request id for a while: an answer that arrives after all is
// handed to the handler instead of being dropped. Records end when the
// answer comes, when their time is over, or with their connection.
class PendingRequests {
public:
    using Task = std::function<void()>;
    // Decodes a late answer (the whole response body, on the thread that
    // received it) and gives the task to run on the owner thread, or none.
    // It may end on any thread: it holds only weak references and values.
    using LateHandler = std::function<Task(std::string_view body)>;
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
        LateHandler late;                       // for an answer after the timeout (may be empty)
    };

    void add(uint32_t requestId, Entry entry);
    std::optional<Entry> take(uint32_t requestId);
    // Takes every entry the predicate selects, in request id order.
    std::vector<Entry> takeWhere(const std::function<bool(const Entry&)>& select);
    // Takes the entries the predicate selects because their time ran out, in
    // request id order. Each one with a late handler leaves a record that is
    // kept until its timeout has passed once more after the later of its
    // deadline and `now`.
    std::vector<Entry> takeTimedOut(const std::function<bool(const Entry&)>& select, std::chrono::milliseconds now);
    // Takes the entries whose deadline is reached, as timed out.
    std::vector<Entry> takeExpired(std::chrono::milliseconds now);
    size_t size() const;

    // An answer found no waiting request: when a request of the same id that
    // timed out on this connection left a record, the record ends and its
    // handler gets the answer, its task going to the request's owner thread.
    // True when a handler got it.
    bool answerLate(uint32_t requestId, uint64_t connection, std::string_view body);
    // Forgets the records whose time is over / those of a connection that is gone.
    void forgetLate(std::chrono::milliseconds now);
    void forgetLateOf(uint64_t connection);
    size_t lateCount() const;

    // Completes an entry that was taken. The entry keeps nothing of the
    // caller's afterwards: the entry's `finish` travels with the task, so
    // whatever the caller's completion holds is released on the thread that
    // runs the task, whichever thread completed the entry.
    static void complete(Entry& entry, const Outcome& outcome);
    // Completes entries with one failure; the reason is prefixed with the
    // entry's service ("Read: ...").
    static void fail(std::vector<Entry>& entries, StatusCode status, const std::string& reason);

private:
    struct LateRecord {
        LateHandler late;
        std::function<void(Task)> deliver;
        uint64_t connection = 0;
        std::chrono::milliseconds forgetAt{0};
    };

    mutable std::mutex m_mutex;
    std::map<uint32_t, Entry> m_entries;
    std::map<uint32_t, LateRecord> m_late;
};

}  // namespace tagwell::opcua
