#pragma once

#include <cstdint>
#include <string>

#include "cli/Command.h"
#include "cli/CommandContext.h"
#include "cli/CommandLine.h"

namespace tagwell::cli {

// tagwell collect CONFIG.ini [--mode item|all] [--interval MS] [--for SECONDS]
//                            [--out FILE.csv]
//
// Loads the configuration (ConfigFile, as the data control does), and writes one CSV row per update of every logged item (CollectionRows)
// to the file or to standard output, flushed at every collection tick.
// A configuration that does not load whole (a server with groups that does
// not connect, a bad entry) is collected as far as it loaded, with a
// message; nothing loaded is status 2 (3 when no server connected).
// It ends when the time has passed (status 0, or 1 when a server or item of
// the configuration could not be added or it did not load whole), on SIGINT or SIGTERM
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

    // Throws a usage CommandError unless the path names a regular file this
    // program may read.
    static void requireReadableFile(const std::string& path);

private:
    const CommandLine& m_line;
    CommandContext& m_context;
};

}  // namespace tagwell::cli
