/*
 * Wraps one automation OPC group: it adds, validates, removes and writes items, forwards group
 * settings, and acts as the group's event sink for data changes and write completions. Items live
 * in m_items keyed by client handle, the handles come from m_handles, and m_itemIds maps item IDs
 * to handles. m_settings remembers the settings the server accepted, so that RebuildOPCGroup can
 * recreate the group after a lost connection. While the connection is lost, group() refuses every
 * call and removals are queued until ResumeOPCGroupAfterReconnect. Errors are passed to the
 * owner's OPCGroupError, and a strong reference is held whenever the owner might drop this group
 * from inside that callback.
 */
#include "core/cOPCGroup.h"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "core/AutomationCall.h"
#include "core/ErrorReport.h"
#include "core/MItems.h"
#include "core/OPCKeys.h"

namespace tagwell {

namespace {

constexpr const char* Source = "cOPCGroup";
constexpr int32_t OutOfMemory = 7;
constexpr int32_t KeyAlreadyInCollection = 457;
// The quality that OPCText::QualityText names "Bad - Communication failure".
constexpr int32_t QualityCommunicationFailure = 24;
// How far ahead of the row being handled a data change fetches items into
// the cache: large groups do not fit in it.
constexpr int32_t PrefetchRows = 16;

// What a failed row or callback of an event handler leaves behind.
struct Failure {
    int32_t number;
    std::string description;
};

// The failure being handled, as a number and its description. Call only
// inside a catch block.
Failure currentFailure()
{
    try {
        // Rethrowing the active exception lets the handlers below sort it by type; when no
        // exception is active, std::terminate is called.
        throw;
    } catch (const ComError& e) {
        return {e.number(), e.description()};
    } catch (const std::bad_alloc&) {
        return {OutOfMemory, "Out of memory"};
    } catch (const std::exception& e) {
        return {errors::E_FAIL_, e.what()};
    } catch (...) {
        return {errors::E_FAIL_, "Unknown failure"};
    }
}

// How many rows 1, 2, ... all of a data change's arrays hold, up to numItems.
int32_t carriedRows(int32_t numItems, const OleArray<int32_t>& clientHandles,
                    const OleArray<Variant>& itemValues, const OleArray<int32_t>& qualities,
                    const OleArray<double>& timeStamps)
{
    // Every array must hold row 1; the count is then the smallest of NumItems and the upper
    // bounds. Example: NumItems 5 with a values array ending at 3 gives 3 rows, and DataChange
    // then reports the shortfall.
    if (numItems < 1 || !clientHandles.contains(1) || !itemValues.contains(1) || !qualities.contains(1) ||
        !timeStamps.contains(1))
        return 0;
    return std::min({numItems, clientHandles.ubound(), itemValues.ubound(), qualities.ubound(),
                     timeStamps.ubound()});
}

int16_t refreshSource(int32_t source)
{
    // A source such as 40000 does not fit the 16-bit argument, so it is refused as an overflow
    // rather than cut down.
    if (source < std::numeric_limits<int16_t>::min() || source > std::numeric_limits<int16_t>::max())
        throw ComError(errors::Overflow, Source, "Overflow");
    return int16_t(source);
}

}  // namespace

// The arrays a write hands to the automation group, 1 to count.
struct cOPCGroup::WriteRows {
    int32_t count = 0;
    OleArray<int32_t> serverHandles{1, {}};
    OleArray<Variant> values{1, {}};
};

cOPCGroup::cOPCGroup() = default;

cOPCGroup::~cOPCGroup()
{
    // The sink is detached so that the automation group stops calling into a destroyed object;
    // AutomationCall turns a failure into a code, which is ignored here.
    if (m_group)
        AutomationCall([&] { m_group->setEventSink(nullptr); });
}

void cOPCGroup::SetOPCGroup(std::shared_ptr<OPCGroup> New_OPCGroupObject,
                            const std::string& New_GroupName, const std::string& New_GroupKey,
                            int16_t GroupIndx, bool GroupSubscribed)
{
    // The old group loses this sink before the new one takes it, so only one group at a time
    // delivers events here.
    if (m_group)
        AutomationCall([&] { m_group->setEventSink(nullptr); });
    m_group = std::move(New_OPCGroupObject);
    // The cached items object belonged to the old group; automationItems fetches the new group's
    // object on its next use.
    m_automationItems.reset();
    m_groupName = New_GroupName;
    m_groupKey = New_GroupKey;
    m_groupIndex = GroupIndx;
    // This must be cleared before group() below, which throws while the connection is marked lost.
    m_connectionLost = false;
    // A null new group makes group() throw ObjectVariableNotSet here, before any sink is set.
    group().SetIsSubscribed(GroupSubscribed);
    m_settings.subscribed = GroupSubscribed;
    m_group->setEventSink(this);
}

void cOPCGroup::ReleaseOPCGroupForLostConnection()
{
    if (m_group)
        AutomationCall([&] { m_group->setEventSink(nullptr); });
    // Nothing of the old group is kept; the queued removals named its server handles, so they are
    // dropped with it.
    m_group.reset();
    m_automationItems.reset();
    m_removedWhileSuspended.clear();
    m_connectionLost = true;
    for (auto& entry : m_items)
        entry.value->ReleaseOPCItemForLostConnection();
}

void cOPCGroup::SuspendOPCGroupForLostConnection()
{
    // The automation group is kept for a reconnect in place; the flag alone makes group() refuse
    // calls and makes RemoveOPCItem queue its removals.
    m_connectionLost = true;
    for (auto& entry : m_items)
        entry.value->SuspendOPCItemForLostConnection();
}

void cOPCGroup::ResumeOPCGroupAfterReconnect()
{
    m_connectionLost = false;
    for (auto& entry : m_items)
        entry.value->ResumeOPCItemAfterReconnect();
    // Without a cached items object, the queued handles are left where they are.
    if (m_removedWhileSuspended.empty() || !m_automationItems)
        return;
    // The queue is emptied before the call, so a removal that fails is not tried again on the next
    // resume.
    const std::vector<int32_t> handles = std::exchange(m_removedWhileSuspended, {});
    // The items are already gone here; a refusal leaves only values nobody takes.
    AutomationCall([&] {
        OleArray<int32_t> refusals;
        m_automationItems->Remove(int32_t(handles.size()), OleArray<int32_t>::oneBased(handles), refusals);
    });
}

void cOPCGroup::MarkCommunicationLost(double Date)
{
    const int32_t count = int32_t(m_items.count());
    if (count == 0)
        return;
    OleArray<int32_t> handles(1, {});
    OleArray<Variant> values(1, {});
    OleArray<int32_t> qualities(1, {});
    OleArray<double> times(1, {});
    for (auto& entry : m_items) {
        cOPCItem& item = *entry.value;
        // Each item takes the bad quality itself, and the same rows then go through DataChange
        // with transaction 0, so the owner sees the loss as an ordinary update stamped with Date.
        item.SetItemQuality(QualityCommunicationFailure);
        handles.append(item.GetItemIndex());
        values.append(item.GetItemValue(cOPCItem::ReadStored));
        qualities.append(QualityCommunicationFailure);
        times.append(Date);
    }
    DataChange(0, count, handles, values, qualities, times);
}

std::vector<cOPCGroup::Refusal> cOPCGroup::RebuildOPCGroup(OPCGroups& Groups)
{
    // The settings are copied first and written back after SetOPCGroup, so the remembered settings
    // leave the rebuild just as they entered it.
    const RebuildSettings settings = m_settings;
    // The collection's defaults are set before Add so that the new group is created with the old
    // group's settings.
    Groups.SetDefaultGroupTimeBias(settings.timeBias);
    Groups.SetDefaultGroupIsActive(settings.active);
    Groups.SetDefaultGroupUpdateRate(settings.updateRate);
    Groups.SetDefaultGroupDeadband(settings.deadBand);
    SetOPCGroup(Groups.Add(m_groupName), m_groupName, m_groupKey, m_groupIndex, settings.subscribed);
    m_settings = settings;

    std::vector<std::shared_ptr<cOPCItem>> items;
    items.reserve(m_items.count());
    for (auto& entry : m_items)
        items.push_back(entry.value);
    std::vector<Refusal> refusals;
    // One call per active state, as the items were added: a large group
    // comes back in two round trips, not one per item.
    for (const bool active : {true, false}) {
        std::vector<std::shared_ptr<cOPCItem>> alike;
        for (const auto& item : items)
            if (item->GetItemRequestedActive() == active)
                alike.push_back(item);
        if (!alike.empty())
            addItemsAgain(alike, active, refusals);
    }
    // An empty list means every item was added again.
    return refusals;
}

void cOPCGroup::addItemsAgain(const std::vector<std::shared_ptr<cOPCItem>>& items, bool active,
                              std::vector<Refusal>& refusals)
{
    const auto count = int32_t(items.size());
    auto itemIds = OleArray<std::string>::withBounds(1, count);
    auto clientHandles = OleArray<int32_t>::withBounds(1, count);
    auto types = OleArray<int16_t>::withBounds(1, count);
    for (int32_t row = 1; row <= count; ++row) {
        cOPCItem& item = *items[size_t(row - 1)];
        itemIds[row] = item.GetItemID();
        clientHandles[row] = item.GetItemIndex();
        // Items go back under their own client handles and stored data types, so keys built from
        // those handles stay valid.
        types[row] = item.GetItemDataType(cOPCItem::ReadStored);
    }
    OPCItems& automation = automationItems();
    // The active state comes from the collection default, which is set once for the whole batch.
    automation.SetDefaultIsActive(active);
    OleArray<int32_t> serverHandles;
    OleArray<int32_t> errors;
    // A failure of the call as a whole is a failure of the connection: it
    // passes to the caller, which tries again later.
    automation.AddItems(count, itemIds, clientHandles, serverHandles, errors, types);
    for (int32_t row = 1; row <= count; ++row) {
        const std::shared_ptr<cOPCItem>& item = items[size_t(row - 1)];
        // A row that the errors array lacks counts as E_FAIL.
        int32_t error = errors.contains(row) ? errors[row] : errors::E_FAIL_;
        std::shared_ptr<OPCItem> added;
        // Success needs both a zero error and a server handle that the collection resolves to an
        // item.
        if (error == 0 && serverHandles.contains(row))
            added = automation.GetOPCItem(serverHandles[row]);
        if (error == 0 && !added)
            error = errors::E_FAIL_;
        // A refused item stays in the group without an automation item:
        // its calls fail as for an item that never got one.
        item->ReplaceOPCItem(std::move(added));
        if (error != 0)
            refusals.push_back({item->GetItemID(), error});
    }
}

OPCGroup& cOPCGroup::group()
{
    // The lost-connection check comes first, so a suspended group that still holds its automation
    // group refuses calls too.
    if (m_connectionLost)
        throw ComError(errors::RPC_S_SERVER_UNAVAILABLE_, Source,
                       "The connection to the server is lost");
    if (!m_group)
        throw ComError(errors::ObjectVariableNotSet, Source, "The group has no automation group");
    return *m_group;
}

OPCItems& cOPCGroup::automationItems()
{
    // The items object is fetched once and cached until the group is replaced or released.
    if (!m_automationItems)
        m_automationItems = group().OPCItems();
    if (!m_automationItems)
        throw ComError(errors::ObjectVariableNotSet, Source, "The group offers no items object");
    return *m_automationItems;
}

// Marks the time an automation event is being handled.
struct cOPCGroup::EventScope {
    // Counts nested events; when the outermost event ends, the items parked by RemoveOPCItem
    // during it are released, so raw item pointers held by a handler stay valid until then.
    explicit EventScope(cOPCGroup& group) : m_group(group) { ++m_group.m_eventDepth; }
    ~EventScope()
    {
        if (--m_group.m_eventDepth == 0)
            m_group.m_parked.clear();
    }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

private:
    cOPCGroup& m_group;
};

// Rows 16, 8 and 4 ahead are touched in three stages; rows past the end of the array, or naming
// unknown handles, are skipped.
void cOPCGroup::prefetchItem(const OleArray<int32_t>& clientHandles, int32_t row) const
{
    // Far ahead the item itself, nearer what it points to (its item ID and
    // its buffer), which can only be found once the item is in the cache,
    // and nearer still the ItemID's characters.
    if (clientHandles.contains(row + PrefetchRows)) {
        if (const cOPCItem* item = itemByHandle(clientHandles[row + PrefetchRows]))
            item->PrefetchObject();
    }
    if (clientHandles.contains(row + PrefetchRows / 2)) {
        if (const cOPCItem* item = itemByHandle(clientHandles[row + PrefetchRows / 2]))
            item->PrefetchReferenced();
    }
    if (clientHandles.contains(row + PrefetchRows / 4)) {
        if (const cOPCItem* item = itemByHandle(clientHandles[row + PrefetchRows / 4]))
            item->PrefetchItemIdText();
    }
}

cOPCItem* cOPCGroup::itemByHandle(int32_t clientHandle) const
{
    // An unknown handle gives nullptr, and callers skip such rows.
    const std::shared_ptr<cOPCItem>* item = m_items.find(clientHandle);
    return item ? item->get() : nullptr;
}

bool cOPCGroup::AddOPCItem(const std::string& NewOPCItemID, int16_t NewDataType,
                           bool NewActiveState, bool NewDisplayUpdated, bool NewLogged,
                           std::string& ItemKey_, const std::string& NewAlias,
                           const std::string& NewCustomTag1, const std::string& NewCustomTag2)
{
    // Each report below may lead the owner to remove this group; the
    // clean-up after a failure still needs it.
    const std::shared_ptr<cOPCGroup> keepAlive = weak_from_this().lock();
    // The defaults are set through reporting calls, and a failure there does not stop the add.
    SetOPCItemsDefaultActive(NewActiveState);
    SetOPCItemsDefaultDataType(NewDataType);

    const ItemToAdd request{NewOPCItemID, NewDataType, NewActiveState, NewDisplayUpdated,
                            NewLogged, NewAlias, NewCustomTag1, NewCustomTag2};
    // The handle is allocated before the server call so that the server learns the client handle
    // along with the item.
    const int32_t handle = m_handles.allocate();
    std::shared_ptr<OPCItem> added;
    bool entered = false;
    // entered turns true only once the item is in m_items, which tells a failed ItemID map apart
    // from a failed add.
    const bool ok = ReportedCall(*this, "Add Item", [&] {
        added = automationItems().AddItem(NewOPCItemID, handle);
        if (added)
            enterItem(added, request, handle, ItemKey_, entered);
    });
    if (ok && entered)
        return true;
    if (entered) {
        // Only the ItemID map entry failed (out of memory): keep the item, it
        // is in the group; the report has been made.
        return false;
    }
    // The server handle is read through AutomationCall; if even it cannot be read, only the client
    // handle is released.
    std::optional<int32_t> serverHandle;
    if (added)
        AutomationCall([&] { serverHandle = added->ServerHandle(); });
    forgetItem(handle, serverHandle);
    return false;
}

void cOPCGroup::enterItem(const std::shared_ptr<OPCItem>& added, const ItemToAdd& request,
                          int32_t handle, std::string& ItemKey_, bool& entered)
{
    // keep stores the ID text for the item to share; the handle is recorded under that text only
    // after the item is in m_items and entered is set.
    const ItemIdMap::Text itemId = m_itemIds.keep(request.ItemID);
    auto item = std::allocate_shared<cOPCItem>(m_itemStorage);
    item->SetOPCItem(added, itemId.text, handle, request.DataType, request.Logged,
                     request.DisplayUpdated, request.Alias, request.CustomTag1, request.CustomTag2);
    item->SetItemRequestedActive(request.Active);
    // A duplicate handle is refused with error 457, which leaves entered false so that the caller
    // releases the handle.
    if (!m_items.add(handle, item))
        throw ComError(KeyAlreadyInCollection, Source,
                       "This key is already associated with an element of this collection");
    entered = true;
    ItemKey_ = OPCKeys::ItemKey(handle);
    m_itemIds.record(itemId, handle);
}

void cOPCGroup::forgetItem(int32_t handle, std::optional<int32_t> serverHandle)
{
    m_handles.release(handle);
    // Without a server handle there is nothing at the server to take back, or the handle could not
    // be read.
    if (serverHandle) {
        // The server took an item the group does not hold: take it back so
        // that it does not update unseen.
        AutomationCall([&] {
            OleArray<int32_t> refusals;
            automationItems().Remove(1, OleArray<int32_t>::oneBased({*serverHandle}), refusals);
        });
    }
}

int32_t cOPCGroup::AddOPCItems(const std::vector<ItemToAdd>& Items, std::vector<std::string>& ItemKeys)
{
    // Every item gets a distinct handle up front, because both batch calls go out before any
    // answer is known.
    std::vector<int32_t> handles(Items.size());
    for (int32_t& handle : handles)
        handle = m_handles.allocate();
    std::vector<AddOutcome> outcomes(Items.size());
    // Active items go first and inactive ones second, each batch sent with the matching default
    // active state.
    for (const bool active : {true, false}) {
        std::vector<size_t> positions;
        for (size_t i = 0; i < Items.size(); ++i)
            if (Items[i].Active == active)
                positions.push_back(i);
        if (positions.empty())
            continue;
        SetOPCItemsDefaultActive(active);
        addItemsAlike(Items, positions, handles, outcomes);
    }
    // The items enter the group, and refusals are reported, in the order
    // they were given, whatever call added them. Each takes the handle that
    // adding the items one at a time would have given it: the smallest
    // number free at its turn, none for a refused one. The handles the
    // server was given all went out before it answered, so an item after a
    // refused one is told its handle anew.
    for (const int32_t handle : handles)
        m_handles.release(handle);
    std::vector<std::string> keys(Items.size());
    int32_t added = 0;
    for (size_t at = 0; at < Items.size(); ++at) {
        if (outcomes[at].refusal != 0) {
            DisplayOPC_COM_ErrorValue("Add Item", outcomes[at].refusal);
            continue;
        }
        const std::optional<int32_t> serverHandle = outcomes[at].serverHandle;
        // Example: items A, B and C are first given 1, 2 and 3, and B is refused; A takes 1 again,
        // B takes none, and C takes 2, so SetClientHandle tells the server 2 in place of 3.
        const int32_t handle = m_handles.allocate();
        bool entered = false;
        const bool ok = ReportedCall(*this, "Add Item", [&] {
            // A zero refusal without a server handle is raised here so that the call reports it.
            if (!serverHandle)
                throw ComError(errors::E_FAIL_, Source, "The server returned no handle for the item");
            // A server handle that the collection does not resolve enters nothing; the item is
            // then removed at the server below.
            if (std::shared_ptr<OPCItem> item = automationItems().GetOPCItem(*serverHandle)) {
                if (handle != handles[at])
                    item->SetClientHandle(handle);
                enterItem(item, Items[at], handle, keys[at], entered);
            }
        });
        if (!entered)
            forgetItem(handle, serverHandle);
        else if (!ok)
            keys[at].clear();  // in the group, but its ItemID could not be mapped
        // added counts only the items that got a key; the keys of the others stay empty.
        added += keys[at].empty() ? 0 : 1;
    }
    ItemKeys = std::move(keys);
    return added;
}

void cOPCGroup::addItemsAlike(const std::vector<ItemToAdd>& items, const std::vector<size_t>& positions,
                              const std::vector<int32_t>& handles, std::vector<AddOutcome>& outcomes)
{
    const auto count = int32_t(positions.size());
    auto itemIds = OleArray<std::string>::withBounds(1, count);
    auto clientHandles = OleArray<int32_t>::withBounds(1, count);
    auto types = OleArray<int16_t>::withBounds(1, count);
    for (int32_t row = 1; row <= count; ++row) {
        const size_t at = positions[size_t(row - 1)];
        itemIds[row] = items[at].ItemID;
        clientHandles[row] = handles[at];
        types[row] = items[at].DataType;
    }
    OleArray<int32_t> serverHandles;
    OleArray<int32_t> refusals;
    // A failure of the whole call comes back as a code, and that code becomes every row's refusal.
    const int32_t callError = AutomationCall([&] {
        automationItems().AddItems(count, itemIds, clientHandles, serverHandles, refusals, types);
    });
    for (int32_t row = 1; row <= count; ++row) {
        AddOutcome& outcome = outcomes[positions[size_t(row - 1)]];
        // A row missing from the refusals array counts as E_FAIL, and a server handle is kept only
        // for a zero refusal.
        outcome.refusal = callError != 0              ? callError
                          : !refusals.contains(row) ? errors::E_FAIL_
                                                    : refusals[row];
        if (outcome.refusal == 0 && serverHandles.contains(row))
            outcome.serverHandle = serverHandles[row];
    }
}

bool cOPCGroup::RemoveOPCItem(const std::string& ItemKey_, int32_t& Error)
{
    int32_t refusal = 0;
    const bool called = ReportedCall(*this, "Remove Item", [&] {
        // The collection key is the item key from its first blank onward, for example " 12" for
        // "Item 12".
        const std::optional<std::string> key = OPCKeys::CollectionKeyOfItemKey(ItemKey_);
        if (!key)
            throw ComError(errors::InvalidProcedureCall, Source,
                           "The item key '" + ItemKey_ + "' holds no blank");
        std::shared_ptr<cOPCItem>* found = m_items.find(*key);
        if (!found)
            throw ComError(errors::InvalidProcedureCall, Source,
                           "No item with the key '" + ItemKey_ + "'");
        std::shared_ptr<cOPCItem> item = *found;
        // While the connection is lost the item leaves the group here only;
        // an automation group kept for a reconnect in place drops it then.
        if (m_connectionLost) {
            if (OPCItem* kept = item->GetOPCItemObject())
                m_removedWhileSuspended.push_back(kept->ServerHandle());
        } else {
            OPCItem* automation = item->GetOPCItemObject();
            if (!automation)
                throw ComError(errors::ObjectVariableNotSet, Source, "The item has no automation item");
            OleArray<int32_t> refusals;
            automationItems().Remove(1, OleArray<int32_t>::oneBased({automation->ServerHandle()}),
                                     refusals);
            // A refusal returns from the step with the item still in the group and its handle
            // still taken.
            refusal = refusals[1];
            if (refusal != 0)
                return;
        }
        // During an event the item is parked so that the handler's raw pointer to it stays valid
        // until the outermost event ends.
        if (m_eventDepth > 0)
            m_parked.push_back(item);
        m_items.remove(item->GetItemIndex());
        // The freed handle can go to the next item that is added.
        m_handles.release(item->GetItemIndex());
    });
    // Error is set only for a server refusal; a failed step returns false and leaves Error
    // untouched.
    if (!called)
        return false;
    if (refusal != 0) {
        Error = refusal;
        DisplayOPC_COM_ErrorValue("Remove Item", refusal);
        return false;
    }
    return true;
}

bool cOPCGroup::ValidateOPCItem(const std::string& DesiredOPCItemID, int16_t DesiredDataType,
                                bool DesiredActiveState, int32_t& Error)
{
    // A strong reference is held because the reporting default setters may lead the owner to
    // remove this group.
    const std::shared_ptr<cOPCGroup> keepAlive = weak_from_this().lock();
    SetOPCItemsDefaultActive(DesiredActiveState);
    SetOPCItemsDefaultDataType(DesiredDataType);

    int32_t refusal = 0;
    const bool called = ReportedCall(*this, "Validate Item", [&] {
        OleArray<int32_t> refusals;
        automationItems().Validate(1, OleArray<std::string>::oneBased({DesiredOPCItemID}), refusals,
                                   OleArray<int16_t>::oneBased({DesiredDataType}));
        // Only the single row is read; Error is left untouched both on success and on a failed
        // call.
        refusal = refusals[1];
    });
    if (!called)
        return false;
    if (refusal != 0) {
        Error = refusal;
        return false;
    }
    return true;
}

cOPCGroup::WriteRows cOPCGroup::writeRows(const OleArray<std::shared_ptr<cOPCItem>>& objects,
                                          const OleArray<Variant>& values)
{
    WriteRows rows;
    // The row count comes from the items array, and values are read at the same indexes.
    rows.count = objects.ubound();
    if (rows.count < 1)
        throw ComError(errors::SubscriptOutOfRange, Source, "Subscript out of range");
    rows.serverHandles.reserve(size_t(rows.count));
    rows.values.reserve(size_t(rows.count));
    for (int32_t i = 1; i <= rows.count; ++i) {
        const std::shared_ptr<cOPCItem>& item = objects[i];
        // A missing item stops the write before anything is sent.
        if (!item)
            throw ComError(errors::ObjectVariableNotSet, Source, "Object variable not set");
        rows.serverHandles.append(item->GetItemServerHandle());
        rows.values.append(values[i]);
    }
    return rows;
}

bool cOPCGroup::SyncWriteOPCGroup(const OleArray<std::shared_ptr<cOPCItem>>& New_ObjectToWrite,
                                  const OleArray<Variant>& New_ValueToWrite,
                                  OleArray<int32_t>* Errors)
{
    return ReportedCall(*this, "Synchronous Write Item", [&] {
        // group() runs before the arrays are checked, so a lost connection is the error reported
        // first.
        OPCGroup& target = group();
        WriteRows rows = writeRows(New_ObjectToWrite, New_ValueToWrite);
        OleArray<int32_t> perItemErrors;  // not examined: True means the call was accepted
        target.SyncWrite(rows.count, rows.serverHandles, rows.values, perItemErrors);
        // Errors is optional; when it is given, it receives the per-item results as the server
        // returned them.
        if (Errors)
            *Errors = std::move(perItemErrors);
    });
}

bool cOPCGroup::AsyncWriteOPCGroup(const OleArray<std::shared_ptr<cOPCItem>>& New_ObjectToWrite,
                                   const OleArray<Variant>& New_ValueToWrite, int32_t TransactionID,
                                   OleArray<int32_t>* Errors)
{
    return ReportedCall(*this, "Asynchronous Write Item", [&] {
        OPCGroup& target = group();
        WriteRows rows = writeRows(New_ObjectToWrite, New_ValueToWrite);
        OleArray<int32_t> perItemErrors;  // failures arrive with the completion
        int32_t cancelId = 0;
        target.AsyncWrite(rows.count, rows.serverHandles, rows.values, perItemErrors,
                           TransactionID, cancelId);
        if (Errors)
            *Errors = std::move(perItemErrors);
    });
}

int32_t cOPCGroup::AsyncRefresh(int32_t Source, int32_t TransID)
{
    int32_t cancelId = 0;
    // Returns 0 when the step fails, and otherwise the server's cancel id.
    if (!ReportedCall(*this, "Asynchronous Refresh",
                      [&] { group().AsyncRefresh(refreshSource(Source), TransID, cancelId); }))
        return 0;
    return cancelId;
}

template <class Value, class Read>
bool cOPCGroup::readSetting(const char* label, Value& out, Read read)
{
    // out is written only when the read succeeds; otherwise it keeps the caller's value.
    return ReportedCall(*this, label, [&] { out = read(); });
}

bool cOPCGroup::SetGroupActiveState(bool ActiveState)
{
    return ReportedCall(*this, "Group Active State", [&] {
        group().SetIsActive(ActiveState);
        // The setting is remembered only after the server accepts it, so RebuildOPCGroup replays
        // only accepted values.
        m_settings.active = ActiveState;
    });
}

bool cOPCGroup::GetGroupActiveState(bool& ActiveState)
{
    return readSetting("Get Group Active State", ActiveState, [&] { return group().IsActive(); });
}

bool cOPCGroup::SetGroupSubscribed(bool Subscribed)
{
    return ReportedCall(*this, "Group Subscribed", [&] {
        group().SetIsSubscribed(Subscribed);
        m_settings.subscribed = Subscribed;
    });
}

bool cOPCGroup::GetGroupSubscribed(bool& Subscribed)
{
    return readSetting("Get Group Subscribed", Subscribed, [&] { return group().IsSubscribed(); });
}

bool cOPCGroup::SetGroupUpdateRate(int32_t UpdateRate)
{
    return ReportedCall(*this, "Set Group Update Rate", [&] {
        group().SetUpdateRate(UpdateRate);
        m_settings.updateRate = UpdateRate;
    });
}

bool cOPCGroup::GetGroupUpdateRate(int32_t& UpdateRate)
{
    return readSetting("Get Group Update Rate", UpdateRate, [&] { return group().UpdateRate(); });
}

bool cOPCGroup::SetGroupDeadBand(float DeadBand)
{
    return ReportedCall(*this, "Set Group Dead Band", [&] {
        group().SetDeadBand(DeadBand);
        m_settings.deadBand = DeadBand;
    });
}

bool cOPCGroup::GetGroupDeadBand(float& DeadBand)
{
    return readSetting("Get Group Dead Band", DeadBand, [&] { return group().DeadBand(); });
}

bool cOPCGroup::SetGroupTimeBias(int32_t TimeBias)
{
    return ReportedCall(*this, "Set Group Time Bias", [&] {
        group().SetTimeBias(TimeBias);
        m_settings.timeBias = TimeBias;
    });
}

bool cOPCGroup::GetGroupTimeBias(int32_t& TimeBias)
{
    return readSetting("Get Group Time Bias", TimeBias, [&] { return group().TimeBias(); });
}

bool cOPCGroup::SetOPCItemsDefaultDataType(int16_t DataType)
{
    // Item defaults are not kept in m_settings; a rebuild passes each item's own stored type and
    // requested active state instead.
    return ReportedCall(*this, "Set OPC Item Default Data Type",
                        [&] { automationItems().SetDefaultRequestedDataType(DataType); });
}

bool cOPCGroup::GetOPCItemsDefaultDataType(int16_t& DataType)
{
    return readSetting("Get OPC Item Default Data Type", DataType,
                       [&] { return automationItems().DefaultRequestedDataType(); });
}

bool cOPCGroup::SetOPCItemsDefaultActive(bool Active)
{
    return ReportedCall(*this, "Set OPC Item Default Active State",
                        [&] { automationItems().SetDefaultIsActive(Active); });
}

bool cOPCGroup::GetOPCItemsDefaultActive(bool& Active)
{
    return readSetting("Get OPC Item Default Active State", Active,
                       [&] { return automationItems().DefaultIsActive(); });
}

std::string cOPCGroup::GetItemKeyForItemID(const std::string& sItemID) const
{
    const std::optional<int32_t> handle = m_itemIds.find(sItemID);
    // An ID that was never mapped gives an empty key.
    return handle ? OPCKeys::ItemKey(*handle) : std::string();
}

void cOPCGroup::DisplayOPC_COM_ErrorValue(const std::string& OPC_Function, int32_t ErrorCode)
{
    // A strong reference is held because the owner's OPCGroupError may remove this group while the
    // report is running.
    const std::shared_ptr<cOPCGroup> keepAlive = weak_from_this().lock();
    ErrorReport::Report(ErrorReport::Reporter::Group, OPC_Function, ErrorCode,
                        [&](const std::string& text) {
                            // The owner is resolved at reporting time; without one, the text
                            // reaches nobody.
                            if (IGroupCallback* owner = MItems::ResolveOwner(m_owner))
                                owner->OPCGroupError(text);
                        });
}

void cOPCGroup::DataChange(int32_t TransactionID, int32_t NumItems,
                           const OleArray<int32_t>& ClientHandles,
                           const OleArray<Variant>& ItemValues, const OleArray<int32_t>& Qualities,
                           const OleArray<double>& TimeStamps)
{
    // An owner may remove this group from inside a callback; the routine
    // still runs to its end.
    const std::shared_ptr<cOPCGroup> keepAlive = weak_from_this().lock();
    const EventScope scope(*this);
    // IDs are gathered only when both flags are set.
    const bool withItemIds = m_groupUpdates && m_withItemIds;
    // The count comes with the arrays from the server: only the rows the
    // arrays hold are handled, and a count they do not bear out is reported.
    const int32_t rowCount = carriedRows(NumItems, ClientHandles, ItemValues, Qualities, TimeStamps);
    // The item-ID array of the last change is reused: its texts keep their
    // storage, so that a steady stream of changes copies characters instead
    // of allocating a text per row. A change handled inside another one's
    // callback finds it taken and starts a fresh one.
    OleArray<std::string> itemIds = std::exchange(m_itemIdsScratch, OleArray<std::string>());
    // An array taken by a nested change, or never stored, may lack lower bound 1, so it is
    // replaced by an empty one.
    if (itemIds.lbound() != 1)
        itemIds = OleArray<std::string>(1, {});
    std::vector<std::string>& ids = itemIds.elements();
    // The array is cut to the row count, or to one element when IDs are not wanted or there is at
    // most one row; for example, ten rows last time and four now keeps four texts.
    const size_t idRows = withItemIds && rowCount > 1 ? size_t(rowCount) : 1;
    if (ids.size() > idRows)
        ids.resize(idRows);
    // The owner always receives at least one element; without IDs, that element is an empty text.
    if (ids.empty())
        ids.emplace_back();
    else if (!withItemIds || rowCount < 1)
        ids.front().clear();
    std::optional<Failure> lastFailure;

    for (int32_t row = 1; row <= rowCount; ++row) {
        prefetchItem(ClientHandles, row);
        cOPCItem* item = nullptr;
        // A failing row is recorded and the loop moves on, so one bad row does not stop the
        // others; only the last failure is kept.
        try {
            item = itemByHandle(ClientHandles[row]);
            if (item)
                item->UpdateOPCItemData(ItemValues[row], Qualities[row], TimeStamps[row]);
        } catch (...) {
            lastFailure = currentFailure();
        }
        if (withItemIds) {
            const size_t at = size_t(row - 1);
            // Rows beyond what the reused array held are appended one at a time.
            if (at == ids.size())
                ids.emplace_back();
            // Rows with unknown handles carry InvalidItemIdText in place of an ID.
            if (item)
                ids[at] = item->GetItemID();
            else
                ids[at] = InvalidItemIdText;
        }
    }

    // The owner is resolved after the rows are handled; the callback gets the server's arrays as
    // they came, with rowCount as the count.
    IGroupCallback* owner = MItems::ResolveOwner(m_owner);
    if (m_groupUpdates && owner) {
        try {
            // A local copy is passed so that the text stays fixed even if the callback changes or
            // drops this group.
            const std::string groupKey = m_groupKey;
            owner->Update(groupKey, TransactionID, rowCount, ClientHandles, ItemValues, Qualities,
                          TimeStamps, itemIds);
        } catch (...) {
            lastFailure = currentFailure();
        }
    }

    // The array is stored back after the callback, ready for the next change; an array stored
    // meanwhile by a nested change is replaced.
    m_itemIdsScratch = std::move(itemIds);
    // A count that the arrays do not bear out overrides any row failure as the one reported.
    if (rowCount != NumItems)
        lastFailure = Failure{errors::SubscriptOutOfRange,
                              "A data change of " + std::to_string(NumItems) + " items carried " +
                                  std::to_string(rowCount) + " rows"};

    // Rows of unknown handles are not failures. A failure numbered 5 (a
    // missing key) is not passed on either.
    if (lastFailure && lastFailure->number != errors::InvalidProcedureCall) {
        // The owner is resolved again, because the Update callback may have changed it.
        if (IGroupCallback* current = MItems::ResolveOwner(m_owner)) {
            try {
                current->OPCGroupError(lastFailure->description);
            } catch (...) {
                // The owner cannot take its own error: nobody else is told.
            }
        }
    }
}

void cOPCGroup::AsyncWriteComplete(int32_t TransactionID, int32_t NumItems,
                                   const OleArray<int32_t>& ClientHandles,
                                   const OleArray<int32_t>& Errors)
{
    const std::shared_ptr<cOPCGroup> keepAlive = weak_from_this().lock();
    const EventScope scope(*this);
    // Rows beyond the arrays, or naming no item, are skipped.
    const int32_t rowCount = std::min({NumItems, Errors.ubound(), ClientHandles.ubound()});
    for (int32_t row = 1; row <= rowCount; ++row) {
        if (!Errors.contains(row) || !ClientHandles.contains(row) || Errors[row] == 0)
            continue;
        // Each refused write leaves its item with quality 0, the code that QualityText calls "Bad,
        // Non Specific".
        if (cOPCItem* item = itemByHandle(ClientHandles[row]))
            item->SetItemQuality(0);
    }
    // The owner is told once per completion, and only the transaction ID is passed.
    if (IGroupCallback* owner = MItems::ResolveOwner(m_owner)) {
        try {
            owner->AsyncWriteComplete(TransactionID);
        } catch (...) {
            // Nothing is left to do for this completion.
        }
    }
}

}  // namespace tagwell
