#pragma once

#include "cli/Command.h"
#include "cli/CommandContext.h"
#include "cli/CommandLine.h"
#include "cli/SessionOwner.h"

namespace tagwell::cli {

// tagwell servers [--node HOST]: one line per server, with its ProgID
// ("server") and class identifier ("classId", null when unknown).
class ServersCommand : public Command, private SessionOwner {
public:
    ServersCommand(const CommandLine& line, CommandContext& context) : m_line(line), m_context(context) {}
    ExitStatus run() override;

private:
    const CommandLine& m_line;
    CommandContext& m_context;
};

}  // namespace tagwell::cli
