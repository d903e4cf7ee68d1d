/*
 * Acts as the owner that ConfigFile loading reports to: it records the servers that connected,
 * their groups and their logged items, and counts failures, arming the watchdog at each step. Each
 * logged item gets its row fields once. Per tick, collect turns updates into rows through the
 * RowSink, either by reading each item's own update queue (mode item) or by draining MCollector's
 * shared queue and matching ItemID and alias to fields (mode all). Update counts the deliveries
 * for logged items so the end line can compare them with rows written. Connection callbacks keep
 * the count of connected servers and call onNoServerLeft. Calls go load, start, collect per tick,
 * then stop.
 */
#include "cli/Collector.h"

#include "cli/ErrorText.h"
#include "core/ConfigFile.h"
#include "core/ConnectionState.h"
#include "core/PendingMessages.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"

namespace tagwell::cli {

namespace {

// The '\0' separator keeps "ab"+"c" apart from "a"+"bc", and start splits the key at it to recover
// the ItemID.
std::string idAndAlias(const std::string& itemId, const std::string& alias)
{
    std::string key = itemId;
    key += '\0';
    key += alias;
    return key;
}

}  // namespace

Collector::Collector(CollectionMode mode, RowSink& rows, Console& console, Watchdog& watchdog)
    : m_mode(mode), m_rows(rows), m_console(console), m_watchdog(watchdog)
{
    // Only a server still counted as connected is acted on, so a second shutdown notice for the
    // same key does nothing.
    onShutdown = [this](const std::string& serverKey, const std::string& reason) {
        for (CollectedServer& entry : m_servers) {
            if (entry.connected && entry.server->GetOPCServerKey() == serverKey) {
                m_console.message(entry.progId + " shut down: " +
                                  (reason.empty() ? std::string("no reason given") : reason));
                serverLeft(entry);
                return;
            }
        }
    };
    onConnectionState = [this](const std::string& serverKey, int32_t state, const std::string& reason) {
        connectionStateChanged(serverKey, state, reason);
    };
}

// The connected count is recomputed from every entry rather than decremented, so it stays right
// whichever path marked the server gone.
void Collector::serverLeft(CollectedServer& entry)
{
    entry.connected = false;
    int32_t left = 0;
    for (const CollectedServer& each : m_servers)
        left += each.connected ? 1 : 0;
    m_totals.serversConnected = left;
    // A server that is reconnecting will be back: the run goes on for it.
    bool waiting = false;
    for (const CollectedServer& each : m_servers)
        waiting = waiting || (!each.connected && each.server->GetAutoReconnect() &&
                              each.server->IsConnectionLost());
    // The run ends only when no server is connected and none is waiting to reconnect.
    // onNoServerLeft may be unset, in which case nothing is called.
    if (left == 0 && !waiting && onNoServerLeft)
        onNoServerLeft();
}

void Collector::connectionStateChanged(const std::string& serverKey, int32_t state,
                                       const std::string& reason)
{
    // Connections made during loading are already reported by the loading messages.
    if (state == csConnected)
        return;  // told by loading
    for (CollectedServer& entry : m_servers) {
        if (entry.server->GetOPCServerKey() != serverKey)
            continue;
        m_console.message(connectionStateText(entry.progId, state, reason));
        // The connected flag guards both changes, so repeated lost or reconnected states never
        // count one server twice.
        if (state == csLost && entry.connected)
            serverLeft(entry);
        if (state == csReconnected && !entry.connected) {
            entry.connected = true;
            ++m_totals.serversConnected;
        }
        return;
    }
}

Collector::~Collector()
{
    // Collection is switched off and queued updates are dropped, so MCollector does not go on
    // gathering rows for a collector that no longer exists.
    MCollector::SetCollectionActive(false);
    MCollector::ClearAllUpdates();
}

bool Collector::load(const std::string& path)
{
    m_source = path;
    // Load reports whether the whole file loaded. The watchdog armed by the loading callbacks is
    // disarmed, and messages queued during loading are discarded.
    const bool whole = ConfigFile::Load(path, *this);
    m_watchdog.disarm();
    PendingMessages::Clear();
    return whole;
}

// Resets every table and total so that a load starts from nothing. m_lastRows holds pointers into
// m_fieldsByIdAndAlias, so both are cleared together.
void Collector::ClearConfiguration()
{
    m_lastRows.clear();
    m_items.clear();
    m_fieldsByIdAndAlias.clear();
    m_groups.clear();
    m_servers.clear();
    m_nextIndex = 0;
    m_refusedItems = 0;
    m_totals = Totals();
}

// The attempt is counted before the server connects, so recount shows it as a failure until
// ServerAdded arrives. With 3 servers taken and 2 added, one failure is counted.
int16_t Collector::TakeServerIndex()
{
    ++m_totals.servers;
    recount();
    m_watchdog.arm("connecting server " + std::to_string(m_totals.servers) + " of " +
                   (m_source.empty() ? std::string("the configuration") : m_source));
    return m_nextIndex++;
}

void Collector::ServerAdded(const std::shared_ptr<cOPCServer>& server, const std::string& ProgID,
                            const std::string&)
{
    server->SetServerOwner(this);
    server->SetAutoReconnect(m_autoReconnect);
    // The owner is set on the server so that its callbacks reach this collector. The new entry
    // starts as connected.
    m_servers.push_back({server, ProgID, true});
    ++m_totals.serversConnected;
    recount();
    m_watchdog.arm("adding groups to " + ProgID);
}

// Prefers the ProgID as the configuration gave it, falling back to the server's own name for a
// server not in the table.
const std::string& Collector::serverNameOf(const cOPCServer& server) const
{
    for (const CollectedServer& entry : m_servers)
        if (entry.server.get() == &server)
            return entry.progId;
    return server.GetServerName();
}

void Collector::GroupAdded(const std::shared_ptr<cOPCServer>& server, const std::shared_ptr<cOPCGroup>& group)
{
    group->SetGroupOwner(this);
    group->GroupUpdates(true);
    m_groups[group->GetGroupKey()].serverName = serverNameOf(*server);
    m_watchdog.arm("adding items to group " + group->GetGroupName());
}

// The watchdog is re-armed even for an item that is skipped, since loading is still making
// progress.
void Collector::ItemAdded(const std::shared_ptr<cOPCGroup>& group, const std::shared_ptr<cOPCItem>& item,
                          const std::string&)
{
    m_watchdog.arm("adding items to group " + group->GetGroupName());
    if (!item || !item->GetItemLogged())
        return;
    CollectedGroup& collected = m_groups[group->GetGroupKey()];
    const auto handle = size_t(item->GetItemIndex());
    // The table is indexed by item index and grows as needed. Adding index 5 to a table of size 3
    // resizes it to 6, filled with 0, then sets entry 5 to 1.
    if (collected.loggedByHandle.size() <= handle)
        collected.loggedByHandle.resize(handle + 1, 0);
    collected.loggedByHandle[handle] = 1;
    std::string fields = m_rows.itemFields(collected.serverName, group->GetGroupName(), item->GetItemID());
    const auto [entry, fresh] =
        m_fieldsByIdAndAlias.emplace(idAndAlias(item->GetItemID(), item->GetItemAlias()), fields);
    // The same ItemID and alias appearing with different fields leaves an empty string. That marks
    // the pair as ambiguous for mode all and for the warning given in start.
    if (!fresh && entry->second != fields)
        entry->second.clear();  // several items answer to this pair
    m_items.push_back({item.get(), std::move(fields)});
    ++m_totals.items;
}

void Collector::ItemRefused(const std::shared_ptr<cOPCGroup>& group, const std::string& ItemID)
{
    ++m_refusedItems;
    recount();
    m_console.message("unable to add item " + ItemID + (group ? " to group " + group->GetGroupName() : ""));
}

void Collector::recount()
{
    // The failures are the refused items plus the servers taken but not added. With 3 servers
    // taken, 2 added and 1 item refused, this gives 2.
    m_totals.failures = m_refusedItems + m_totals.servers - int32_t(m_servers.size());
}

void Collector::PendingMessage(const std::string& text)
{
    const auto number = ErrorText::numberOfReport(text);
    // When the text carries a report number, its description is appended.
    m_console.message(text + (number ? " (" + ErrorText::describe(*number) + ")" : std::string()));
}

void Collector::OPCServerError(const std::string& ServerError) { m_console.message(ServerError); }

void Collector::OPCGroupError(const std::string& GroupError) { m_console.message(GroupError); }

void Collector::start()
{
    if (m_mode == cmAll)
        for (const auto& [key, fields] : m_fieldsByIdAndAlias)
            if (fields.empty())
                m_console.message("item " + key.substr(0, key.find('\0')) +
                                  " is logged in several groups under one alias; in mode all its rows "
                                  "cannot name their server and group");
    // The queue is cleared after the mode is set and before collection is switched on, so updates
    // that arrived during loading are never written.
    MCollector::SetCollectionMode(m_mode);
    MCollector::ClearAllUpdates();
    MCollector::SetCollectionActive(true);
}

void Collector::stop() { MCollector::SetCollectionActive(false); }

void Collector::Update(const std::string& GroupKey, int32_t, int32_t NumItems,
                       const OleArray<int32_t>& ClientHandles, const OleArray<Variant>&,
                       const OleArray<int32_t>&, const OleArray<double>&, const OleArray<std::string>&)
{
    // Client handles are read from 1 to NumItems. Handles outside the logged table count nothing,
    // so delivered counts only the updates that become rows.
    if (!MCollector::CollectionActive())
        return;
    const auto found = m_groups.find(GroupKey);
    if (found == m_groups.end())
        return;
    const std::vector<char>& logged = found->second.loggedByHandle;
    uint64_t count = 0;
    for (int32_t i = 1; i <= NumItems; ++i) {
        const auto handle = size_t(ClientHandles[i]);
        count += handle < logged.size() ? uint64_t(logged[handle]) : 0;
    }
    m_totals.delivered += count;
}

void Collector::collect(double collectedAt)
{
    // beginTick runs first so that every row of this tick carries the same collected_at.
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
        // Only items with queued updates are read. The arrays are filled from index 1 to count.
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
    // m_lastRows remembers, by position in the queue, the fields found at the previous tick. When
    // updates arrive in the same order, tick after tick, the map lookup is skipped.
    const int32_t count = MCollector::AllUpdatesCount();
    if (count <= 0)
        return;
    MCollector::TakeAllUpdates(m_aliases, m_itemIds, m_values, m_dates, m_qualities);
    if (m_lastRows.size() < size_t(count))
        m_lastRows.resize(size_t(count));
    for (int32_t i = 1; i <= count; ++i) {
        RowItem& guess = m_lastRows[size_t(i - 1)];
        if (!guess.fields || guess.itemId != m_itemIds[i] || guess.alias != m_aliases[i]) {
            guess.itemId = m_itemIds[i];
            guess.alias = m_aliases[i];
            const auto found = m_fieldsByIdAndAlias.find(idAndAlias(m_itemIds[i], m_aliases[i]));
            guess.fields = found == m_fieldsByIdAndAlias.end() || found->second.empty() ? nullptr : &found->second;
            // An unknown or ambiguous item leaves fields null, so the next tick looks it up again
            // instead of reusing a stale answer.
            if (!guess.fields) {
                // Not one of the items loaded, or one of several: the row names the item only.
                m_unknownFields = m_rows.itemFields("", "", m_itemIds[i]);
                m_rows.add(m_unknownFields, m_values[i], m_qualities[i], m_dates[i]);
                continue;
            }
        }
        m_rows.add(*guess.fields, m_values[i], m_qualities[i], m_dates[i]);
    }
    // Every update becomes a row, including those named only by their item, so rows matches the
    // number of updates taken.
    m_totals.rows += uint64_t(count);
}

}  // namespace tagwell::cli
