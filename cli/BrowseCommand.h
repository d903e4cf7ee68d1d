#pragma once

#include <cstdint>
#include <optional>

#include "cli/ServerCommand.h"

namespace tagwell::cli {

// tagwell browse SERVER [--branch ITEMID] [--flat] [--filter PATTERN]
//                [--type TYPE] [--access read|write|readwrite]
//
// One line per entry: item (the ItemID; for a branch the position it
// names), name, kind ("branch" or "leaf"). Branches come first, then leaves,
// each in the server's order. The filters are the server's: the name pattern
// applies to what it lists, type and access to leaves.
class BrowseCommand : public ServerCommand {
public:
    using ServerCommand::ServerCommand;
    ExitStatus run() override;

    // The access rights of "read", "write", "readwrite" (any letter case).
    static std::optional<int32_t> accessRights(const std::string& text);
};

}  // namespace tagwell::cli
