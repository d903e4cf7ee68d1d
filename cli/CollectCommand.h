#pragma once

#include <cstdint>
#include <string>

#include "cli/Command.h"
#include "cli/CommandContext.h"
#include "cli/CommandLine.h"
#include "cli/CollectionPlan.h"

namespace tagwell::cli {

// tagwell collect CONFIG.ini [--mode item|all] [--interval MS] [--for SECONDS]
//                            [--out FILE.csv]
//
// Loads the configuration, connects its servers, adds its groups and items,
// and writes one CSV row per update of every logged item (CollectionRows)
// to the file or to standard output, flushed at every collection tick.
// It ends when the time has passed (status 0, or 1 when a server, group or
// item of the configuration could not be added), on SIGINT or SIGTERM
// (status 0), or when no server is left (status 3), always after writing
// and flushing every row collected. A failure to write ends it with status 1.
//
// On a terminal a progress line on standard error shows the rows written,
// their rate and the servers connected. At the end one line tells the rows
// written and the updates the object layer delivered, which are equal.
class CollectCommand : public Command {
public:
    static constexpr int64_t DefaultInterval = 1000;
    static constexpr int64_t MinimumInterval = 10;
    static constexpr int64_t MaximumInterval = 3'600'000;

    CollectCommand(const CommandLine& line, CommandContext& context) : m_line(line), m_context(context) {}
    ExitStatus run() override;

    // The plan of a configuration file; a usage CommandError when the file is
    // missing, unreadable or not a configuration.
    static CollectionPlan planOf(const std::string& path);

private:
    const CommandLine& m_line;
    CommandContext& m_context;
};

}  // namespace tagwell::cli
