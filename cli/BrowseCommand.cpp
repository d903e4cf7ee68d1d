/*
 * Runs the browse command. It checks --type and --access, connects, creates the server's
 * automation browser and wraps it in a cOPCBrowser. Then it moves to the starting branch, sets the
 * server-side filters and prints branches, then leaves. A BranchFinder sharing both browser
 * objects handles --branch and supplies each listed branch's ItemID. Failures to browse, find the
 * branch or set filters become ItemFailed errors naming the server; an incomplete listing prints
 * what came and returns ItemFailed.
 */
#include "cli/BrowseCommand.h"

#include "cli/BranchFinder.h"
#include "cli/CommandError.h"
#include "cli/ErrorText.h"
#include "cli/ValueFormat.h"
#include "core/AutomationCall.h"
#include "core/cOPCBrowser.h"
#include "platform/ComError.h"
#include "platform/TextCase.h"

namespace tagwell::cli {

namespace {

constexpr const char* BranchKind = "branch";
constexpr const char* LeafKind = "leaf";

std::vector<std::string> listing(cOPCBrowser& browser)
{
    std::vector<std::string> names;
    const int32_t count = browser.GetItemCount();
    for (int32_t i = 1; i <= count; ++i) {
        std::string name;
        if (browser.GetItemName(name, i))
            names.push_back(name);
    }
    return names;
}

Record entry(const std::string& item, const std::string& name, const char* kind)
{
    Record record;
    record.text("item", item).text("name", name).text("kind", kind);
    return record;
}

}  // namespace

std::optional<int32_t> BrowseCommand::accessRights(const std::string& text)
{
    // Letter case is ignored, so "ReadWrite" gives OPCReadable | OPCWritable; any other word
    // yields nullopt for the usage error in run.
    const std::string lower = TextCase::lower(text);
    if (lower == "read")
        return OPCReadable;
    if (lower == "write")
        return OPCWritable;
    if (lower == "readwrite")
        return OPCReadable | OPCWritable;
    return std::nullopt;
}

ExitStatus BrowseCommand::run()
{
    int32_t type = 0;
    // Options are checked before connect, so a usage mistake is reported without contacting a
    // server. type stays 0 without --type.
    if (const auto name = m_line.text("type"); name && !ValueFormat::typeCode(*name, type))
        throw CommandError::usage("--type wants a data type such as Double, LongArray or 5, not '" +
                                  *name + "'");
    int32_t access = OPCAnyAccess;
    if (const auto text = m_line.text("access")) {
        const auto rights = accessRights(*text);
        if (!rights)
            throw CommandError::usage("--access wants read, write or readwrite, not '" + *text + "'");
        access = *rights;
    }
    const auto branch = m_line.text("branch");
    const bool flat = m_line.has("flat");

    connect();
    // The guard spans the rest of run, the listing included.
    Watchdog::Guard guard(m_context.watchdog, "browsing " + serverName());
    std::shared_ptr<OPCBrowser> automation;
    // A nonzero code means the call failed; a call that succeeds but returns no object is reported
    // separately below.
    const int32_t failure = AutomationCall([&] { automation = m_session.server().GetOPCServerObject()->CreateBrowser(); });
    if (failure != 0)
        throw CommandError(ExitStatus::ItemFailed, serverName() + " cannot be browsed: " +
                                                       ErrorText::describe(failure) + " (" +
                                                       ErrorText::hex(failure) + ")");
    if (!automation)
        throw CommandError(ExitStatus::ItemFailed, serverName() + " offers no browser");
    cOPCBrowser browser;
    browser.SetBrowserObject(automation);
    browser.SetBrowserOwner(this);
    BranchFinder finder(browser, *automation);

    if (branch) {
        if (!finder.moveTo(*branch))
            throw CommandError(ExitStatus::ItemFailed, serverName() + " has no branch '" + *branch + "'");
    } else {
        browser.MoveToRoot();
    }
    // Anything reported after this mark is taken as the server refusing the filters set next.
    const size_t mark = this->mark();
    // Without --filter an empty pattern is set.
    browser.SetFilter(m_line.text("filter").value_or(std::string()));
    browser.SetDataTypeFilter(int16_t(type));
    browser.SetAccessFilter(access);
    if (reportedSince(mark)) {
        const int32_t error = lastErrorSince(mark, errors::E_FAIL_);
        throw CommandError(ExitStatus::ItemFailed, serverName() + " refused the filter: " +
                                                       ErrorText::describe(error) + " (" +
                                                       ErrorText::hex(error) + ")");
    }

    auto printer = m_context.console.printer({{"name", "NAME", 0}, {"kind", "KIND", 0}, {"item", "ITEM", 0}});
    bool complete = true;
    if (!flat) {
        // With --flat, branches are not listed at all and complete stays true.
        complete = browser.ShowBranches();
        if (complete)
            for (const std::string& name : listing(browser))
                printer->print(entry(finder.branchId(name), name, BranchKind));
    }
    const bool leavesListed = flat ? browser.ShowLeafs(true) : browser.ShowLeafs();
    if (leavesListed)
        for (const std::string& name : listing(browser)) {
            const std::string id = browser.GetItemID(name);
            // A leaf whose ItemID comes back empty is listed under its name instead.
            printer->print(entry(id.empty() ? name : id, name, LeafKind));
        }
    printer->finish();
    requireServer();
    // Both listings must have succeeded; otherwise what was printed stays printed and the status
    // is ItemFailed.
    if (complete && leavesListed)
        return ExitStatus::Success;
    m_context.console.message(serverName() + " did not list everything asked for");
    return ExitStatus::ItemFailed;
}

}  // namespace tagwell::cli
