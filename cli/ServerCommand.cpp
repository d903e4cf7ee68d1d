/*
 * The base for commands on one server. The constructor hooks the session's shutdown and
 * connection-state callbacks, connect opens the session under the watchdog, and requireServer
 * turns a recorded departure into a CommandError. The callbacks and requireServer share
 * m_goneText, which stays empty until the server goes.
 */
#include "cli/ServerCommand.h"

#include "cli/CommandError.h"
#include "core/ConnectionState.h"

namespace tagwell::cli {

namespace {
constexpr const char* NoReason = "no reason given";
constexpr const char* NoReconnectOption = "no-reconnect";
}

ServerCommand::ServerCommand(const CommandLine& line, CommandContext& context)
    : m_line(line), m_context(context), m_session(*this)
{
    onShutdown = [this](const std::string&, const std::string& reason) {
        m_goneText = serverName() + " shut down: " + (reason.empty() ? NoReason : reason);
        m_context.console.message(m_goneText);
        // Quitting the loop lets a waiting runFor return early; the command then finds the server
        // gone through requireServer.
        m_context.loop.quit();
    };
    onConnectionState = [this](const std::string&, int32_t state, const std::string& reason) {
        if (state == csConnected)
            return;  // the command says so by running
        const std::string text = connectionStateText(serverName(), state, reason);
        m_context.console.message(text);
        // With auto-reconnect on, a loss is only reported and the loop keeps running.
        if (state == csLost && !m_session.server().GetAutoReconnect()) {
            m_goneText = text;
            m_context.loop.quit();
        }
    };
}

void ServerCommand::connect()
{
    Watchdog::Guard guard(m_context.watchdog, "connecting to " + serverName());
    m_session.connect(serverName(), node());
    // Set after connecting, from the --no-reconnect option, and read again by the lost-connection
    // handler.
    m_session.server().SetAutoReconnect(!m_line.has(NoReconnectOption));
}

void ServerCommand::requireServer() const
{
    if (serverGone())
        throw CommandError::noConnection(m_goneText);
}

}  // namespace tagwell::cli
