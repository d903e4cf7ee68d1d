#include "cli/CommandRunner.h"

#include "cli/BrowseCommand.h"
#include "cli/CollectCommand.h"
#include "cli/CommandError.h"
#include "cli/HelpText.h"
#include "cli/PropsCommand.h"
#include "cli/ReadCommand.h"
#include "cli/ServersCommand.h"
#include "cli/StatusCommand.h"
#include "cli/WatchCommand.h"
#include "cli/WriteCommand.h"

namespace tagwell::cli {

std::unique_ptr<Command> CommandRunner::make(const CommandLine& line, CommandContext& context)
{
    const std::string& name = line.command();
    if (name == "servers")
        return std::make_unique<ServersCommand>(line, context);
    if (name == "status")
        return std::make_unique<StatusCommand>(line, context);
    if (name == "browse")
        return std::make_unique<BrowseCommand>(line, context);
    if (name == "read")
        return std::make_unique<ReadCommand>(line, context);
    if (name == "write")
        return std::make_unique<WriteCommand>(line, context);
    if (name == "props")
        return std::make_unique<PropsCommand>(line, context);
    if (name == "watch")
        return std::make_unique<WatchCommand>(line, context);
    if (name == "collect")
        return std::make_unique<CollectCommand>(line, context);
    throw CommandError::usage("'" + name + "' is not a command");
}

ExitStatus CommandRunner::run(const CommandLine& line, CommandContext& context)
{
    try {
        return make(line, context)->run();
    } catch (const CommandError& e) {
        context.console.message(line.command() + ": " + e.what());
        if (e.status() == ExitStatus::Usage)
            context.console.err() << HelpText::tryHelp(line.command()) << '\n';
        return e.status();
    }
}

}  // namespace tagwell::cli
