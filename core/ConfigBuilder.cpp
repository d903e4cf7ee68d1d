/*
 * Adds servers, groups and items through the object layer, then tells the host and writes the log
 * line. attempt turns any exception into a failure value, and joined builds each log line in one
 * allocation. AddItem and AddItems both finish in Announce, which chooses ItemAdded or ItemRefused
 * by whether the ItemKey is empty.
 */
#include "core/ConfigBuilder.h"

#include <initializer_list>
#include <string_view>

#include "core/IConfigFileHost.h"
#include "core/OPCKeys.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"
#include "platform/ValueText.h"

namespace tagwell {

namespace {

constexpr const char* LocalNode = "Local";

// Runs one object-layer call: a failure that escapes the object layer counts
// as the call's failure value.
template <class Call>
bool attempt(Call&& call)
{
    // The call's own bool is the result; a throw gives false, so the caller cannot tell an
    // exception from a refusal.
    try {
        return call();
    } catch (...) {
        return false;
    }
}

// The parts one after another, in one block: a load writes a line or two
// per group and item.
std::string joined(std::initializer_list<std::string_view> parts)
{
    // Summing the sizes first lets reserve make a single allocation: "Item ", "Ramp1", " added"
    // gives 5 + 5 + 6 = 16 characters.
    size_t size = 0;
    for (std::string_view part : parts)
        size += part.size();
    std::string text;
    text.reserve(size);
    for (std::string_view part : parts)
        text.append(part);
    return text;
}

}  // namespace

std::shared_ptr<cOPCServer> ConfigBuilder::AddServer(const std::string& ProgID, std::string& Node,
                                                     int16_t& ServerID)
{
    // The index is taken before connecting, so a server that fails to connect still uses up its
    // number.
    const int16_t index = m_host.TakeServerIndex();
    const std::string serverKey = "Server " + std::to_string(index);
    auto server = std::make_shared<cOPCServer>();
    // ServerID stays -1 unless ConnectOPCServer succeeds.
    ServerID = -1;
    if (!attempt([&] { return server->ConnectOPCServer(ProgID, serverKey, index, Node); }))
        return nullptr;
    ServerID = index;
    // The host receives Node as it was passed, possibly empty; "Local" replaces an empty one only
    // afterwards, for the log line and the caller.
    m_host.ServerAdded(server, ProgID, Node);
    if (Node.empty())
        Node = LocalNode;
    m_host.LogLine("New Server connection to " + ProgID + " on node " + Node);
    return server;
}

std::shared_ptr<cOPCGroup> ConfigBuilder::AddGroup(const std::shared_ptr<cOPCServer>& server,
                                                   const std::string& GroupName, int32_t UpdateRate,
                                                   float DeadBand, bool ActiveState, bool Subscribed)
{
    if (!server)
        return nullptr;
    // A copy, because AddOPCGroup may change the name; the log line shows the name as it came
    // back.
    std::string name = GroupName;
    std::string groupKey;
    if (!attempt([&] {
            return server->AddOPCGroup(name, UpdateRate, DeadBand, ActiveState, Subscribed, groupKey);
        }))
        return nullptr;
    // The group is found by the key the server filled in. If it is not found, the host hears
    // nothing, yet the log line is still written and nullptr is returned.
    const std::shared_ptr<cOPCGroup>* found = server->GetOPCServerGroupCollection().find(groupKey);
    const std::shared_ptr<cOPCGroup> group = found ? *found : nullptr;
    if (group)
        m_host.GroupAdded(server, group);
    m_host.LogLine(joined({"Group ", name, " added; Update Rate = ", ValueText::plain(UpdateRate),
                           ", Deadband = ", ValueText::ofFloat(DeadBand),
                           ", Active state = ", ValueText::ofBoolean(ActiveState)}));
    return group;
}

std::shared_ptr<cOPCItem> ConfigBuilder::AddItem(const std::shared_ptr<cOPCGroup>& group,
                                                 const ItemSettings& settings, std::string& ItemKey)
{
    // ItemKey is emptied before the call and again after a failure, so a key left by a refusing or
    // throwing call never reaches Announce.
    ItemKey.clear();
    const bool added = group && attempt([&] {
                           return group->AddOPCItem(settings.ItemID, settings.DataType,
                                                    settings.ActiveState, settings.DisplayUpdates,
                                                    settings.Logged, ItemKey, settings.Alias,
                                                    settings.CustomTag1, settings.CustomTag2);
                       });
    if (!added)
        ItemKey.clear();
    return Announce(group, settings, ItemKey);
}

// The items go to the server together (one call per active state, however
// many there are: over a network each call is a round trip); then each one
// is announced in order, as AddItem announces it.
int ConfigBuilder::AddItems(const std::shared_ptr<cOPCGroup>& group,
                            const std::vector<ItemSettings>& items)
{
    if (items.empty())
        return 0;
    std::vector<std::string> keys;
    if (group) {
        std::vector<cOPCGroup::ItemToAdd> requests;
        requests.reserve(items.size());
        for (const ItemSettings& s : items)
            requests.emplace_back(s.ItemID, s.DataType, s.ActiveState, s.DisplayUpdates, s.Logged,
                                  s.Alias, s.CustomTag1, s.CustomTag2);
        // The call's result is not used; whether each item was added is judged by its own key.
        attempt([&] { return group->AddOPCItems(requests, keys) > 0; });
    }
    // Padding with empty keys covers a null group, a failed call, or fewer keys than items: with 3
    // items and 2 keys, the third gets an empty key and is announced as refused.
    keys.resize(items.size());
    int added = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (Announce(group, items[i], keys[i]))
            ++added;
    }
    return added;
}

std::shared_ptr<cOPCItem> ConfigBuilder::Announce(const std::shared_ptr<cOPCGroup>& group,
                                                  const ItemSettings& settings, const std::string& ItemKey)
{
    if (!group || ItemKey.empty()) {
        m_host.LogLine("Unable to add Item " + settings.ItemID);
        m_host.ItemRefused(group, settings.ItemID);
        return nullptr;
    }
    std::shared_ptr<cOPCItem> item;
    // A key that names no item in the collection still counts as added; the host then receives a
    // null item together with the key.
    if (const auto collectionKey = OPCKeys::CollectionKeyOfItemKey(ItemKey)) {
        if (const std::shared_ptr<cOPCItem>* found = group->GetOPCGroupItemsCollection().find(*collectionKey))
            item = *found;
    }
    m_host.LogLine(joined({"Item ", settings.ItemID, " added"}));
    m_host.ItemAdded(group, item, ItemKey);
    return item;
}

}  // namespace tagwell
