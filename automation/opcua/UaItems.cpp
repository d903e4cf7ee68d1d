#include "automation/opcua/UaItems.h"

#include "automation/opcua/UaGroup.h"

namespace tagwell::opcua {

namespace {
constexpr const char* Source = "OPCItems";

template <class T>
void requireRange(int32_t count, const OleArray<T>& array)
{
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

std::vector<UaNodeInfo> UaItems::inspect(int32_t count, const OleArray<std::string>& itemIds,
                                         const OleArray<int16_t>& types, std::vector<int32_t>& errors,
                                         bool full)
{
    errors.assign(size_t(count), 0);
    std::vector<NodeId> nodes;
    std::vector<size_t> at;
    for (int32_t i = 1; i <= count; ++i) {
        const int16_t type = types.contains(i) ? types[i] : m_defaultType;
        std::optional<NodeId> node = UaNodeInfo::parseItemId(*m_session, itemIds[i]);
        if (!node)
            errors[size_t(i - 1)] = errors::OPC_E_INVALIDITEMID;
        else if (!UaItem::isRequestableType(type))
            errors[size_t(i - 1)] = errors::OPC_E_BADTYPE;
        else {
            nodes.push_back(*node);
            at.push_back(size_t(i - 1));
        }
    }
    std::vector<UaNodeInfo> fetched = UaNodeInfo::fetch(*m_session, nodes, full);
    std::vector<UaNodeInfo> infos(static_cast<size_t>(count));
    for (size_t k = 0; k < fetched.size(); ++k) {
        const size_t i = at[k];
        if (!fetched[k].status.isGood())
            errors[i] = errors::OPC_E_UNKNOWNITEMID;
        infos[i] = std::move(fetched[k]);
    }
    return infos;
}

std::shared_ptr<OPCItem> UaItems::AddItem(const std::string& ItemID, int32_t ClientHandle)
{
    OleArray<int32_t> handles;
    OleArray<int32_t> refusals;
    AddItems(1, OleArray<std::string>::oneBased({ItemID}), OleArray<int32_t>::oneBased({ClientHandle}), handles,
             refusals, OleArray<int16_t>());
    if (refusals[1] != 0)
        throw ComError(refusals[1], Source, "The item '" + ItemID + "' cannot be added");
    return GetOPCItem(handles[1]);
}

void UaItems::AddItems(int32_t NumItems, const OleArray<std::string>& ItemIDs, const OleArray<int32_t>& ClientHandles,
                       OleArray<int32_t>& ServerHandles, OleArray<int32_t>& Errors,
                       const OleArray<int16_t>& RequestedDataTypes)
{
    const std::shared_ptr<UaGroup> owner = group();
    requireRange(NumItems, ItemIDs);
    requireRange(NumItems, ClientHandles);
    std::vector<int32_t> refusals;
    std::vector<UaNodeInfo> infos = inspect(NumItems, ItemIDs, RequestedDataTypes, refusals, false);
    // The analog ranges decide the filter when there is a dead band;
    // otherwise they wait until something asks for them.
    if (owner->settings().deadband > 0) {
        std::vector<UaNodeInfo*> known;
        for (size_t k = 0; k < infos.size(); ++k)
            if (refusals[k] == 0)
                known.push_back(&infos[k]);
        UaNodeInfo::fetchRanges(*m_session, known);
    }

    // The items the server knows become monitored items, in one call.
    std::vector<std::shared_ptr<UaItem>> created;
    std::vector<size_t> at;
    for (int32_t i = 1; i <= NumItems; ++i) {
        const size_t k = size_t(i - 1);
        if (refusals[k] != 0)
            continue;
        const int16_t type = RequestedDataTypes.contains(i) ? RequestedDataTypes[i] : m_defaultType;
        created.push_back(std::make_shared<UaItem>(m_session, m_group, ItemIDs[i], infos[k], ClientHandles[i],
                                                   m_nextHandle++, m_defaultActive, type));
        at.push_back(k);
    }
    std::vector<MonitoredItemCreateRequest> requests;
    requests.reserve(created.size());
    for (const auto& item : created) {
        MonitoredItemCreateRequest request;
        request.itemToMonitor = readOf(item->info().nodeId);
        request.monitoringMode = item->active() ? MonitoringMode::Reporting : MonitoringMode::Disabled;
        request.parameters = owner->monitoring(*item);
        requests.push_back(std::move(request));
    }
    std::vector<MonitoredItemCreateResult> results;
    if (!requests.empty()) {
        results = m_session->call<std::vector<MonitoredItemCreateResult>>("CreateMonitoredItems", [&](auto done) {
            m_session->client().createMonitoredItems(owner->subscriptionId(), TimestampsToReturn::Both, requests, done);
        });
    }
    auto handles = OleArray<int32_t>::withBounds(1, NumItems);
    auto errs = OleArray<int32_t>::withBounds(1, NumItems);
    for (size_t k = 0; k < refusals.size(); ++k)
        errs[int32_t(k + 1)] = refusals[k];
    for (size_t c = 0; c < created.size(); ++c) {
        const int32_t row = int32_t(at[c] + 1);
        const StatusCode status = c < results.size() ? results[c].status : StatusCode(status::BadUnexpectedError);
        if (!status.isGood()) {
            const int32_t error = UaValues::itemError(status);
            errs[row] = error == errors::E_FAIL_ ? errors::OPC_E_UNKNOWNITEMID : error;
            continue;
        }
        created[c]->setMonitoredItemId(results[c].monitoredItemId);
        handles[row] = created[c]->ServerHandle();
        m_items.emplace(created[c]->ServerHandle(), created[c]);
    }
    ServerHandles = std::move(handles);
    Errors = std::move(errs);
}

size_t UaItems::monitorAgain(UaGroup& owner)
{
    if (m_items.empty())
        return 0;
    std::vector<UaItem*> items;
    std::vector<MonitoredItemCreateRequest> requests;
    items.reserve(m_items.size());
    requests.reserve(m_items.size());
    for (const auto& [handle, item] : m_items) {
        MonitoredItemCreateRequest request;
        request.itemToMonitor = readOf(item->info().nodeId);
        request.monitoringMode = item->active() ? MonitoringMode::Reporting : MonitoringMode::Disabled;
        request.parameters = owner.monitoring(*item);
        requests.push_back(std::move(request));
        items.push_back(item.get());
    }
    const auto results = m_session->call<std::vector<MonitoredItemCreateResult>>("CreateMonitoredItems", [&](auto done) {
        m_session->client().createMonitoredItems(owner.subscriptionId(), TimestampsToReturn::Both, requests, done);
    });
    size_t refused = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        const bool made = k < results.size() && results[k].status.isGood();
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
    group();
    requireRange(NumItems, ItemIDs);
    std::vector<int32_t> refusals;
    inspect(NumItems, ItemIDs, RequestedDataTypes, refusals, false);
    auto errs = OleArray<int32_t>::withBounds(1, NumItems);
    for (size_t k = 0; k < refusals.size(); ++k)
        errs[int32_t(k + 1)] = refusals[k];
    Errors = std::move(errs);
}

}  // namespace tagwell::opcua
