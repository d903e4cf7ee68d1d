#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/SessionOwner.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"

namespace tagwell::cli {

// One server connection of a command through the object layer, with the
// command's SessionOwner set on everything it creates.
//
// Failures: connect() throws a CommandError with exit status 3; addGroup()
// one with status 1; addItems() reports each refused item in its outcome.
class ServerSession {
public:
    // What became of one ItemID: the item, or the error number that refused it.
    struct ItemOutcome {
        std::string itemId;
        std::shared_ptr<cOPCItem> item;
        int32_t error = 0;

        bool added() const { return item != nullptr; }
    };

    explicit ServerSession(SessionOwner& owner);

    // server: a ProgID, a class identifier in braces or an endpoint URL;
    // node: empty for this computer.
    void connect(const std::string& server, const std::string& node, int16_t serverIndex = 0);
    cOPCServer& server() { return *m_server; }
    const std::string& name() const { return m_name; }

    // A group of the server's own naming (or the name given).
    std::shared_ptr<cOPCGroup> addGroup(int32_t updateRate, float deadband, bool active,
                                        bool subscribed, const std::string& name = {});

    // Checks each ItemID with the server, then adds those it accepts, in
    // order. Items are added with the server's own data type.
    std::vector<ItemOutcome> addItems(cOPCGroup& group, const std::vector<std::string>& itemIds,
                                      bool active, bool displayUpdates, bool logged);

    // The group's item under an ItemKey ("Item 3").
    static std::shared_ptr<cOPCItem> itemOfKey(cOPCGroup& group, const std::string& itemKey);

private:
    SessionOwner& m_owner;
    std::unique_ptr<cOPCServer> m_server;
    std::string m_name;
};

}  // namespace tagwell::cli
