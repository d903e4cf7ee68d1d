/*
 * Implements one automation item on top of one monitored item of its group's subscription. Values
 * enter through receive(), which converts them to the requested type; they arrive either from the
 * subscription (delivered) or from a direct Read (readFromDevice), and Value() uses
 * servesDelivered() to choose between them. Node attributes may still be pending in a shared
 * UaItemFacts held in m_factsRead: facts() completes that read on demand, and learnFacts() clears
 * the pointer once they arrive. Calls that act on the server reach the group through a weak
 * pointer and throw once the group is gone.
 */
#include "automation/opcua/UaItem.h"

#include "automation/opcua/UaGroup.h"
#include "automation/opcua/UaItemFacts.h"

namespace tagwell::opcua {

namespace {
constexpr const char* Source = "OPCItem";
// Quality given to a value that arrived but could not be converted to the requested type.
constexpr int32_t QualityBad = 0;
}  // namespace

UaItem::UaItem(std::shared_ptr<UaSession> session, std::weak_ptr<UaGroup> group, std::string itemId,
               UaNodeInfo info, int32_t clientHandle, int32_t serverHandle, bool active, int16_t requestedType)
    : m_session(std::move(session)),
      m_group(std::move(group)),
      m_itemId(std::move(itemId)),
      m_info(std::move(info)),
      m_clientHandle(clientHandle),
      m_serverHandle(serverHandle),
      m_active(active),
      m_requestedType(requestedType)
{
}

bool UaItem::isRequestableType(int16_t type)
{
    // Masking off the array flag judges an array type like its element type, so an array of vtR8
    // is accepted just as vtR8 is.
    switch (uint16_t(type) & ~vtArray) {
    // vtEmpty alone means no conversion and is accepted; an array of empty is refused.
    case vtEmpty: return (uint16_t(type) & vtArray) == 0;
    case vtBool: case vtI1: case vtUI1: case vtI2: case vtUI2: case vtI4: case vtUI4: case vtI8: case vtUI8:
    case vtR4: case vtR8: case vtDate: case vtString:
        return true;
    default: return false;
    }
}

const UaNodeInfo& UaItem::facts()
{
    // The local copy keeps the reader alive while complete() runs, because learnFacts() resets
    // m_factsRead during that call. complete() reads for every item of the add that still lacks
    // attributes, not only this one.
    if (auto read = m_factsRead) {
        m_session->requireConnected(Source);
        read->complete();
    }
    // Only a node read with a good status whose DataType is not yet in the known ancestry goes
    // through the session's type resolution, which updates m_info in place.
    if (m_info.status.isGood() && !DataTypeAncestry::known(m_info.dataType))
        m_session->dataTypes().resolve(*m_session, {&m_info});
    return m_info;
}

void UaItem::awaitFacts(std::shared_ptr<UaItemFacts> read) { m_factsRead = std::move(read); }

void UaItem::learnFacts(const UaNodeInfo& read)
{
    // Only these three attributes are taken; the node id, status and analog ranges already in
    // m_info stay as they are.
    m_info.dataType = read.dataType;
    m_info.valueRank = read.valueRank;
    m_info.accessLevel = read.accessLevel;
    // Makes factsKnown() true and drops this item's share of the reader.
    m_factsRead.reset();
}

void UaItem::SetIsActive(bool active)
{
    auto group = m_group.lock();
    if (!group)
        throw ComError(errors::E_FAIL_, Source, "The group of this item was removed");
    // The monitoring mode changes on the server first; if that throws, m_active and the delivery
    // state stay unchanged.
    group->setMonitoring({this}, active);
    // Only a real change invalidates the stored value; setting the current state again keeps
    // serving deliveries.
    if (active != m_active)
        forgetDelivery();
    m_active = active;
}

void UaItem::SetRequestedDataType(int16_t type)
{
    if (!isRequestableType(type))
        throw ComError(errors::OPC_E_BADTYPE, Source, "The type cannot be requested");
    m_requestedType = type;
}

void UaItem::receive(const DataValue& value)
{
    // Quality and timestamp are set before the conversion, so a failed conversion keeps the server
    // timestamp and only the value and quality change.
    m_quality = UaValues::quality(value.statusOrGood());
    m_timestamp = UaValues::timestamp(value);
    m_value = value.value ? UaValues::toVariant(*value.value) : Variant();
    // With no requested type, or an empty value, the value stays in the type the server sent.
    if (m_requestedType == vtEmpty || m_value.isEmpty())
        return;
    try {
        m_value = m_value.convertTo(uint16_t(m_requestedType));
    } catch (const ComError&) {
        m_value = Variant();
        m_quality = QualityBad;
    }
}

void UaItem::delivered(const DataValue& value)
{
    receive(value);
    // Only the first delivery counts toward the reader's countdown, so an item that changes often
    // cannot send the Read for the whole add early.
    if (!m_hadDelivery) {
        m_hadDelivery = true;
        if (auto read = m_factsRead)
            read->firstValueArrived();
    }
    auto group = m_group.lock();
    // The stored value counts as current only if the item and its group were both active when it
    // arrived.
    m_delivering = m_active && group && group->IsActive();
}

bool UaItem::servesDelivered() const
{
    // Group state is checked again at read time because the group may have been closed or
    // deactivated since the delivery.
    if (!m_delivering || !m_active)
        return false;
    auto group = m_group.lock();
    return group && !group->closed() && group->IsActive();
}

Variant UaItem::Value()
{
    m_session->requireConnected(Source);
    if (servesDelivered())
        return m_value;
    return readFromDevice();
}

Variant UaItem::readFromDevice()
{
    // MaxAge 0 asks the server for a fresh device value rather than a cached one.
    const auto values = m_session->call<std::vector<DataValue>>("Read", [&](auto done) {
        m_session->client().read({readOf(m_info.nodeId)}, 0, TimestampsToReturn::Both, done);
    });
    if (values.size() != 1)
        throw ComError(errors::E_FAIL_, Source, "The server answered the read of one value with " +
                                                    std::to_string(values.size()));
    // An error status throws only when no value came with it; a value with a non-good status is
    // still taken, and its quality records that status.
    if (const int32_t error = UaValues::itemError(values.front().statusOrGood());
        error != 0 && !values.front().value)
        throw ComError(error, Source, "Reading '" + m_itemId + "' failed: " + values.front().statusOrGood().name());
    // Quality and TimeStamp now describe this read rather than the last delivery.
    receive(values.front());
    return m_value;
}

int16_t UaItem::EUType()
{
    // Ranges are fetched only while rangesFetched is false; a node with an EURange reports 1, any
    // other node reports 0.
    if (!m_info.rangesFetched) {
        m_session->requireConnected(Source);
        UaNodeInfo::fetchRanges(*m_session, {&m_info});
    }
    return m_info.euRange ? 1 : 0;
}

Variant UaItem::EUInfo()
{
    if (EUType() == 0)
        return Variant();
    // Two R8 elements: the low limit first, then the high limit.
    return Variant::array(vtR8, {Variant(m_info.euRange->low), Variant(m_info.euRange->high)});
}

std::shared_ptr<OPCGroup> UaItem::Parent() { return m_group.lock(); }

UaVariant UaItem::toWrite(const Variant& value) const
{
    // Uses the DataType and ValueRank from m_info without fetching them; this method is const, so
    // facts() must have run first.
    return UaValues::fromVariant(value, UaValues::builtinOf(m_info.dataType), m_info.valueRank);
}

void UaItem::Write(const Variant& value)
{
    auto group = m_group.lock();
    if (!group)
        throw ComError(errors::E_FAIL_, Source, "The group of this item was removed");
    OleArray<int32_t> errs;
    // Routed through the group's SyncWrite as one-based arrays of one element; the error at index
    // 1 is checked only if the group filled it.
    group->SyncWrite(1, OleArray<int32_t>::oneBased({m_serverHandle}), OleArray<Variant>::oneBased({value}), errs);
    if (errs.contains(1) && errs[1] != 0)
        throw ComError(errs[1], Source, "Writing '" + m_itemId + "' was refused");
}

}  // namespace tagwell::opcua
