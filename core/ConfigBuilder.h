#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tagwell {

class IConfigFileHost;
class cOPCGroup;
class cOPCItem;
class cOPCServer;

// How a server, a group or an item joins a configuration: the object-layer
// call, then the host (which keeps the object and shows it), then the line
// for the activity log. ConfigFile builds a loaded configuration with it, and
// the data control its servers, groups and items added by method or command,
// so that both make the same objects and the same lines.
//
//     ConfigBuilder builder(host);
//     std::string node;                              // this computer
//     int16_t id = -1;
//     auto server = builder.AddServer("Sim.Demo", node, id);   // node is now "Local"
//     auto group = server ? builder.AddGroup(server, "G", 100, 0, true, true) : nullptr;
//     std::string key;
//     builder.AddItem(group, {"Ramp1"}, key);
//
// Failures are values: a server that does not connect, a group or an item
// that cannot be added gives nullptr; the object layer has reported why
// (report text, hint, PendingMessages). Texts are passed on as bytes. Owner
// thread only; the host outlives the builder.
class ConfigBuilder {
public:
    // An item as it is added: the requested data type is a variant type code
    // (0: the server's own type); Logged starts collection of its updates,
    // DisplayUpdates keeps its last update for display.
    struct ItemSettings {
        std::string ItemID;
        int16_t DataType = 0;
        bool ActiveState = true;
        bool Logged = false;
        bool DisplayUpdates = true;
        std::string Alias;
        std::string CustomTag1;
        std::string CustomTag2;
    };

    explicit ConfigBuilder(IConfigFileHost& host) : m_host(host) {}

    // Connects ProgID on Node ("" for this computer) under the ServerKey
    // "Server n", n from the host's TakeServerIndex, and hands it to the
    // host. ServerID receives n, or -1 when it does not connect; Node becomes
    // "Local" when it was empty and the server connected. The log line:
    // "New Server connection to " ProgID " on node " Node.
    std::shared_ptr<cOPCServer> AddServer(const std::string& ProgID, std::string& Node,
                                          int16_t& ServerID);
    // Adds a group to a server of this configuration (nullptr: nothing is
    // added) and hands it to the host. The server may change the name, rate
    // and dead band; the log line gives them as they came back: "Group "
    // name " added; Update Rate = " rate ", Deadband = " dead band
    // ", Active state = " True or False.
    std::shared_ptr<cOPCGroup> AddGroup(const std::shared_ptr<cOPCServer>& server,
                                        const std::string& GroupName, int32_t UpdateRate,
                                        float DeadBand, bool ActiveState, bool Subscribed);
    // Adds an item to the group and hands it to the host with its ItemKey
    // ("Item" and the signed-field client handle); log line "Item " ItemID
    // " added". Without a group, or when the server refuses the item, the log
    // line is "Unable to add Item " ItemID, the host hears ItemRefused and
    // the result is nullptr (ItemKey empty).
    std::shared_ptr<cOPCItem> AddItem(const std::shared_ptr<cOPCGroup>& group,
                                      const ItemSettings& settings, std::string& ItemKey);
    // Adds items as AddItem does, with one server call for the active items
    // and one for the inactive ones; the host then hears of each in order.
    // The number added.
    int AddItems(const std::shared_ptr<cOPCGroup>& group, const std::vector<ItemSettings>& items);

    IConfigFileHost& Host() const { return m_host; }

private:
    // The log line and the host's ItemAdded, or ItemRefused when ItemKey is
    // empty; the item, or nullptr.
    std::shared_ptr<cOPCItem> Announce(const std::shared_ptr<cOPCGroup>& group,
                                       const ItemSettings& settings, const std::string& ItemKey);

    IConfigFileHost& m_host;
};

}  // namespace tagwell
