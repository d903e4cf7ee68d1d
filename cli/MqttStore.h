#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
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
// message per server and group and tick, a JSON array of its rows, on
// PREFIX/SERVER/GROUP. In a topic level '/', '+', '#' and '%' are written
// %2F, %2B, %23 and %25. A batch is written once the broker has
// acknowledged every message of it; a broker that closes the connection or
// does not acknowledge within AckWait is unreachable (the batch is sent
// again, so a receiver may see a message twice: collected_at, item and seq
// tell). Credentials the broker refuses are refused.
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

    static constexpr int KeepAliveSeconds = 30;
    static constexpr std::chrono::seconds AckWait{10};
    static constexpr std::chrono::seconds ConnectWait{10};

    explicit MqttStore(Settings settings);
    ~MqttStore() override;

    std::string name() const override;
    void open() override;
    void write(const RowBatch& batch, const ItemNames& names) override;
    void close() override;

    // A topic level with '/', '+', '#' and '%' escaped.
    static void appendLevel(std::string_view name, std::string& out);
    // The JSON form of a stored value.
    static void appendJsonValue(std::string_view text, int32_t type, std::string& out);

private:
    void publish(const std::string& topic, const std::string& payload);
    void appendRow(const RowBatch& batch, const StoredRow& row, const ItemNames& names, std::string& out);
    const std::string& topicOf(uint32_t item, const ItemNames& names, bool withItem);
    void awaitAcknowledgements();
    void onConnect(int code);
    void onDisconnect();
    void onPublish();

    Settings m_settings;
    mosquitto* m_client = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_connectCode = -1;  // the broker's answer, -1 while none came
    bool m_lost = false;
    uint64_t m_published = 0;
    uint64_t m_acknowledged = 0;
    std::vector<std::string> m_topics;        // by item index, ".../ITEM"
    std::vector<std::string> m_groupTopics;   // by item index, ".../GROUP"
    IsoTime m_times;
    std::string m_collectedAt;
    std::string m_payload;
};

}  // namespace tagwell::cli
