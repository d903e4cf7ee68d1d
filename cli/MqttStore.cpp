/*
 * Publishes the rows of collection batches to an MQTT broker through libmosquitto at QoS 1,
 * running the client's network loop on the calling thread inside runUntil(). open() must succeed
 * before write(). write() turns each row into a JSON object and sends it either alone on the
 * item's topic or in arrays per server and group, then waits until the broker has acknowledged
 * every message. Callbacks called from inside mosquitto_loop update the connect code, the lost
 * flag and the count of acknowledgements that runUntil() tests.
 */
#include "cli/MqttStore.h"

#include <mosquitto.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/JsonText.h"
#include "platform/Variant.h"

namespace tagwell::cli {

namespace {

constexpr int QualityOfService = 1;
constexpr size_t HostNameSize = 64;
constexpr size_t MessageBytes = 32 << 10;
// Room for a tick's messages in the socket, so that the network thread
// writes them in few calls.
constexpr int SendBuffer = 8 << 20;

void initialiseLibrary()
{
    // The function-local static makes mosquitto_lib_init run once per process, when the first
    // store is built.
    static const int done = mosquitto_lib_init();
    (void)done;
}

std::string clientId()
{
    // The zeroed buffer and the size minus one keep the host name terminated even when gethostname
    // truncates it; the id reads tagwell-HOST-PID.
    char host[HostNameSize] = {};
    ::gethostname(host, sizeof host - 1);
    return "tagwell-" + std::string(host) + "-" + std::to_string(::getpid());
}

std::string errorText(int code)
{
    // MOSQ_ERR_ERRNO means the library left the reason in errno.
    return code == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno)) : std::string(mosquitto_strerror(code));
}

}  // namespace

MqttStore::MqttStore(Settings settings) : m_settings(std::move(settings)) { initialiseLibrary(); }

MqttStore::~MqttStore() { close(); }

std::string MqttStore::name() const
{
    return "mqtt://" + m_settings.host + ":" + std::to_string(m_settings.port) + "/" + m_settings.prefix;
}

void MqttStore::appendLevel(std::string_view name, std::string& out)
{
    constexpr char Hex[] = "0123456789ABCDEF";
    const auto escape = [&out, &Hex](unsigned char c) {
        out += '%';
        out += Hex[c >> 4];
        out += Hex[c & 0xF];
    };
    // "/" separates topic levels and "+" and "#" are wildcards, so all three are escaped. "%" is
    // escaped too, so an escape cannot be mistaken for text: "Line/1" gives "Line%2F1" and "50%"
    // gives "50%25".
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80) {
            // Valid UTF-8 stays, but for the C1 controls (U+0080 to U+009F), which brokers refuse.
            const size_t length = JsonText::utf8Length(name, i);
            const bool control = length == 2 && c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0;
            if (length > 0 && !control) {
                out.append(name.substr(i, length));
                i += length - 1;
            } else {
                escape(c);
            }
        } else if (c < 0x20 || c == 0x7F || c == '/' || c == '+' || c == '#' || c == '%') {
            escape(c);
        } else {
            out += char(c);
        }
    }
}

void MqttStore::appendJsonValue(std::string_view text, int32_t type, std::string& out)
{
    if ((type & vtArray) != 0) {
        out.append(text);  // the plain form of an array is its JSON form
        return;
    }
    switch (type) {
    case vtEmpty:
    case vtNull: out += "null"; return;
    case vtR4:
    case vtR8:
        // JSON has no NaN or infinities, so these leave the switch and are sent as quoted strings.
        if (text == "NaN" || text == "Infinity" || text == "-Infinity")
            break;
        out.append(text);
        return;
    case vtBool: case vtI1: case vtUI1: case vtI2: case vtUI2: case vtI4: case vtUI4: case vtI8: case vtUI8:
        out.append(text);
        return;
    default: break;
    }
    JsonText::appendQuoted(text, out);
}

void MqttStore::open()
{
    // A second open() drops the earlier client first. The store itself is the callbacks' user
    // data, so the destructor's close() destroys the client before the store is gone.
    close();
    m_client = mosquitto_new(clientId().c_str(), true, this);
    if (!m_client)
        throw StoreError::unreachable(name() + ": cannot create a client: " + std::strerror(errno));
    // These lambdas capture nothing, so they convert to the plain function pointers the library
    // takes, and they forward to the store behind the user data.
    mosquitto_connect_callback_set(m_client, [](mosquitto*, void* self, int code) {
        static_cast<MqttStore*>(self)->onConnect(code);
    });
    mosquitto_disconnect_callback_set(m_client, [](mosquitto*, void* self, int) {
        static_cast<MqttStore*>(self)->onDisconnect();
    });
    mosquitto_publish_callback_set(m_client, [](mosquitto*, void* self, int) {
        static_cast<MqttStore*>(self)->onPublish();
    });
    // No cap on messages waiting for their acknowledgement: a batch is bounded by its tick.
    mosquitto_max_inflight_messages_set(m_client, 0);
    if (!m_settings.user.empty())
        mosquitto_username_pw_set(m_client, m_settings.user.c_str(),
                                  m_settings.hasPassword ? m_settings.password.c_str() : nullptr);
    // These are reset before connecting: -1 means no CONNACK has come yet, and the counters start
    // fresh for the new session.
    m_connectCode = -1;
    m_lost = false;
    m_published = m_acknowledged = 0;
    const int connected = mosquitto_connect(m_client, m_settings.host.c_str(), m_settings.port, KeepAliveSeconds);
    if (connected != MOSQ_ERR_SUCCESS) {
        const std::string why = errorText(connected);
        close();
        throw StoreError::unreachable(name() + ": cannot connect: " + why);
    }
    const int socket = mosquitto_socket(m_client);
    if (socket >= 0)
        ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &SendBuffer, sizeof SendBuffer);
    // A code of 0 means the broker accepted and a positive code is its refusal. If the code is
    // still -1 after ConnectWait or a lost connection, the broker did not answer.
    runUntil(ConnectWait, [this] { return m_connectCode >= 0; });
    const int code = m_connectCode;
    if (code == 0)
        return;
    close();
    if (code > 0)
        throw StoreError::refused(name() + ": the broker refused the connection: " + mosquitto_connack_string(code));
    throw StoreError::unreachable(name() + ": the broker did not answer the connection");
}

bool MqttStore::runUntil(std::chrono::milliseconds wait, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + wait;
    // done is tested before the deadline, so a condition already met returns true at once. A loop
    // error sets m_lost, so every later wait fails at once as well.
    while (!done()) {
        if (m_lost || std::chrono::steady_clock::now() >= end)
            return false;
        const int code = mosquitto_loop(m_client, int(LoopWait.count()), 1);
        if (code != MOSQ_ERR_SUCCESS) {
            m_lost = true;
            return false;
        }
    }
    return true;
}

void MqttStore::close()
{
    if (!m_client)
        return;
    mosquitto_disconnect(m_client);
    mosquitto_destroy(m_client);
    m_client = nullptr;
}

void MqttStore::onConnect(int code)
{
    // Only the first CONNACK of a session counts, until open() resets the code.
    if (m_connectCode < 0)
        m_connectCode = code;
}

void MqttStore::onDisconnect() { m_lost = true; }

void MqttStore::onPublish() { ++m_acknowledged; }

std::string MqttStore::topicOf(const ItemNames::Name& name, bool withItem) const
{
    // Prefix "tags", server "Sim", group "G1" and item "A.B" give "tags/Sim/G1/A.B"; an empty
    // prefix adds no leading slash.
    std::string topic = m_settings.prefix;
    if (!topic.empty())
        topic += '/';
    appendLevel(name.server, topic);
    topic += '/';
    appendLevel(name.group, topic);
    if (withItem) {
        topic += '/';
        appendLevel(name.item, topic);
    }
    return topic;
}

const std::string& MqttStore::itemTopic(uint32_t item, const ItemNames& names)
{
    if (m_itemTopics.size() < names.size())
        m_itemTopics.resize(names.size());
    std::string& topic = m_itemTopics[item];
    // An empty string marks a topic not yet built, since a built item topic always holds at least
    // two slashes. The cache grows with names, so a returned reference lasts only until the next
    // call.
    if (topic.empty())
        topic = topicOf(names[item], true);
    return topic;
}

uint32_t MqttStore::groupOf(uint32_t item, const ItemNames& names)
{
    if (m_groupOfItem.size() < names.size())
        m_groupOfItem.resize(names.size(), NoGroup);
    uint32_t& group = m_groupOfItem[item];
    if (group == NoGroup) {
        std::string topic = topicOf(names[item], false);
        // Items whose server and group give the same topic share one group index; m_groupTopics
        // and m_groupPayloads grow together at that index.
        const auto [found, added] = m_groupByTopic.try_emplace(topic, uint32_t(m_groupTopics.size()));
        if (added) {
            m_groupTopics.push_back(std::move(topic));
            m_groupPayloads.emplace_back();
        }
        group = found->second;
    }
    return group;
}

void MqttStore::appendRow(const RowBatch& batch, const StoredRow& row, const ItemNames& names, std::string& out)
{
    const ItemNames::Name& name = names[row.item];
    // m_collectedAt already opens the object, so a row reads
    // {"collected_at":"...","server":...,"seq":N}.
    out += m_collectedAt;
    out += ",\"server\":";
    JsonText::appendQuoted(name.server, out);
    out += ",\"group\":";
    JsonText::appendQuoted(name.group, out);
    out += ",\"item\":";
    JsonText::appendQuoted(name.item, out);
    out += ",\"value\":";
    appendJsonValue(batch.value(row), row.type, out);
    out += ",\"type\":";
    out += std::to_string(row.type);
    out += ",\"quality\":";
    out += std::to_string(row.quality);
    out += ",\"timestamp\":";
    if (row.timestamp != 0) {
        out += '"';
        m_times.append(row.timestamp, out);
        out += '"';
    } else {
        out += "null";
    }
    out += ",\"seq\":";
    out += std::to_string(row.seq);
    out += '}';
}

void MqttStore::publish(const std::string& topic, const std::string& payload)
{
    // Keep the messages in flight few: the library looks through all of them at every acknowledgement.
    if (!runUntil(AckWait, [this] { return m_published - m_acknowledged < InFlight; }))
        throw StoreError::unreachable(name() + (m_lost ? ": the connection was lost" : ": the broker did not acknowledge"));
    ++m_published;
    const int code = mosquitto_publish(m_client, nullptr, topic.c_str(), int(payload.size()), payload.data(),
                                       QualityOfService, false);
    if (code == MOSQ_ERR_SUCCESS)
        return;
    // Connection, system and memory errors report the broker as unreachable; any other code is
    // reported as a refusal that names the topic.
    if (code == MOSQ_ERR_NO_CONN || code == MOSQ_ERR_CONN_LOST || code == MOSQ_ERR_ERRNO || code == MOSQ_ERR_NOMEM)
        throw StoreError::unreachable(name() + ": cannot publish: " + errorText(code));
    throw StoreError::refused(name() + ": cannot publish on " + topic + ": " + errorText(code));
}

void MqttStore::write(const RowBatch& batch, const ItemNames& names)
{
    if (!m_client)
        throw StoreError::unreachable(name() + ": not connected");
    // The batch time is formatted once per batch and starts the object of every row.
    m_collectedAt = "{\"collected_at\":\"";
    m_times.append(batch.collectedAt, m_collectedAt);
    m_collectedAt += '"';
    const auto& rows = batch.rows;
    if (!m_settings.perTick) {
        for (const StoredRow& row : rows) {
            m_payload.clear();
            appendRow(batch, row, names, m_payload);
            publish(itemTopic(row.item, names), m_payload);
        }
    } else {
        // A message per group, its rows in the order collected.
        for (const StoredRow& row : rows) {
            const uint32_t group = groupOf(row.item, names);
            std::string& payload = m_groupPayloads[group];
            payload += payload.empty() ? '[' : ',';
            appendRow(batch, row, names, payload);
            // A group's array is sent as soon as it reaches MessageBytes, 32 KiB, so it may pass
            // that size by one row; the group's later rows start a new array.
            if (payload.size() >= MessageBytes) {
                payload += ']';
                publish(m_groupTopics[group], payload);
                payload.clear();
            }
        }
        // The remaining arrays go out in group index order, which is the order in which this store
        // first met the groups, not the order of this batch.
        for (uint32_t group = 0; group < m_groupPayloads.size(); ++group) {
            std::string& payload = m_groupPayloads[group];
            if (payload.empty())
                continue;
            payload += ']';
            publish(m_groupTopics[group], payload);
            payload.clear();
        }
    }
    // write() returns only once the broker has acknowledged every message published; otherwise it
    // throws an unreachable StoreError.
    awaitAcknowledgements();
}

void MqttStore::awaitAcknowledgements()
{
    if (!runUntil(AckWait, [this] { return m_acknowledged >= m_published; }))
        throw StoreError::unreachable(name() + (m_lost ? ": the connection was lost" : ": the broker did not acknowledge"));
}

}  // namespace tagwell::cli
