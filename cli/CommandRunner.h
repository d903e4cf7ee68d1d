#pragma once

#include <memory>

#include "cli/Command.h"
#include "cli/CommandContext.h"
#include "cli/CommandLine.h"

namespace tagwell::cli {

// Makes the command a command line names.
class CommandRunner {
public:
    static std::unique_ptr<Command> make(const CommandLine& line, CommandContext& context);
    // Makes and runs it; a CommandError becomes a message and its status.
    static ExitStatus run(const CommandLine& line, CommandContext& context);
};

}  // namespace tagwell::cli
