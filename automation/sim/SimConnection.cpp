/*
 * Implements a client connection to a simulated server as a thin layer over a shared SimServer.
 * Every public member first runs check, which refuses the call once Disconnect ran, or when the
 * server's drop counter has moved since construction, or when an injected fault is due; only then
 * does it read the server or the dispatcher. The constructor hands a shared event slot to the
 * server, and setEventSink later writes the client's sink into it. Disconnect empties and releases
 * that slot and closes the group collection, which the destructor also does.
 */
#include "automation/sim/SimConnection.h"

#include "automation/sim/SimBrowser.h"
#include "automation/sim/SimGroups.h"
#include "automation/sim/SimProperties.h"
#include "platform/ComError.h"
#include "platform/Dispatcher.h"

namespace tagwell {

namespace {
// Source name in every ComError raised here, and the object name under which faults are looked up
// and calls counted.
constexpr const char* Source = "OPCServer";
}

// Snapshots the server's drop count, so check reacts only to a drop after this connection was
// made.
SimConnection::SimConnection(std::shared_ptr<SimServer> server)
    : m_server(std::move(server)),
      m_groups(std::make_shared<SimGroups>(m_server)),
      m_slot(std::make_shared<OPCServerEvents*>(nullptr)),
      m_dropsAtStart(m_server->dropCount())
{
    // The slot is handed over once; setEventSink and Disconnect change only what it points to and
    // never register again.
    m_server->registerConnection(m_slot);
}

// Closes the groups without check, so a disconnected or dropped connection still stops its groups
// when destroyed.
SimConnection::~SimConnection() { m_groups->closeAll(); }

void SimConnection::check(const char* member)
{
    // Disconnected comes before lost, and faults and call counting are reached only by a call that
    // passed both tests.
    if (!m_connected)
        throw ComError(errors::E_FAIL_, Source, "The server is disconnected");
    // Example: the count was 0 at construction and reads 1 now, so every call, Disconnect
    // included, throws from here on.
    if (m_server->dropCount() != m_dropsAtStart)
        throw ComError(errors::RPC_S_SERVER_UNAVAILABLE_, Source,
                       "The connection to the server was lost");
    m_server->faults().check(Source, member);
}

void SimConnection::Disconnect()
{
    // Because Disconnect goes through check, a second Disconnect throws E_FAIL and nothing is
    // closed twice.
    check("Disconnect");
    m_groups->closeAll();
    *m_slot = nullptr;
    // After the reset setEventSink finds no slot and does nothing.
    m_slot.reset();
    m_connected = false;
}

std::shared_ptr<OPCGroups> SimConnection::OPCGroups()
{
    check("OPCGroups");
    return m_groups;
}

std::shared_ptr<OPCBrowser> SimConnection::CreateBrowser()
{
    check("CreateBrowser");
    // Returns null rather than throwing when the server offers no browser.
    if (!m_server->offersBrowser())
        return nullptr;
    return std::make_shared<SimBrowser>(m_server);
}

double SimConnection::StartTime() { check("StartTime"); return m_server->startTime(); }

double SimConnection::CurrentTime()
{
    check("CurrentTime");
    // Taken from the current dispatcher's clock rather than the server.
    return Dispatcher::current().currentDate();
}

double SimConnection::LastUpdateTime() { check("LastUpdateTime"); return m_server->lastUpdateTime(); }
// The version numbers are SimServer constants; only check can make these calls fail.
int16_t SimConnection::MajorVersion() { check("MajorVersion"); return SimServer::Major; }
int16_t SimConnection::MinorVersion() { check("MinorVersion"); return SimServer::Minor; }
int16_t SimConnection::BuildNumber() { check("BuildNumber"); return SimServer::Build; }
std::string SimConnection::VendorInfo() { check("VendorInfo"); return m_server->vendorInfo(); }
int32_t SimConnection::ServerState() { check("ServerState"); return m_server->serverState(); }
std::string SimConnection::ServerName() { check("ServerName"); return m_server->progId(); }
std::string SimConnection::ServerNode() { check("ServerNode"); return m_server->nodeName(); }

void SimConnection::QueryAvailableProperties(const std::string& ItemID, int32_t& Count,
                                             OleArray<int32_t>& PropertyIDs,
                                             OleArray<std::string>& Descriptions,
                                             OleArray<int16_t>& DataTypes)
{
    check("QueryAvailableProperties");
    const auto list = SimProperties::available(m_server->tag(ItemID));
    // Lower bound 1 and no elements; append grows them, so an item with no properties yields Count
    // 0 and three empty arrays.
    OleArray<int32_t> ids(1, {});
    OleArray<std::string> descriptions(1, {});
    OleArray<int16_t> types(1, {});
    for (const auto& info : list) {
        ids.append(info.id);
        descriptions.append(info.description);
        types.append(info.dataType);
    }
    // The outputs are assigned only after all three arrays are built, so a call that throws
    // earlier leaves the caller's arrays as they were.
    Count = int32_t(list.size());
    PropertyIDs = std::move(ids);
    Descriptions = std::move(descriptions);
    DataTypes = std::move(types);
}

void SimConnection::GetItemProperties(const std::string& ItemID, int32_t Count,
                                      const OleArray<int32_t>& PropertyIDs,
                                      OleArray<Variant>& PropertyValues, OleArray<int32_t>& Errors)
{
    check("GetItemProperties");
    const SimTag& tag = m_server->tag(ItemID);
    // Example: Count 3 needs PropertyIDs to hold indices 1 and 3; Count 0, or bounds 1..2, fails
    // here.
    if (Count <= 0 || !PropertyIDs.contains(1) || !PropertyIDs.contains(Count))
        throw ComError(errors::E_INVALIDARG_, Source,
                       "The property IDs must run from 1 to " + std::to_string(Count));
    auto values = OleArray<Variant>::withBounds(1, Count);
    auto results = OleArray<int32_t>::withBounds(1, Count);
    // Read once, so every property of one call sees the same instant.
    const auto now = Dispatcher::current().now();
    const double date = Dispatcher::current().currentDate();
    for (int32_t i = 1; i <= Count; ++i) {
        // Each property's outcome lands in Errors at the same index as its value.
        auto reading = SimProperties::read(tag, PropertyIDs[i], now, date);
        values[i] = std::move(reading.value);
        results[i] = reading.error;
    }
    PropertyValues = std::move(values);
    Errors = std::move(results);
}

void SimConnection::setEventSink(OPCServerEvents* sink)
{
    if (m_slot)
        *m_slot = sink;
}

}  // namespace tagwell
