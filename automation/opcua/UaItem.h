#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "automation/OPCItem.h"
#include "automation/opcua/UaNodeInfo.h"
#include "automation/opcua/UaSession.h"

namespace tagwell::opcua {

class UaGroup;
class UaItemFacts;

// One item of an OPC UA group: one monitored item of the group's
// subscription. Its ItemID is the node id text it was added with; Active is
// the monitoring mode (Reporting or Disabled); its canonical type comes from
// the node's DataType and ValueRank, and the requested type is converted
// locally. An item made by an add without a dead band learns its node's
// attributes after the add (see UaItemFacts); what needs them before then
// waits for them.
//
// Value is the item's current value. While the subscription delivers the
// item's changes (the item and its group active, a value delivered since they
// became so) that is the last value delivered, served without a round trip;
// otherwise nothing keeps a stored value current and Value reads the node
// from the device (MaxAge 0). Quality and TimeStamp are those of the last
// value received (a data change, a refresh or Value).
class UaItem : public OPCItem {
public:
    UaItem(std::shared_ptr<UaSession> session, std::weak_ptr<UaGroup> group, std::string itemId,
           UaNodeInfo info, int32_t clientHandle, int32_t serverHandle, bool active, int16_t requestedType);

    int32_t ClientHandle() override { return m_clientHandle; }
    void SetClientHandle(int32_t handle) override { m_clientHandle = handle; }
    int32_t ServerHandle() override { return m_serverHandle; }
    std::string AccessPath() override { return {}; }
    int32_t AccessRights() override { return facts().accessRights(); }
    std::string ItemID() override { return m_itemId; }
    bool IsActive() override { return m_active; }
    void SetIsActive(bool active) override;
    int16_t RequestedDataType() override { return m_requestedType; }
    void SetRequestedDataType(int16_t type) override;
    Variant Value() override;
    int32_t Quality() override { return m_quality; }
    double TimeStamp() override { return m_timestamp; }
    int16_t CanonicalDataType() override { return int16_t(facts().canonicalType()); }
    int16_t EUType() override;
    Variant EUInfo() override;
    std::shared_ptr<OPCGroup> Parent() override;
    void Write(const Variant& value) override;

    // For the group.
    const UaNodeInfo& info() const { return m_info; }
    // The node facts with its attributes, which are read first (together
    // with those of the other items of its add still lacking them) when they
    // are not known yet; throws ComError when that read fails.
    const UaNodeInfo& facts();
    // The attributes are read after the add by `read`; until it fills them
    // (learnFacts) they are not known.
    void awaitFacts(std::shared_ptr<UaItemFacts> read);
    bool factsKnown() const { return !m_factsRead; }
    // Takes the attributes (DataType, ValueRank, AccessLevel) of `read`.
    void learnFacts(const UaNodeInfo& read);
    // The node facts, for fetching what is not known yet (the analog ranges,
    // fetched when a dead band or the EU members first need them).
    UaNodeInfo& info() { return m_info; }
    int32_t serverHandle() const { return m_serverHandle; }
    bool active() const { return m_active; }
    void setMonitoredItemId(uint32_t id) { m_monitoredItemId = id; }
    uint32_t monitoredItemId() const { return m_monitoredItemId; }
    // Takes a value the server sent and keeps it in the requested type; a
    // value that cannot be given in that type is empty with quality Bad.
    void receive(const DataValue& value);
    // A value the subscription delivered: kept, and current from now on
    // while the item and its group stay active.
    void delivered(const DataValue& value);
    // The stored value no longer follows the server (the item or its group
    // was switched off or on; the next delivery makes it current again).
    void forgetDelivery() { m_delivering = false; }
    const Variant& value() const { return m_value; }
    // The OPC UA value to write for an automation value; throws ComError
    // (Type mismatch, Overflow) when it does not fit the node. The
    // attributes must be known (facts()).
    UaVariant toWrite(const Variant& value) const;

    // Whether an automation type can be requested at all.
    static bool isRequestableType(int16_t type);

private:
    std::shared_ptr<UaSession> m_session;
    std::weak_ptr<UaGroup> m_group;
    std::string m_itemId;
    UaNodeInfo m_info;
    std::shared_ptr<UaItemFacts> m_factsRead;  // while the attributes are not known
    int32_t m_clientHandle;
    int32_t m_serverHandle;
    bool m_active;
    int16_t m_requestedType;
    uint32_t m_monitoredItemId = 0;
    Variant m_value;
    int32_t m_quality = 0;
    double m_timestamp = 0;
    bool m_delivering = false;  // the subscription keeps m_value current
    bool m_hadDelivery = false;  // the subscription delivered a value

    bool servesDelivered() const;
    Variant readFromDevice();
};

}  // namespace tagwell::opcua
