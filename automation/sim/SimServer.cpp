/*
 * Implements the server state shared by every connection to one simulated server: the address
 * space filled from the catalog at construction, the state number, client and test writes to tags,
 * and the list of connection slots for notices. The server keeps only weak references to the slots
 * and prunes the expired ones before it counts or notifies. Shutdown and drop notices are posted
 * to the dispatcher instead of being called directly, and each posted call checks again that its
 * slot is alive and points at a sink.
 */
#include "automation/sim/SimServer.h"

#include <algorithm>

#include "automation/sim/SimCatalog.h"
#include "platform/ComError.h"
#include "platform/Dispatcher.h"

namespace tagwell {

namespace {
constexpr const char* Source = "OPCServer";
}

SimServer::SimServer(SimServerIdentity identity, std::string nodeName)
    : m_identity(std::move(identity)),
      m_nodeName(std::move(nodeName)),
      m_startTime(Dispatcher::current().currentDate()),
      m_space(m_identity.organization, m_startTime)
{
    // Member order matters here: m_identity and m_startTime are declared before m_space, so both
    // are set by the time the address space is built from them.
    SimCatalog::populate(m_space);
}

void SimServer::setServerState(int32_t state)
{
    if (state < StateFirst || state > StateLast)
        throw ComError(errors::E_INVALIDARG_, Source,
                       "A server state runs from 1 to 6, not " + std::to_string(state));
    m_state = state;
}

SimTag& SimServer::tag(const std::string& itemId)
{
    if (SimTag* found = m_space.find(itemId))
        return *found;
    throw ComError(errors::OPC_E_UNKNOWNITEMID, Source, "Unknown item ID '" + itemId + "'");
}

void SimServer::addGeneratedTags(const std::string& prefix, int32_t count, SimSignal signal)
{
    m_space.addGeneratedTags(prefix, count, signal);
}

void SimServer::setTagQuality(const std::string& itemId, int32_t quality)
{
    tag(itemId).setQuality(quality);
}

void SimServer::setTagValue(const std::string& itemId, const Variant& value)
{
    SimTag& target = tag(itemId);
    // Unlike write, this skips the access and empty checks, lets a conversion ComError propagate,
    // and turns a generated tag static through store.
    target.store(value.convertTo(target.canonicalType()), Dispatcher::current().currentDate());
}

int32_t SimServer::write(SimTag& tag, const Variant& value)
{
    if (!tag.isWritable())
        return errors::OPC_E_BADRIGHTS;
    // Empty and null values are refused before any conversion is attempted.
    if (value.isEmpty() || value.isNull())
        return errors::OPC_E_BADTYPE;
    Variant converted;
    try {
        converted = value.convertTo(tag.canonicalType());
    } catch (const ComError& e) {
        // An overflow during conversion is reported as OPC_E_RANGE and every other conversion
        // failure as OPC_E_BADTYPE. The tag is stored only after a successful conversion.
        return e.number() == errors::Overflow ? errors::OPC_E_RANGE : errors::OPC_E_BADTYPE;
    }
    tag.store(converted, Dispatcher::current().currentDate());
    return 0;
}

void SimServer::registerConnection(const EventSlot& slot)
{
    // Pruning on each registration keeps the list from filling up with the slots of closed
    // connections.
    pruneConnections();
    m_connections.push_back(slot);
}

void SimServer::pruneConnections()
{
    std::erase_if(m_connections, [](const auto& slot) { return slot.expired(); });
}

int32_t SimServer::connectionCount()
{
    pruneConnections();
    return int32_t(m_connections.size());
}

void SimServer::shutdown(const std::string& reason)
{
    pruneConnections();
    for (const auto& weakSlot : m_connections) {
        // The lambda copies the weak slot and the reason, so the notice arrives after this call
        // returns. It is skipped if the connection has gone or has cleared its sink in the
        // meantime.
        Dispatcher::current().post([weakSlot, reason] {
            if (auto slot = weakSlot.lock(); slot && *slot)
                (*slot)->ServerShutDown(reason);
        });
    }
}

}  // namespace tagwell

namespace tagwell {

void SimServer::dropConnections(const std::string& reason)
{
    // The count rises before the notices are posted, so a connection that checks dropCount while
    // handling its notice already sees the drop.
    ++m_drops;
    pruneConnections();
    for (const auto& weakSlot : m_connections) {
        Dispatcher::current().post([weakSlot, reason] {
            if (auto slot = weakSlot.lock(); slot && *slot)
                (*slot)->ConnectionLost(reason);
        });
    }
}

}  // namespace tagwell
