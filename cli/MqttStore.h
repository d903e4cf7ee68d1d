#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/IsoTime.h"
#include "cli/RowStore.h"
#include "cli/ValueFormat.h"

struct mosquitto;

namespace tagwell::cli {

// Rows as MQTT messages through libmosquitto, QoS 1, JSON payloads with the
// fields of a collected JSON row and the value's type and the row's seq:
//
//   {"collected_at":"...","server":"...","group":"...","item":"...","value":1.5,
//    "type":5,"quality":192,"timestamp":"...","seq":0}
//
// One message per row on PREFIX/SERVER/GROUP/ITEM, or with perTick one
// message per server and group and tick, a JSON array of its rows in the
// order collected, on PREFIX/SERVER/GROUP. At most InFlight messages wait
// for their acknowledgement at a time. In a topic level '/', '+', '#', '%',
// control characters and bytes that are not valid UTF-8 are written as %XX
// (%2F for '/'), since a broker refuses them in a topic. A batch is written
// once the broker has acknowledged every message of it; a broker that closes
// the connection or does not acknowledge within AckWait is unreachable (the
// batch is sent again, so a receiver may see a message twice: collected_at,
// item and seq tell). Credentials the broker refuses are refused. The client's network
// work runs on the caller's thread, inside open() and write().
class MqttStore : public RowStore {
public:
    struct Settings {
        std::string host;
        int port = 1883;
        std::string user;
        std::string password;
        bool hasPassword = false;
        std::string prefix;
        bool perTick = false;
    };

    // The network work is done while a batch is written, so the connection
    // may be idle for a whole collection interval.
    static constexpr int KeepAliveSeconds = 3 * 3600;
    static constexpr std::chrono::milliseconds LoopWait{100};
    static constexpr std::chrono::seconds AckWait{10};
    static constexpr std::chrono::seconds ConnectWait{10};
    static constexpr uint64_t InFlight = 256;

    explicit MqttStore(Settings settings);
    ~MqttStore() override;

    std::string name() const override;
    void open() override;
    void write(const RowBatch& batch, const ItemNames& names) override;
    void close() override;

    // A topic level with '/', '+', '#', '%', controls and bytes that are not UTF-8 escaped as %XX.
    static void appendLevel(std::string_view name, std::string& out);
    // The JSON form of a stored value.
    static void appendJsonValue(std::string_view text, int32_t type, std::string& out);

private:
    void publish(const std::string& topic, const std::string& payload);
    void appendRow(const RowBatch& batch, const StoredRow& row, const ItemNames& names, std::string& out);
    std::string topicOf(const ItemNames::Name& name, bool withItem) const;
    const std::string& itemTopic(uint32_t item, const ItemNames& names);
    // The index of the item's server and group among the topics of groups.
    uint32_t groupOf(uint32_t item, const ItemNames& names);
    void awaitAcknowledgements();
    // Runs the client's network work on this thread until done() or the
    // connection is lost or the time has passed; true when done.
    bool runUntil(std::chrono::milliseconds wait, const std::function<bool()>& done);
    void onConnect(int code);
    void onDisconnect();
    void onPublish();

    Settings m_settings;
    mosquitto* m_client = nullptr;
    int m_connectCode = -1;  // the broker's answer, -1 while none came
    bool m_lost = false;
    uint64_t m_published = 0;
    uint64_t m_acknowledged = 0;
    static constexpr uint32_t NoGroup = UINT32_MAX;
    std::vector<std::string> m_itemTopics;  // by item index, ".../ITEM"
    std::vector<uint32_t> m_groupOfItem;    // by item index
    std::vector<std::string> m_groupTopics;  // by group index, ".../GROUP"
    std::unordered_map<std::string, uint32_t> m_groupByTopic;
    std::vector<std::string> m_groupPayloads;  // by group index
    IsoTime m_times;
    std::string m_collectedAt;
    std::string m_payload;
};

}  // namespace tagwell::cli
