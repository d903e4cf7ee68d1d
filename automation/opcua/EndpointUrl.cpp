/*
 * Splits opc.tcp URLs into host, port and path, checking the scheme without regard to letter case.
 */
#include "automation/opcua/EndpointUrl.h"

#include <charconv>

namespace tagwell::opcua {

namespace {
constexpr std::string_view Scheme = "opc.tcp://";
}

bool EndpointUrl::hasScheme(std::string_view text)
{
    if (text.size() < Scheme.size())
        return false;
    for (size_t i = 0; i < Scheme.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != Scheme[i])
            return false;
    }
    return true;
}

std::optional<EndpointUrl> EndpointUrl::parse(std::string_view url)
{
    if (!hasScheme(url))
        return std::nullopt;
    std::string_view rest = url.substr(Scheme.size());
    EndpointUrl result;
    const size_t slash = rest.find('/');
    if (slash != std::string_view::npos) {
        result.path = std::string(rest.substr(slash));
        rest = rest.substr(0, slash);
    }
    std::string_view port;
    bool hasPort = false;
    // A bracketed host ends at ']' and may be followed only by ":port"; "[::1]:4841" gives host
    // "::1".
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        result.host = std::string(rest.substr(1, close - 1));
        rest = rest.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return std::nullopt;
            port = rest.substr(1);
            hasPort = true;
        }
    } else {
        // Without brackets the host ends at the first ':', so any further ':' lands in the port
        // text and fails the number check.
        const size_t colon = rest.find(':');
        result.host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = rest.substr(colon + 1);
            hasPort = true;
        }
    }
    if (result.host.empty())
        return std::nullopt;
    if (hasPort) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // The whole port text must be digits; an empty port ("host:"), 0 or anything over 65535
        // rejects the URL, while no port at all keeps 4840.
        if (error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            return std::nullopt;
        result.port = uint16_t(value);
    }
    return result;
}

}  // namespace tagwell::opcua
