/*
 * Connects one cOPCServer, owned here, and creates groups and items on it, setting the shared
 * SessionOwner on each so that their error reports reach it. Each operation follows one pattern.
 * It takes a mark from the owner, calls the object layer, and on failure reads the last error
 * number reported after that mark, falling back to E_FAIL_. addItems works on a group such as the
 * one addGroup returned, and itemOfKey turns the ItemKeys the layer hands back into item objects.
 */
#include "cli/ServerSession.h"

#include "cli/CommandError.h"
#include "cli/ErrorText.h"
#include "core/OPCKeys.h"
#include "platform/ComError.h"

namespace tagwell::cli {

ServerSession::ServerSession(SessionOwner& owner)
    : m_owner(owner), m_server(std::make_unique<cOPCServer>())
{
    // Set before any connection, so that reports made during ConnectOPCServer already go into the
    // owner's record.
    m_server->SetServerOwner(&m_owner);
}

void ServerSession::connect(const std::string& server, const std::string& node, int16_t serverIndex)
{
    // Stored before the attempt, so name() holds the server even when connect throws.
    m_name = server;
    // Taken just before the call, so only reports from this attempt count toward its error.
    const size_t mark = m_owner.mark();
    if (!m_server->ConnectOPCServer(server, OPCKeys::ServerKey(serverIndex), serverIndex, node)) {
        const int32_t error = m_owner.lastErrorSince(mark, errors::E_FAIL_);
        // An empty node is this computer and adds nothing to the message.
        const std::string where = node.empty() ? std::string() : " on " + node;
        throw CommandError::noConnection("cannot connect to " + server + where + ": " +
                                         ErrorText::describe(error) + " (" + ErrorText::hex(error) + ")");
    }
}

std::shared_ptr<cOPCGroup> ServerSession::addGroup(int32_t updateRate, float deadband, bool active,
                                                   bool subscribed, const std::string& name)
{
    std::string groupName = name;
    std::string groupKey;
    const size_t mark = m_owner.mark();
    // On success AddOPCGroup fills groupKey, which is the key the group is then found under in the
    // collection.
    if (!m_server->AddOPCGroup(groupName, updateRate, deadband, active, subscribed, groupKey)) {
        const int32_t error = m_owner.lastErrorSince(mark, errors::E_FAIL_);
        throw CommandError(ExitStatus::ItemFailed, "the server refused a group: " +
                                                       ErrorText::describe(error) + " (" +
                                                       ErrorText::hex(error) + ")");
    }
    std::shared_ptr<cOPCGroup> group = *m_server->GetOPCServerGroupCollection().find(groupKey);
    // From here on the group's own error reports are recorded as well.
    group->SetGroupOwner(&m_owner);
    return group;
}

std::vector<ServerSession::ItemOutcome> ServerSession::addItems(cOPCGroup& group,
                                                                const std::vector<std::string>& itemIds,
                                                                bool active, bool displayUpdates,
                                                                bool logged)
{
    std::vector<ItemOutcome> outcomes;
    outcomes.reserve(itemIds.size());
    for (const std::string& itemId : itemIds) {
        // Starts as not added (null item, error 0) until validation and the add decide.
        ItemOutcome outcome{itemId, nullptr, 0};
        size_t mark = m_owner.mark();
        int32_t refusal = 0;
        // refusal carries the server's own number for this ItemID; 0 means it gave none, and the
        // reports since the mark are used instead.
        if (!group.ValidateOPCItem(itemId, 0, active, refusal)) {
            outcome.error = refusal != 0 ? refusal : m_owner.lastErrorSince(mark, errors::E_FAIL_);
            outcomes.push_back(std::move(outcome));
            continue;
        }
        // Marked again so that a report left by validation is not taken as the add's error.
        mark = m_owner.mark();
        std::string itemKey;
        if (!group.AddOPCItem(itemId, 0, active, displayUpdates, logged, itemKey)) {
            outcome.error = m_owner.lastErrorSince(mark, errors::E_FAIL_);
        } else {
            outcome.item = itemOfKey(group, itemKey);
            outcome.item->SetItemOwner(&m_owner);
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

std::shared_ptr<cOPCItem> ServerSession::itemOfKey(cOPCGroup& group, const std::string& itemKey)
{
    // An empty result means the ItemKey has no collection key, and no item is found.
    const auto key = OPCKeys::CollectionKeyOfItemKey(itemKey);
    if (!key)
        return nullptr;
    // find gives a pointer to the stored shared_ptr, or null when the key is absent.
    const auto* item = group.GetOPCGroupItemsCollection().find(*key);
    return item ? *item : nullptr;
}

}  // namespace tagwell::cli
