#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/CollectionPlan.h"
#include "cli/CollectionRows.h"
#include "cli/Console.h"
#include "cli/ServerSession.h"
#include "cli/SessionOwner.h"
#include "cli/Watchdog.h"
#include "core/MCollector.h"

namespace tagwell::cli {

// Collects every update of the logged items of a plan into CSV rows,
// through the object layer's own collection: with cmItem each item buffers
// its updates, with cmAll the one process-wide buffer takes them all, and
// collect() takes the buffers and writes one row per update.
//
// It also counts the updates the object layer delivered to the groups'
// owner, row by row of every data change, for the logged items: at the end
// of a run the rows written equal that count, or updates were lost.
//
// Failures while loading (a server that does not connect, a group or item
// the server refuses) are told on the console and counted; the rest of the
// plan is loaded. A server that shuts down stops delivering; its buffered
// updates are still collected.
class Collector : private SessionOwner {
public:
    struct Totals {
        uint64_t rows = 0;             // rows handed to the CSV writer
        uint64_t delivered = 0;        // updates of logged items delivered by the object layer
        int32_t serversConnected = 0;  // connected and not shut down
        int32_t servers = 0;
        int32_t items = 0;             // logged items being collected
        int32_t failures = 0;          // servers, groups and items that could not be added
    };

    Collector(CollectionMode mode, CollectionRows& rows, Console& console, Watchdog& watchdog);
    ~Collector() override;
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    void load(const CollectionPlan& plan);
    // From now on the object layer buffers the updates of logged items.
    void start();
    // Takes every buffered update and adds its row, stamped collectedAt (an
    // automation date). The caller flushes the writer.
    void collect(double collectedAt);
    // Ends buffering; what is buffered stays for a last collect().
    void stop();

    const Totals& totals() const { return m_totals; }
    // Called when the last connected server has shut down.
    std::function<void()> onNoServerLeft;

private:
    struct CollectedItem {
        cOPCItem* item;
        std::string fields;  // "server,group,item,"
    };
    struct CollectedGroup {
        std::shared_ptr<cOPCGroup> group;
        std::vector<char> loggedByHandle;
    };
    struct CollectedServer {
        std::unique_ptr<ServerSession> session;
        std::string key;
        bool connected = false;
        std::vector<CollectedGroup> groups;
    };

    void loadServer(const CollectionPlan::Server& plan, int16_t index);
    void loadGroup(CollectedServer& server, const CollectionPlan::Server& serverPlan,
                   const CollectionPlan::Group& plan);
    void collectItems();
    void collectAll();
    void failed(const std::string& message);

    void Update(const std::string& GroupKey, int32_t TransactionID, int32_t NumItems,
                const OleArray<int32_t>& ClientHandles, const OleArray<Variant>& ItemValues,
                const OleArray<int32_t>& Qualities, const OleArray<double>& TimeStamps,
                const OleArray<std::string>& ItemIDs) override;

    CollectionMode m_mode;
    CollectionRows& m_rows;
    Console& m_console;
    Watchdog& m_watchdog;
    std::vector<CollectedServer> m_servers;
    std::vector<CollectedItem> m_items;
    // cmAll rows name their item by ItemID and alias only: the fields of each
    // pair, or empty fields when several items share the pair.
    std::unordered_map<std::string, std::string> m_fieldsByIdAndAlias;
    std::unordered_map<std::string, CollectedGroup*> m_groupsByKey;
    Totals m_totals;
    // Arrays the takes fill, kept from take to take.
    OleArray<Variant> m_values;
    OleArray<double> m_dates;
    OleArray<int32_t> m_qualities;
};

}  // namespace tagwell::cli
