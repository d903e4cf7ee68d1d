#include "cli/ServerCommand.h"

#include "cli/CommandError.h"

namespace tagwell::cli {

namespace {
constexpr const char* NoReason = "no reason given";
}

ServerCommand::ServerCommand(const CommandLine& line, CommandContext& context)
    : m_line(line), m_context(context), m_session(*this)
{
    onShutdown = [this](const std::string&, const std::string& reason) {
        m_shutdownReason = reason.empty() ? NoReason : reason;
        m_context.console.message(serverName() + " shut down: " + m_shutdownReason);
        m_context.loop.quit();
    };
}

void ServerCommand::connect()
{
    Watchdog::Guard guard(m_context.watchdog, "connecting to " + serverName());
    m_session.connect(serverName(), node());
}

void ServerCommand::requireServer() const
{
    if (serverGone())
        throw CommandError::noConnection(serverName() + " shut down: " + m_shutdownReason);
}

}  // namespace tagwell::cli
