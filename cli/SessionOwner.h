#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "core/IBrowserCallback.h"
#include "core/IGroupCallback.h"
#include "core/IItemCallback.h"
#include "core/IServerCallback.h"

namespace tagwell::cli {

// The owner a command sets on its servers, groups, items and browsers: it
// keeps every error report they make, so that a command can tell what a
// failed operation reported, and passes a server's shutdown notice on.
// Commands derive from it for the updates they want.
class SessionOwner : public IServerCallback,
                     public IGroupCallback,
                     public IItemCallback,
                     public IBrowserCallback {
public:
    void OPCServerError(const std::string& ServerError) override { record(ServerError); }
    void OPCGroupError(const std::string& GroupError) override { record(GroupError); }
    void OPCItemError(const std::string& ItemError) override { record(ItemError); }
    void OPCBrowserError(const std::string& BrowserError) override { record(BrowserError); }
    void Shutdown(const std::string& ServerKey, const std::string& Reason) override;
    void ServerConnectionStateChanged(const std::string& ServerKey, int32_t State,
                                      const std::string& Reason) override;

    // A mark to pass to the readers below: reports made after it count.
    size_t mark() const { return m_dropped + m_reports.size(); }
    bool reportedSince(size_t mark) const { return this->mark() > mark; }
    // The error number of the last report made after the mark, or fallback.
    int32_t lastErrorSince(size_t mark, int32_t fallback) const;
    // The reports kept: the last few hundred.
    const std::deque<std::string>& reports() const { return m_reports; }

    // Receives (ServerKey, Reason) when a server announces it shuts down.
    std::function<void(const std::string&, const std::string&)> onShutdown;
    // Receives (ServerKey, State, Reason) when a connection's health changes
    // (State a ConnectionState).
    std::function<void(const std::string&, int32_t, const std::string&)> onConnectionState;

    // The message for people: "NAME connection lost: REASON".
    static std::string connectionStateText(const std::string& serverName, int32_t state,
                                           const std::string& reason);

private:
    void record(const std::string& report);

    std::deque<std::string> m_reports;
    size_t m_dropped = 0;
};

}  // namespace tagwell::cli
