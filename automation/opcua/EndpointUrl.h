#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tagwell::opcua {

// The parts of an "opc.tcp://host:port/path" URL. The host may be a name,
// an IPv4 address or an IPv6 address in brackets; the port defaults to 4840.
struct EndpointUrl {
    static constexpr uint16_t DefaultPort = 4840;

    std::string host;
    uint16_t port = DefaultPort;
    std::string path;  // "" or "/..."

    // std::nullopt for anything else: another scheme, no host, a port that
    // is not a number from 1 to 65535.
    static std::optional<EndpointUrl> parse(std::string_view url);
    // Whether the text looks like an OPC UA endpoint URL at all (its scheme).
    static bool hasScheme(std::string_view text);
};

}  // namespace tagwell::opcua
