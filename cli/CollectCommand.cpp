/*
 * Runs collect. It reads the options and the configuration operand, sets up the output sink and an
 * optional progress line, and loads the configuration into a Collector. It then drives collection
 * from the dispatcher's event loop. A timer calls collect each interval, and flush commits the
 * sink's tick, stopping the loop at the first write failure. The loop also ends when no server is
 * left, on a stop request or after --for seconds. One last collect and flush after the loop writes
 * what arrived since the last tick, and the exit status follows.
 */
#include "cli/CollectCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <system_error>

#include "cli/CollectOutput.h"
#include "cli/Collector.h"
#include "cli/CommandError.h"
#include "cli/ProgressLine.h"
#include "platform/TextCase.h"

namespace tagwell::cli {

namespace {

// One year in seconds, the upper bound of --for.
constexpr double MaximumSeconds = 365.0 * 24 * 3600;
constexpr std::chrono::milliseconds ProgressInterval{1000};

// At most 1 << 20 megabytes of 1 << 20 bytes each, so the spool limit tops out at 1 TiB.
constexpr int64_t MaximumSpoolMegabytes = 1 << 20;
constexpr uint64_t BytesPerMegabyte = 1 << 20;

RowSpool::WhenFull whenFullOf(const std::optional<std::string>& text)
{
    // Without --spool-full, or with drop-oldest in any case, the oldest spooled rows give way;
    // "stop" maps to Refuse.
    if (!text || TextCase::lower(*text) == "drop-oldest")
        return RowSpool::WhenFull::DropOldest;
    if (TextCase::lower(*text) == "stop")
        return RowSpool::WhenFull::Refuse;
    throw CommandError::usage("--spool-full wants drop-oldest or stop, not '" + *text + "'");
}

CollectionMode modeOf(const std::optional<std::string>& text)
{
    // Item mode is the default; "all" in any case chooses cmAll.
    if (!text)
        return cmItem;
    const std::string lower = TextCase::lower(*text);
    if (lower == "item")
        return cmItem;
    if (lower == "all")
        return cmAll;
    throw CommandError::usage("--mode wants item or all, not '" + *text + "'");
}

}  // namespace

ExitStatus CollectCommand::run()
{
    const CollectionMode mode = modeOf(m_line.text("mode"));
    const auto interval = std::chrono::milliseconds(
        m_line.integer("interval", MinimumInterval, MaximumInterval).value_or(DefaultInterval));
    const auto seconds = m_line.number("for", 0, MaximumSeconds);
    const std::string& config = m_line.operands().front();
    // Checked before any output or connection is set up, so a bad path is a usage error with
    // nothing opened.
    requireReadableFile(config);

    CollectOutput::Options options;
    options.out = m_line.text("out");
    options.json = m_line.json();
    options.config = config;
    options.spool = m_line.text("spool");
    if (const auto megabytes = m_line.integer("spool-limit", 1, MaximumSpoolMegabytes))
        options.spoolLimitBytes = uint64_t(*megabytes) * BytesPerMegabyte;
    options.whenFull = whenFullOf(m_line.text("spool-full"));
    Dispatcher& dispatcher = m_context.loop.dispatcher();
    CollectOutput output(options, m_context.console, [&dispatcher] { return dispatcher.now(); });
    RowSink& rows = output.sink();
    // The progress line goes to a terminal, and not to the one the rows go to.
    ProgressLine progress(m_context.console.err(),
                          ::isatty(STDERR_FILENO) && (!output.toStandardOutput() || !::isatty(STDOUT_FILENO)));

    Collector collector(mode, rows, m_context.console, m_context.watchdog);
    collector.setAutoReconnect(!m_line.has("no-reconnect"));
    const bool whole = collector.load(config);
    // totals is a reference into the collector, so the progress timer and the final message read
    // live counts.
    const Collector::Totals& totals = collector.totals();
    // Servers configured but none connected is a connection error; with no servers at all the item
    // count below decides.
    if (totals.servers > 0 && totals.serversConnected == 0)
        throw CommandError::noConnection("no server of " + config + " could be connected");
    if (!whole)
        m_context.console.message(config + " did not load whole; collecting what did");
    // No items is ItemFailed when loading failed somewhere, and otherwise a usage error in the
    // configuration.
    if (totals.items == 0)
        throw CommandError(totals.failures > 0 ? ExitStatus::ItemFailed : ExitStatus::Usage,
                           "nothing to collect: " + config + " adds no logged item");

    std::optional<std::string> writeFailure;
    bool noServerLeft = false;
    // Only the first write failure is kept, and quitting the loop ends timed collection early.
    auto flush = [&] {
        try {
            rows.endTick();
        } catch (const std::exception& e) {
            if (!writeFailure)
                writeFailure = e.what();
            m_context.loop.quit();
        }
    };
    output.begin();
    // Flushing right after begin lets a sink that fails at once stop the command before the loop
    // starts, through the writeFailure check below.
    flush();
    auto rowsWritten = [&] { return output.rowsWritten(); };

    // When every server is gone the loop ends and the command reports a lost connection.
    collector.onNoServerLeft = [&] {
        noServerLeft = true;
        m_context.loop.quit();
    };
    collector.start();
    const auto tick = dispatcher.startTimer(interval, [&] {
        collector.collect(dispatcher.currentDate());
        flush();
    });
    std::optional<Dispatcher::TimerId> progressTimer;
    // enabled reflects the terminal test made when progress was built: stderr is a terminal, and
    // the rows do not go to a stdout that is one too.
    if (progress.enabled())
        progressTimer = dispatcher.startTimer(ProgressInterval, [&] {
            progress.show(rowsWritten(), totals.serversConnected, totals.servers, dispatcher.now());
        });
    // --for 1.5 runs the loop for 1500 ms; without --for it runs until quit.
    if (!writeFailure && !m_context.stop.requested()) {
        if (seconds)
            m_context.loop.runFor(std::chrono::milliseconds(std::llround(*seconds * 1000)));
        else
            m_context.loop.run();
    }
    // Timers stop first, so no tick runs between the final collect and finish.
    dispatcher.stopTimer(tick);
    if (progressTimer)
        dispatcher.stopTimer(*progressTimer);

    // What came since the last tick is written too.
    collector.stop();
    collector.collect(dispatcher.currentDate());
    flush();
    // finish is skipped after a write failure, and its own failure is recorded the same way.
    if (!writeFailure) {
        try {
            output.finish();
        } catch (const std::exception& e) {
            writeFailure = e.what();
        }
    }
    progress.show(rowsWritten(), totals.serversConnected, totals.servers, dispatcher.now());
    progress.finish();
    m_context.console.message("collect: " + std::to_string(rowsWritten()) + " rows written of " +
                              std::to_string(totals.delivered) + " updates delivered" + output.spoolSummary());
    // A write failure outranks no server left, which outranks rows still held back; after those, a
    // stop request counts as success despite item failures or a partial load.
    if (writeFailure)
        throw CommandError(ExitStatus::ItemFailed, *writeFailure);
    if (noServerLeft)
        throw CommandError::noConnection("no server is left to collect from");
    if (output.rowsHeldBack())
        return ExitStatus::ItemFailed;
    if (m_context.stop.requested())
        return ExitStatus::Success;
    return totals.failures > 0 || !whole ? ExitStatus::ItemFailed : ExitStatus::Success;
}

void CollectCommand::requireReadableFile(const std::string& path)
{
    // stat follows links, so a link to a regular file passes while directories and devices are
    // refused; access then checks read permission.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw CommandError::usage("cannot read " + path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw CommandError::usage("cannot read " + path + ": not a regular file");
    if (::access(path.c_str(), R_OK) != 0)
        throw CommandError::usage("cannot read " + path + ": " + std::strerror(errno));
}

}  // namespace tagwell::cli
