#pragma once

#include <memory>
#include <vector>

#include "cli/ItemAssignment.h"
#include "cli/ServerCommand.h"
#include "cli/WriteCompletionTap.h"

namespace tagwell::cli {

// tagwell write SERVER ITEMID=VALUE... [--async]
//
// Adds the items to an inactive group of its own, converts every VALUE to
// its item's canonical type (nothing is written when one does not fit:
// status 2), then writes them all in one call to the group, synchronously,
// or asynchronously and waits for the server's completion. One line per
// operand: item, value (as written), type, or the item's failure.
class WriteCommand : public ServerCommand {
public:
    using ServerCommand::ServerCommand;
    ExitStatus run() override;

private:
    // One operand on its way to the server.
    struct Row {
        ItemAssignment assignment;
        std::shared_ptr<cOPCItem> item;
        Variant value;
        int32_t type = 0;
        int32_t error = 0;
        bool pending = false;  // waiting for an asynchronous completion
    };

    void addItems(cOPCGroup& group);
    void convertValues();
    // Hands the values to the server; with async, returns the tap that
    // receives the completion.
    std::unique_ptr<WriteCompletionTap> write(cOPCGroup& group, bool async);
    void awaitCompletion(WriteCompletionTap& tap);
    ExitStatus print();

    std::vector<Row> m_rows;
};

}  // namespace tagwell::cli
