#pragma once

#include <string>

#include "core/Trackable.h"

namespace tagwell {

// What a server object tells its owner. The members do nothing here;
// owners override the ones they need. The texts a server passes are copies
// of its own, valid for the whole call even when the owner drops the server
// meanwhile (as it does on Shutdown). A failure thrown out of Shutdown goes
// no further than the server.
class IServerCallback : public virtual Trackable {
public:
    virtual void Shutdown(const std::string& /*ServerKey*/, const std::string& /*Reason*/) {}
    virtual void OPCServerError(const std::string& /*ServerError*/) {}
    // The connection's health changed; State is a ConnectionState. A
    // failure thrown out of it goes no further than the server.
    virtual void ServerConnectionStateChanged(const std::string& /*ServerKey*/, int32_t /*State*/,
                                              const std::string& /*Reason*/)
    {
    }
};

}  // namespace tagwell
