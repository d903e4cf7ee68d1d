/*
 * Lists an item's properties. It checks the item ID, connects, asks the server for every property
 * under the watchdog, and then prints one record per property, or the item's failure when the call
 * fails.
 */
#include "cli/PropsCommand.h"

#include "cli/ErrorText.h"
#include "cli/ItemIdText.h"
#include "cli/ValueFormat.h"
#include "platform/ComError.h"

namespace tagwell::cli {

ExitStatus PropsCommand::run()
{
    const std::string& itemId = m_line.operands().at(1);
    ItemIdText::require(itemId);
    connect();

    int32_t count = 0;
    OleArray<int32_t> ids;
    OleArray<std::string> names;
    OleArray<int16_t> types;
    OleArray<Variant> values;
    // Errors reported after this mark belong to the call below; lastErrorSince gives the last of
    // them, or E_FAIL_ when none was reported.
    const size_t mark = this->mark();
    bool read = false;
    {
        // The guard's block ends right after the call, so only the server call is timed and
        // printing is not.
        Watchdog::Guard guard(m_context.watchdog, "reading the properties of " + itemId);
        read = m_session.server().GetAvailableProperties(itemId, count, ids, names, types, values);
    }
    auto printer = m_context.console.printer(
        {{"id", "ID", 0}, {"name", "NAME", 0}, {"value", "VALUE", 0}});
    if (!read) {
        const int32_t error = lastErrorSince(mark, errors::E_FAIL_);
        m_context.console.itemFailure(*printer, itemId, error, ErrorText::describe(error));
        printer->finish();
        return ExitStatus::ItemFailed;
    }
    ValueFormat format(ValueFormat::Numbers::Readable);
    // The count comes from the server: only rows every array holds are shown.
    for (int32_t i = 1; i <= count && ids.contains(i); ++i) {
        // A value, name or type that its array lacks becomes an empty Variant, empty text or 0
        // instead of ending the list; only a missing id ends it.
        const Variant value = values.contains(i) ? values[i] : Variant();
        Record record;
        record.integer("id", ids[i]).text("name", names.contains(i) ? names[i] : std::string());
        record.formed("value", format.json(value), format.plain(value));
        record.integer("type", types.contains(i) ? types[i] : 0);
        printer->print(record);
    }
    printer->finish();
    return ExitStatus::Success;
}

}  // namespace tagwell::cli
