/*
 * Writes ITEM=VALUE assignments to a server. run parses each operand into a Row, connects, then
 * under a watchdog guard adds a group and the items, converts each value to its item's canonical
 * type and writes all of them in one call. The steps share m_rows: each fills in a row's item,
 * type, value, error or pending flag for the next. An asynchronous write is then awaited on the
 * event loop through a WriteCompletionTap, and print reports one line per row.
 */
#include "cli/WriteCommand.h"

#include <algorithm>
#include <map>

#include "cli/CommandError.h"
#include "cli/ErrorText.h"
#include "cli/ValueConverter.h"
#include "cli/ValueFormat.h"
#include "core/AutomationCall.h"
#include "platform/ComError.h"

namespace tagwell::cli {

namespace {
constexpr int32_t WriteGroupRate = 1000;
// The transaction id passed to both the tap and AsyncWrite, tying completions to this write.
constexpr int32_t WriteTransaction = 1;
constexpr const char* NoCompletionText = "the server did not confirm the write";
}  // namespace

ExitStatus WriteCommand::run()
{
    // The server operand is skipped; the same item may be assigned in several rows.
    for (auto it = m_line.operands().begin() + 1; it != m_line.operands().end(); ++it) {
        Row row;
        row.assignment = ItemAssignment::parse(*it);
        m_rows.push_back(std::move(row));
    }
    const bool async = m_line.has("async");

    connect();
    std::shared_ptr<cOPCGroup> group;
    std::unique_ptr<WriteCompletionTap> tap;
    {
        Watchdog::Guard guard(m_context.watchdog, "writing to " + serverName());
        group = m_session.addGroup(WriteGroupRate, 0, false, true);
        addItems(*group);
        convertValues();
        tap = write(*group, async);
    }
    // A tap exists only when at least one asynchronous write was accepted.
    if (tap)
        awaitCompletion(*tap);
    return print();
}

void WriteCommand::addItems(cOPCGroup& group)
{
    // Each item id is added once; rows that name the same id share its item and its add error.
    std::vector<std::string> ids;
    for (const Row& row : m_rows)
        if (std::find(ids.begin(), ids.end(), row.assignment.itemId) == ids.end())
            ids.push_back(row.assignment.itemId);
    std::map<std::string, ServerSession::ItemOutcome> outcomes;
    for (auto& outcome : m_session.addItems(group, ids, true, false, false))
        outcomes[outcome.itemId] = std::move(outcome);
    for (Row& row : m_rows) {
        const auto& outcome = outcomes.at(row.assignment.itemId);
        row.item = outcome.item;
        row.error = outcome.error;
    }
}

void WriteCommand::convertValues()
{
    std::vector<std::string> unsuitable;
    for (Row& row : m_rows) {
        // Rows whose item could not be added keep their add error and get no value.
        if (!row.item)
            continue;
        row.type = row.item->GetItemCanonicalType();
        try {
            row.value = ValueConverter::convert(row.assignment.value, row.type);
        } catch (const CommandError& e) {
            unsuitable.push_back(row.assignment.itemId + ": " + e.what());
        }
    }
    // Every row is converted before failing, so all unsuitable values are reported: all but the
    // last as messages, the last in the thrown error, and since it is thrown before write, nothing
    // reaches the server.
    if (unsuitable.empty())
        return;
    for (size_t i = 0; i + 1 < unsuitable.size(); ++i)
        m_context.console.message(unsuitable[i]);
    throw CommandError::usage(unsuitable.back() + "; nothing was written");
}

std::unique_ptr<WriteCompletionTap> WriteCommand::write(cOPCGroup& group, bool async)
{
    std::vector<Row*> writing;
    for (Row& row : m_rows)
        if (row.item)
            writing.push_back(&row);
    if (writing.empty())
        return nullptr;

    std::shared_ptr<OPCGroup> automationGroup;
    OleArray<int32_t> handles(1, {});
    OleArray<Variant> values(1, {});
    // Handles and values are appended in the order of writing, so position i from 1 in the results
    // belongs to writing[i-1].
    int32_t failure = AutomationCall([&] {
        automationGroup = writing.front()->item->GetOPCItemObject()->Parent();
        for (Row* row : writing) {
            handles.append(row->item->GetOPCItemObject()->ServerHandle());
            values.append(row->value);
        }
    });
    // A call that succeeds but yields no group is treated as E_FAIL_.
    if (failure == 0 && !automationGroup)
        failure = errors::E_FAIL_;

    const auto count = int32_t(writing.size());
    OleArray<int32_t> results;
    std::unique_ptr<WriteCompletionTap> tap;
    if (failure == 0 && async) {
        tap = std::make_unique<WriteCompletionTap>(automationGroup, group, WriteTransaction);
        int32_t cancelId = 0;
        failure = AutomationCall([&] {
            automationGroup->AsyncWrite(count, handles, values, results, WriteTransaction, cancelId);
        });
    } else if (failure == 0) {
        failure = AutomationCall([&] { automationGroup->SyncWrite(count, handles, values, results); });
    }
    bool pending = false;
    for (int32_t i = 1; i <= count; ++i) {
        Row& row = *writing[size_t(i - 1)];
        // A failed call gives every row its code; otherwise each row takes its own result, and a
        // missing one is E_FAIL_: with two rows and a result only at 1, the second row gets
        // E_FAIL_.
        row.error = failure != 0 ? failure : results.contains(i) ? results[i] : errors::E_FAIL_;
        row.pending = async && row.error == 0;
        pending |= row.pending;
    }
    // With nothing pending the tap is destroyed here and no waiting follows.
    return pending ? std::move(tap) : nullptr;
}

void WriteCommand::awaitCompletion(WriteCompletionTap& tap)
{
    // The loop quits once the tap holds as many results as rows are pending; otherwise it runs for
    // the watchdog's limit.
    const auto pending = size_t(std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.pending; }));
    tap.onCompletion = [&] {
        if (tap.results().size() >= pending)
            m_context.loop.quit();
    };
    m_context.loop.runFor(m_context.watchdog.limit());
    requireServer();
    for (Row& row : m_rows) {
        if (!row.pending)
            continue;
        // Results are keyed by the item's index, so each row is matched through its own item.
        const auto result = tap.results().find(row.item->GetItemIndex());
        if (result == tap.results().end())
            continue;  // stays pending: not confirmed
        row.error = result->second;
        row.pending = false;
    }
}

ExitStatus WriteCommand::print()
{
    ValueFormat format(ValueFormat::Numbers::Readable);
    auto printer = m_context.console.printer({{"item", "ITEM", 0}, {"value", "VALUE", 0}, {"type", "TYPE", 0}});
    bool failed = false;
    for (const Row& row : m_rows) {
        // A write never confirmed is reported as E_FAIL_ with its own text rather than the error's
        // description.
        if (row.error != 0 || row.pending) {
            const int32_t error = row.error != 0 ? row.error : errors::E_FAIL_;
            m_context.console.itemFailure(*printer, row.assignment.itemId, error,
                                          row.pending ? NoCompletionText : ErrorText::describe(error));
            failed = true;
            continue;
        }
        Record record;
        record.text("item", row.assignment.itemId);
        // The value shown is the converted one sent to the server, not the text as typed.
        record.formed("value", format.json(row.value), format.plain(row.value));
        record.formed("type", std::to_string(row.type), ValueFormat::typeName(row.type));
        printer->print(record);
    }
    printer->finish();
    return failed ? ExitStatus::ItemFailed : ExitStatus::Success;
}

}  // namespace tagwell::cli
