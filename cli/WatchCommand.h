#pragma once

#include <cstdint>
#include <memory>

#include "cli/RecordPrinter.h"
#include "cli/ServerCommand.h"
#include "cli/ValueFormat.h"

namespace tagwell::cli {

// tagwell watch SERVER ITEMID... [--rate MS] [--deadband PERCENT]
//                                [--count N] [--for SECONDS]
//
// Adds the items to an active group of the given update rate and dead band
// and prints one line per data change of an item (ItemValueRecord), as it
// comes, until N changes were printed, the time has passed, or a stop is
// requested (Ctrl-C, SIGTERM): all of these end with status 0, or 1 when an
// item could not be added. A server that shuts down ends it with status 3.
class WatchCommand : public ServerCommand {
public:
    static constexpr int32_t DefaultRate = 1000;
    static constexpr int32_t MaximumRate = 3'600'000;

    using ServerCommand::ServerCommand;
    ExitStatus run() override;

private:
    void OPCItemUpdate(const std::string& Alias, const std::string& ItemID, const Variant& Value,
                       double TimeDate, int32_t Quality) override;

    std::unique_ptr<RecordPrinter> m_printer;
    ValueFormat m_format{ValueFormat::Numbers::Readable};
    int64_t m_printed = 0;
    int64_t m_limit = 0;  // 0: no limit
};

}  // namespace tagwell::cli
