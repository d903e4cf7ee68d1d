/*
 * Implements the OPC UA client: UaClient forwards each call to a shared Impl, which encodes
 * requests, registers them in PendingRequests by request id and connection generation, and decodes
 * answers into Completion callbacks. Connecting is a chain of steps, each checked against the
 * current generation: open the channel, GetEndpoints, CreateSession, ActivateSession, then one
 * Read of the namespace table and operation limits. Network-thread handlers complete requests and
 * report losses. Completions go to the Dispatcher, to the innermost waitScope on the owner thread,
 * or to the publish lane. A periodic tick expires requests and checks keep-alives, and each
 * subscription keeps the Publish loop filled.
 */
#include "automation/opcua/UaClient.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "automation/opcua/ClientConnection.h"
#include "automation/opcua/KnownStructures.h"
#include "automation/opcua/PendingRequests.h"
#include "automation/opcua/ServiceCodec.h"
#include "automation/opcua/SubscriptionTracker.h"
#include "automation/opcua/UaError.h"
#include "platform/Dispatcher.h"

namespace tagwell::opcua {

namespace {

using std::chrono::milliseconds;
using Task = PendingRequests::Task;

// How often the owner thread checks timeouts and keep-alives.
constexpr milliseconds TickInterval{100};
// A session without subscriptions is kept alive by a read after this share
// of its timeout without requests.
constexpr double SessionKeepAliveShare = 1.0 / 3.0;
// BrowseNext rounds before browseAll gives up on a server that never ends.
constexpr int MaxBrowseNextRounds = 1000;
// References per node asked for once a whole node's answer proved too large
// for the transport.
constexpr uint32_t BoundedReferencesPerNode = 1000;
// What a data change notification of a scalar takes at most in a Publish
// answer, with room to spare (client handle, value, status, two times).
constexpr uint32_t BytesPerNotification = 128;

// Statuses of a response that mean the session or channel is gone.
bool meansConnectionLost(StatusCode status)
{
    // These five statuses end the connection; every other status, Bad or not, leaves it as it is
    // and fails only its own request.
    switch (status.withoutFlags()) {
    case status::BadShutdown:
    case status::BadSessionIdInvalid:
    case status::BadSessionClosed:
    case status::BadSecureChannelIdInvalid:
    case status::BadSecureChannelClosed:
        return true;
    default:
        return false;
    }
}

DateTime wallClockNow()
{
    // Request headers carry wall-clock time; fromUnixMilliseconds shifts the Unix count onto the
    // 1601 epoch of DateTime.
    const auto ms = std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    return DateTime::fromUnixMilliseconds(ms.count());
}

// The tasks of one UaClient::wait: completions of calls started inside run
// on the waiting thread. Once the wait is over, late tasks go to the
// Dispatcher like any other completion.
struct WaitScope {
    // Matches the scope field of PendingRequests entries, so a wait that times out can fail just
    // the requests it started.
    uint64_t id = 0;
    Dispatcher* dispatcher = nullptr;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Task> tasks;
    bool closed = false;

    // Any thread: the task is queued while the wait is still open and posted to the Dispatcher
    // once it has closed.
    void deliver(Task task)
    {
        {
            std::lock_guard lock(mutex);
            // closed is read under the same lock the wait takes when it closes, so no task is
            // queued after the wait's last batch has been taken.
            if (!closed) {
                tasks.push_back(std::move(task));
                ready.notify_one();
                return;
            }
        }
        // Posted outside the lock, so the Dispatcher is never called while the scope's mutex is
        // held.
        dispatcher->post(std::move(task));
    }
};

// The innermost wait running on this thread, or null; each thread has its own, so a completion
// joins a wait only on the thread that issued the call.
thread_local std::shared_ptr<WaitScope> t_scope;

// The answers to Publish and Republish, in the order they arrived. They are
// handled on the owner thread by whoever comes first: the Dispatcher, or a
// wait() that is running there (so that a long synchronous call does not
// stall the flow of notifications: their acknowledgements and the next
// Publish requests go out while the owner waits).
struct PublishLane : std::enable_shared_from_this<PublishLane> {
    Dispatcher* dispatcher = nullptr;
    std::mutex mutex;
    std::deque<Task> tasks;
    std::vector<std::shared_ptr<WaitScope>> scopes;  // the running waits, innermost last

    // Network thread (or owner thread).
    void deliver(Task task)
    {
        std::shared_ptr<WaitScope> scope;
        {
            std::lock_guard lock(mutex);
            // The answer is queued here whichever way it runs; the drain task posted below only
            // empties the queue, so a second drain finds it empty and returns, and answers still
            // run in the order they arrived.
            tasks.push_back(std::move(task));
            if (!scopes.empty())
                scope = scopes.back();
        }
        auto self = shared_from_this();
        Task drainTask = [self] { self->drain(); };
        // Given to the innermost wait so that Publish answers are handled, acknowledged and
        // followed by new Publish requests while the owner thread blocks in that wait.
        if (scope)
            scope->deliver(std::move(drainTask));  // the Dispatcher's once the wait is over
        else
            dispatcher->post(std::move(drainTask));
    }

    // Owner thread.
    void drain()
    {
        // One task at a time, each run outside the lock, so a task may deliver further answers
        // into this queue without deadlocking and they are taken by the same loop.
        for (;;) {
            Task task;
            {
                std::lock_guard lock(mutex);
                if (tasks.empty())
                    return;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
    }

    // A wait begins: it also takes what arrived before it.
    void enter(const std::shared_ptr<WaitScope>& scope)
    {
        bool waiting = false;
        {
            std::lock_guard lock(mutex);
            scopes.push_back(scope);
            // Answers that arrived before this wait began were posted to the Dispatcher, which
            // does not run while the owner thread waits; a drain handed to the scope handles them
            // now.
            waiting = !tasks.empty();
        }
        if (waiting) {
            auto self = shared_from_this();
            scope->deliver([self] { self->drain(); });
        }
    }

    void leave(const std::shared_ptr<WaitScope>& scope)
    {
        std::lock_guard lock(mutex);
        // The scope is removed wherever it sits; later answers go to the wait that is then
        // innermost, or to the Dispatcher when none is left.
        std::erase(scopes, scope);
    }
};

template <class T>
UaResult<T> failed(StatusCode status, std::string text)
{
    return UaResult<T>::failure(status, std::move(text));
}

// The service result of a response body, without decoding the rest.
StatusCode peekServiceResult(std::string_view body)
{
    // A body too short or malformed for its header gives a default-constructed StatusCode instead
    // of letting the UaError escape from the response handler.
    try {
        BinaryDecoder d(body);
        // The response's type id comes first on the wire and is skipped; only the header behind it
        // is read.
        d.readNodeId();
        return ServiceCodec::readResponseHeader(d).serviceResult;
    } catch (const UaError&) {
        return StatusCode();
    }
}

}  // namespace

// ============================================================ Impl

class UaClient::Impl : public std::enable_shared_from_this<Impl> {
public:
    Impl(ClientSettings settings, Dispatcher& dispatcher) : m_settings(std::move(settings)), m_dispatcher(dispatcher)
    {
        // At least one Publish request is kept outstanding, even when the settings ask for zero or
        // fewer.
        m_publishTarget = std::max(1, m_settings.publishRequests);
        m_publishLane = std::make_shared<PublishLane>();
        m_publishLane->dispatcher = &m_dispatcher;
    }

    ~Impl() { shutdown(); }

    // ------------------------------------------------------------ plumbing

    uint32_t nextRequestId()
    {
        // Ids run 1, 2, and so on up to 0x7FFFFFFF, then start again at 1; 0 is never handed out.
        uint32_t id = ++m_lastRequestId;
        if (id == 0 || id >= 0x80000000u) {  // the upper half is the channel's own
            m_lastRequestId = 1;
            id = 1;
        }
        return id;
    }

    // Where the completions of a call run.
    enum class Delivery { JoinScope, Dispatcher, PublishLane };

    std::function<void(Task)> deliverer(Delivery delivery)
    {
        if (delivery == Delivery::PublishLane) {
            // The lane is captured by shared pointer, so the deliverer can be called from the
            // network thread without going through Impl.
            std::shared_ptr<PublishLane> lane = m_publishLane;
            return [lane](Task task) { lane->deliver(std::move(task)); };
        }
        // The choice is made when the request is issued, not when it is answered: a JoinScope call
        // made inside a wait on this thread completes in that wait, and otherwise it is posted to
        // the Dispatcher.
        const bool joinScope = delivery == Delivery::JoinScope;
        if (joinScope && t_scope) {
            std::shared_ptr<WaitScope> scope = t_scope;
            return [scope](Task task) { scope->deliver(std::move(task)); };
        }
        Dispatcher* dispatcher = &m_dispatcher;
        return [dispatcher](Task task) { dispatcher->post(std::move(task)); };
    }

    template <class T>
    void deliverNow(Completion<T> done, UaResult<T> result)
    {
        // Used for failures found before anything is sent; done still goes through the same
        // deliverer an answer would use, instead of running inside the caller's call.
        deliverer(Delivery::JoinScope)(
            [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    }

    ClientConnection::Settings connectionSettings() const
    {
        // Copies the client's buffer, message and chunk limits, channel lifetime and connect
        // timeout into the settings ClientConnection takes.
        ClientConnection::Settings s;
        s.limits.receiveBufferSize = m_settings.receiveBufferSize;
        s.limits.sendBufferSize = m_settings.sendBufferSize;
        s.limits.maxMessageSize = m_settings.maxMessageSize;
        s.limits.maxChunkCount = m_settings.maxChunkCount;
        s.channelLifetime = m_settings.channelLifetime;
        s.connectTimeout = m_settings.connectTimeout;
        return s;
    }

    void ensureTimer()
    {
        // One timer serves every request and connection; tick stops it once nothing is left to
        // watch, and the next issue, open or retire starts it again.
        if (m_timer)
            return;
        // The timer holds only a weak pointer, so it does not keep Impl alive, and a tick after
        // Impl is gone does nothing.
        std::weak_ptr<Impl> weak = weak_from_this();
        m_timer = m_dispatcher.startTimer(TickInterval, [weak] {
            if (auto self = weak.lock())
                self->tick();
        });
    }

    // Sends a request on a connection; `done` runs exactly once.
    template <class T>
    void issue(const std::string& service, uint64_t generation, ClientConnection& connection,
               const std::function<std::string(const RequestHeader&)>& encode, uint32_t responseType,
               std::function<T(BinaryDecoder&)> decode, Completion<T> done, milliseconds timeout,
               Delivery delivery = Delivery::JoinScope, PendingRequests::LateHandler late = {})
    {
        const bool joinScope = delivery == Delivery::JoinScope;
        const uint32_t id = nextRequestId();
        RequestHeader header;
        // A request sent on a connection other than the current session's one, such as a discovery
        // channel, goes without the session's authentication token.
        header.authenticationToken = generation == m_generation ? m_authenticationToken : NodeId();
        header.timestamp = wallClockNow();
        header.requestHandle = id;
        // The hint is the client's own timeout in milliseconds, the same span after which tick
        // fails the request.
        header.timeoutHint = uint32_t(timeout.count());
        std::string body;
        try {
            // An encoding error fails only this call, through the usual delivery, with nothing
            // registered and nothing sent.
            body = encode(header);
        } catch (const UaError& e) {
            return deliverNow(std::move(done), failed<T>(e.status(), service + ": " + e.what()));
        }
        PendingRequests::Entry entry;
        entry.service = service;
        entry.deliver = deliverer(delivery);
        // The deadline is on the Dispatcher's clock, the one tick compares against.
        entry.deadline = m_dispatcher.now() + timeout;
        entry.timeout = timeout;
        entry.connection = generation;
        // Only a request that is actually delivered to a wait carries its scope id; a wait that
        // times out fails just the entries with its id.
        entry.scope = joinScope && t_scope ? t_scope->id : 0;
        entry.late = std::move(late);
        // finish turns the transport outcome into a task that hands the decoded result to done;
        // decoding happens inside finish, before the task is delivered.
        entry.finish = [service, responseType, decode = std::move(decode),
                        done = std::move(done)](const PendingRequests::Outcome& outcome) -> Task {
            UaResult<T> result;
            // A failure of the transport itself, such as a timeout, a refused send or a lost
            // connection, keeps its own status and reason.
            if (outcome.status.isBad()) {
                result = failed<T>(outcome.status, outcome.reason);
            } else {
                try {
                    BinaryDecoder d(outcome.body);
                    // Reads the type id and header; a type other than responseType or a body that
                    // does not decode ends in the UaError handler below.
                    const ResponseHeader header = ServiceCodec::readResponseStart(d, responseType);
                    if (header.serviceResult.isBad())
                        result = failed<T>(header.serviceResult,
                                           service + ": the server answered " + header.serviceResult.name());
                    else
                        result = UaResult<T>::success(decode(d));
                } catch (const UaError& e) {
                    // Any decoding error becomes a failed result prefixed with the service name,
                    // so done always receives a result.
                    result = failed<T>(e.status(), service + ": " + e.what());
                }
            }
            // done and the result are copied into the task, so the task can run wherever the
            // entry's deliverer sends it.
            return [done, result = std::move(result)]() mutable { done(std::move(result)); };
        };
        // Registered before sending, so an answer that arrives at once on the network thread
        // already finds its entry.
        m_pending.add(id, std::move(entry));
        // Any request sent postpones the session keep-alive Read, which checkKeepAlive bases on
        // m_lastSent.
        m_lastSent = m_dispatcher.now();
        ensureTimer();
        connection.send(id, std::move(body));
    }

    // A request on the session.
    template <class T>
    void call(const std::string& service, const std::function<std::string(const RequestHeader&)>& encode,
              uint32_t responseType, std::function<T(BinaryDecoder&)> decode, Completion<T> done,
              Delivery delivery = Delivery::JoinScope, milliseconds timeout = milliseconds(0),
              PendingRequests::LateHandler late = {})
    {
        // A call made while Connecting is sent on the connection being set up; only Disconnected,
        // Disconnecting or a missing connection refuse it.
        if (!m_connection || m_state == State::Disconnected || m_state == State::Disconnecting) {
            return deliverNow(std::move(done), failed<T>(StatusCode(status::BadNotConnected),
                                                         service + ": the client is not connected"));
        }
        // A timeout of zero means the settings' request timeout.
        issue<T>(service, m_generation, *m_connection, encode, responseType, std::move(decode), std::move(done),
                 timeout.count() ? timeout : m_settings.requestTimeout, delivery, std::move(late));
    }

    // Whether the operations of a call may be sent again after the server
    // did them.
    enum class Repeatable { No, Yes, OperationsFailAlone };

    // A call with many operations, split to respect the server's limit and
    // joined into one result per operation.
    template <class Item, class Result>
    // Sends items in calls of at most limit each and joins the results in
    // order. When any call fails, the whole fails; the results the other
    // calls brought go to madeAnyway first (what a failed call made on the
    // server still exists there). So do the results of a call that timed out
    // and was answered after all.
    //
    // A call too large for the transport goes again as two calls of half its
    // operations each, down to single operations: a request over the
    // server's message size never reached it, and one refused as too many
    // operations (by a server that does not announce its limits) was not
    // done, so any service may; an answer over it came from operations the
    // server did, so only a repeatable service (reads, browses) sends them
    // again. A single read whose answer is still too large fails alone with
    // the server's status, as the other operations of the call go on.
    void callSplit(const std::string& service, std::vector<Item> items, uint32_t limit,
                   std::function<std::string(const RequestHeader&, const Item*, size_t)> encode,
                   uint32_t responseType, std::function<std::vector<Result>(BinaryDecoder&)> decode,
                   Completion<std::vector<Result>> done,
                   std::function<void(std::vector<Result>)> madeAnyway = {}, Repeatable repeatable = Repeatable::No)
    {
        using Results = std::vector<Result>;
        // No items: success with no results, and no request goes out.
        if (items.empty())
            return deliverNow(std::move(done), UaResult<Results>::success({}));
        // A limit of 0 means the server announced none, so all items go in one call. E.g. 2500
        // reads with a limit of 1000 make 3 calls: 1000, 1000 and 500.
        const size_t perCall = limit ? limit : items.size();
        const size_t calls = (items.size() + perCall - 1) / perCall;
        // One slot per part, filled in whatever order the answers come and joined in part order,
        // so the results keep the order of the items.
        struct Join {
            std::vector<Results> parts;
            size_t remaining;
            std::optional<UaResult<Results>> failure;
            Completion<Results> done;
            std::function<void(Results)> madeAnyway;
        };
        // Made from a copy of madeAnyway, not from the join: a late handler
        // may end on the network thread, and the join holds the caller's
        // completion.
        PendingRequests::LateHandler late = madeAnyway ? lateResults<Result>(responseType, decode, madeAnyway)
                                                       : PendingRequests::LateHandler();
        // The items move into shared, const storage that every part and every retry in halves
        // points into by offset, so nothing is copied per part.
        auto split = std::make_shared<const SplitCall<Item, Result>>(SplitCall<Item, Result>{
            service, std::make_shared<const std::vector<Item>>(std::move(items)), std::move(encode), responseType,
            std::move(decode), late, madeAnyway, repeatable});
        auto join = std::make_shared<Join>(
            Join{std::vector<Results>(calls), calls, std::nullopt, std::move(done), std::move(madeAnyway)});
        for (size_t part = 0; part < calls; ++part) {
            const size_t start = part * perCall;
            const size_t count = std::min(perCall, split->items->size() - start);
            issuePart<Item, Result>(split, start, count, [join, part](UaResult<Results> r) {
                // The first failure is kept and later ones are dropped, while later successes
                // still fill their slots for madeAnyway.
                if (!r.ok() && !join->failure)
                    join->failure = std::move(r);
                else if (r.ok())
                    join->parts[part] = std::move(r.value);
                // remaining counts down the parts still out; only the last one to answer joins and
                // reports.
                if (--join->remaining > 0)
                    return;
                // A failed part left its slot empty: joined holds what
                // the other parts brought.
                Results joined;
                for (Results& p : join->parts)
                    std::move(p.begin(), p.end(), std::back_inserter(joined));
                if (!join->failure)
                    return join->done(UaResult<Results>::success(std::move(joined)));
                // The results of the parts that succeeded reach madeAnyway before done receives
                // the failure.
                if (join->madeAnyway && !joined.empty())
                    join->madeAnyway(std::move(joined));
                join->done(std::move(*join->failure));
            });
        }
    }

    // What every part of one split call shares.
    template <class Item, class Result>
    struct SplitCall {
        std::string service;
        // Every part encodes its own window of this one vector: start and count give the range.
        std::shared_ptr<const std::vector<Item>> items;
        std::function<std::string(const RequestHeader&, const Item*, size_t)> encode;
        uint32_t responseType;
        std::function<std::vector<Result>(BinaryDecoder&)> decode;
        // Passed to each part's request, so an answer that comes after its part timed out still
        // reaches madeAnyway.
        PendingRequests::LateHandler late;
        std::function<void(std::vector<Result>)> madeAnyway;
        Repeatable repeatable;
    };

    // Whether a failed part may go again in smaller parts: refused whole as
    // too large a request or as too many operations (a server that does not
    // announce its operation limits), or, for repeatable operations, because
    // its answer was too large.
    static bool worthSmallerParts(StatusCode status, Repeatable repeatable)
    {
        // A request refused whole was never done, so even a non-repeatable service may send it
        // again in smaller parts.
        if (status.is(status::BadRequestTooLarge) || status.is(status::BadTooManyOperations))
            return true;
        // An oversized answer means the server did the operations; only services whose repetition
        // does no harm send them again.
        return repeatable != Repeatable::No &&
               (status.is(status::BadResponseTooLarge) || status.is(status::BadTcpMessageTooLarge) ||
                status.is(status::BadEncodingLimitsExceeded));
    }

    // The result of one operation that failed with the status.
    static DataValue failedOperation(StatusCode status, const DataValue*)
    {
        // A DataValue carrying only the status stands for one read that failed on its own.
        DataValue value;
        value.status = status;
        return value;
    }
    static BrowsePathResult failedOperation(StatusCode status, const BrowsePathResult*)
    {
        return BrowsePathResult{status, {}};
    }

    // One call with the operations [start, start + count) of a split call;
    // `done` gets exactly count results or the failure.
    template <class Item, class Result>
    void issuePart(std::shared_ptr<const SplitCall<Item, Result>> split, size_t start, size_t count,
                   Completion<std::vector<Result>> done)
    {
        using Results = std::vector<Result>;
        // The generation is taken now so the completion can tell whether a failure came from the
        // connection this part was sent on.
        std::weak_ptr<Impl> weak = weak_from_this();
        const uint64_t generation = m_generation;
        call<Results>(
            split->service,
            [split, start, count](const RequestHeader& h) { return split->encode(h, split->items->data() + start, count); },
            split->responseType, split->decode,
            [weak, split, start, count, done, generation](UaResult<Results> r) {
                // A count other than the operations sent would shift results onto the wrong items,
                // so the part fails instead.
                if (r.ok() && r.value.size() != count)
                    r = failed<Results>(StatusCode(status::BadUnknownResponse),
                                        split->service + ": the server answered " + std::to_string(r.value.size()) +
                                            " results for " + std::to_string(count) + " operations");
                // Only a call that failed on its own: one that ended with
                // the connection fails as it is.
                auto self = weak.lock();
                // m_endedGeneration covers a loss reported on the network thread before the owner
                // thread has raised m_generation.
                if (r.ok() || !self || generation != self->m_generation || generation == self->m_endedGeneration ||
                    !worthSmallerParts(r.status, split->repeatable))
                    return done(std::move(r));
                // Two or more operations go again in halves: 7 goes as 3 and 4, each of which may
                // split again, down to single operations.
                if (count >= 2)
                    return self->issueHalves<Item, Result>(split, start, count, done);
                // A single operation still refused whole keeps failing the call; only an oversized
                // answer becomes a failure of that one read or translation.
                if constexpr (std::is_same_v<Result, DataValue> || std::is_same_v<Result, BrowsePathResult>)
                    if (split->repeatable == Repeatable::OperationsFailAlone && !r.status.is(status::BadRequestTooLarge) &&
                        !r.status.is(status::BadTooManyOperations))
                        return done(UaResult<Results>::success(
                            {failedOperation(r.status, static_cast<const Result*>(nullptr))}));
                done(std::move(r));
            },
            Delivery::JoinScope, milliseconds(0), split->late);
    }

    template <class Item, class Result>
    void issueHalves(std::shared_ptr<const SplitCall<Item, Result>> split, size_t start, size_t count,
                     Completion<std::vector<Result>> done)
    {
        using Results = std::vector<Result>;
        struct Halves {
            std::optional<UaResult<Results>> first, second;
        };
        // Both halves write into one shared record; whichever finishes second sees both filled and
        // joins them.
        auto halves = std::make_shared<Halves>();
        auto finish = [split, halves, done] {
            if (!halves->first || !halves->second)
                return;
            UaResult<Results>& a = *halves->first;
            UaResult<Results>& b = *halves->second;
            if (a.ok() && b.ok()) {
                // The second half's results go after the first's, keeping the items' order.
                std::move(b.value.begin(), b.value.end(), std::back_inserter(a.value));
                return done(std::move(a));
            }
            // What the half that went through made exists on the server.
            UaResult<Results>& made = a.ok() ? a : b;
            if (made.ok() && split->madeAnyway && !made.value.empty())
                split->madeAnyway(std::move(made.value));
            // When both halves failed, the first half's failure is the one reported.
            done(std::move(a.ok() ? b : a));
        };
        // The first half gets the smaller share: 5 operations split as 2 and 3.
        const size_t firstCount = count / 2;
        issuePart<Item, Result>(split, start, firstCount, [halves, finish](UaResult<Results> r) {
            halves->first = std::move(r);
            finish();
        });
        issuePart<Item, Result>(split, start + firstCount, count - firstCount, [halves, finish](UaResult<Results> r) {
            halves->second = std::move(r);
            finish();
        });
    }

    // A late handler that decodes the results of a late answer and hands
    // them to `made` on the owner thread.
    template <class Result>
    static PendingRequests::LateHandler lateResults(uint32_t responseType,
                                                    std::function<std::vector<Result>(BinaryDecoder&)> decode,
                                                    std::function<void(std::vector<Result>)> made)
    {
        // Returns null when the late answer has a Bad service result or does not decode, so
        // nothing runs for it.
        return [responseType, decode = std::move(decode), made = std::move(made)](std::string_view body) -> Task {
            try {
                BinaryDecoder d(body);
                // A late answer with a Bad service result made nothing on the server, so there is
                // nothing to hand to made.
                if (ServiceCodec::readResponseStart(d, responseType).serviceResult.isBad())
                    return nullptr;
                std::vector<Result> results = decode(d);
                return [made, results = std::move(results)]() mutable { made(std::move(results)); };
            } catch (const UaError&) {
                return nullptr;  // nothing usable came; the answer is dropped like any unknown one
            }
        };
    }

    // ------------------------------------------------------------ network thread

    ClientConnection::Handlers handlersFor(uint64_t generation, uint32_t openRequestId)
    {
        ClientConnection::Handlers h;
        // The outcome of opening the channel completes the entry open registered under
        // openRequestId, as an answer would.
        h.opened = [this, openRequestId](StatusCode status, const std::string& reason) {
            if (auto entry = m_pending.take(openRequestId))
                PendingRequests::complete(*entry, PendingRequests::Outcome{status, reason, {}});
        };
        // An answer with no waiting entry may belong to a request that already timed out;
        // answerLate gives it to that request's late handler if one is still kept.
        h.response = [this, generation](uint32_t requestId, std::string_view body) {
            if (auto entry = m_pending.take(requestId))
                PendingRequests::complete(*entry, PendingRequests::Outcome{StatusCode(), {}, body});
            else
                m_pending.answerLate(requestId, generation, body);
            // Every answer, matched or not, is checked for a service result that ends the session.
            const StatusCode result = peekServiceResult(body);
            if (meansConnectionLost(result))
                connectionEnded(generation, result, "The server answered " + result.name());
        };
        // A request that could not be sent fails alone; the connection goes on.
        h.requestFailed = [this](uint32_t requestId, StatusCode status, const std::string& reason) {
            if (auto entry = m_pending.take(requestId))
                PendingRequests::complete(*entry, PendingRequests::Outcome{status, entry->service + ": " + reason, {}});
        };
        h.lost = [this, generation](StatusCode status, const std::string& reason) {
            connectionEnded(generation, status, reason);
        };
        return h;
    }

    // Any thread: the connection of `generation` is gone. Its requests fail
    // now; the owner thread learns of it through the Dispatcher.
    void connectionEnded(uint64_t generation, StatusCode status, const std::string& reason)
    {
        // Set before the requests fail, so their completions see this connection as ended and do
        // not retry in smaller parts.
        m_endedGeneration = generation;
        auto entries = m_pending.takeWhere([generation](const auto& e) { return e.connection == generation; });
        // The late handlers of this connection are dropped, since no more answers will come on it.
        m_pending.forgetLateOf(generation);
        PendingRequests::fail(entries, status, "connection lost: " + reason);
        std::weak_ptr<Impl> weak = weak_from_this();
        // The rest runs on the owner thread, where the state, m_connection and the subscriptions
        // are touched.
        m_dispatcher.post([weak, generation, status, reason] {
            if (auto self = weak.lock())
                self->handleLost(generation, ConnectionLoss{status, reason});
        });
    }

    // ------------------------------------------------------------ owner thread: connection

    void handleLost(uint64_t generation, const ConnectionLoss& loss)
    {
        // A discovery channel that ended is only retired; its pending request already failed in
        // connectionEnded.
        if (auto it = m_discoveries.find(generation); it != m_discoveries.end()) {
            retire(std::move(it->second));
            m_discoveries.erase(it);
            return;
        }
        // A loss of an older connection, reported after a new connect began, is ignored.
        if (generation != m_generation || !m_connection)
            return;
        // The handler hears only of a session that was established; a connect that fails is
        // reported to connect's own done through its pending steps.
        const bool wasConnected = m_state == State::Connected;
        teardown(loss.status, "connection lost: " + loss.reason);
        if (wasConnected && m_lostHandler) {
            // keepAlive holds Impl and the handler is copied first, so the handler may release the
            // client or replace itself without ending the call in progress.
            auto keepAlive = shared_from_this();
            auto handler = m_lostHandler;
            handler(loss);
        }
    }

    // Ends the current connection: requests still waiting fail with the
    // status, subscriptions are forgotten.
    void teardown(StatusCode status, const std::string& reason)
    {
        const uint64_t generation = m_generation;
        ++m_generation;  // late events of the old connection are ignored
        if (m_connection) {
            m_connection->stop();
            m_connection.reset();
        }
        m_endedGeneration = generation;
        auto entries = m_pending.takeWhere([generation](const auto& e) { return e.connection == generation; });
        m_pending.forgetLateOf(generation);
        PendingRequests::fail(entries, status, reason);
        m_state = State::Disconnected;
        m_authenticationToken = NodeId();
        // The server may still hold them for a while: a later session can
        // take them over with transferSubscriptions.
        m_lostSubscriptions.merge(m_subscriptions);
        m_subscriptions.clear();
        // The counts start over: the outstanding Publish requests and the keep-alive Read failed
        // with the connection.
        m_publishOutstanding = 0;
        m_sessionKeepAliveOutstanding = false;
    }

    // The owner-thread counterpart of connectionEnded for losses the client finds itself, a
    // missing keep-alive or subscriptions the server dropped: it fails the requests of the current
    // connection, then handles the loss at once.
    void loseConnection(StatusCode status, const std::string& reason)
    {
        const uint64_t generation = m_generation;
        auto entries = m_pending.takeWhere([generation](const auto& e) { return e.connection == generation; });
        PendingRequests::fail(entries, status, "connection lost: " + reason);
        handleLost(generation, ConnectionLoss{status, reason});
    }

    void retire(std::unique_ptr<ClientConnection> connection)
    {
        // Retired connections are kept until tick sees them finished, so a channel that is closing
        // can still send its close message.
        if (connection)
            m_retired.push_back(std::move(connection));
        ensureTimer();
    }

    void shutdown()
    {
        if (m_timer) {
            m_dispatcher.stopTimer(m_timer);
            m_timer = 0;
        }
        // Cleared before teardown, so closing the client reports no loss to its owner.
        m_lostHandler = nullptr;
        teardown(StatusCode(status::BadDisconnect), "the client was closed");
        m_lostSubscriptions.clear();
        for (auto& [generation, connection] : m_discoveries)
            connection->stop();
        m_discoveries.clear();
        for (auto& connection : m_retired)
            connection->stop();
        m_retired.clear();
        // Whatever is still pending, including discovery requests and those of retired
        // connections, fails with BadDisconnect.
        auto rest = m_pending.takeWhere([](const auto&) { return true; });
        PendingRequests::fail(rest, StatusCode(status::BadDisconnect), "the client was closed");
    }

    // Opens a connection; `opened` runs on the owner thread with the outcome.
    std::unique_ptr<ClientConnection> open(uint64_t generation, const EndpointUrl& url, const std::string& text,
                                           Completion<Nothing> opened)
    {
        // The channel's opening is tracked like a request under an id of its own, so a connect
        // that hangs times out in tick like any call.
        const uint32_t openId = nextRequestId();
        PendingRequests::Entry entry;
        entry.service = "Connect";
        entry.deliver = deliverer(Delivery::JoinScope);
        // Opening is allowed the transport's connect timeout plus one request timeout.
        entry.timeout = m_settings.connectTimeout + m_settings.requestTimeout;
        entry.deadline = m_dispatcher.now() + entry.timeout;
        entry.connection = generation;
        entry.scope = t_scope ? t_scope->id : 0;
        entry.finish = [opened = std::move(opened), text](const PendingRequests::Outcome& outcome) -> Task {
            UaStatus result = outcome.status.isBad()
                                  ? UaStatus::failure(outcome.status, "Connecting to " + text + " failed: " +
                                                                          outcome.reason)
                                  : UaStatus::success({});
            return [opened, result]() { opened(result); };
        };
        m_pending.add(openId, std::move(entry));
        ensureTimer();
        auto connection = std::make_unique<ClientConnection>(connectionSettings(), handlersFor(generation, openId));
        connection->start(url, text);
        return connection;
    }

    void connect(const std::string& url, Completion<Nothing> done)
    {
        // Only a disconnected client connects; Connecting and Disconnecting are refused as well.
        if (m_state != State::Disconnected)
            return deliverNow(std::move(done), failed<Nothing>(StatusCode(status::BadInvalidState),
                                                               "Connect: the client is already connected"));
        const auto parsed = EndpointUrl::parse(url);
        if (!parsed)
            return deliverNow(std::move(done),
                              failed<Nothing>(StatusCode(status::BadTcpEndpointUrlInvalid),
                                              "'" + url + "' is not an endpoint URL (opc.tcp://host:port/path)"));
        m_state = State::Connecting;
        m_endpointUrl = url;
        // A new generation makes anything still arriving from an earlier connection stale.
        const uint64_t generation = ++m_generation;
        std::weak_ptr<Impl> weak = weak_from_this();
        m_connection = open(generation, *parsed, url, [weak, generation, done](UaStatus r) {
            auto self = weak.lock();
            // A failed open, or an Impl that is gone, goes straight to finishConnect; a successful
            // open asks for the endpoints next.
            if (!self || !r.ok())
                return finishConnect(self, generation, done, r);
            self->requestEndpoints(generation, done);
        });
    }

    static void finishConnect(const std::shared_ptr<Impl>& self, uint64_t generation, const Completion<Nothing>& done,
                              UaStatus result)
    {
        // With Impl gone, the connect reports BadDisconnect.
        if (!self) {
            done(failed<Nothing>(StatusCode(status::BadDisconnect), "Connect: the client was closed"));
            return;
        }
        // Only a failure of the connect still in progress tears down; a stale generation's failure
        // leaves the current connection alone.
        if (!result.ok() && generation == self->m_generation && self->m_state == State::Connecting)
            self->teardown(result.status, result.error);
        if (result.ok())
            self->m_state = State::Connected;
        done(std::move(result));
    }

    // Each step of connecting checks that the connection is still the one it
    // started with, then goes on or fails the whole connect.
    template <class T, class Next>
    Completion<T> step(uint64_t generation, const Completion<Nothing>& done, const char* what, Next next)
    {
        std::weak_ptr<Impl> weak = weak_from_this();
        return [weak, generation, done, what, next](UaResult<T> r) {
            auto self = weak.lock();
            // A connect overtaken by a disconnect or a newer connect fails without touching the
            // newer state.
            if (self && generation != self->m_generation)
                return done(failed<Nothing>(StatusCode(status::BadDisconnect), "Connect: disconnected meanwhile"));
            if (!self || !r.ok()) {
                // With Impl gone, r may be ok; finishConnect then reports BadDisconnect because
                // self is null.
                UaStatus failure = r.ok() ? UaStatus::success({})
                                          : failed<Nothing>(r.status, std::string(what) + " failed: " + r.error);
                return finishConnect(self, generation, done, failure);
            }
            next(*self, std::move(r.value));
        };
    }

    void requestEndpoints(uint64_t generation, const Completion<Nothing>& done)
    {
        // The endpoints are asked for with the URL that was dialled, copied so the encoder does
        // not reach into Impl.
        const std::string url = m_endpointUrl;
        issue<std::vector<EndpointDescription>>(
            "GetEndpoints", generation, *m_connection,
            [url](const RequestHeader& h) { return ServiceCodec::getEndpoints(h, url); },
            typeids::GetEndpointsResponse, ServiceCodec::readGetEndpoints,
            step<std::vector<EndpointDescription>>(generation, done, "Connecting",
                                                   [generation, done](Impl& self, std::vector<EndpointDescription> eps) {
                                                       self.chooseEndpoint(generation, done, std::move(eps));
                                                   }),
            m_settings.requestTimeout);
    }

    // The first endpoint without security that takes anonymous users, with
    // the policy id it lists for them. The endpoint's URL is not used: the
    // client stays on the address it dialled, whatever host name the server
    // advertises.
    void chooseEndpoint(uint64_t generation, const Completion<Nothing>& done, std::vector<EndpointDescription> endpoints)
    {
        // Records that some endpoint without security exists, to tell the two failures below
        // apart.
        bool unsecured = false;
        for (EndpointDescription& endpoint : endpoints) {
            // Both the security mode and the policy URI must say None; a missing policy URI is
            // compared as the empty string.
            if (endpoint.securityMode != MessageSecurityMode::None ||
                endpoint.securityPolicyUri.value_or("") != SecurityPolicyNone)
                continue;
            unsecured = true;
            for (const UserTokenPolicy& token : endpoint.userIdentityTokens) {
                if (token.tokenType != UserTokenType::Anonymous)
                    continue;
                const UaString policyId = token.policyId;
                // Moved out of the vector, which is not used again once this returns.
                m_endpoint = std::move(endpoint);
                // The first anonymous token policy of the first unsecured endpoint wins, in the
                // server's order.
                return createSession(generation, done, policyId);
            }
        }
        if (unsecured)
            return finishConnect(shared_from_this(), generation, done,
                                 failed<Nothing>(StatusCode(status::BadIdentityTokenInvalid),
                                                 "Connecting to " + m_endpointUrl +
                                                     " failed: the server does not accept anonymous users"));
        finishConnect(shared_from_this(), generation, done,
                      failed<Nothing>(StatusCode(status::BadSecurityChecksFailed),
                                      "Connecting to " + m_endpointUrl +
                                          " failed: the server offers no endpoint without security"));
    }

    void createSession(uint64_t generation, const Completion<Nothing>& done, UaString policyId)
    {
        SessionRequest request;
        request.client.applicationUri = m_settings.applicationUri;
        // The product URI repeats the application URI.
        request.client.productUri = m_settings.applicationUri;
        request.client.applicationName = LocalizedText{std::nullopt, m_settings.applicationName};
        request.client.applicationType = ApplicationType::Client;
        request.endpointUrl = m_endpointUrl;
        request.sessionName = m_settings.sessionName;
        request.sessionTimeout = m_settings.sessionTimeout;
        // The server is asked to keep its answers within the client's own message size.
        request.maxResponseMessageSize = m_settings.maxMessageSize;
        issue<SessionCreated>(
            "CreateSession", generation, *m_connection,
            [request](const RequestHeader& h) { return ServiceCodec::createSession(h, request); },
            typeids::CreateSessionResponse, ServiceCodec::readCreateSession,
            step<SessionCreated>(generation, done, "Connecting",
                                 [generation, done, policyId](Impl& self, SessionCreated session) {
                                     self.m_authenticationToken = session.authenticationToken;
                                     // A revised timeout of zero or less falls back to the
                                     // requested one; the session keep-alive is derived from this
                                     // value.
                                     self.m_sessionTimeout = session.revisedSessionTimeout > 0
                                                                 ? session.revisedSessionTimeout
                                                                 : self.m_settings.sessionTimeout;
                                     self.activateSession(generation, done, policyId);
                                 }),
            m_settings.requestTimeout);
    }

    void activateSession(uint64_t generation, const Completion<Nothing>& done, UaString policyId)
    {
        issue<std::vector<StatusCode>>(
            "ActivateSession", generation, *m_connection,
            [policyId](const RequestHeader& h) { return ServiceCodec::activateSessionAnonymous(h, policyId); },
            typeids::ActivateSessionResponse, ServiceCodec::readActivateSession,
            step<std::vector<StatusCode>>(generation, done, "Connecting",
                                          [generation, done](Impl& self, std::vector<StatusCode>) {
                                              // The per-token results of ActivateSession are not
                                              // looked at; only a Bad service result fails the
                                              // connect.
                                              self.readServerTables(generation, done);
                                          }),
            m_settings.requestTimeout);
    }

    static std::vector<ReadValueId> serverTableReads()
    {
        std::vector<ReadValueId> nodes;
        // The order here is the order takeServerTables reads back: index 0 the namespace table, 1
        // to 5 the operation limits.
        for (uint32_t id : {nodes::NamespaceArray, nodes::MaxNodesPerRead, nodes::MaxNodesPerWrite,
                            nodes::MaxNodesPerBrowse, nodes::MaxNodesPerTranslateBrowsePaths,
                            nodes::MaxMonitoredItemsPerCall})
            nodes.push_back(ReadValueId{NodeId(0, id), AttributeId::Value, {}, {}});
        return nodes;
    }

    // Reads the namespace table and the operation limits: all in one Read,
    // or, once the server refused that many nodes in one Read, one Read per
    // node. `got` holds the values read so far.
    void readServerTables(uint64_t generation, const Completion<Nothing>& done, std::vector<DataValue> got = {},
                          bool onePerRead = false)
    {
        const std::vector<ReadValueId> all = serverTableReads();
        // Reads all the nodes still missing in one call, or a single one: after a refusal, six
        // Reads of one node each, every answer appended to got.
        const size_t count = onePerRead ? 1 : all.size() - got.size();
        std::vector<ReadValueId> nodes(all.begin() + ptrdiff_t(got.size()),
                                       all.begin() + ptrdiff_t(got.size() + count));
        auto next = step<std::vector<DataValue>>(
            generation, done, "Connecting",
            [generation, done, got, onePerRead, count](Impl& self, std::vector<DataValue> values) {
                // An answer short of values ends the reading: what is missing counts as absent.
                const bool complete = values.size() == count;
                std::vector<DataValue> all = got;
                std::move(values.begin(), values.end(), std::back_inserter(all));
                // Reads on only when the last answer was full and nodes remain; a short answer
                // ends the reading with what came.
                if (complete && all.size() < serverTableReads().size())
                    return self.readServerTables(generation, done, std::move(all), onePerRead);
                self.takeServerTables(all);
                finishConnect(self.shared_from_this(), generation, done, UaStatus::success({}));
            });
        std::weak_ptr<Impl> weak = weak_from_this();
        issue<std::vector<DataValue>>(
            "Read", generation, *m_connection,
            [nodes](const RequestHeader& h) {
                return ServiceCodec::read(h, 0, TimestampsToReturn::Neither, nodes.data(), nodes.size());
            },
            typeids::ReadResponse, ServiceCodec::readRead,
            [weak, generation, done, got, onePerRead, next](UaResult<std::vector<DataValue>> r) {
                auto self = weak.lock();
                // Only a whole Read refused as too many operations switches to one node per Read,
                // only once, and only while this connect is current; any other failure fails the
                // connect through next.
                if (self && !r.ok() && r.status.is(status::BadTooManyOperations) && !onePerRead &&
                    generation == self->m_generation && self->m_state == State::Connecting)
                    return self->readServerTables(generation, done, got, true);
                next(std::move(r));
            },
            m_settings.requestTimeout);
    }

    void takeServerTables(const std::vector<DataValue>& values)
    {
        auto limit = [&values](size_t i) -> uint32_t {
            // A missing entry or a missing value gives 0, which stands for no limit.
            if (i >= values.size() || !values[i].value)
                return 0;
            // The limits are UInt32; a server that gives them another
            // integer type means the same.
            return std::visit(
                [](const auto& v) -> uint32_t {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
                        return v > 0 && uint64_t(v) <= UINT32_MAX ? uint32_t(v) : 0;
                    return 0;
                },
                values[i].value->scalar());
        };
        m_namespaces.clear();
        if (!values.empty() && values[0].value) {
            for (const UaScalar& s : values[0].value->elements()) {
                const auto* text = std::get_if<UaString>(&s);
                // A null or non-string entry keeps its place as the empty string, so each position
                // still matches its namespace index.
                m_namespaces.push_back(text && *text ? **text : std::string());
            }
        }
        m_limits.maxNodesPerRead = limit(1);
        m_limits.maxNodesPerWrite = limit(2);
        m_limits.maxNodesPerBrowse = limit(3);
        m_limits.maxNodesPerTranslateBrowsePaths = limit(4);
        m_limits.maxMonitoredItemsPerCall = limit(5);
    }

    void disconnect(Completion<Nothing> done)
    {
        // A disconnect gives up any transfer of lost subscriptions, whatever state the client is
        // in.
        m_lostSubscriptions.clear();
        if (m_state == State::Disconnected)
            return deliverNow(std::move(done), UaStatus::success({}));
        // A connect in progress, or a disconnect already under way, ends at once without
        // CloseSession.
        if (m_state == State::Connecting || m_state == State::Disconnecting) {
            teardown(StatusCode(status::BadDisconnect), "disconnected");
            return deliverNow(std::move(done), UaStatus::success({}));
        }
        m_state = State::Disconnecting;
        const uint64_t generation = m_generation;
        std::weak_ptr<Impl> weak = weak_from_this();
        // Whatever CloseSession answers, even a failure or timeout, done reports success.
        issue<Nothing>(
            "CloseSession", generation, *m_connection,
            [](const RequestHeader& h) { return ServiceCodec::closeSession(h, true); }, typeids::CloseSessionResponse,
            [](BinaryDecoder&) { return Nothing{}; },
            [weak, generation, done](UaStatus) {
                auto self = weak.lock();
                // Skipped when the connection changed or was lost meanwhile, since teardown then
                // ran already.
                if (self && generation == self->m_generation && self->m_connection) {
                    RequestHeader header;
                    header.authenticationToken = self->m_authenticationToken;
                    header.timestamp = wallClockNow();
                    // The channel is closed with a CloseSecureChannel message and then retired
                    // rather than destroyed, so tick stops it once it is finished.
                    self->m_connection->close(ServiceCodec::closeSecureChannel(header));
                    // Moved out before teardown, which would otherwise stop it before the close
                    // could go out.
                    std::unique_ptr<ClientConnection> closing = std::move(self->m_connection);
                    self->teardown(StatusCode(status::BadDisconnect), "disconnected");
                    self->retire(std::move(closing));
                }
                done(UaStatus::success({}));
            },
            m_settings.requestTimeout);
    }

    // A request on a channel of its own, without a session (discovery).
    template <class T>
    void discover(const std::string& service, const std::string& url,
                  std::function<std::string(const RequestHeader&)> encode, uint32_t responseType,
                  std::function<T(BinaryDecoder&)> decode, Completion<T> done)
    {
        const auto parsed = EndpointUrl::parse(url);
        if (!parsed)
            return deliverNow(std::move(done),
                              failed<T>(StatusCode(status::BadTcpEndpointUrlInvalid),
                                        "'" + url + "' is not an endpoint URL (opc.tcp://host:port/path)"));
        // Discovery generations carry bit 62, which keeps them apart from the session generations
        // counted up from zero by connect and teardown.
        const uint64_t generation = ++m_lastDiscovery | DiscoveryBit;
        std::weak_ptr<Impl> weak = weak_from_this();
        // Every way a discovery ends, success or failure, closes and retires its channel before
        // done runs.
        auto finishDiscovery = [weak, generation, done](UaResult<T> r) {
            if (auto self = weak.lock())
                self->endDiscovery(generation);
            done(std::move(r));
        };
        m_discoveries[generation] = open(
            generation, *parsed, url,
            [weak, generation, service, encode, responseType, decode, finishDiscovery](UaStatus opened) {
                auto self = weak.lock();
                if (!self)
                    return finishDiscovery(failed<T>(StatusCode(status::BadDisconnect), service + ": client closed"));
                auto it = self->m_discoveries.find(generation);
                // The channel may have been lost and removed from m_discoveries before its opening
                // completed.
                if (!opened.ok() || it == self->m_discoveries.end())
                    return finishDiscovery(failed<T>(opened.status, opened.error));
                // The request goes without a session token, since its generation is not the
                // session's.
                self->issue<T>(service, generation, *it->second, encode, responseType, decode, finishDiscovery,
                               self->m_settings.requestTimeout);
            });
    }

    void endDiscovery(uint64_t generation)
    {
        auto it = m_discoveries.find(generation);
        if (it == m_discoveries.end())
            return;
        RequestHeader header;
        header.timestamp = wallClockNow();
        // A channel removed by handleLost is not in the map and is not closed again here.
        it->second->close(ServiceCodec::closeSecureChannel(header));
        retire(std::move(it->second));
        m_discoveries.erase(it);
    }

    // ------------------------------------------------------------ owner thread: periodic work

    void tick()
    {
        const milliseconds now = m_dispatcher.now();
        // Requests past their deadline fail with BadTimeout and a reason naming their timeout.
        auto expired = m_pending.takeExpired(now);
        for (auto& entry : expired)
            PendingRequests::complete(entry, PendingRequests::Outcome{
                StatusCode(status::BadTimeout),
                entry.service + ": no answer within " + std::to_string(entry.timeout.count()) + " ms", {}});
        // Drops the late handlers whose time to wait for a late answer is over.
        m_pending.forgetLate(now);
        std::erase_if(m_retired, [](const auto& c) {
            // A retired connection is stopped and freed once it reports being finished.
            if (!c->isFinished())
                return false;
            c->stop();
            return true;
        });
        if (m_state == State::Connected)
            checkKeepAlive(now);
        // The timer stops only when nothing at all needs it: disconnected, no discovery, no
        // retired connection, no pending request and no late handler.
        if (m_state == State::Disconnected && m_discoveries.empty() && m_retired.empty() && m_pending.size() == 0 &&
            m_pending.lateCount() == 0) {
            m_dispatcher.stopTimer(m_timer);
            m_timer = 0;
        }
    }

    void checkKeepAlive(milliseconds now)
    {
        for (const auto& [id, subscription] : m_subscriptions) {
            // A subscription's window is its keep-alive period plus one request timeout: e.g. 1000
            // ms times a keep-alive count of 10 plus 10000 ms gives 20000 ms.
            const milliseconds window = keepAliveWindow(subscription->revision) + m_settings.requestTimeout;
            if (now - subscription->lastHeard > window) {
                // One silent subscription ends the whole connection; the loop stops here since the
                // loss clears m_subscriptions.
                loseConnection(StatusCode(status::BadTimeout),
                               "no keep-alive from the server for " + std::to_string(window.count()) + " ms");
                return;
            }
        }
        // A third of the session timeout: with 60000 ms, a Read goes out after 20000 ms without
        // any request sent.
        const auto idle = milliseconds(int64_t(m_sessionTimeout * SessionKeepAliveShare));
        // Only without subscriptions, whose Publish requests keep the session in use; at most one
        // keep-alive Read is outstanding at a time.
        if (m_subscriptions.empty() && !m_sessionKeepAliveOutstanding && now - m_lastSent >= idle) {
            m_sessionKeepAliveOutstanding = true;
            std::weak_ptr<Impl> weak = weak_from_this();
            const std::vector<ReadValueId> nodes{ReadValueId{NodeId(0, nodes::ServerStatusCurrentTime), AttributeId::Value, {}, {}}};
            call<std::vector<DataValue>>(
                "Read",
                [nodes](const RequestHeader& h) {
                    return ServiceCodec::read(h, 0, TimestampsToReturn::Neither, nodes.data(), nodes.size());
                },
                typeids::ReadResponse, ServiceCodec::readRead,
                [weak](UaResult<std::vector<DataValue>>) {
                    if (auto self = weak.lock())
                        self->m_sessionKeepAliveOutstanding = false;
                },
                Delivery::Dispatcher);
        }
    }

    static milliseconds keepAliveWindow(const SubscriptionRevision& r)
    {
        // A keep-alive count of 0 counts as 1.
        return milliseconds(int64_t(r.publishingInterval * std::max<uint32_t>(r.maxKeepAliveCount, 1)));
    }

    // ------------------------------------------------------------ subscriptions

    struct Subscription {
        std::shared_ptr<const SubscriptionHandlers> handlers;
        SubscriptionRevision revision;
        SubscriptionTracker tracker;
        milliseconds lastHeard{0};
        // Messages up to this one were made before this client took the
        // subscription over: the notice of that transfer among them was
        // meant for the lost session.
        std::optional<uint32_t> transferredUpTo;
    };

    // The size of a message both sides take: the smaller of ours and the
    // server's message size and chunk count limits (0: no limit).
    uint32_t messageSizeBothTake() const
    {
        // Without a connection only the client's own limits bound the size.
        const TransportLimits theirs = m_connection ? m_connection->sendLimits() : TransportLimits{};
        uint64_t size = 0;
        const auto bound = [&size](uint64_t limit) {
            // A limit of 0 means none and is skipped; otherwise the smallest limit wins. E.g. a
            // maximum of 65536 against 16 chunks of 8192 bytes (131072) gives 65536.
            if (limit && (size == 0 || limit < size))
                size = limit;
        };
        bound(m_settings.maxMessageSize);
        bound(uint64_t(m_settings.maxChunkCount) * m_settings.receiveBufferSize);
        bound(theirs.maxMessageSize);
        bound(uint64_t(theirs.maxChunkCount) * theirs.sendBufferSize);
        // 0 when no side has any limit; otherwise clamped to 32 bits.
        return uint32_t(std::min<uint64_t>(size, UINT32_MAX));
    }

    // A subscription without its own bound gets as many notifications per
    // Publish answer as fit in a message: a server whose answer would be
    // larger than its transport takes fails the Publish instead, and the
    // notifications are lost.
    SubscriptionParameters fitted(SubscriptionParameters p) const
    {
        // E.g. a 65536-byte message allows 512 notifications; at least 1 is allowed however small
        // the message.
        if (p.maxNotificationsPerPublish == 0)
            if (const uint32_t size = messageSizeBothTake())
                p.maxNotificationsPerPublish = std::max<uint32_t>(1, size / BytesPerNotification);
        return p;
    }

    void createSubscription(const SubscriptionParameters& requested, SubscriptionHandlers handlers,
                            Completion<SubscriptionRevision> done)
    {
        const SubscriptionParameters p = fitted(requested);
        auto shared = std::make_shared<const SubscriptionHandlers>(std::move(handlers));
        std::weak_ptr<Impl> weak = weak_from_this();
        const uint64_t generation = m_generation;
        call<SubscriptionRevision>(
            "CreateSubscription", [p](const RequestHeader& h) { return ServiceCodec::createSubscription(h, p); },
            typeids::CreateSubscriptionResponse, ServiceCodec::readCreateSubscription,
            [weak, generation, shared, done](UaResult<SubscriptionRevision> r) {
                auto self = weak.lock();
                // A subscription created on an older connection is not tracked, though the caller
                // still gets the server's answer.
                if (r.ok() && self && generation == self->m_generation) {
                    auto subscription = std::make_unique<Subscription>();
                    subscription->handlers = shared;
                    subscription->revision = r.value;
                    // lastHeard starts now, so the keep-alive window counts from the creation.
                    subscription->lastHeard = self->m_dispatcher.now();
                    self->m_subscriptions[r.value.subscriptionId] = std::move(subscription);
                    // The first subscription starts the Publish loop.
                    self->fillPublish();
                }
                done(std::move(r));
            });
    }

    void modifySubscription(uint32_t id, const SubscriptionParameters& requested, Completion<SubscriptionRevision> done)
    {
        const SubscriptionParameters p = fitted(requested);
        std::weak_ptr<Impl> weak = weak_from_this();
        call<SubscriptionRevision>(
            "ModifySubscription",
            [id, p](const RequestHeader& h) { return ServiceCodec::modifySubscription(h, id, p); },
            typeids::ModifySubscriptionResponse, ServiceCodec::readModifySubscription,
            [weak, id, done](UaResult<SubscriptionRevision> r) {
                // The id is set from the request, also on a failure.
                r.value.subscriptionId = id;
                if (auto self = weak.lock(); self && r.ok()) {
                    if (auto it = self->m_subscriptions.find(id); it != self->m_subscriptions.end())
                        it->second->revision = r.value;
                }
                done(std::move(r));
            });
    }

    void deleteSubscriptions(std::vector<uint32_t> ids, Completion<std::vector<StatusCode>> done)
    {
        std::weak_ptr<Impl> weak = weak_from_this();
        auto shared = std::make_shared<std::vector<uint32_t>>(std::move(ids));
        // While deletions are in flight, a BadNoSubscription from Publish is taken as their effect
        // rather than as a lost session.
        ++m_deletesInFlight;
        call<std::vector<StatusCode>>(
            "DeleteSubscriptions",
            [shared](const RequestHeader& h) {
                return ServiceCodec::deleteSubscriptions(h, shared->data(), shared->size());
            },
            typeids::DeleteSubscriptionsResponse, ServiceCodec::readStatusResults,
            [weak, shared, done](UaResult<std::vector<StatusCode>> r) {
                if (auto self = weak.lock())
                    self->m_deletesInFlight = std::max(0, self->m_deletesInFlight - 1);
                if (r.ok() && r.value.size() != shared->size())
                    r = failed<std::vector<StatusCode>>(StatusCode(status::BadUnknownResponse),
                                                        "DeleteSubscriptions: wrong number of results");
                if (auto self = weak.lock(); self && r.ok()) {
                    for (size_t i = 0; i < shared->size(); ++i) {
                        // An id the server no longer knows is forgotten too, as well as one it
                        // deleted.
                        if (r.value[i].isGood() || r.value[i].is(status::BadSubscriptionIdInvalid))
                            self->m_subscriptions.erase((*shared)[i]);
                    }
                }
                done(std::move(r));
            });
    }

    // Takes the subscriptions of a lost session over to the current one.
    // Those the server hands over keep their handlers and sequence numbers;
    // what it still holds and was never delivered is asked for again.
    // Every id asked for is no longer a lost subscription afterwards.
    void transferSubscriptions(std::vector<uint32_t> ids, bool sendInitialValues,
                               Completion<std::vector<StatusCode>> done)
    {
        using Results = std::vector<TransferResult>;
        std::weak_ptr<Impl> weak = weak_from_this();
        const uint64_t generation = m_generation;
        auto shared = std::make_shared<std::vector<uint32_t>>(std::move(ids));
        // An empty list sends nothing and succeeds with no statuses.
        if (shared->empty())
            return deliverNow(std::move(done), UaResult<std::vector<StatusCode>>::success({}));
        call<Results>(
            "TransferSubscriptions",
            [shared, sendInitialValues](const RequestHeader& h) {
                return ServiceCodec::transferSubscriptions(h, shared->data(), shared->size(), sendInitialValues);
            },
            typeids::TransferSubscriptionsResponse, ServiceCodec::readTransferSubscriptions,
            [weak, generation, shared, done](UaResult<Results> r) {
                auto self = weak.lock();
                if (r.ok() && r.value.size() != shared->size())
                    r = failed<Results>(StatusCode(status::BadUnknownResponse),
                                        "TransferSubscriptions: wrong number of results");
                // A failed transfer still forgets every id asked for.
                if (!r.ok()) {
                    if (self)
                        self->forgetLost(*shared);
                    return done(failed<std::vector<StatusCode>>(r.status, r.error));
                }
                std::vector<StatusCode> statuses;
                for (const TransferResult& result : r.value)
                    statuses.push_back(result.status);
                // When another reconnect happened meanwhile, nothing is adopted; the ids are
                // forgotten below all the same.
                if (self && generation == self->m_generation)
                    self->adoptTransferred(*shared, r.value);
                if (self)
                    self->forgetLost(*shared);
                done(UaResult<std::vector<StatusCode>>::success(std::move(statuses)));
            });
    }

    void forgetLost(const std::vector<uint32_t>& ids)
    {
        for (uint32_t id : ids)
            m_lostSubscriptions.erase(id);
    }

    void adoptTransferred(const std::vector<uint32_t>& ids, const std::vector<TransferResult>& results)
    {
        std::vector<std::pair<uint32_t, SubscriptionTracker::Step>> steps;
        for (size_t i = 0; i < ids.size(); ++i) {
            auto lost = m_lostSubscriptions.find(ids[i]);
            // Only the subscriptions the server handed over, and that the client still holds as
            // lost, are adopted.
            if (!results[i].status.isGood() || lost == m_lostSubscriptions.end())
                continue;
            std::unique_ptr<Subscription> subscription = std::move(lost->second);
            m_lostSubscriptions.erase(lost);
            subscription->lastHeard = m_dispatcher.now();
            const std::vector<uint32_t>& available = results[i].availableSequenceNumbers;
            // transferredUpTo becomes the latest available sequence number, as
            // SubscriptionTracker::isAfter orders them.
            for (uint32_t n : available)
                if (!subscription->transferredUpTo || SubscriptionTracker::isAfter(n, *subscription->transferredUpTo))
                    subscription->transferredUpTo = n;
            steps.emplace_back(ids[i], subscription->tracker.transferred(available));
            m_subscriptions[ids[i]] = std::move(subscription);
        }
        // Republish requests go out first, then the Publish loop is filled, and only then do the
        // handlers hear of the steps.
        for (const auto& [id, step] : steps)
            for (uint32_t n : step.republish)
                republish(id, n);
        fillPublish();
        for (auto& [id, step] : steps)
            deliver(id, std::move(step));
    }

    void fillPublish()
    {
        // Keeps m_publishTarget requests outstanding while connected and holding any subscription.
        while (m_state == State::Connected && !m_subscriptions.empty() && m_publishOutstanding < m_publishTarget)
            issuePublish();
    }

    void issuePublish()
    {
        std::vector<SubscriptionAcknowledgement> acks;
        milliseconds longest{0};
        for (auto& [id, subscription] : m_subscriptions) {
            // The acknowledgements of every subscription go together in this one Publish.
            for (uint32_t n : subscription->tracker.takeAcknowledgements())
                acks.push_back(SubscriptionAcknowledgement{id, n});
            // The timeout is twice the longest keep-alive period plus one request timeout, since
            // the server may hold a Publish until it has data or a keep-alive is due.
            longest = std::max(longest, keepAliveWindow(subscription->revision));
        }
        ++m_publishOutstanding;
        std::weak_ptr<Impl> weak = weak_from_this();
        const uint64_t generation = m_generation;
        call<PublishResult>(
            "Publish", [acks](const RequestHeader& h) { return ServiceCodec::publish(h, acks); },
            typeids::PublishResponse, ServiceCodec::readPublish,
            [weak, generation](UaResult<PublishResult> r) {
                // Answers of an older connection are dropped; teardown already reset the counts.
                if (auto self = weak.lock(); self && generation == self->m_generation)
                    self->published(std::move(r));
            },
            Delivery::PublishLane, longest * 2 + m_settings.requestTimeout);
    }

    void published(UaResult<PublishResult> r)
    {
        m_publishOutstanding = std::max(0, m_publishOutstanding - 1);
        // On BadTooManyPublishRequests the target drops to the number still outstanding, at least
        // 1, so the loop stops asking for more than the server takes.
        if (!r.ok()) {
            if (r.status.is(status::BadTooManyPublishRequests))
                m_publishTarget = std::max(1, m_publishOutstanding);
            if (m_state != State::Connected)
                return;
            if (r.status.is(status::BadNoSubscription)) {
                // Unless a deletion explains it, the server dropped what this
                // session had: the session is as good as gone.
                if (!m_subscriptions.empty() && m_deletesInFlight == 0)
                    afterWait([this, generation = m_generation, status = r.status] {
                        // The loss runs after any wait, when a reconnect may have brought a new
                        // generation that this loss must leave alone.
                        if (generation == m_generation)
                            loseConnection(status, "the server no longer holds the session's subscriptions");
                    });
                return;
            }
            // Any other failure is followed by a fresh Publish.
            return fillPublish();
        }
        auto it = m_subscriptions.find(r.value.subscriptionId);
        // An answer for a subscription no longer held is dropped, but the loop is still refilled.
        if (it == m_subscriptions.end())
            return fillPublish();
        const uint32_t id = it->first;
        Subscription& subscription = *it->second;
        subscription.lastHeard = m_dispatcher.now();
        // The tracker is given the message and the sequence numbers still available, and returns
        // what to deliver, what to republish and whether data was lost.
        SubscriptionTracker::Step step =
            subscription.tracker.received(std::move(r.value.message), r.value.availableSequenceNumbers);
        for (uint32_t n : step.republish)
            republish(id, n);
        fillPublish();
        // Handed on after fillPublish, so the next Publish is already out when the handlers run.
        handOn(id, std::move(step));
    }

    void republish(uint32_t id, uint32_t sequenceNumber)
    {
        std::weak_ptr<Impl> weak = weak_from_this();
        const uint64_t generation = m_generation;
        call<NotificationMessage>(
            "Republish",
            [id, sequenceNumber](const RequestHeader& h) { return ServiceCodec::republish(h, id, sequenceNumber); },
            typeids::RepublishResponse, ServiceCodec::readRepublish,
            [weak, generation, id, sequenceNumber](UaResult<NotificationMessage> r) {
                auto self = weak.lock();
                // A Republish answer for an older connection or a subscription no longer held is
                // dropped.
                if (!self || generation != self->m_generation)
                    return;
                auto it = self->m_subscriptions.find(id);
                if (it == self->m_subscriptions.end())
                    return;
                std::optional<NotificationMessage> message;
                // A failed Republish is passed to the tracker as no message.
                if (r.ok())
                    message = std::move(r.value);
                self->handOn(id, it->second->tracker.republished(sequenceNumber, std::move(message)));
            },
            Delivery::PublishLane);
    }

    // Runs `task` now, or, while a wait() runs on the owner thread, after
    // it: what subscriptions report never reaches their owners inside a
    // synchronous call.
    void afterWait(Task task)
    {
        // Outside any wait on this thread the task runs at once.
        if (!t_scope)
            return task();
        std::weak_ptr<Impl> weak = weak_from_this();
        m_dispatcher.post([weak, task = std::move(task)] {
            if (auto self = weak.lock())
                task();
        });
    }

    // Hands the messages of a step to the subscription's handlers.
    void handOn(uint32_t id, SubscriptionTracker::Step step)
    {
        // A step with nothing to deliver and nothing lost schedules no task.
        if (step.deliver.empty() && !step.lost)
            return;
        auto held = std::make_shared<SubscriptionTracker::Step>(std::move(step));
        afterWait([this, id, held] { deliver(id, std::move(*held)); });
    }

    void deliver(uint32_t id, SubscriptionTracker::Step step)
    {
        auto keepAlive = shared_from_this();  // a handler may release the client
        for (NotificationMessage& message : step.deliver) {
            // Looked up again for each message, since a handler may delete the subscription.
            auto it = m_subscriptions.find(id);
            if (it == m_subscriptions.end())
                return;
            const std::shared_ptr<const SubscriptionHandlers> handlers = it->second->handlers;
            if (!message.dataChanges.empty() && handlers->dataChange)
                handlers->dataChange(id, message.dataChanges);
            if (!message.statusChanges.empty()) {
                const std::optional<uint32_t> upTo = it->second->transferredUpTo;
                // A transfer notice in a message the lost session made is skipped; any other
                // status change ends the subscription here.
                if (message.statusChanges.front().is(status::GoodSubscriptionTransferred) && upTo &&
                    !SubscriptionTracker::isAfter(message.sequenceNumber, *upTo))
                    continue;
                // Erased before the handler runs, so the handler finds the subscription already
                // gone; the messages after it are not delivered.
                m_subscriptions.erase(id);
                if (handlers->statusChange)
                    handlers->statusChange(id, message.statusChanges.front());
                return;
            }
        }
        // notificationsLost is reported after the messages, and only if the subscription is still
        // held.
        if (step.lost)
            if (auto it = m_subscriptions.find(id); it != m_subscriptions.end())
                if (const std::shared_ptr<const SubscriptionHandlers> handlers = it->second->handlers;
                    handlers->notificationsLost)
                    handlers->notificationsLost(id);
    }

    // ------------------------------------------------------------ browsing

    void browseAll(std::vector<BrowseDescription> nodes, Completion<std::vector<BrowseResult>> done)
    {
        // 0 asks the server for all references of each node.
        browseFitting(std::move(nodes), 0, std::move(done));
    }

    // Browses with at most maxReferences references per node in an answer
    // (0: as many as the server gives). When the answer for a single node is
    // too large for the transport, asks again for BoundedReferencesPerNode,
    // then for half as many each time, and reads the rest with BrowseNext.
    void browseFitting(std::vector<BrowseDescription> nodes, uint32_t maxReferences,
                       Completion<std::vector<BrowseResult>> done)
    {
        std::weak_ptr<Impl> weak = weak_from_this();
        // A copy of the nodes is kept for asking again with a smaller bound.
        auto again = std::make_shared<const std::vector<BrowseDescription>>(nodes);
        browse(std::move(nodes), maxReferences, [weak, again, maxReferences, done](UaResult<std::vector<BrowseResult>> r) {
            auto self = weak.lock();
            if (!self)
                return done(std::move(r));
            if (!r.ok()) {
                // The bound goes 0, 1000, 500, 250 and so on down to 1; a failure at 1, or one not
                // about size, is final.
                if (maxReferences == 1 || !worthSmallerParts(r.status, Repeatable::Yes))
                    return done(std::move(r));
                return self->browseFitting(*again, maxReferences == 0 ? BoundedReferencesPerNode : maxReferences / 2,
                                           done);
            }
            // The continuation points are read to their end before refused nodes are browsed
            // again.
            self->continueBrowse(std::make_shared<std::vector<BrowseResult>>(std::move(r.value)), 0,
                                 [weak, again, maxReferences, done](UaResult<std::vector<BrowseResult>> all) {
                                     auto self = weak.lock();
                                     if (!self || !all.ok())
                                         return done(std::move(all));
                                     self->browseRefused(again, maxReferences, std::move(all.value), done);
                                 });
        });
    }

    // Browses again the nodes the server answered with BadNoContinuationPoints:
    // it had none left for them while it held the others', which are all
    // read to their end by now. Ends when none is left, or when every node
    // of a round was refused again (no progress).
    void browseRefused(const std::shared_ptr<const std::vector<BrowseDescription>>& nodes, uint32_t maxReferences,
                       std::vector<BrowseResult> results, Completion<std::vector<BrowseResult>> done)
    {
        std::vector<size_t> refused;
        std::vector<BrowseDescription> retry;
        for (size_t i = 0; i < results.size() && i < nodes->size(); ++i)
            if (results[i].status.is(status::BadNoContinuationPoints)) {
                refused.push_back(i);
                retry.push_back((*nodes)[i]);
            }
        // If every node was refused, the round made no progress and the results return as they
        // are, refusals included.
        if (refused.empty() || refused.size() == nodes->size())
            return done(UaResult<std::vector<BrowseResult>>::success(std::move(results)));
        auto held = std::make_shared<std::vector<BrowseResult>>(std::move(results));
        browseFitting(std::move(retry), maxReferences,
                      [held, refused, done](UaResult<std::vector<BrowseResult>> r) {
                          // Retried results go back to their original places; a failed retry
                          // leaves the refusals where they were, and the whole still succeeds.
                          if (r.ok())
                              for (size_t k = 0; k < refused.size() && k < r.value.size(); ++k)
                                  (*held)[refused[k]] = std::move(r.value[k]);
                          done(UaResult<std::vector<BrowseResult>>::success(std::move(*held)));
                      });
    }

    void continueBrowse(std::shared_ptr<std::vector<BrowseResult>> results, int round,
                        Completion<std::vector<BrowseResult>> done)
    {
        std::vector<size_t> open;
        std::vector<ByteString> points;
        for (size_t i = 0; i < results->size(); ++i) {
            const ByteString& point = (*results)[i].continuationPoint;
            // A null or empty continuation point means the node's references are complete.
            if (point.bytes && !point.bytes->empty()) {
                open.push_back(i);
                points.push_back(point);
            }
        }
        if (open.empty())
            return done(UaResult<std::vector<BrowseResult>>::success(std::move(*results)));
        // After MaxBrowseNextRounds the last BrowseNext releases the points instead of reading on,
        // and the browse then fails.
        const bool giveUp = round >= MaxBrowseNextRounds;
        std::weak_ptr<Impl> weak = weak_from_this();
        browseNext(points, giveUp, [weak, results, open, round, giveUp, done](UaResult<std::vector<BrowseResult>> r) {
            auto self = weak.lock();
            if (!self || !r.ok())
                return done(std::move(r));
            if (giveUp)
                return done(failed<std::vector<BrowseResult>>(
                    StatusCode(status::BadContinuationPointInvalid),
                    "Browse: the server still had more references after " + std::to_string(round) + " rounds"));
            for (size_t k = 0; k < open.size(); ++k) {
                BrowseResult& target = (*results)[open[k]];
                // r.value holds one result per point, in the order of open.
                BrowseResult& more = r.value[k];
                std::move(more.references.begin(), more.references.end(), std::back_inserter(target.references));
                target.continuationPoint = more.continuationPoint;
                // A Bad status from a later round replaces the node's status; the references
                // gathered so far are kept.
                if (more.status.isBad())
                    target.status = more.status;
            }
            self->continueBrowse(results, round + 1, done);
        });
    }

    void browse(std::vector<BrowseDescription> nodes, uint32_t maxReferences,
                Completion<std::vector<BrowseResult>> done)
    {
        std::weak_ptr<Impl> weak = weak_from_this();
        // When a part fails, the continuation points of the parts that succeeded are released,
        // since no one will read on from them.
        callSplit<BrowseDescription, BrowseResult>(
            "Browse", std::move(nodes), m_limits.maxNodesPerBrowse,
            [maxReferences](const RequestHeader& h, const BrowseDescription* n, size_t count) {
                return ServiceCodec::browse(h, maxReferences, n, count);
            },
            typeids::BrowseResponse, ServiceCodec::readBrowse, std::move(done),
            [weak](std::vector<BrowseResult> unused) {
                if (auto self = weak.lock())
                    self->releaseContinuationPoints(unused);
            },
            Repeatable::Yes);
    }

    // Frees on the server the continuation points of results no one reads on.
    void releaseContinuationPoints(const std::vector<BrowseResult>& results)
    {
        std::vector<ByteString> points;
        for (const BrowseResult& result : results)
            if (result.continuationPoint.bytes && !result.continuationPoint.bytes->empty())
                points.push_back(result.continuationPoint);
        // Released with a BrowseNext whose answer is ignored.
        if (!points.empty())
            browseNext(std::move(points), true, [](auto) {});
    }

    void deleteMonitoredItems(uint32_t subscriptionId, std::vector<uint32_t> monitoredItemIds,
                              Completion<std::vector<StatusCode>> done)
    {
        callSplit<uint32_t, StatusCode>(
            "DeleteMonitoredItems", std::move(monitoredItemIds), m_limits.maxMonitoredItemsPerCall,
            [subscriptionId](const RequestHeader& h, const uint32_t* ids, size_t count) {
                return ServiceCodec::deleteMonitoredItems(h, subscriptionId, ids, count);
            },
            typeids::DeleteMonitoredItemsResponse, ServiceCodec::readStatusResults, std::move(done));
    }

    void discardMonitoredItems(uint32_t subscriptionId, const std::vector<MonitoredItemCreateResult>& made)
    {
        std::vector<uint32_t> ids;
        // Only items made successfully have an id to delete.
        for (const MonitoredItemCreateResult& result : made)
            if (result.status.isGood())
                ids.push_back(result.monitoredItemId);
        if (!ids.empty())
            deleteMonitoredItems(subscriptionId, std::move(ids), [](auto) {});
    }

    // Deletes what the successful parts of a failed CreateMonitoredItems
    // made: the caller gets only the failure, so no one else knows these
    // monitored items, and their values would only fill the subscription's
    // notifications.
    // The same holds for the results of a part that timed out and was
    // answered after all. Only on the session that made them: another
    // session has no such items.
    std::function<void(std::vector<MonitoredItemCreateResult>)> deleterOfStrayItems(uint32_t subscriptionId)
    {
        std::weak_ptr<Impl> weak = weak_from_this();
        const uint64_t generation = m_generation;
        return [weak, generation, subscriptionId](std::vector<MonitoredItemCreateResult> made) {
            auto self = weak.lock();
            if (self && generation == self->m_generation)
                self->discardMonitoredItems(subscriptionId, made);
        };
    }

    void browseNext(std::vector<ByteString> points, bool release, Completion<std::vector<BrowseResult>> done)
    {
        callSplit<ByteString, BrowseResult>(
            "BrowseNext", std::move(points), m_limits.maxNodesPerBrowse,
            [release](const RequestHeader& h, const ByteString* p, size_t count) {
                return ServiceCodec::browseNext(h, release, p, count);
            },
            typeids::BrowseNextResponse, ServiceCodec::readBrowse, std::move(done));
    }

    // ------------------------------------------------------------ state

    ClientSettings m_settings;
    Dispatcher& m_dispatcher;
    State m_state = State::Disconnected;
    PendingRequests m_pending;
    // The last request id handed out; see nextRequestId.
    std::atomic<uint32_t> m_lastRequestId{0};
    std::unique_ptr<ClientConnection> m_connection;
    uint64_t m_generation = 0;
    std::atomic<uint64_t> m_endedGeneration{0};  // the last connection that ended (set on any thread)
    static constexpr uint64_t DiscoveryBit = uint64_t(1) << 62;
    uint64_t m_lastDiscovery = 0;
    // Discovery channels by their generation, each kept until its discovery ends or its channel is
    // lost.
    std::map<uint64_t, std::unique_ptr<ClientConnection>> m_discoveries;
    std::vector<std::unique_ptr<ClientConnection>> m_retired;
    // 0 while no timer runs.
    Dispatcher::TimerId m_timer = 0;

    std::string m_endpointUrl;
    EndpointDescription m_endpoint;
    NodeId m_authenticationToken;
    // The session timeout in milliseconds, as the server revised it.
    double m_sessionTimeout = 0;
    std::vector<std::string> m_namespaces;
    // Filled by takeServerTables when connecting; 0 means no limit.
    OperationLimits m_limits;
    std::function<void(const ConnectionLoss&)> m_lostHandler;
    milliseconds m_lastSent{0};
    bool m_sessionKeepAliveOutstanding = false;

    std::map<uint32_t, std::unique_ptr<Subscription>> m_subscriptions;
    // Those of the last session that was lost, until transferred or forgotten.
    std::map<uint32_t, std::unique_ptr<Subscription>> m_lostSubscriptions;
    int m_deletesInFlight = 0;
    int m_publishOutstanding = 0;
    // Publish requests the loop keeps outstanding; lowered when the server has too many.
    int m_publishTarget = 1;
    // Numbers waits from 1, so an entry's scope of 0 means it belongs to no wait.
    uint64_t m_lastScope = 0;
    std::shared_ptr<PublishLane> m_publishLane;

    friend class UaClient;
};

// ============================================================ UaClient

UaClient::UaClient(ClientSettings settings) : UaClient(std::move(settings), Dispatcher::current()) {}

UaClient::UaClient(ClientSettings settings, Dispatcher& dispatcher)
    : m_impl(std::make_shared<Impl>(std::move(settings), dispatcher))
{
}

// Shuts down at once; a completion that still holds the Impl may keep it alive a little longer.
UaClient::~UaClient() { m_impl->shutdown(); }

UaClient::State UaClient::state() const { return m_impl->m_state; }

void UaClient::setConnectionLostHandler(std::function<void(const ConnectionLoss&)> handler)
{
    m_impl->m_lostHandler = std::move(handler);
}

void UaClient::connect(const std::string& endpointUrl, Completion<Nothing> done)
{
    m_impl->connect(endpointUrl, std::move(done));
}

void UaClient::disconnect(Completion<Nothing> done) { m_impl->disconnect(std::move(done)); }

const std::string& UaClient::endpointUrl() const { return m_impl->m_endpointUrl; }
const EndpointDescription& UaClient::endpoint() const { return m_impl->m_endpoint; }
const std::vector<std::string>& UaClient::namespaceArray() const { return m_impl->m_namespaces; }
const OperationLimits& UaClient::operationLimits() const { return m_impl->m_limits; }

NodeId UaClient::resolve(const ExpandedNodeId& id) const
{
    // A node of another server cannot be reached on this session.
    if (id.serverIndex != 0)
        throw UaError(status::BadNodeIdUnknown, "'" + id.toText() + "' is a node of another server");
    if (!id.namespaceUri)
        return id.nodeId;
    const auto& table = m_impl->m_namespaces;
    const auto it = std::find(table.begin(), table.end(), *id.namespaceUri);
    if (it == table.end())
        throw UaError(status::BadNodeIdUnknown,
                      "The server has no namespace '" + *id.namespaceUri + "' (in '" + id.toText() + "')");
    // The position of the URI in the namespace table read when connecting is its index: a URI
    // third in the table gives namespace 2.
    const auto index = uint16_t(it - table.begin());
    return std::visit([index](const auto& identifier) { return NodeId(index, identifier); }, id.nodeId.identifier());
}

void UaClient::findServers(const std::string& discoveryUrl, Completion<std::vector<ApplicationDescription>> done)
{
    m_impl->discover<std::vector<ApplicationDescription>>(
        "FindServers", discoveryUrl,
        [discoveryUrl](const RequestHeader& h) { return ServiceCodec::findServers(h, discoveryUrl); },
        typeids::FindServersResponse, ServiceCodec::readFindServers, std::move(done));
}

void UaClient::getEndpoints(const std::string& endpointUrl, Completion<std::vector<EndpointDescription>> done)
{
    m_impl->discover<std::vector<EndpointDescription>>(
        "GetEndpoints", endpointUrl,
        [endpointUrl](const RequestHeader& h) { return ServiceCodec::getEndpoints(h, endpointUrl); },
        typeids::GetEndpointsResponse, ServiceCodec::readGetEndpoints, std::move(done));
}

void UaClient::read(std::vector<ReadValueId> nodes, double maxAge, TimestampsToReturn timestamps,
                    Completion<std::vector<DataValue>> done)
{
    // Reads split by the server's limit; a single read whose answer is too large fails alone.
    m_impl->callSplit<ReadValueId, DataValue>(
        "Read", std::move(nodes), m_impl->m_limits.maxNodesPerRead,
        [maxAge, timestamps](const RequestHeader& h, const ReadValueId* n, size_t count) {
            return ServiceCodec::read(h, maxAge, timestamps, n, count);
        },
        typeids::ReadResponse, ServiceCodec::readRead, std::move(done), {}, Impl::Repeatable::OperationsFailAlone);
}

void UaClient::write(std::vector<WriteValue> nodes, Completion<std::vector<StatusCode>> done)
{
    // Writes are not repeated for an oversized answer: the server already did them.
    m_impl->callSplit<WriteValue, StatusCode>("Write", std::move(nodes), m_impl->m_limits.maxNodesPerWrite,
                                              ServiceCodec::write, typeids::WriteResponse,
                                              ServiceCodec::readStatusResults, std::move(done));
}

void UaClient::readServerStatus(Completion<ServerStatus> done)
{
    read({ReadValueId{NodeId(0, nodes::ServerStatus), AttributeId::Value, {}, {}}}, 0, TimestampsToReturn::Neither,
         [done](UaResult<std::vector<DataValue>> r) {
             if (!r.ok())
                 return done(failed<ServerStatus>(r.status, r.error));
             // One node was read, so a successful result holds exactly one value.
             const DataValue& value = r.value.front();
             if (value.statusOrGood().isBad())
                 return done(failed<ServerStatus>(value.statusOrGood(),
                                                  "ServerStatus: the server answered " + value.statusOrGood().name()));
             // The value must decode as a ServerStatus structure; anything else fails with
             // BadDecodingError.
             auto status = value.value ? KnownStructures::serverStatus(*value.value) : std::nullopt;
             if (!status)
                 return done(failed<ServerStatus>(StatusCode(status::BadDecodingError),
                                                  "ServerStatus: the value is not a server status"));
             done(UaResult<ServerStatus>::success(std::move(*status)));
         });
}

void UaClient::browse(std::vector<BrowseDescription> nodes, uint32_t maxReferencesPerNode,
                      Completion<std::vector<BrowseResult>> done)
{
    m_impl->browse(std::move(nodes), maxReferencesPerNode, std::move(done));
}

void UaClient::browseNext(std::vector<ByteString> continuationPoints, bool releaseContinuationPoints,
                          Completion<std::vector<BrowseResult>> done)
{
    m_impl->browseNext(std::move(continuationPoints), releaseContinuationPoints, std::move(done));
}

void UaClient::browseAll(std::vector<BrowseDescription> nodes, Completion<std::vector<BrowseResult>> done)
{
    m_impl->browseAll(std::move(nodes), std::move(done));
}

void UaClient::translateBrowsePaths(std::vector<BrowsePath> paths, Completion<std::vector<BrowsePathResult>> done)
{
    m_impl->callSplit<BrowsePath, BrowsePathResult>(
        "TranslateBrowsePathsToNodeIds", std::move(paths), m_impl->m_limits.maxNodesPerTranslateBrowsePaths,
        ServiceCodec::translateBrowsePaths, typeids::TranslateBrowsePathsResponse,
        ServiceCodec::readTranslateBrowsePaths, std::move(done), {}, Impl::Repeatable::OperationsFailAlone);
}

void UaClient::createSubscription(const SubscriptionParameters& parameters, SubscriptionHandlers handlers,
                                  Completion<SubscriptionRevision> done)
{
    m_impl->createSubscription(parameters, std::move(handlers), std::move(done));
}

void UaClient::modifySubscription(uint32_t subscriptionId, const SubscriptionParameters& parameters,
                                  Completion<SubscriptionRevision> done)
{
    m_impl->modifySubscription(subscriptionId, parameters, std::move(done));
}

void UaClient::setPublishingMode(bool enabled, std::vector<uint32_t> subscriptionIds,
                                 Completion<std::vector<StatusCode>> done)
{
    // No limit applies: all the ids go in one call.
    m_impl->callSplit<uint32_t, StatusCode>(
        "SetPublishingMode", std::move(subscriptionIds), 0,
        [enabled](const RequestHeader& h, const uint32_t* ids, size_t count) {
            return ServiceCodec::setPublishingMode(h, enabled, ids, count);
        },
        typeids::SetPublishingModeResponse, ServiceCodec::readStatusResults, std::move(done));
}

void UaClient::deleteSubscriptions(std::vector<uint32_t> subscriptionIds, Completion<std::vector<StatusCode>> done)
{
    m_impl->deleteSubscriptions(std::move(subscriptionIds), std::move(done));
}

void UaClient::transferSubscriptions(std::vector<uint32_t> subscriptionIds, bool sendInitialValues,
                                     Completion<std::vector<StatusCode>> done)
{
    m_impl->transferSubscriptions(std::move(subscriptionIds), sendInitialValues, std::move(done));
}

void UaClient::createMonitoredItems(uint32_t subscriptionId, TimestampsToReturn timestamps,
                                    std::vector<MonitoredItemCreateRequest> items,
                                    Completion<std::vector<MonitoredItemCreateResult>> done)
{
    // What a failed create made, or a late answer brought, is deleted again on the same session.
    m_impl->callSplit<MonitoredItemCreateRequest, MonitoredItemCreateResult>(
        "CreateMonitoredItems", std::move(items), m_impl->m_limits.maxMonitoredItemsPerCall,
        [subscriptionId, timestamps](const RequestHeader& h, const MonitoredItemCreateRequest* i, size_t count) {
            return ServiceCodec::createMonitoredItems(h, subscriptionId, timestamps, i, count);
        },
        typeids::CreateMonitoredItemsResponse, ServiceCodec::readCreateMonitoredItems, std::move(done),
        m_impl->deleterOfStrayItems(subscriptionId));
}

void UaClient::modifyMonitoredItems(uint32_t subscriptionId, TimestampsToReturn timestamps,
                                    std::vector<MonitoredItemModifyRequest> items,
                                    Completion<std::vector<MonitoredItemModifyResult>> done)
{
    m_impl->callSplit<MonitoredItemModifyRequest, MonitoredItemModifyResult>(
        "ModifyMonitoredItems", std::move(items), m_impl->m_limits.maxMonitoredItemsPerCall,
        [subscriptionId, timestamps](const RequestHeader& h, const MonitoredItemModifyRequest* i, size_t count) {
            return ServiceCodec::modifyMonitoredItems(h, subscriptionId, timestamps, i, count);
        },
        typeids::ModifyMonitoredItemsResponse, ServiceCodec::readModifyMonitoredItems, std::move(done));
}

void UaClient::setMonitoringMode(uint32_t subscriptionId, MonitoringMode mode, std::vector<uint32_t> monitoredItemIds,
                                 Completion<std::vector<StatusCode>> done)
{
    m_impl->callSplit<uint32_t, StatusCode>(
        "SetMonitoringMode", std::move(monitoredItemIds), m_impl->m_limits.maxMonitoredItemsPerCall,
        [subscriptionId, mode](const RequestHeader& h, const uint32_t* ids, size_t count) {
            return ServiceCodec::setMonitoringMode(h, subscriptionId, mode, ids, count);
        },
        typeids::SetMonitoringModeResponse, ServiceCodec::readStatusResults, std::move(done));
}

void UaClient::deleteMonitoredItems(uint32_t subscriptionId, std::vector<uint32_t> monitoredItemIds,
                                    Completion<std::vector<StatusCode>> done)
{
    m_impl->deleteMonitoredItems(subscriptionId, std::move(monitoredItemIds), std::move(done));
}

// Runs start inside a new scope, then runs the tasks delivered to this thread until finished is
// true or the timeout passes.
bool UaClient::waitScope(const std::function<void()>& start, const std::function<bool()>& finished,
                         std::chrono::milliseconds timeout)
{
    auto scope = std::make_shared<WaitScope>();
    scope->id = ++m_impl->m_lastScope;
    scope->dispatcher = &m_impl->m_dispatcher;
    auto keepAlive = m_impl;  // a completion may destroy this object
    // While the wait runs, its thread is the one the completions of calls
    // started inside and the publish lane are handed to; whatever way the
    // wait ends, they go back to the Dispatcher, and what runs on this
    // thread until it returns still counts as inside it.
    struct Current {
        // Waits nest: the one that ran before is restored when this returns.
        std::shared_ptr<WaitScope> previous = t_scope;
        explicit Current(std::shared_ptr<WaitScope> scope) { t_scope = std::move(scope); }
        ~Current() { t_scope = previous; }
        Current(const Current&) = delete;
        Current& operator=(const Current&) = delete;
    };
    struct Entered {
        std::shared_ptr<WaitScope> scope;
        std::shared_ptr<PublishLane> lane;
        Entered(std::shared_ptr<WaitScope> s, std::shared_ptr<PublishLane> l) : scope(std::move(s)), lane(std::move(l))
        {
            // Entering the lane brings Publish answers that were already queued into this wait.
            lane->enter(scope);
        }
        ~Entered()
        {
            lane->leave(scope);
            std::lock_guard lock(scope->mutex);
            // After leaving the lane, closing the scope sends any later task to the Dispatcher.
            scope->closed = true;
        }
        Entered(const Entered&) = delete;
        Entered& operator=(const Entered&) = delete;
    };
    Current current(scope);
    // The deadline is on the steady clock, so wall-clock changes do not shorten or lengthen the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto runTasks = [&scope] {
        for (;;) {
            std::deque<Task> tasks;
            {
                std::lock_guard lock(scope->mutex);
                // Taken as a batch, so the tasks run without the lock and may queue more, which
                // the next round picks up.
                tasks.swap(scope->tasks);
            }
            if (tasks.empty())
                return;
            for (Task& task : tasks)
                task();
        }
    };
    {
        Entered entered(scope, keepAlive->m_publishLane);
        start();
        for (;;) {
            runTasks();
            // finished is checked only between batches, on this thread.
            if (finished())
                break;
            std::unique_lock lock(scope->mutex);
            // Sleeps until a task arrives or the deadline passes; reaching the deadline ends the
            // loop even while finished is false.
            if (!scope->ready.wait_until(lock, deadline, [&scope] { return !scope->tasks.empty(); }))
                break;
        }
        if (!finished()) {
            const uint64_t id = scope->id;
            // Only this wait's own requests fail early with BadTimeout, and their completions run
            // here before the scope closes.
            auto entries = keepAlive->m_pending.takeTimedOut([id](const auto& e) { return e.scope == id; },
                                                             keepAlive->m_dispatcher.now());
            PendingRequests::fail(entries, StatusCode(status::BadTimeout),
                                  "no answer within " + std::to_string(timeout.count()) + " ms");
            runTasks();
        }
    }
    runTasks();  // what arrived while closing
    // The result tells whether finished became true, not whether any call succeeded.
    return finished();
}

}  // namespace tagwell::opcua
