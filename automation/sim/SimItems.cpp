/*
 * Implements the item collection of one simulated group. Each call passes check, which fails once
 * the group has been removed or closed and then consults the server's injected faults. Additions
 * go through validate, which resolves the item ID in the server's address space and test-converts
 * the tag's value, and then through insert, which assigns the next server handle and stores the
 * item in a map ordered by handle. The batch methods use OLE arrays indexed from 1 and report
 * errors per element instead of throwing, except when the arrays do not cover 1 to NumItems.
 */
#include "automation/sim/SimItems.h"

#include "automation/sim/SimGroup.h"
#include "automation/sim/SimServer.h"
#include "platform/ComError.h"

namespace tagwell {

namespace {
constexpr const char* Source = "OPCItems";
}

template <class T>
void SimItems::requireRange(int32_t count, const OleArray<T>& array, const char* source)
{
    // Only the two ends of the range are tested. For example, an array bounded 0 to 2 with a count
    // of 3 fails on element 3, and a count of 0 or less always fails.
    if (count <= 0 || !array.contains(1) || !array.contains(count))
        throw ComError(errors::E_INVALIDARG_, source,
                       "The arrays must hold elements 1 to " + std::to_string(count));
}

// The template is defined in this source file, so each element type the batch calls use is
// instantiated explicitly here.
template void SimItems::requireRange(int32_t, const OleArray<int32_t>&, const char*);
template void SimItems::requireRange(int32_t, const OleArray<Variant>&, const char*);
template void SimItems::requireRange(int32_t, const OleArray<std::string>&, const char*);

SimItems::SimItems(std::shared_ptr<SimServer> server, std::weak_ptr<SimGroup> group)
    : m_server(std::move(server)), m_group(std::move(group))
{
}

void SimItems::check(const char* member)
{
    // The group is held weakly. Once it is destroyed or closed, every member of this collection
    // fails with E_FAIL before the fault check runs.
    auto group = m_group.lock();
    if (!group || group->isClosed())
        throw ComError(errors::E_FAIL_, Source, "The group of these items was removed");
    m_server->faults().check(Source, member);
}

int16_t SimItems::DefaultRequestedDataType() { check("DefaultRequestedDataType"); return m_defaultType; }

void SimItems::SetDefaultRequestedDataType(int16_t type)
{
    check("DefaultRequestedDataType");
    m_defaultType = type;
}

bool SimItems::DefaultIsActive() { check("DefaultIsActive"); return m_defaultActive; }
void SimItems::SetDefaultIsActive(bool active) { check("DefaultIsActive"); m_defaultActive = active; }
int32_t SimItems::Count() { check("Count"); return int32_t(m_items.size()); }

int32_t SimItems::validate(const std::string& itemId, int16_t requestedType, SimTag** tag) const
{
    // Errors are checked in order: empty ID, then unknown ID, then type. The tag is handed out
    // even when the type check afterwards fails, and the out pointer may be null, as it is in
    // Validate.
    if (itemId.empty())
        return errors::OPC_E_INVALIDITEMID;
    SimTag* found = m_server->addressSpace().find(itemId);
    if (!found)
        return errors::OPC_E_UNKNOWNITEMID;
    if (tag)
        *tag = found;
    return SimItem::typeError(*found, requestedType);
}

std::shared_ptr<OPCItem> SimItems::AddItem(const std::string& ItemID, int32_t ClientHandle)
{
    check("AddItem");
    SimTag* tag = nullptr;
    // AddItem throws the error instead of reporting it, and uses the collection's default type and
    // active state.
    if (const int32_t error = validate(ItemID, m_defaultType, &tag))
        throw ComError(error, Source, "The item '" + ItemID + "' cannot be added");
    return insert(*tag, ItemID, ClientHandle, m_defaultType);
}

std::shared_ptr<SimItem> SimItems::insert(SimTag& tag, const std::string& itemId,
                                          int32_t clientHandle, int16_t requestedType)
{
    // Handles only grow and are never reused, even after Remove, so the map's order is the order
    // of addition; the first two items get 1000001 and 1000002.
    const int32_t handle = m_nextHandle++;
    auto item = std::make_shared<SimItem>(m_server, m_group, tag, itemId, clientHandle, handle,
                                          m_defaultActive, requestedType);
    m_items.emplace(handle, item);
    return item;
}

void SimItems::AddItems(int32_t NumItems, const OleArray<std::string>& ItemIDs,
                        const OleArray<int32_t>& ClientHandles, OleArray<int32_t>& ServerHandles,
                        OleArray<int32_t>& Errors, const OleArray<int16_t>& RequestedDataTypes)
{
    check("AddItems");
    requireRange(NumItems, ItemIDs, Source);
    requireRange(NumItems, ClientHandles, Source);
    // Results are built in fresh arrays and moved into the out parameters only at the end, so a
    // throw from the checks above leaves ServerHandles and Errors as the caller passed them.
    auto handles = OleArray<int32_t>::withBounds(1, NumItems);
    auto results = OleArray<int32_t>::withBounds(1, NumItems);
    for (int32_t i = 1; i <= NumItems; ++i) {
        // When RequestedDataTypes lacks element i, for instance because it is empty, that item
        // uses the collection's default type.
        const int16_t type = RequestedDataTypes.contains(i) ? RequestedDataTypes[i] : m_defaultType;
        SimTag* tag = nullptr;
        results[i] = validate(ItemIDs[i], type, &tag);
        if (results[i] == 0) {
            // The handle is read before insert increments it, so it is the handle the new item
            // receives. A refused item consumes no handle and leaves its element as withBounds
            // created it.
            handles[i] = m_nextHandle;
            insert(*tag, ItemIDs[i], ClientHandles[i], type);
        }
    }
    ServerHandles = std::move(handles);
    Errors = std::move(results);
}

SimItem* SimItems::find(int32_t serverHandle) const
{
    const auto found = m_items.find(serverHandle);
    return found == m_items.end() ? nullptr : found->second.get();
}

std::shared_ptr<OPCItem> SimItems::GetOPCItem(int32_t ServerHandle)
{
    check("GetOPCItem");
    const auto found = m_items.find(ServerHandle);
    if (found == m_items.end())
        throw ComError(errors::OPC_E_INVALIDHANDLE, Source,
                       "No item has the server handle " + std::to_string(ServerHandle));
    return found->second;
}

void SimItems::Remove(int32_t NumItems, const OleArray<int32_t>& ServerHandles,
                      OleArray<int32_t>& Errors)
{
    check("Remove");
    requireRange(NumItems, ServerHandles, Source);
    auto results = OleArray<int32_t>::withBounds(1, NumItems);
    for (int32_t i = 1; i <= NumItems; ++i)
        results[i] = m_items.erase(ServerHandles[i]) ? 0 : errors::OPC_E_INVALIDHANDLE;
    Errors = std::move(results);
}

void SimItems::Validate(int32_t NumItems, const OleArray<std::string>& ItemIDs,
                        OleArray<int32_t>& Errors, const OleArray<int16_t>& RequestedDataTypes)
{
    check("Validate");
    if (NumItems <= 0 || !ItemIDs.contains(1) || !ItemIDs.contains(NumItems))
        throw ComError(errors::E_INVALIDARG_, Source,
                       "The item IDs must run from 1 to " + std::to_string(NumItems));
    auto results = OleArray<int32_t>::withBounds(1, NumItems);
    for (int32_t i = 1; i <= NumItems; ++i) {
        const int16_t type = RequestedDataTypes.contains(i) ? RequestedDataTypes[i] : m_defaultType;
        // Validate only checks: it neither adds items nor consumes handles.
        results[i] = validate(ItemIDs[i], type, nullptr);
    }
    Errors = std::move(results);
}

void SimItems::forgetSent()
{
    // Clearing every sent reading makes each item due the next time dueForSend is asked.
    for (auto& [handle, item] : m_items)
        item->forgetSent();
}

}  // namespace tagwell
