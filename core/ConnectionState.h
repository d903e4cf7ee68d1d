#pragma once

#include <cstdint>
#include <string>

namespace tagwell {

// The health of one server connection as hosts see it.
//   csConnected     the connection was made by ConnectOPCServer;
//   csLost          the backend reported the connection gone (shutdown
//                   notice, closed socket, missed keep-alive, dead session);
//   csReconnecting  a reconnect attempt failed and another is scheduled;
//   csReconnected   the connection, its groups and items were rebuilt.
enum ConnectionState : int32_t {
    csConnected = 0,
    csLost = 1,
    csReconnecting = 2,
    csReconnected = 3,
};

// "connected", "lost", "reconnecting", "reconnected"; empty for other numbers.
inline std::string ConnectionStateText(int32_t state)
{
    switch (state) {
    case csConnected: return "connected";
    case csLost: return "lost";
    case csReconnecting: return "reconnecting";
    case csReconnected: return "reconnected";
    default: return {};
    }
}

}  // namespace tagwell
