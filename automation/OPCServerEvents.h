#pragma once

#include <string>

namespace tagwell {

// What an automation server raises, on the owner thread.
class OPCServerEvents {
public:
    virtual ~OPCServerEvents() = default;
    virtual void ServerShutDown(const std::string& Reason) = 0;
    // The connection is gone without a notice from the server (a closed
    // socket, a missed keep-alive, a session the server no longer knows).
    // After it every call on the connection fails. Raised once per loss.
    virtual void ConnectionLost(const std::string& /*Reason*/) {}
};

}  // namespace tagwell
