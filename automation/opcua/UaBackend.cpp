#include "automation/opcua/UaBackend.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

#include "automation/opcua/EndpointUrl.h"
#include "automation/opcua/UaConnection.h"
#include "platform/ComError.h"
#include "platform/ComputerName.h"
#include "platform/TextCase.h"

namespace tagwell::opcua {

namespace {

constexpr const char* Source = "OPCServer";
// Discovery answers quickly or not at all; a server list waits no longer.
constexpr std::chrono::milliseconds DiscoveryTimeout{3000};

bool isLocal(const std::string& node)
{
    return node.empty() || ComputerName::isThisComputer(node);
}

// A discovery server may list itself and clients that registered with it:
// neither serves items.
bool servesItems(ApplicationType type)
{
    return type == ApplicationType::Server || type == ApplicationType::ClientAndServer;
}

// A class identifier of its own for every ProgID: a hash of its text in the
// shape of a GUID.
std::string classIdFor(const std::string& progId)
{
    uint64_t a = 14695981039346656037ull;
    uint64_t b = 1099511628211ull;
    for (unsigned char c : TextCase::lower(progId)) {
        a = (a ^ c) * 1099511628211ull;
        b = (b + c) * 6364136223846793005ull + 1442695040888963407ull;
    }
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", unsigned(a >> 32), unsigned(a >> 16) & 0xFFFF,
                  unsigned(a) & 0xFFFF, unsigned(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return text;
}

// A discovered server's URL as reachable from here: servers advertise the
// host name they know themselves by, which the client's network need not
// resolve (or resolves elsewhere); the host that discovery was asked on is
// the one that answered, so the URL keeps the port and path and takes that
// host.
std::string reachableUrl(const EndpointUrl& advertised, const std::string& discoveryHost)
{
    return "opc.tcp://" + discoveryHost + ":" + std::to_string(advertised.port) + advertised.path;
}

}  // namespace

UaBackend::UaBackend(UaServersFile servers, std::chrono::milliseconds timeout, uint16_t discoveryPort)
    : m_servers(std::move(servers)), m_timeout(timeout), m_discoveryPort(discoveryPort)
{
}

std::shared_ptr<UaBackend> UaBackend::shared()
{
    static const std::shared_ptr<UaBackend> backend = std::make_shared<UaBackend>();
    return backend;
}

bool UaBackend::reachesNode(const std::string& node)
{
    // A host name or address; whether a server answers there is discovery's
    // question.
    return node.find_first_of(" \t/\\:") == std::string::npos;
}

std::optional<std::string> UaBackend::endpointOf(const std::string& progId) const
{
    if (EndpointUrl::hasScheme(progId))
        return EndpointUrl::parse(progId) ? std::optional<std::string>(progId) : std::nullopt;
    return m_servers.urlOf(progId);
}

std::vector<std::string> UaBackend::serverList(const std::string& node)
{
    std::vector<std::string> list;
    const bool local = isLocal(node);
    if (local)
        for (auto& [name, url] : m_servers.entries())
            list.push_back(name);
    const std::string host = node.empty() ? std::string("localhost") : node;
    const std::string discovery = "opc.tcp://" + host + ":" + std::to_string(m_discoveryPort);
    UaClient client;
    const auto found = client.wait<std::vector<ApplicationDescription>>(
        [&](auto done) { client.findServers(discovery, done); }, DiscoveryTimeout);
    if (!found.ok()) {
        if (local && !list.empty())
            return list;
        throw ComError(errors::RPC_S_SERVER_UNAVAILABLE_, Source,
                       "OPC UA discovery on " + discovery + " failed: " + found.error);
    }
    for (const ApplicationDescription& server : found.value) {
        if (!servesItems(server.applicationType))
            continue;
        for (const std::string& advertised : server.discoveryUrls) {
            const std::optional<EndpointUrl> parsed = EndpointUrl::parse(advertised);
            if (!parsed)
                continue;
            const std::string url = reachableUrl(*parsed, host);
            if (std::find(list.begin(), list.end(), url) == list.end())
                list.push_back(url);
        }
    }
    return list;
}

std::optional<std::string> UaBackend::classIdOf(const std::string& progId)
{
    if (!endpointOf(progId))
        return std::nullopt;
    if (!progIdOf(classIdFor(progId)))
        m_knownProgIds.push_back(progId);
    return classIdFor(progId);
}

std::optional<std::string> UaBackend::progIdOf(const std::string& classId)
{
    for (const std::string& progId : m_knownProgIds)
        if (strcasecmp(classIdFor(progId).c_str(), classId.c_str()) == 0)
            return progId;
    for (const auto& [name, url] : m_servers.entries())
        if (strcasecmp(classIdFor(name).c_str(), classId.c_str()) == 0)
            return name;
    return std::nullopt;
}

std::unique_ptr<ServerConnection> UaBackend::connect(const std::string& progId, const std::string&)
{
    const std::optional<std::string> url = endpointOf(progId);
    if (!url)
        throw ComError(errors::E_FAIL_, Source, "Unknown ProgID '" + progId + "'");
    return std::make_unique<UaConnection>(progId, *url, m_timeout);
}

}  // namespace tagwell::opcua
