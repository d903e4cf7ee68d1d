/*
 * Records every error report from the objects a command owns, and forwards shutdown and
 * connection-state notices to optional callbacks. Marks count all reports ever made, dropped ones
 * included. Because of this a mark stays valid after old reports are discarded.
 */
#include "cli/SessionOwner.h"

#include "cli/ErrorText.h"
#include "core/ConnectionState.h"

namespace tagwell::cli {

namespace {
// Reports are kept for the failure at hand; a long run keeps only the last.
constexpr size_t KeptReports = 1000;
}

void SessionOwner::record(const std::string& report)
{
    // At the cap the oldest report goes, and m_dropped keeps mark() growing. For example, with
    // 1000 kept and 0 dropped the mark is 1000. After one more report 1000 are still kept, 1 is
    // dropped, and the mark is 1001.
    if (m_reports.size() >= KeptReports) {
        m_reports.pop_front();
        ++m_dropped;
    }
    m_reports.push_back(report);
}

void SessionOwner::Shutdown(const std::string& ServerKey, const std::string& Reason)
{
    if (onShutdown)
        onShutdown(ServerKey, Reason);
}

void SessionOwner::ServerConnectionStateChanged(const std::string& ServerKey, int32_t State,
                                                const std::string& Reason)
{
    if (onConnectionState)
        onConnectionState(ServerKey, State, Reason);
}

std::string SessionOwner::connectionStateText(const std::string& serverName, int32_t state,
                                              const std::string& reason)
{
    std::string text = serverName + " connection " + ConnectionStateText(state);
    if (!reason.empty())
        text += ": " + reason;
    return text;
}

int32_t SessionOwner::lastErrorSince(size_t mark, int32_t fallback) const
{
    // Walks back from the newest report. With 5 dropped and 1000 kept, a mark of 1003 checks deque
    // slots 999 and 998. It stops at reports already dropped and skips those that carry no number.
    for (size_t i = this->mark(); i > mark && i > m_dropped; --i)
        if (auto number = ErrorText::numberOfReport(m_reports[i - 1 - m_dropped]))
            return *number;
    return fallback;
}

}  // namespace tagwell::cli
