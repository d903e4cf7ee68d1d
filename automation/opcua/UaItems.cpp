/*
 * Manages the items of one group. Each public call first checks through group() that the group
 * still exists and the session is connected. AddItems parses the item IDs into nodes, creates a
 * UaItem with a new server handle for each parsed ID, and registers them as monitored items. With
 * a dead band the attributes and ranges are read first; otherwise UaItemFacts reads them
 * afterwards. Results are mapped back to the caller's one-based rows, and only accepted items
 * enter the map keyed by server handle. Remove updates the map and then tells the server. Validate
 * parses and inspects without creating anything.
 */
#include "automation/opcua/UaItems.h"

#include "automation/opcua/UaGroup.h"
#include "automation/opcua/UaItemFacts.h"

namespace tagwell::opcua {

namespace {
constexpr const char* Source = "OPCItems";

template <class T>
void requireRange(int32_t count, const OleArray<T>& array)
{
    // Only the two ends are checked; a count of 3, for example, needs elements 1 and 3 to exist,
    // and a count of zero or less is refused.
    if (count <= 0 || !array.contains(1) || !array.contains(count))
        throw ComError(errors::E_INVALIDARG_, Source, "The arrays must hold elements 1 to " + std::to_string(count));
}
}  // namespace

UaItems::UaItems(std::shared_ptr<UaSession> session, std::weak_ptr<UaGroup> group)
    : m_session(std::move(session)), m_group(std::move(group))
{
}

std::shared_ptr<UaGroup> UaItems::group() const
{
    auto group = m_group.lock();
    // A closed group is treated the same as a removed one.
    if (!group || group->closed())
        throw ComError(errors::E_FAIL_, Source, "The group of these items was removed");
    m_session->requireConnected(Source);
    return group;
}

void UaItems::SetDefaultRequestedDataType(int16_t type)
{
    if (!UaItem::isRequestableType(type))
        throw ComError(errors::OPC_E_BADTYPE, Source, "The type cannot be requested");
    m_defaultType = type;
}

UaItems::Parsed UaItems::parse(int32_t count, const OleArray<std::string>& itemIds, const OleArray<int16_t>& types,
                               std::vector<int32_t>& errors) const
{
    // One slot per row, zero meaning accepted; row i (one-based) is stored at index i-1.
    errors.assign(size_t(count), 0);
    Parsed parsed;
    for (int32_t i = 1; i <= count; ++i) {
        // A per-row type overrides the default only where the optional array actually has element
        // i.
        const int16_t type = types.contains(i) ? types[i] : m_defaultType;
        std::optional<NodeId> node = UaNodeInfo::parseItemId(*m_session, itemIds[i]);
        // The item ID is checked before the type, so a row with a bad ID and a bad type reports
        // OPC_E_INVALIDITEMID.
        if (!node)
            errors[size_t(i - 1)] = errors::OPC_E_INVALIDITEMID;
        else if (!UaItem::isRequestableType(type))
            errors[size_t(i - 1)] = errors::OPC_E_BADTYPE;
        else {
            parsed.nodes.push_back(*node);
            // rows maps each entry of the compacted node list back to its row in the caller's
            // arrays.
            parsed.rows.push_back(size_t(i - 1));
        }
    }
    return parsed;
}

std::vector<UaNodeInfo> UaItems::inspect(int32_t count, const OleArray<std::string>& itemIds,
                                         const OleArray<int16_t>& types, std::vector<int32_t>& errors,
                                         bool full)
{
    const Parsed parsed = parse(count, itemIds, types, errors);
    std::vector<UaNodeInfo> fetched = UaNodeInfo::fetch(*m_session, parsed.nodes, full);
    // Rows refused by parse keep a default-constructed UaNodeInfo.
    std::vector<UaNodeInfo> infos(static_cast<size_t>(count));
    for (size_t k = 0; k < fetched.size(); ++k) {
        const size_t i = parsed.rows[k];
        // A node the server read with a non-good status is reported as OPC_E_UNKNOWNITEMID.
        if (!fetched[k].status.isGood())
            errors[i] = errors::OPC_E_UNKNOWNITEMID;
        infos[i] = std::move(fetched[k]);
    }
    return infos;
}

std::vector<MonitoredItemCreateRequest> UaItems::requestsFor(const UaGroup& owner, const std::vector<UaItem*>& items)
{
    std::vector<MonitoredItemCreateRequest> requests;
    requests.reserve(items.size());
    for (const UaItem* item : items) {
        MonitoredItemCreateRequest request;
        request.itemToMonitor = readOf(item->info().nodeId);
        // Inactive items are created Disabled, so they deliver no values until switched on.
        request.monitoringMode = item->active() ? MonitoringMode::Reporting : MonitoringMode::Disabled;
        request.parameters = owner.monitoring(*item);
        requests.push_back(std::move(request));
    }
    return requests;
}

std::vector<MonitoredItemCreateResult> UaItems::inspectThenMonitor(
    const UaGroup& owner, const std::vector<std::shared_ptr<UaItem>>& items)
{
    std::vector<NodeId> nodes;
    for (const auto& item : items)
        nodes.push_back(item->info().nodeId);
    std::vector<UaNodeInfo> infos = UaNodeInfo::fetch(*m_session, nodes, false);
    std::vector<UaNodeInfo*> known;
    std::vector<UaItem*> variables;
    std::vector<size_t> at;
    for (size_t k = 0; k < items.size(); ++k) {
        // Replaces the info that held only the parsed node id with what the server reported.
        items[k]->info() = std::move(infos[k]);
        if (items[k]->info().status.isGood()) {
            // These pointers refer to the items' own info, so fetchRanges writes the ranges
            // directly into the items.
            known.push_back(&items[k]->info());
            variables.push_back(items[k].get());
            at.push_back(k);
        }
    }
    UaNodeInfo::fetchRanges(*m_session, known);
    // What no variable gets: no monitored item.
    std::vector<MonitoredItemCreateResult> results(items.size());
    // Every result is preset to BadNodeIdUnknown, so items with bad status, or rows missing from a
    // short answer, keep that status.
    for (MonitoredItemCreateResult& result : results)
        result.status = StatusCode(status::BadNodeIdUnknown);
    // If no node was read successfully, CreateMonitoredItems is not called.
    if (variables.empty())
        return results;
    const std::vector<MonitoredItemCreateRequest> requests = requestsFor(owner, variables);
    const auto made = m_session->call<std::vector<MonitoredItemCreateResult>>("CreateMonitoredItems", [&](auto done) {
        m_session->client().createMonitoredItems(owner.subscriptionId(), TimestampsToReturn::Both, requests, done);
    });
    for (size_t v = 0; v < made.size() && v < at.size(); ++v)
        results[at[v]] = made[v];
    return results;
}

std::vector<MonitoredItemCreateResult> UaItems::monitor(const UaGroup& owner,
                                                        const std::vector<std::shared_ptr<UaItem>>& items)
{
    std::vector<UaItem*> all;
    all.reserve(items.size());
    for (const auto& item : items)
        all.push_back(item.get());
    const std::vector<MonitoredItemCreateRequest> requests = requestsFor(owner, all);
    return m_session->call<std::vector<MonitoredItemCreateResult>>("CreateMonitoredItems", [&](auto done) {
        m_session->client().createMonitoredItems(owner.subscriptionId(), TimestampsToReturn::Both, requests, done);
    });
}

std::shared_ptr<OPCItem> UaItems::AddItem(const std::string& ItemID, int32_t ClientHandle)
{
    OleArray<int32_t> handles;
    OleArray<int32_t> refusals;
    AddItems(1, OleArray<std::string>::oneBased({ItemID}), OleArray<int32_t>::oneBased({ClientHandle}), handles,
             refusals, OleArray<int16_t>());
    // AddItems always writes row 1 of the errors, so this check always has a value to test.
    if (refusals[1] != 0)
        throw ComError(refusals[1], Source, "The item '" + ItemID + "' cannot be added");
    return GetOPCItem(handles[1]);
}

void UaItems::AddItems(int32_t NumItems, const OleArray<std::string>& ItemIDs, const OleArray<int32_t>& ClientHandles,
                       OleArray<int32_t>& ServerHandles, OleArray<int32_t>& Errors,
                       const OleArray<int16_t>& RequestedDataTypes)
{
    // Checked before the arguments, so a removed group or a lost connection throws first.
    const std::shared_ptr<UaGroup> owner = group();
    requireRange(NumItems, ItemIDs);
    requireRange(NumItems, ClientHandles);
    std::vector<int32_t> refusals;
    const Parsed parsed = parse(NumItems, ItemIDs, RequestedDataTypes, refusals);
    std::vector<std::shared_ptr<UaItem>> created;
    created.reserve(parsed.nodes.size());
    for (size_t c = 0; c < parsed.nodes.size(); ++c) {
        const int32_t i = int32_t(parsed.rows[c] + 1);
        // Resolves the type the same way parse() does, so the item keeps the type that was
        // validated.
        const int16_t type = RequestedDataTypes.contains(i) ? RequestedDataTypes[i] : m_defaultType;
        UaNodeInfo info;
        info.nodeId = parsed.nodes[c];
        // A handle is used up for each created item, even if the server later refuses it, so
        // handles are never reused.
        created.push_back(std::make_shared<UaItem>(m_session, m_group, ItemIDs[i], std::move(info), ClientHandles[i],
                                                   m_nextHandle++, m_defaultActive, type));
    }
    // With a dead band the filter of each item depends on its EURange, so the
    // attributes and ranges come first. Otherwise nothing of a monitored item
    // depends on what the attributes say, and CreateMonitoredItems on the
    // Value tells the nodes the server lacks (BadNodeIdUnknown) and those
    // without a value (BadAttributeIdInvalid) apart by itself: the add waits
    // for that call only, and the attributes of the items it made are read
    // after it (UaItemFacts). The analog ranges wait until something asks
    // for them.
    const bool rangesFirst = owner->settings().deadband > 0;
    std::vector<MonitoredItemCreateResult> results;
    if (!created.empty())
        results = rangesFirst ? inspectThenMonitor(*owner, created) : monitor(*owner, created);
    auto handles = OleArray<int32_t>::withBounds(1, NumItems);
    auto errs = OleArray<int32_t>::withBounds(1, NumItems);
    for (size_t k = 0; k < refusals.size(); ++k)
        errs[int32_t(k + 1)] = refusals[k];
    std::vector<std::shared_ptr<UaItem>> added;
    added.reserve(created.size());
    for (size_t c = 0; c < created.size(); ++c) {
        const int32_t row = int32_t(parsed.rows[c] + 1);
        MonitoredItemCreateResult result;
        // A result missing from a short answer counts as BadUnexpectedError.
        result.status = StatusCode(status::BadUnexpectedError);
        if (c < results.size())
            result = results[c];
        if (!result.status.isGood()) {
            const int32_t error = UaValues::itemError(result.status);
            // A status that itemError maps only to the generic E_FAIL_ is reported as
            // OPC_E_UNKNOWNITEMID; more specific errors pass through unchanged.
            errs[row] = error == errors::E_FAIL_ ? errors::OPC_E_UNKNOWNITEMID : error;
            continue;
        }
        created[c]->setMonitoredItemId(result.monitoredItemId);
        handles[row] = created[c]->ServerHandle();
        // Only items the server accepted enter the map, so a refused item cannot be found by its
        // handle.
        m_items.emplace(created[c]->ServerHandle(), created[c]);
        added.push_back(created[c]);
    }
    // With a dead band, inspectThenMonitor has already filled the attributes, so no reader is
    // needed.
    if (!rangesFirst)
        UaItemFacts::start(m_session, added);
    // The outputs are assigned last, so a call that throws earlier leaves the caller's arrays
    // untouched.
    ServerHandles = std::move(handles);
    Errors = std::move(errs);
}

size_t UaItems::monitorAgain(UaGroup& owner)
{
    if (m_items.empty())
        return 0;
    std::vector<UaItem*> items;
    items.reserve(m_items.size());
    // Items are listed in map order, ascending server handle; requests and results line up by the
    // same index k.
    for (const auto& [handle, item] : m_items)
        items.push_back(item.get());
    const std::vector<MonitoredItemCreateRequest> requests = requestsFor(owner, items);
    const auto results = m_session->call<std::vector<MonitoredItemCreateResult>>("CreateMonitoredItems", [&](auto done) {
        m_session->client().createMonitoredItems(owner.subscriptionId(), TimestampsToReturn::Both, requests, done);
    });
    size_t refused = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        const bool made = k < results.size() && results[k].status.isGood();
        // A refused item stays in the map with monitored item id 0.
        items[k]->setMonitoredItemId(made ? results[k].monitoredItemId : 0);
        refused += made ? 0 : 1;
    }
    return refused;
}

UaItem* UaItems::find(int32_t serverHandle) const
{
    const auto found = m_items.find(serverHandle);
    return found == m_items.end() ? nullptr : found->second.get();
}

std::shared_ptr<OPCItem> UaItems::GetOPCItem(int32_t ServerHandle)
{
    // Unlike find(), an unknown handle throws OPC_E_INVALIDHANDLE instead of returning null.
    const auto found = m_items.find(ServerHandle);
    if (found == m_items.end())
        throw ComError(errors::OPC_E_INVALIDHANDLE, Source, "No item has the server handle " + std::to_string(ServerHandle));
    return found->second;
}

void UaItems::Remove(int32_t NumItems, const OleArray<int32_t>& ServerHandles, OleArray<int32_t>& Errors)
{
    const std::shared_ptr<UaGroup> owner = group();
    requireRange(NumItems, ServerHandles);
    auto errs = OleArray<int32_t>::withBounds(1, NumItems);
    std::vector<uint32_t> monitored;
    for (int32_t i = 1; i <= NumItems; ++i) {
        const auto found = m_items.find(ServerHandles[i]);
        if (found == m_items.end()) {
            errs[i] = errors::OPC_E_INVALIDHANDLE;
            continue;
        }
        monitored.push_back(found->second->monitoredItemId());
        m_items.erase(found);
    }
    if (!monitored.empty()) {
        // The items are gone for the client whatever the server answers: a
        // monitored item it failed to delete only sends values nobody takes.
        m_session->call<std::vector<StatusCode>>("DeleteMonitoredItems", [&](auto done) {
            m_session->client().deleteMonitoredItems(owner->subscriptionId(), monitored, done);
        });
    }
    Errors = std::move(errs);
}

void UaItems::Validate(int32_t NumItems, const OleArray<std::string>& ItemIDs, OleArray<int32_t>& Errors,
                       const OleArray<int16_t>& RequestedDataTypes)
{
    // Called only for its checks; the returned group is not needed.
    group();
    requireRange(NumItems, ItemIDs);
    std::vector<int32_t> refusals;
    // Only the errors are used; the node info that was read is discarded.
    inspect(NumItems, ItemIDs, RequestedDataTypes, refusals, false);
    auto errs = OleArray<int32_t>::withBounds(1, NumItems);
    for (size_t k = 0; k < refusals.size(); ++k)
        errs[int32_t(k + 1)] = refusals[k];
    Errors = std::move(errs);
}

}  // namespace tagwell::opcua
