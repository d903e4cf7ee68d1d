/*
 * Keeps the state shared by one connection and turns failures into ComError: fail and
 * requireConnected throw. On a shutdown notice or a loss, the session marks itself lost and
 * notifies the sink at most once, until resumed clears both flags.
 */
#include "automation/opcua/UaSession.h"

#include "automation/OPCServerEvents.h"

#include <utility>

namespace tagwell::opcua {

UaSession::UaSession(std::string serverName, std::string endpointUrl, std::chrono::milliseconds timeout)
    : m_serverName(std::move(serverName)),
      m_endpointUrl(std::move(endpointUrl)),
      m_timeout(timeout),
      m_client(std::make_unique<UaClient>(ClientSettings{}))
{
}

UaSession::~UaSession() = default;

void UaSession::fail(const std::string& operation, StatusCode status, const std::string& error) const
{
    std::string description = operation + " failed: " + status.name();
    if (!error.empty())
        description += " (" + error + ")";
    throw ComError(UaValues::callError(status), "OPC UA", description);
}

void UaSession::requireConnected(const char* source) const
{
    // m_lost is checked as well as the client state, so a loss reported before the client notices
    // still fails calls.
    if (m_lost || m_client->state() != UaClient::State::Connected)
        throw ComError(errors::RPC_S_SERVER_UNAVAILABLE_, source,
                       "The connection to " + m_endpointUrl + " was lost");
}

void UaSession::setStatus(const ServerStatus& status)
{
    m_status = status;
    m_hasStatus = true;
}

void UaSession::shutDown(const std::string& reason) { raiseLoss(&OPCServerEvents::ServerShutDown, reason); }

void UaSession::lose(const std::string& reason) { raiseLoss(&OPCServerEvents::ConnectionLost, reason); }

void UaSession::raiseLoss(void (OPCServerEvents::*event)(const std::string&), std::string reason)
{
    m_lost = true;
    // m_lost is set on every call, but only the first call since construction or resumed reaches
    // the sink.
    if (std::exchange(m_lossRaised, true))
        return;
    // The sink may release the connection (and this session with it).
    auto self = shared_from_this();
    if (OPCServerEvents* sink = m_sink)
        (sink->*event)(reason);
}

void UaSession::resumed()
{
    m_lost = false;
    m_lossRaised = false;
}

}  // namespace tagwell::opcua
