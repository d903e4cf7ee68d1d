/*
 * Lists the servers known on this computer or on --node, one printed record per ProgID. The
 * command is its own SessionOwner, so the probe's error reports land in it. A failure is judged by
 * whether any report arrived after the mark. The listing runs under the watchdog, and each ProgID
 * is then looked up for its class identifier.
 */
#include "cli/ServersCommand.h"

#include "cli/CommandError.h"
#include "cli/ErrorText.h"
#include "cli/JsonText.h"
#include "core/MCollector.h"
#include "core/cOPCServer.h"
#include "platform/ComError.h"

namespace tagwell::cli {

namespace {
// The class identifier text that marks a lookup that found nothing.
constexpr const char* UnknownClassId = "Unknown";
}

ExitStatus ServersCommand::run()
{
    const std::string node = m_line.text("node").value_or(std::string());
    const std::string where = node.empty() ? "this computer" : node;
    cOPCServer probe;
    probe.SetServerOwner(this);
    OleArray<std::string> servers;
    const size_t mark = this->mark();
    {
        // The guard lives only for this block, so the watchdog watches the listing and not the
        // printing.
        Watchdog::Guard guard(m_context.watchdog, "listing the servers of " + where);
        probe.GetOPCServerList(servers, node.empty() ? std::nullopt : std::optional<std::string>(node));
    }
    // Any report made during the listing counts as failure, even though the list may hold entries.
    if (reportedSince(mark)) {
        const int32_t error = lastErrorSince(mark, errors::E_FAIL_);
        throw CommandError::noConnection("cannot list the servers of " + where + ": " +
                                         ErrorText::describe(error) + " (" + ErrorText::hex(error) + ")");
    }
    auto printer = m_context.console.printer({{"server", "SERVER", 0}, {"classId", "CLASS ID", 0}});
    for (const std::string& progId : servers) {
        std::string classId, fullProgId;
        MCollector::LookupClassIds(progId, classId, fullProgId);
        Record record;
        record.text("server", progId);
        // An unknown identifier goes out as null, not as the lookup's text.
        if (classId == UnknownClassId)
            record.formed("classId", "null", "-");
        else
            record.text("classId", classId);
        printer->print(record);
    }
    printer->finish();
    return ExitStatus::Success;
}

}  // namespace tagwell::cli
