#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/RowSink.h"
#include "cli/Console.h"
#include "cli/SessionOwner.h"
#include "cli/Watchdog.h"
#include "core/IConfigFileHost.h"
#include "core/MCollector.h"

namespace tagwell::cli {

// Collects every update of the logged items of a configuration into rows
// of a sink, through the object layer's own collection: with cmItem each item
// buffers its updates, with cmAll the one process-wide buffer takes them
// all, and collect() takes the buffers and writes one row per update.
//
// It holds the configuration as the host of ConfigFile and ConfigBuilder.
// It also counts the updates the object layer delivered to the groups'
// owner, row by row of every data change, for the logged items: at the end
// of a run the rows written equal that count, or updates were lost.
//
// What fails while loading (a server that does not connect, an item the
// server refuses) is told on the console with the object layer's report and
// counted; loading goes on as ConfigFile does. A server that shuts down
// stops delivering; its buffered updates are still collected. The watchdog
// bounds the wait for each step of loading.
//
// With auto-reconnect (the default) a server whose connection is lost gets
// it back by itself, with its groups and items under the same keys: while it
// is down each item delivers one update of bad quality (communication
// failure) with its last value, which becomes a row like any other. Every
// change of a connection's state is told on the console. Without it a lost
// connection counts as a shutdown.
class Collector : public IConfigFileHost, private SessionOwner {
public:
    struct Totals {
        uint64_t rows = 0;             // rows handed to the sink
        uint64_t delivered = 0;        // updates of logged items delivered by the object layer
        int32_t serversConnected = 0;  // connected and not shut down
        int32_t servers = 0;           // servers of the configuration tried
        int32_t items = 0;             // logged items being collected
        int32_t failures = 0;          // servers and items that could not be added
    };

    Collector(CollectionMode mode, RowSink& rows, Console& console, Watchdog& watchdog);
    ~Collector() override;
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // Loads a configuration file (ConfigFile::Load); false when it did not
    // load whole, with what did load kept.
    bool load(const std::string& path);
    // From now on the object layer buffers the updates of logged items.
    void start();
    // Takes every buffered update and adds its row, stamped collectedAt (an
    // automation date). The caller ends the sink's tick.
    void collect(double collectedAt);
    // Ends buffering; what is buffered stays for a last collect().
    void stop();

    const Totals& totals() const { return m_totals; }
    // For the servers connected from now on; on by default.
    void setAutoReconnect(bool on) { m_autoReconnect = on; }
    // Called when the last connected server has shut down.
    std::function<void()> onNoServerLeft;

    // IConfigFileHost
    void ClearConfiguration() override;
    int16_t TakeServerIndex() override;
    void ServerAdded(const std::shared_ptr<cOPCServer>& server, const std::string& ProgID,
                     const std::string& Node) override;
    void GroupAdded(const std::shared_ptr<cOPCServer>& server, const std::shared_ptr<cOPCGroup>& group) override;
    void ItemAdded(const std::shared_ptr<cOPCGroup>& group, const std::shared_ptr<cOPCItem>& item,
                   const std::string& ItemKey) override;
    void ItemRefused(const std::shared_ptr<cOPCGroup>& group, const std::string& ItemID) override;
    void LogLine(const std::string&) override {}
    void ShowHint(const std::string&) override {}
    void PendingMessage(const std::string& text) override;

private:
    struct CollectedServer {
        std::shared_ptr<cOPCServer> server;
        std::string progId;
        bool connected = true;
    };
    struct CollectedGroup {
        std::string serverName;
        std::vector<char> loggedByHandle;
    };
    struct CollectedItem {
        cOPCItem* item;
        std::string fields;  // "server,group,item,"
    };

    void collectItems();
    void collectAll();
    const std::string& serverNameOf(const cOPCServer& server) const;
    void recount();
    void connectionStateChanged(const std::string& serverKey, int32_t state, const std::string& reason);
    void serverLeft(CollectedServer& entry);

    void Update(const std::string& GroupKey, int32_t TransactionID, int32_t NumItems,
                const OleArray<int32_t>& ClientHandles, const OleArray<Variant>& ItemValues,
                const OleArray<int32_t>& Qualities, const OleArray<double>& TimeStamps,
                const OleArray<std::string>& ItemIDs) override;
    void OPCServerError(const std::string& ServerError) override;
    void OPCGroupError(const std::string& GroupError) override;

    CollectionMode m_mode;
    RowSink& m_rows;
    Console& m_console;
    Watchdog& m_watchdog;
    std::string m_source;  // the configuration file, for messages
    int16_t m_nextIndex = 0;
    int32_t m_refusedItems = 0;
    bool m_autoReconnect = true;
    std::vector<CollectedServer> m_servers;
    std::unordered_map<std::string, CollectedGroup> m_groups;  // by GroupKey
    std::vector<CollectedItem> m_items;
    // cmAll rows name their item by ItemID and alias only: the fields of each
    // pair, or empty fields when several items share the pair.
    std::unordered_map<std::string, std::string> m_fieldsByIdAndAlias;
    // The items of the last cmAll take, row by row: data changes come in the
    // same order tick after tick, so row i usually names the item it named
    // before, which two comparisons confirm without a lookup.
    struct RowItem {
        std::string itemId;
        std::string alias;
        const std::string* fields = nullptr;
    };
    std::vector<RowItem> m_lastRows;
    std::string m_unknownFields;
    Totals m_totals;
    // Arrays the takes fill, kept from take to take.
    OleArray<Variant> m_values;
    OleArray<double> m_dates;
    OleArray<int32_t> m_qualities;
    // The all-items take writes its texts over the ones these hold.
    OleArray<std::string> m_aliases;
    OleArray<std::string> m_itemIds;
};

}  // namespace tagwell::cli
