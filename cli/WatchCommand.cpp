/*
 * Subscribes to items and prints each data change as it arrives. run reads the options, drops
 * duplicate ids, connects, and adds an active group and its items under a watchdog guard, then
 * runs the event loop. OPCItemUpdate is the loop's callback: it prints one record per change
 * through m_printer and counts them in m_printed, quitting the loop when m_limit is reached. The
 * exit status reports only whether some item failed to be added.
 */
#include "cli/WatchCommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "cli/ErrorText.h"
#include "cli/ItemIdText.h"
#include "cli/ItemValueRecord.h"

namespace tagwell::cli {

namespace {

// Caps --for at one year.
constexpr double MaximumSeconds = 365.0 * 24 * 3600;

// Keeps the first occurrence of each id in its original order.
std::vector<std::string> distinct(const std::vector<std::string>& ids)
{
    std::vector<std::string> unique;
    for (const std::string& id : ids)
        if (std::find(unique.begin(), unique.end(), id) == unique.end())
            unique.push_back(id);
    return unique;
}

}  // namespace

void WatchCommand::OPCItemUpdate(const std::string&, const std::string& ItemID, const Variant& Value,
                                 double TimeDate, int32_t Quality)
{
    // Updates arriving before the printer exists or after the count is reached are dropped, even
    // ones already delivered when quit() was called.
    if (!m_printer || (m_limit > 0 && m_printed >= m_limit))
        return;
    m_printer->print(ItemValueRecord::make(ItemID, Value, Quality, TimeDate, m_format));
    if (m_limit > 0 && ++m_printed >= m_limit)
        m_context.loop.quit();
}

ExitStatus WatchCommand::run()
{
    const int32_t rate = int32_t(m_line.integer("rate", 0, MaximumRate).value_or(DefaultRate));
    const double deadband = m_line.number("deadband", 0, 100).value_or(0);
    // The option's range starts at 1, so 0 can only mean the option was absent, which is no limit.
    m_limit = m_line.integer("count", 1, std::numeric_limits<int64_t>::max()).value_or(0);
    const auto seconds = m_line.number("for", 0, MaximumSeconds);
    // The first operand names the server, so ids start at the second.
    const std::vector<std::string> ids = distinct({m_line.operands().begin() + 1, m_line.operands().end()});
    for (const std::string& id : ids)
        ItemIdText::require(id);

    connect();
    size_t itemWidth = 0;
    for (const std::string& id : ids)
        itemWidth = std::max(itemWidth, id.size());
    m_printer = m_context.console.printer(ItemValueRecord::columns(itemWidth), true);
    bool failed = false;
    size_t added = 0;
    std::shared_ptr<cOPCGroup> group;
    {
        Watchdog::Guard guard(m_context.watchdog, "subscribing to " + serverName());
        group = m_session.addGroup(rate, float(deadband), true, true);
        for (const auto& outcome : m_session.addItems(*group, ids, true, true, false)) {
            if (outcome.added()) {
                ++added;
                continue;
            }
            m_context.console.itemFailure(*m_printer, outcome.itemId, outcome.error,
                                          ErrorText::describe(outcome.error));
            failed = true;
        }
    }
    // The loop is skipped when no item could be added, since no update can come, or when a stop is
    // already requested.
    if (added > 0 && !m_context.stop.requested()) {
        // Seconds are rounded to whole milliseconds: --for 2.5 gives 2500 ms.
        if (seconds)
            m_context.loop.runFor(std::chrono::milliseconds(std::llround(*seconds * 1000)));
        else
            m_context.loop.run();
    }
    m_printer->finish();
    requireServer();
    return failed ? ExitStatus::ItemFailed : ExitStatus::Success;
}

}  // namespace tagwell::cli
