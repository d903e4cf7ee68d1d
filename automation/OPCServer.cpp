/*
 * Wraps one ServerConnection obtained through an AutomationRegistry. Connect and ConnectByClassId
 * ask the registry for a connection, and adopt takes ownership of it and makes this object the
 * connection's event sink. The forwarding members go through connection(), which throws E_FAIL
 * while nothing has been adopted. The connection's events reach the private OPCServerEvents
 * overrides, which relay them to the sink the user set. Disconnect and the destructor detach this
 * object from the connection before dropping it.
 */
#include "automation/OPCServer.h"

#include "automation/AutomationRegistry.h"
#include "platform/ComError.h"

namespace tagwell {

// The reference binds to the given registry, or to the process-wide instance when none is given,
// so a given registry must outlive this object.
OPCServer::OPCServer(AutomationRegistry* registry)
    : m_registry(registry ? *registry : AutomationRegistry::instance())
{
}

OPCServer::~OPCServer()
{
    // Detaching first means nothing the connection raises while it is being destroyed can call
    // back into this object.
    if (m_connection)
        m_connection->setEventSink(nullptr);
}

OleArray<std::string> OPCServer::GetOPCServers(const std::string& Node)
{
    return m_registry.serverList(Node);
}

void OPCServer::adopt(std::unique_ptr<ServerConnection> connection)
{
    // adopt refuses a second connection itself, so the first one is never replaced silently.
    if (m_connection)
        throw ComError(errors::E_FAIL_, "OPCServer", "The server object is already connected");
    m_connection = std::move(connection);
    m_connection->setEventSink(this);
}

void OPCServer::Connect(const std::string& ProgID, const std::string& Node)
{
    // Checking before asking the registry avoids opening a connection to a server only to refuse
    // it afterwards.
    if (m_connection)
        throw ComError(errors::E_FAIL_, "OPCServer", "The server object is already connected");
    adopt(m_registry.connect(ProgID, Node));
}

void OPCServer::ConnectByClassId(const std::string& ClassID, const std::string& Node)
{
    if (m_connection)
        throw ComError(errors::E_FAIL_, "OPCServer", "The server object is already connected");
    adopt(m_registry.connectByClassId(ClassID, Node));
}

void OPCServer::Disconnect()
{
    // connection() throws when not connected. If the server's Disconnect throws, the connection
    // stays adopted and attached.
    connection().Disconnect();
    // The sink is cleared before reset so the dying connection cannot reach this object.
    m_connection->setEventSink(nullptr);
    m_connection.reset();
}

ServerConnection& OPCServer::connection()
{
    // This is the single not-connected check behind every forwarding member below.
    if (!m_connection)
        throw ComError(errors::E_FAIL_, "OPCServer", "The server object is not connected");
    return *m_connection;
}

std::shared_ptr<tagwell::OPCGroups> OPCServer::OPCGroups() { return connection().OPCGroups(); }
std::shared_ptr<OPCBrowser> OPCServer::CreateBrowser() { return connection().CreateBrowser(); }
double OPCServer::StartTime() { return connection().StartTime(); }
double OPCServer::CurrentTime() { return connection().CurrentTime(); }
double OPCServer::LastUpdateTime() { return connection().LastUpdateTime(); }
int16_t OPCServer::MajorVersion() { return connection().MajorVersion(); }
int16_t OPCServer::MinorVersion() { return connection().MinorVersion(); }
int16_t OPCServer::BuildNumber() { return connection().BuildNumber(); }
std::string OPCServer::VendorInfo() { return connection().VendorInfo(); }
int32_t OPCServer::ServerState() { return connection().ServerState(); }
// ServerName and ServerNode answer with empty text rather than throwing while not connected.
std::string OPCServer::ServerName() { return m_connection ? m_connection->ServerName() : std::string(); }
std::string OPCServer::ServerNode() { return m_connection ? m_connection->ServerNode() : std::string(); }

void OPCServer::QueryAvailableProperties(const std::string& ItemID, int32_t& Count,
                                         OleArray<int32_t>& PropertyIDs,
                                         OleArray<std::string>& Descriptions,
                                         OleArray<int16_t>& DataTypes)
{
    connection().QueryAvailableProperties(ItemID, Count, PropertyIDs, Descriptions, DataTypes);
}

void OPCServer::GetItemProperties(const std::string& ItemID, int32_t Count,
                                  const OleArray<int32_t>& PropertyIDs,
                                  OleArray<Variant>& PropertyValues, OleArray<int32_t>& Errors)
{
    connection().GetItemProperties(ItemID, Count, PropertyIDs, PropertyValues, Errors);
}

void OPCServer::ServerShutDown(const std::string& Reason)
{
    // Events arriving while no user sink is set are dropped.
    if (m_sink)
        m_sink->ServerShutDown(Reason);
}

void OPCServer::ConnectionLost(const std::string& Reason)
{
    if (m_sink)
        m_sink->ConnectionLost(Reason);
}

}  // namespace tagwell
