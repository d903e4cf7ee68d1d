#pragma once

#include "cli/ServerCommand.h"

namespace tagwell::cli {

// tagwell props SERVER ITEMID: one line per property of the item: id, name,
// value, and type (the property's data type code).
class PropsCommand : public ServerCommand {
public:
    using ServerCommand::ServerCommand;
    ExitStatus run() override;
};

}  // namespace tagwell::cli
