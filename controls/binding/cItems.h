#pragma once

#include <cstdint>
#include <memory>

#include "core/KeyedCollection.h"

namespace tagwell {

class cOPCGroup;
class cOPCItem;
class cOPCServer;

// What one binding control holds of its connection: its servers under their
// ServerKeys, the server, group and item it works with, the number the next
// server gets and how many items it added.
//
// The holder owns its servers (each server owns its groups, each group its
// items); the selection holds counted references too. Dropping the holder
// drops the selection first and then the servers, the last added first, so
// that every group and server is disconnected. Owner thread only.
class cItems {
public:
    using ServerCollection = KeyedCollection<std::shared_ptr<cOPCServer>>;

    cItems() = default;
    ~cItems();
    cItems(const cItems&) = delete;
    cItems& operator=(const cItems&) = delete;

    ServerCollection& Servers() { return m_servers; }
    const ServerCollection& Servers() const { return m_servers; }

    std::shared_ptr<cOPCServer> SelectedOPCServer;
    std::shared_ptr<cOPCGroup> SelectedOPCGroup;
    std::shared_ptr<cOPCItem> SelectedOPCItem;

    // The number the next server is given; every attempt uses one.
    int16_t ServerIndex = 0;
    // Items added through this holder.
    int32_t TotalItemsCount = 0;

private:
    ServerCollection m_servers;
};

}  // namespace tagwell
