/*
 * Implements one client-facing item over a simulated tag. Every automation member first passes
 * check, which lets the server's injected faults fail the call by member name. The group drives
 * updates through sample, cached, dueForSend, markSent and delivered. A sample reads the tag at
 * the dispatcher's current time, dueForSend compares it with the last reading sent, and delivered
 * converts it to the requested type. Changing the active state or the requested type clears the
 * sent reading, so the next update always reports the item.
 */
#include "automation/sim/SimItem.h"

#include <cmath>

#include "automation/sim/SimGroup.h"
#include "automation/sim/SimProperties.h"
#include "automation/sim/SimServer.h"
#include "platform/ComError.h"
#include "platform/Dispatcher.h"

namespace tagwell {

namespace {
// Names this object in every ComError and in each fault check of this file.
constexpr const char* Source = "OPCItem";
// The quality that delivered reports when a value will not convert to the requested type.
constexpr int32_t QualityBad = 0;

// Any other type code is refused before a conversion is even tried, and vtEmpty is accepted only
// without the array flag.
bool isSupportedType(int16_t type)
{
    // Masking off the array flag makes an array of vtI4 land in the same case as a scalar vtI4.
    switch (uint16_t(type) & ~vtArray) {
    case vtEmpty: return (uint16_t(type) & vtArray) == 0;
    case vtI2: case vtI4: case vtR4: case vtR8: case vtDate: case vtString: case vtBool:
    case vtI1: case vtUI1: case vtUI2: case vtUI4: case vtI8: case vtUI8:
        return true;
    default: return false;
    }
}
}  // namespace

SimItem::SimItem(std::shared_ptr<SimServer> server, std::weak_ptr<SimGroup> group, SimTag& tag,
                 std::string itemId, int32_t clientHandle, int32_t serverHandle, bool active,
                 int16_t requestedType)
    : m_server(std::move(server)),
      m_group(std::move(group)),
      m_tag(tag),
      m_itemId(std::move(itemId)),
      m_clientHandle(clientHandle),
      m_serverHandle(serverHandle),
      m_active(active),
      m_requestedType(requestedType)
{
}

void SimItem::check(const char* member) { m_server->faults().check(Source, member); }

int32_t SimItem::typeError(const SimTag& tag, int16_t requestedType)
{
    if (!isSupportedType(requestedType))
        return errors::OPC_E_BADTYPE;
    // A real conversion of the tag's current value is tried, so a supported type can still be
    // refused when this particular value will not convert. For a changing signal, the result
    // depends on the moment of the call.
    try {
        tag.valueAt(Dispatcher::current().now()).convertTo(uint16_t(requestedType));
    } catch (const ComError&) {
        return errors::OPC_E_BADTYPE;
    }
    return 0;
}

int32_t SimItem::ClientHandle() { check("ClientHandle"); return m_clientHandle; }

void SimItem::SetClientHandle(int32_t handle)
{
    check("ClientHandle");
    m_clientHandle = handle;
}
int32_t SimItem::ServerHandle() { check("ServerHandle"); return m_serverHandle; }
std::string SimItem::AccessPath() { check("AccessPath"); return {}; }
int32_t SimItem::AccessRights() { check("AccessRights"); return m_tag.accessRights(); }
std::string SimItem::ItemID() { check("ItemID"); return m_itemId; }
bool SimItem::IsActive() { check("IsActive"); return m_active; }

void SimItem::SetIsActive(bool active)
{
    check("IsActive");
    if (active && !m_active)
        forgetSent();  // a newly active item reports its value on the next update
    m_active = active;
}

int16_t SimItem::RequestedDataType() { check("RequestedDataType"); return m_requestedType; }

void SimItem::SetRequestedDataType(int16_t type)
{
    check("RequestedDataType");
    // The type is checked against the current value before anything changes, so a refused type
    // leaves the old type and the sent reading in place.
    if (const int32_t error = typeError(m_tag, type))
        throw ComError(error, Source, "The item cannot be read as type " + std::to_string(type));
    m_requestedType = type;
    // Forgetting the sent reading makes the next update report the value in its new type, even
    // when the value itself is unchanged.
    forgetSent();
}

bool SimItem::readable() const { return m_tag.isReadable(); }

SimItem::Reading SimItem::readNow() const
{
    // The value is taken at the dispatcher's now, while the timestamp uses the automation date. A
    // static tag replaces that date with the time it was last stored.
    const double date = Dispatcher::current().currentDate();
    return Reading{m_tag.valueAt(Dispatcher::current().now()), m_tag.quality(),
                   m_tag.timestampAt(date)};
}

Variant SimItem::Value()
{
    check("Value");
    if (!readable())
        throw ComError(errors::OPC_E_BADRIGHTS, Source, "The item '" + m_itemId + "' is write-only");
    // Value reports no quality, so the bad quality that delivered sets on a failed conversion is
    // dropped and only the empty Variant shows it. The read leaves the cache and the sent reading
    // untouched.
    int32_t quality = 0;
    return delivered(readNow(), quality);
}

int32_t SimItem::Quality() { check("Quality"); return m_tag.quality(); }

double SimItem::TimeStamp()
{
    check("TimeStamp");
    return m_tag.timestampAt(Dispatcher::current().currentDate());
}

int16_t SimItem::CanonicalDataType() { check("CanonicalDataType"); return int16_t(m_tag.canonicalType()); }
int16_t SimItem::EUType() { check("EUType"); return SimProperties::euType(m_tag); }
Variant SimItem::EUInfo() { check("EUInfo"); return SimProperties::euInfo(m_tag); }

std::shared_ptr<OPCGroup> SimItem::Parent()
{
    check("Parent");
    // Once the group is destroyed or closed, Parent returns null rather than throwing.
    auto group = m_group.lock();
    return group && !group->isClosed() ? group : nullptr;
}

void SimItem::Write(const Variant& value)
{
    check("Write");
    // Every access and conversion check happens in SimServer::write, and a nonzero result becomes
    // the number of the ComError.
    if (const int32_t error = m_server->write(m_tag, value))
        throw ComError(error, Source, "The value could not be written to '" + m_itemId + "'");
}

const SimItem::Reading& SimItem::sample()
{
    // Each sample overwrites the cache, while cached reuses it, so reads between samples see the
    // same reading.
    m_cache = readNow();
    return *m_cache;
}

const SimItem::Reading& SimItem::cached() { return m_cache ? *m_cache : sample(); }

bool SimItem::dueForSend(const Reading& reading, float deadbandPercent) const
{
    // An item that has sent nothing yet is always due, and so is any change of quality.
    if (!m_sent || reading.quality != m_sent->quality)
        return true;
    const auto& range = m_tag.euRange();
    // The dead band applies only when it is positive, the tag has an EU range with a positive
    // span, and both readings are numeric. With a span of 200 and 2.5 percent the threshold is 5,
    // so a move from 10 to 14 is held back and a move from 10 to 15.1 is sent.
    if (deadbandPercent > 0 && range && range->span() > 0 && reading.value.isNumeric()
        && m_sent->value.isNumeric()) {
        const double threshold = range->span() * double(deadbandPercent) / 100.0;
        return std::abs(reading.value.toR8() - m_sent->value.toR8()) > threshold;
    }
    // In every other case, any inequality makes the reading due, including for strings, arrays and
    // tags without a range.
    return !(reading.value == m_sent->value);
}

void SimItem::markSent(const Reading& reading) { m_sent = reading; }

Variant SimItem::delivered(const Reading& reading, int32_t& quality) const
{
    // Quality is set before the conversion, so on success it holds the reading's own quality.
    quality = reading.quality;
    try {
        return reading.value.convertTo(uint16_t(m_requestedType));
    } catch (const ComError&) {
        quality = QualityBad;
        return Variant();
    }
}

}  // namespace tagwell
