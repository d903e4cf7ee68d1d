/*
 * Implements IConfigFileHost without any user interface, turning each callback into a line in
 * calls and keeping log lines, hints and pending reports in their own lists. TakeServerIndex
 * numbers servers 0, 1, 2 and so on until ClearConfiguration starts the count again, and
 * LoadCompleted answers with completes.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/IConfigFileHost.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"

namespace tagwell::test {

// A configuration held without widgets, as a command-line program holds one:
// the servers in the order they joined, numbered from 0, and everything the
// host was told, as lines ("server Server 0 Sim.Demo", "item Item 1 Ramp1",
// "refused Foo", ...), log lines, hints and pending reports kept apart.
class PlainConfigHost : public IConfigFileHost {
public:
    void ClearConfiguration() override
    {
        servers.clear();
        // Resetting the index makes the next loaded server take 0 again.
        nextIndex = 0;
        calls.push_back("clear");
    }
    int16_t TakeServerIndex() override { return nextIndex++; }
    void ServerAdded(const std::shared_ptr<cOPCServer>& server, const std::string& ProgID,
                     const std::string& Node) override
    {
        servers.push_back(server);
        // The node appears only when it is not empty, as "... on Node".
        calls.push_back("server " + server->GetOPCServerKey() + " " + ProgID + (Node.empty() ? "" : " on " + Node));
    }
    void GroupAdded(const std::shared_ptr<cOPCServer>& server,
                    const std::shared_ptr<cOPCGroup>& group) override
    {
        calls.push_back("group " + group->GetGroupKey() + " " + group->GetGroupName() + " of " +
                        server->GetOPCServerKey());
    }
    void ItemAdded(const std::shared_ptr<cOPCGroup>&, const std::shared_ptr<cOPCItem>& item,
                   const std::string& ItemKey) override
    {
        // The item may be null; the line then shows "?" in place of its ItemID.
        calls.push_back("item " + ItemKey + " " + (item ? item->GetItemID() : std::string("?")));
    }
    void ItemRefused(const std::shared_ptr<cOPCGroup>&, const std::string& ItemID) override
    {
        calls.push_back("refused " + ItemID);
    }
    void GroupItemsLoading(const std::shared_ptr<cOPCGroup>& group) override
    {
        calls.push_back("loading " + group->GetGroupKey());
    }
    void GroupItemsLoaded(const std::shared_ptr<cOPCGroup>& group, int itemsTried) override
    {
        calls.push_back("loaded " + group->GetGroupKey() + " " + std::to_string(itemsTried));
    }
    bool LoadCompleted() override
    {
        calls.push_back("completed");
        // A test sets completes to choose what the load is told.
        return completes;
    }
    void LogLine(const std::string& line) override { log.push_back(line); }
    void ShowHint(const std::string& text) override { hints.push_back(text); }
    void PendingMessage(const std::string& text) override { pending.push_back(text); }

    std::vector<std::shared_ptr<cOPCServer>> servers;
    int16_t nextIndex = 0;
    bool completes = true;
    std::vector<std::string> calls;
    std::vector<std::string> log;
    std::vector<std::string> hints;
    std::vector<std::string> pending;
};

}  // namespace tagwell::test
