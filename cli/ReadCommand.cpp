/*
 * Reads items once through a group of its own. run adds the distinct item IDs, counts the readable
 * ones in m_expected, starts one asynchronous refresh under transaction 1, and runs the loop until
 * Update holds enough readings or the watchdog limit passes. Update stores readings by client
 * handle and quits the loop once the count is reached. Results are then printed in the order the
 * IDs were given, repeats included, each as its reading or its failure.
 */
#include "cli/ReadCommand.h"

#include <algorithm>

#include "cli/CommandError.h"
#include "cli/ErrorText.h"
#include "cli/ItemIdText.h"
#include "cli/ItemValueRecord.h"
#include "platform/ComError.h"

namespace tagwell::cli {

namespace {

constexpr int32_t ReadGroupRate = 1000;
constexpr int32_t RefreshTransaction = 1;
constexpr int32_t SourceCache = 1;
constexpr int32_t SourceDevice = 2;
constexpr const char* NoValueText = "the server sent no value for the item";

// Keeps the first of each repeated ID in its order, so a repeated ID is added to the group only
// once.
std::vector<std::string> distinct(const std::vector<std::string>& ids)
{
    std::vector<std::string> unique;
    for (const std::string& id : ids)
        if (std::find(unique.begin(), unique.end(), id) == unique.end())
            unique.push_back(id);
    return unique;
}

}  // namespace

void ReadCommand::Update(const std::string&, int32_t TransactionID, int32_t NumItems,
                         const OleArray<int32_t>& ClientHandles, const OleArray<Variant>& ItemValues,
                         const OleArray<int32_t>& Qualities, const OleArray<double>& TimeStamps,
                         const OleArray<std::string>&)
{
    // Any update whose transaction ID is not this read's refresh is ignored, as is every update
    // that arrives before run sets m_transaction.
    if (m_transaction == 0 || TransactionID != m_transaction)
        return;
    // The arrays are indexed from 1 to NumItems.
    for (int32_t i = 1; i <= NumItems; ++i)
        m_readings[ClientHandles[i]] = Reading{ItemValues[i], Qualities[i], TimeStamps[i]};
    // A handle sent twice overwrites its entry instead of counting twice, because the map is keyed
    // by handle.
    if (m_readings.size() >= m_expected)
        m_context.loop.quit();
}

ExitStatus ReadCommand::run()
{
    const std::vector<std::string> ids(m_line.operands().begin() + 1, m_line.operands().end());
    for (const std::string& id : ids)
        ItemIdText::require(id);
    const int32_t source = m_line.has("device") ? SourceDevice : SourceCache;

    connect();
    std::map<std::string, ServerSession::ItemOutcome> outcomes;
    std::shared_ptr<cOPCGroup> group;
    {
        Watchdog::Guard guard(m_context.watchdog, "reading from " + serverName());
        group = m_session.addGroup(ReadGroupRate, 0, true, true);
        group->GroupUpdates(true);
        for (auto& outcome : m_session.addItems(*group, distinct(ids), true, true, false)) {
            if (outcome.added()) {
                const int32_t rights = outcome.item->GetItemAccessRights();
                // Rights of 0 are let through unchecked. An item that has rights but not the read
                // bit fails as OPC_E_BADRIGHTS and is not waited for.
                if (rights != 0 && (rights & OPCReadable) == 0) {
                    outcome.error = errors::OPC_E_BADRIGHTS;
                    outcome.item.reset();
                } else {
                    ++m_expected;
                }
            }
            outcomes[outcome.itemId] = std::move(outcome);
        }
        if (m_expected > 0) {
            const size_t mark = this->mark();
            m_transaction = RefreshTransaction;
            group->AsyncRefresh(source, m_transaction);
            // If the refresh call itself reported an error, every added item fails with that error
            // and nothing is waited for.
            if (reportedSince(mark)) {
                const int32_t error = lastErrorSince(mark, errors::E_FAIL_);
                for (auto& [id, outcome] : outcomes)
                    if (outcome.added()) {
                        outcome.error = error;
                        outcome.item.reset();
                    }
                m_expected = 0;
            }
        }
    }
    if (m_expected > 0) {
        // This returns when Update quits the loop, when a shutdown or lost connection quits it, or
        // when the limit passes.
        m_context.loop.runFor(m_context.watchdog.limit());
        // A server that went away during the wait ends the command here, before any output is
        // printed.
        requireServer();
        // No readings at all is treated as a connection failure. When only some readings are
        // missing, those items fail one by one below.
        if (m_readings.empty())
            throw CommandError::noConnection(serverName() + " did not answer the read within " +
                                             Watchdog::seconds(m_context.watchdog.limit()));
    }

    ValueFormat format(ValueFormat::Numbers::Readable);
    auto printer = m_context.console.printer(ItemValueRecord::columns());
    bool failed = false;
    for (const std::string& id : ids) {
        const ServerSession::ItemOutcome& outcome = outcomes.at(id);
        if (!outcome.added()) {
            m_context.console.itemFailure(*printer, id, outcome.error, ErrorText::describe(outcome.error));
            failed = true;
            continue;
        }
        // Readings are keyed by client handle and are looked up here by the item's index.
        const auto reading = m_readings.find(outcome.item->GetItemIndex());
        if (reading == m_readings.end()) {
            m_context.console.itemFailure(*printer, id, errors::E_FAIL_, NoValueText);
            failed = true;
            continue;
        }
        printer->print(ItemValueRecord::make(id, reading->second.value, reading->second.quality,
                                             reading->second.timestamp, format));
    }
    printer->finish();
    // A single failed item makes the whole run ItemFailed, while the other items still print.
    return failed ? ExitStatus::ItemFailed : ExitStatus::Success;
}

}  // namespace tagwell::cli
