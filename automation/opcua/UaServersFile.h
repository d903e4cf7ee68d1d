#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tagwell::opcua {

// The user's list of OPC UA servers by name: an INI file whose [Servers]
// section holds lines "name = opc.tcp://host:port/path". A name found there
// can be used wherever a ProgID is, and is listed among the node's servers.
// Names compare without regard to case. A missing file is an empty list.
//
// The file is $XDG_CONFIG_HOME/tagwell/opcua-servers.ini (~/.config/... when
// XDG_CONFIG_HOME is not set), or the path given.
class UaServersFile {
public:
    explicit UaServersFile(std::string path = defaultPath());

    static std::string defaultPath();
    const std::string& path() const { return m_path; }

    // The entries with an endpoint URL, in the file's order.
    std::vector<std::pair<std::string, std::string>> entries() const;
    std::optional<std::string> urlOf(const std::string& name) const;

private:
    std::string m_path;
};

}  // namespace tagwell::opcua
