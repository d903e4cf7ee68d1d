/*
 * Looks up servers, groups and items by key, empties the server collection and saves the
 * configuration. ServerById only builds a ServerKey and goes through ServerByKey; GroupOf and
 * ItemOfKey read only the collections of the server or group they are given.
 */
#include "controls/xopc/cCollector.h"

#include "core/ConfigFile.h"
#include "core/OPCKeys.h"
#include "core/cMousePointer.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"

namespace tagwell {

std::shared_ptr<cOPCServer> cCollector::ServerById(int32_t serverId) const
{
    return ServerByKey("Server " + std::to_string(serverId));
}

std::shared_ptr<cOPCServer> cCollector::ServerByKey(const std::string& serverKey) const
{
    const std::shared_ptr<cOPCServer>* server = m_servers.find(serverKey);
    return server ? *server : nullptr;
}

std::shared_ptr<cOPCGroup> cCollector::GroupOf(const std::shared_ptr<cOPCServer>& server,
                                               const std::string& groupKey)
{
    if (!server)
        return nullptr;
    const std::shared_ptr<cOPCGroup>* group = server->GetOPCServerGroupCollection().find(groupKey);
    return group ? *group : nullptr;
}

std::shared_ptr<cOPCItem> cCollector::ItemOfKey(const cOPCGroup& group, const std::string& itemKey)
{
    const auto collectionKey = OPCKeys::CollectionKeyOfItemKey(itemKey);
    // An ItemKey that CollectionKeyOfItemKey cannot turn into a collection key gives nullptr
    // without any lookup.
    if (!collectionKey)
        return nullptr;
    const std::shared_ptr<cOPCItem>* item = group.GetOPCGroupItemsCollection().find(*collectionKey);
    return item ? *item : nullptr;
}

void cCollector::RemoveAllServers()
{
    // takeLast removes the most recently added server each time, so servers are dropped in the
    // reverse of the order they were added.
    while (!m_servers.empty())
        m_servers.takeLast();
}

bool cCollector::WriteConfigFile(const std::string& Name, const std::string& Path)
{
    cMousePointer busy;
    std::vector<std::shared_ptr<cOPCServer>> servers;
    servers.reserve(m_servers.count());
    // The servers are collected as counted references in collection order, which is the order
    // Write stores them in.
    for (auto& entry : m_servers)
        servers.push_back(entry.value);
    return ConfigFile::Write(servers, Name, Path);
}

}  // namespace tagwell
