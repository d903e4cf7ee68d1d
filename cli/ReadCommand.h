#pragma once

#include <cstdint>
#include <map>

#include "cli/ServerCommand.h"
#include "platform/Variant.h"

namespace tagwell::cli {

// tagwell read SERVER ITEMID... [--device]
//
// Adds the items to a group of its own and asks the server for one refresh
// of all of them, from its cache or, with --device, from the device; prints
// one line per ITEMID in the order given (ItemValueRecord), or the item's
// failure. The refresh must come within the --timeout limit.
class ReadCommand : public ServerCommand {
public:
    using ServerCommand::ServerCommand;
    ExitStatus run() override;

private:
    struct Reading {
        Variant value;
        int32_t quality = 0;
        double timestamp = 0;
    };

    void Update(const std::string& GroupKey, int32_t TransactionID, int32_t NumItems,
                const OleArray<int32_t>& ClientHandles, const OleArray<Variant>& ItemValues,
                const OleArray<int32_t>& Qualities, const OleArray<double>& TimeStamps,
                const OleArray<std::string>& ItemIDs) override;

    int32_t m_transaction = 0;
    size_t m_expected = 0;
    std::map<int32_t, Reading> m_readings;  // by client handle
};

}  // namespace tagwell::cli
