#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/ServerBackend.h"
#include "automation/opcua/UaServersFile.h"

namespace tagwell::opcua {

// OPC UA servers behind the automation interface.
//
// A ProgID is either an endpoint URL ("opc.tcp://host:port/path"; the node
// is then ignored) or a name from the user's servers file (UaServersFile).
// Anything else is not this backend's, and the registry keeps its usual
// error for an unknown ProgID.
//
// Every node is reached through discovery: the server list of a node holds
// the discovery URLs of the servers (not the clients or discovery servers)
// that FindServers on opc.tcp://<node>:4840 reports, and on this computer
// the names of the servers file as well. A discovery that fails (nothing
// listens, the node is unknown, no answer within a few seconds) is no failure on this computer when the servers file names some:
// this computer need not run a discovery server. Otherwise it throws
// 0x800706BA with the reason, and the registry still lists the other
// backends' servers (and reports a failure only when none of them answered).
class UaBackend : public ServerBackend {
public:
    static constexpr uint16_t DiscoveryPort = 4840;

    explicit UaBackend(UaServersFile servers = UaServersFile(),
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(10'000),
                       uint16_t discoveryPort = DiscoveryPort);

    // The process's backend, with the user's servers file.
    static std::shared_ptr<UaBackend> shared();

    bool reachesNode(const std::string& node) override;
    std::vector<std::string> serverList(const std::string& node) override;
    std::optional<std::string> classIdOf(const std::string& progId) override;
    std::optional<std::string> progIdOf(const std::string& classId) override;
    // URLs and the file's names are known without discovery.
    bool knowsEveryProgId() const override { return true; }
    std::unique_ptr<ServerConnection> connect(const std::string& progId, const std::string& node) override;

    // The endpoint URL a ProgID stands for, if it is this backend's.
    std::optional<std::string> endpointOf(const std::string& progId) const;

private:
    UaServersFile m_servers;
    std::chrono::milliseconds m_timeout;
    uint16_t m_discoveryPort;
    std::vector<std::string> m_knownProgIds;  // whose class ids were handed out
};

}  // namespace tagwell::opcua
