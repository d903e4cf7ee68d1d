#pragma once

#include <string>

#include "cli/Command.h"
#include "cli/CommandContext.h"
#include "cli/CommandLine.h"
#include "cli/ServerSession.h"
#include "cli/SessionOwner.h"

namespace tagwell::cli {

// A command on one server: SERVER is its first operand, --node the computer
// of a ProgID. It owns the session and is the owner of what the session
// creates; a shutdown notice from the server ends the loop and makes
// serverGone() true.
//
// A lost connection is re-established by itself, with the command's group
// and items, unless --no-reconnect is given; every change of the
// connection's health is told on standard error ("SERVER connection lost:
// REASON", "... reconnecting: ...", "... reconnected: ..."). With
// --no-reconnect a lost connection ends the loop as a shutdown does.
class ServerCommand : public Command, protected SessionOwner {
public:
    ServerCommand(const CommandLine& line, CommandContext& context);

protected:
    // Connects within the watchdog's limit; throws a CommandError (3).
    void connect();
    const std::string& serverName() const { return m_line.operands().front(); }
    std::string node() const { return m_line.text("node").value_or(std::string()); }
    // Throws a CommandError (3) when the server has shut down.
    void requireServer() const;
    bool serverGone() const { return !m_goneText.empty(); }

    const CommandLine& m_line;
    CommandContext& m_context;
    ServerSession m_session;

private:
    // Why the server is gone: "SERVER shut down: REASON" or "SERVER
    // connection lost: REASON"; empty while it is there.
    std::string m_goneText;
};

}  // namespace tagwell::cli
