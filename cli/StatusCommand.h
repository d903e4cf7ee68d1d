#pragma once

#include "cli/ServerCommand.h"

namespace tagwell::cli {

// tagwell status SERVER: one line with server, node, state (the number),
// stateText, startTime, currentTime, lastUpdateTime (null before the first
// data change), vendor and version ("major.minor.build"). For people, one
// labelled line per field.
class StatusCommand : public ServerCommand {
public:
    using ServerCommand::ServerCommand;
    ExitStatus run() override;
};

}  // namespace tagwell::cli
