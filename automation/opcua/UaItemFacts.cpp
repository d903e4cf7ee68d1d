/*
 * Reads the attributes of the items of one add after the add has finished. start() creates one
 * shared reader and gives it to every item; the items hold the reader strongly and the reader
 * holds the items weakly. Each item's first delivered value calls firstValueArrived(), and once
 * all of them have arrived send() issues an asynchronous Read whose answer goes through fill(). A
 * caller that needs the attributes sooner calls complete(), which issues a blocking Read through
 * readNow() and, on failure, remembers the error for the session's timeout.
 */
#include "automation/opcua/UaItemFacts.h"

#include "automation/opcua/UaItem.h"
#include "automation/opcua/UaNodeInfo.h"
#include "platform/Dispatcher.h"

namespace tagwell::opcua {

namespace {
constexpr const char* Source = "OPCItem";

// Nodes are returned in the same order as the items; fill() relies on that to pair infos[k] with
// items[k].
std::vector<NodeId> nodesOf(const std::vector<std::shared_ptr<UaItem>>& items)
{
    std::vector<NodeId> nodes;
    nodes.reserve(items.size());
    for (const auto& item : items)
        nodes.push_back(item->info().nodeId);
    return nodes;
}
}  // namespace

UaItemFacts::UaItemFacts(std::shared_ptr<UaSession> session, const std::vector<std::shared_ptr<UaItem>>& items)
    : m_session(std::move(session)), m_items(items.begin(), items.end()), m_awaitingFirstValues(items.size())
{
}

void UaItemFacts::start(const std::shared_ptr<UaSession>& session, const std::vector<std::shared_ptr<UaItem>>& items)
{
    // For an empty add no reader is created, so no item waits.
    if (items.empty())
        return;
    auto facts = std::make_shared<UaItemFacts>(session, items);
    for (const auto& item : items)
        item->awaitFacts(facts);
}

void UaItemFacts::firstValueArrived()
{
    // The guard stops calls after zero from wrapping the counter or sending the Read a second
    // time.
    if (m_awaitingFirstValues > 0 && --m_awaitingFirstValues == 0)
        send();
}

void UaItemFacts::send()
{
    // Items already filled by complete(), and items already removed, are left out; if none remain,
    // no Read goes out.
    const std::vector<std::shared_ptr<UaItem>> items = lacking();
    if (items.empty())
        return;
    // The callback holds only a weak pointer, so a pending answer does not keep the reader alive;
    // once every item has learned its attributes and dropped the reader, the answer is ignored.
    std::weak_ptr<UaItemFacts> weak = weak_from_this();
    std::vector<NodeId> nodes = nodesOf(items);
    std::vector<ReadValueId> reads = UaNodeInfo::attributeReads(nodes, false);
    // A failed or malformed answer leaves the items waiting: the first
    // question then reads again and reports the failure. Items removed
    // meanwhile, or filled by such a question, take nothing from it.
    m_session->client().read(std::move(reads), 0, TimestampsToReturn::Neither,
                             [weak, sent = std::vector<std::weak_ptr<UaItem>>(items.begin(), items.end()),
                              nodes = std::move(nodes)](UaResult<std::vector<DataValue>> result) {
                                 if (weak.lock() && result.ok())
                                     fill(sent, nodes, result.value);
                             });
}

std::vector<std::shared_ptr<UaItem>> UaItemFacts::lacking() const
{
    std::vector<std::shared_ptr<UaItem>> items;
    for (const auto& weakItem : m_items)
        if (auto item = weakItem.lock(); item && !item->factsKnown())
            items.push_back(std::move(item));
    return items;
}

bool UaItemFacts::fill(const std::vector<std::weak_ptr<UaItem>>& items, const std::vector<NodeId>& nodes,
                       const std::vector<DataValue>& values)
{
    // Expects exactly attributeCount(false) values for each node; any other count rejects the
    // whole answer and fills nothing.
    if (values.size() != nodes.size() * UaNodeInfo::attributeCount(false))
        return false;
    const std::vector<UaNodeInfo> infos = UaNodeInfo::fromAttributes(nodes, values, false);
    // The factsKnown() check keeps a late answer from overwriting attributes already filled by
    // another read.
    for (size_t k = 0; k < items.size() && k < infos.size(); ++k)
        if (auto item = items[k].lock(); item && !item->factsKnown())
            item->learnFacts(infos[k]);
    return true;
}

void UaItemFacts::complete()
{
    auto keepAlive = shared_from_this();  // the items let go of this as they learn
    const std::vector<std::shared_ptr<UaItem>> items = lacking();
    if (items.empty())
        return;
    const std::chrono::milliseconds now = Dispatcher::current().now();
    // Example: with a 5 s timeout and a failure at 10 s, a call at 12 s rethrows the stored error
    // without a Read, while a call at 16 s reads again.
    if (m_failure && now - m_failedAt < m_session->timeout())
        throw *m_failure;
    try {
        readNow(items);
        // A successful read clears the remembered failure, so later failures start a new waiting
        // period.
        m_failure.reset();
    } catch (const ComError& e) {
        m_failure = e;
        m_failedAt = Dispatcher::current().now();
        throw;
    }
}

void UaItemFacts::readNow(const std::vector<std::shared_ptr<UaItem>>& items)
{
    const std::vector<NodeId> nodes = nodesOf(items);
    const std::vector<ReadValueId> reads = UaNodeInfo::attributeReads(nodes, false);
    // Unlike send(), this waits for the answer and surfaces a failure of the whole call as
    // ComError.
    const auto values = m_session->call<std::vector<DataValue>>("Read", [&](auto done) {
        m_session->client().read(reads, 0, TimestampsToReturn::Neither, done);
    });
    // fill() returns false only when the value count does not match; that is reported with both
    // counts.
    if (!fill({items.begin(), items.end()}, nodes, values))
        throw ComError(errors::E_FAIL_, Source, "The server answered the Read of " + std::to_string(reads.size()) +
                                                    " attributes with " + std::to_string(values.size()) + " values");
}

}  // namespace tagwell::opcua
