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

#include "cli/CollectionRows.h"
#include "cli/Collector.h"
#include "cli/CommandError.h"
#include "cli/CollectionFile.h"
#include "cli/ProgressLine.h"
#include "platform/TextCase.h"

namespace tagwell::cli {

namespace {

constexpr double MaximumSeconds = 365.0 * 24 * 3600;
constexpr std::chrono::milliseconds ProgressInterval{1000};

CollectionMode modeOf(const std::optional<std::string>& text)
{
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
    requireReadableFile(config);

    const auto format = m_line.json() ? CollectionRows::Format::Json : CollectionRows::Format::Csv;
    std::unique_ptr<CollectionFile> file;
    const auto out = m_line.text("out");
    if (out)
        file = std::make_unique<CollectionFile>(*out, CollectionRows::firstLineStart(format));
    if (file && file->removedPartRow() > 0)
        m_context.console.message(*out + ": removed a row cut short at its end (" +
                                  std::to_string(file->removedPartRow()) + " bytes)");
    CsvWriter writer = file ? CsvWriter(file->fd()) : CsvWriter(m_context.console.out());
    CollectionRows rows(writer, format);
    // The progress line goes to a terminal, and not to the one the rows go to.
    ProgressLine progress(m_context.console.err(),
                          ::isatty(STDERR_FILENO) && (file || !::isatty(STDOUT_FILENO)));

    Collector collector(mode, rows, m_context.console, m_context.watchdog);
    const bool whole = collector.load(config);
    const Collector::Totals& totals = collector.totals();
    if (totals.servers > 0 && totals.serversConnected == 0)
        throw CommandError::noConnection("no server of " + config + " could be connected");
    if (!whole)
        m_context.console.message(config + " did not load whole; collecting what did");
    if (totals.items == 0)
        throw CommandError(totals.failures > 0 ? ExitStatus::ItemFailed : ExitStatus::Usage,
                           "nothing to collect: " + config + " adds no logged item");

    std::optional<std::system_error> writeFailure;
    bool noServerLeft = false;
    auto flush = [&] {
        try {
            writer.flush();
        } catch (const std::system_error& e) {
            if (!writeFailure)
                writeFailure = e;
            m_context.loop.quit();
        }
    };
    const uint64_t headingRows = rows.hasHeading() && (!file || file->wantsHeading()) ? 1 : 0;
    if (headingRows > 0)
        rows.writeHeading();
    flush();
    auto rowsWritten = [&] { return writer.rowsWritten() > headingRows ? writer.rowsWritten() - headingRows : 0; };

    Dispatcher& dispatcher = m_context.loop.dispatcher();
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
    if (progress.enabled())
        progressTimer = dispatcher.startTimer(ProgressInterval, [&] {
            progress.show(rowsWritten(), totals.serversConnected, totals.servers, dispatcher.now());
        });
    if (!writeFailure && !m_context.stop.requested()) {
        if (seconds)
            m_context.loop.runFor(std::chrono::milliseconds(std::llround(*seconds * 1000)));
        else
            m_context.loop.run();
    }
    dispatcher.stopTimer(tick);
    if (progressTimer)
        dispatcher.stopTimer(*progressTimer);

    // What came since the last tick is written too.
    collector.stop();
    collector.collect(dispatcher.currentDate());
    flush();
    progress.show(rowsWritten(), totals.serversConnected, totals.servers, dispatcher.now());
    progress.finish();
    m_context.console.message("collect: " + std::to_string(rowsWritten()) + " rows written of " +
                              std::to_string(totals.delivered) + " updates delivered");
    if (writeFailure)
        throw CommandError(ExitStatus::ItemFailed, writeFailure->what());
    if (noServerLeft)
        throw CommandError::noConnection("no server is left to collect from");
    if (m_context.stop.requested())
        return ExitStatus::Success;
    return totals.failures > 0 || !whole ? ExitStatus::ItemFailed : ExitStatus::Success;
}

void CollectCommand::requireReadableFile(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw CommandError::usage("cannot read " + path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw CommandError::usage("cannot read " + path + ": not a regular file");
    if (::access(path.c_str(), R_OK) != 0)
        throw CommandError::usage("cannot read " + path + ": " + std::strerror(errno));
}

}  // namespace tagwell::cli
