#include "cli/Collector.h"

#include "cli/CommandError.h"
#include "cli/ErrorText.h"
#include "core/OPCKeys.h"
#include "core/PendingMessages.h"
#include "platform/ComError.h"

namespace tagwell::cli {

namespace {

std::string idAndAlias(const std::string& itemId, const std::string& alias)
{
    std::string key = itemId;
    key += '\0';
    key += alias;
    return key;
}

}  // namespace

Collector::Collector(CollectionMode mode, CollectionRows& rows, Console& console, Watchdog& watchdog)
    : m_mode(mode), m_rows(rows), m_console(console), m_watchdog(watchdog)
{
    onShutdown = [this](const std::string& serverKey, const std::string& reason) {
        int32_t left = 0;
        for (CollectedServer& server : m_servers) {
            if (server.key == serverKey && server.connected) {
                server.connected = false;
                m_console.message(server.session->name() + " shut down: " +
                                  (reason.empty() ? std::string("no reason given") : reason));
            }
            left += server.connected ? 1 : 0;
        }
        m_totals.serversConnected = left;
        if (left == 0 && onNoServerLeft)
            onNoServerLeft();
    };
}

Collector::~Collector()
{
    MCollector::SetCollectionActive(false);
    MCollector::ClearAllUpdates();
}

void Collector::failed(const std::string& message)
{
    m_console.message(message);
    ++m_totals.failures;
}

void Collector::load(const CollectionPlan& plan)
{
    m_servers.reserve(plan.servers.size());
    for (size_t s = 0; s < plan.servers.size(); ++s)
        loadServer(plan.servers[s], int16_t(s));
    m_totals.servers = int32_t(m_servers.size());
    for (CollectedServer& server : m_servers)
        for (CollectedGroup& group : server.groups)
            m_groupsByKey[group.group->GetGroupKey()] = &group;
    if (m_mode == cmAll)
        for (const auto& [key, fields] : m_fieldsByIdAndAlias)
            if (fields.empty())
                m_console.message("item " + key.substr(0, key.find('\0')) +
                                  " is logged in several groups under one alias; in mode all its rows "
                                  "cannot name their server and group");
    PendingMessages::Clear();
}

void Collector::loadServer(const CollectionPlan::Server& plan, int16_t index)
{
    CollectedServer server;
    server.session = std::make_unique<ServerSession>(static_cast<SessionOwner&>(*this));
    server.key = OPCKeys::ServerKey(index);
    try {
        Watchdog::Guard guard(m_watchdog, "connecting to " + plan.progId);
        server.session->connect(plan.progId, plan.node, index);
        server.connected = true;
    } catch (const CommandError& e) {
        failed(e.what());
    }
    if (server.connected) {
        ++m_totals.serversConnected;
        server.groups.reserve(plan.groups.size());
        for (const CollectionPlan::Group& group : plan.groups)
            loadGroup(server, plan, group);
    }
    m_servers.push_back(std::move(server));
}

void Collector::loadGroup(CollectedServer& server, const CollectionPlan::Server& serverPlan,
                          const CollectionPlan::Group& plan)
{
    Watchdog::Guard guard(m_watchdog, "adding group " + plan.name + " to " + serverPlan.progId);
    CollectedGroup collected;
    try {
        collected.group = server.session->addGroup(plan.updateRate, plan.deadband, true, true, plan.name);
    } catch (const CommandError& e) {
        failed(serverPlan.progId + ": group " + plan.name + ": " + e.what());
        return;
    }
    cOPCGroup& group = *collected.group;
    group.GroupUpdates(true);
    for (const CollectionPlan::Item& item : plan.items) {
        const size_t mark = this->mark();
        std::string itemKey;
        if (!group.AddOPCItem(item.itemId, 0, item.active, item.updated, item.logged, itemKey, item.alias,
                              item.customTag1, item.customTag2)) {
            const int32_t error = lastErrorSince(mark, errors::E_FAIL_);
            failed(serverPlan.progId + ": group " + plan.name + ": unable to add item " + item.itemId + ": " +
                   ErrorText::describe(error) + " (" + ErrorText::hex(error) + ")");
            continue;
        }
        if (!item.logged)
            continue;
        const std::shared_ptr<cOPCItem> added = ServerSession::itemOfKey(group, itemKey);
        const auto handle = size_t(added->GetItemIndex());
        if (collected.loggedByHandle.size() <= handle)
            collected.loggedByHandle.resize(handle + 1, 0);
        collected.loggedByHandle[handle] = 1;
        std::string fields = CollectionRows::itemFields(serverPlan.progId, plan.name, item.itemId);
        const auto [entry, fresh] = m_fieldsByIdAndAlias.emplace(idAndAlias(item.itemId, item.alias), fields);
        if (!fresh && entry->second != fields)
            entry->second.clear();  // several items answer to this pair
        m_items.push_back({added.get(), std::move(fields)});
        ++m_totals.items;
    }
    server.groups.push_back(std::move(collected));
}

void Collector::start()
{
    MCollector::SetCollectionMode(m_mode);
    MCollector::ClearAllUpdates();
    MCollector::SetCollectionActive(true);
}

void Collector::stop() { MCollector::SetCollectionActive(false); }

void Collector::Update(const std::string& GroupKey, int32_t, int32_t NumItems,
                       const OleArray<int32_t>& ClientHandles, const OleArray<Variant>&,
                       const OleArray<int32_t>&, const OleArray<double>&, const OleArray<std::string>&)
{
    if (!MCollector::CollectionActive())
        return;
    const auto found = m_groupsByKey.find(GroupKey);
    if (found == m_groupsByKey.end())
        return;
    const std::vector<char>& logged = found->second->loggedByHandle;
    uint64_t count = 0;
    for (int32_t i = 1; i <= NumItems; ++i) {
        const auto handle = size_t(ClientHandles[i]);
        count += handle < logged.size() ? uint64_t(logged[handle]) : 0;
    }
    m_totals.delivered += count;
}

void Collector::collect(double collectedAt)
{
    m_rows.beginTick(collectedAt);
    if (m_mode == cmAll)
        collectAll();
    else
        collectItems();
    PendingMessages::Clear();
}

void Collector::collectItems()
{
    for (const CollectedItem& collected : m_items) {
        const int32_t count = collected.item->GetItemUpdatesCount();
        if (count <= 0)
            continue;
        collected.item->GetAllItemUpdates(m_values, m_dates, m_qualities);
        for (int32_t i = 1; i <= count; ++i)
            m_rows.add(collected.fields, m_values[i], m_qualities[i], m_dates[i]);
        m_totals.rows += uint64_t(count);
    }
}

void Collector::collectAll()
{
    const int32_t count = MCollector::AllUpdatesCount();
    if (count <= 0)
        return;
    OleArray<std::string> aliases, itemIds;
    MCollector::TakeAllUpdates(aliases, itemIds, m_values, m_dates, m_qualities);
    std::string key;
    const std::string* lastFields = nullptr;
    const std::string* lastId = nullptr;
    const std::string* lastAlias = nullptr;
    std::string unknownFields;
    for (int32_t i = 1; i <= count; ++i) {
        // Rows of one item often follow each other; look up only on a change.
        if (!lastId || itemIds[i] != *lastId || aliases[i] != *lastAlias) {
            key = idAndAlias(itemIds[i], aliases[i]);
            const auto found = m_fieldsByIdAndAlias.find(key);
            if (found == m_fieldsByIdAndAlias.end() || found->second.empty()) {
                unknownFields = CollectionRows::itemFields("", "", itemIds[i]);
                lastFields = &unknownFields;
            } else {
                lastFields = &found->second;
            }
            lastId = &itemIds[i];
            lastAlias = &aliases[i];
        }
        m_rows.add(*lastFields, m_values[i], m_qualities[i], m_dates[i]);
    }
    m_totals.rows += uint64_t(count);
}

}  // namespace tagwell::cli
