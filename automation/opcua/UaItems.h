#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "automation/OPCItems.h"
#include "automation/opcua/UaItem.h"
#include "automation/opcua/UaSession.h"

namespace tagwell::opcua {

class UaGroup;

// The items of one OPC UA group. Adding items costs a few calls however
// many are added (the client splits each by the server's operation limits):
// without a dead band the add waits for one CreateMonitoredItems only, and
// one Read of the items' attributes follows without being waited for (see
// UaItemFacts); when the group has a dead band, a Read of the attributes
// comes first, then one TranslateBrowsePaths and one Read for the EURange of
// analog items, then the CreateMonitoredItems (otherwise the ranges are
// fetched when first needed). An item ID that is no node id text gives
// OPC_E_INVALIDITEMID, a node the server does not have (or that has no
// value) OPC_E_UNKNOWNITEMID, a requested type that cannot be given
// OPC_E_BADTYPE.
class UaItems : public OPCItems {
public:
    // Server handles start well away from the small numbers clients use for
    // their own handles.
    static constexpr int32_t FirstServerHandle = 2'000'001;

    UaItems(std::shared_ptr<UaSession> session, std::weak_ptr<UaGroup> group);

    int16_t DefaultRequestedDataType() override { return m_defaultType; }
    void SetDefaultRequestedDataType(int16_t type) override;
    bool DefaultIsActive() override { return m_defaultActive; }
    void SetDefaultIsActive(bool active) override { m_defaultActive = active; }
    int32_t Count() override { return int32_t(m_items.size()); }

    std::shared_ptr<OPCItem> AddItem(const std::string& ItemID, int32_t ClientHandle) override;
    void AddItems(int32_t NumItems, const OleArray<std::string>& ItemIDs, const OleArray<int32_t>& ClientHandles,
                  OleArray<int32_t>& ServerHandles, OleArray<int32_t>& Errors,
                  const OleArray<int16_t>& RequestedDataTypes) override;
    std::shared_ptr<OPCItem> GetOPCItem(int32_t ServerHandle) override;
    void Remove(int32_t NumItems, const OleArray<int32_t>& ServerHandles, OleArray<int32_t>& Errors) override;
    void Validate(int32_t NumItems, const OleArray<std::string>& ItemIDs, OleArray<int32_t>& Errors,
                  const OleArray<int16_t>& RequestedDataTypes) override;

    // For the group: items by server handle (the monitored items' client
    // handle), in the order they were added.
    UaItem* find(int32_t serverHandle) const;
    const std::map<int32_t, std::shared_ptr<UaItem>>& all() const { return m_items; }
    void clear() { m_items.clear(); }
    // The group's subscription was made anew: every item becomes one of its
    // monitored items again, in one call. Returns how many the server
    // refused; those keep no monitored item.
    size_t monitorAgain(UaGroup& owner);

private:
    // The nodes of the item IDs that parse and ask for a type that can be
    // given, with their rows (0-based) in the automation arrays.
    struct Parsed {
        std::vector<NodeId> nodes;
        std::vector<size_t> rows;
    };

    std::shared_ptr<UaGroup> group() const;
    // errors(i) is set for the IDs that fail.
    Parsed parse(int32_t count, const OleArray<std::string>& itemIds, const OleArray<int16_t>& types,
                 std::vector<int32_t>& errors) const;
    static std::vector<MonitoredItemCreateRequest> requestsFor(const UaGroup& owner,
                                                               const std::vector<UaItem*>& items);
    // Both return one result per item (a failed status for an item that got
    // no monitored item) and throw ComError when a call fails as a whole.
    // The first reads the attributes and ranges into the items' node facts,
    // then monitors the variables among the items; the second only monitors.
    std::vector<MonitoredItemCreateResult> inspectThenMonitor(const UaGroup& owner,
                                                              const std::vector<std::shared_ptr<UaItem>>& items);
    std::vector<MonitoredItemCreateResult> monitor(const UaGroup& owner,
                                                   const std::vector<std::shared_ptr<UaItem>>& items);
    // The nodes of the item IDs and what the server says about them;
    // errors(i) is set for the IDs that fail.
    std::vector<UaNodeInfo> inspect(int32_t count, const OleArray<std::string>& itemIds,
                                    const OleArray<int16_t>& types, std::vector<int32_t>& errors,
                                    bool full);

    std::shared_ptr<UaSession> m_session;
    std::weak_ptr<UaGroup> m_group;
    int16_t m_defaultType = vtEmpty;
    bool m_defaultActive = true;
    int32_t m_nextHandle = FirstServerHandle;
    std::map<int32_t, std::shared_ptr<UaItem>> m_items;
};

}  // namespace tagwell::opcua
