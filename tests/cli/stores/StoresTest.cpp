// collect into real stores: an SQLite file, a PostgreSQL server and a
// mosquitto broker started by the engines fixture (engines.sh), run in this
// process on the simulator under a virtual clock.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <mosquitto.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "cli/IsoTime.h"
#include "cli/PostgresStore.h"
#include "cli/SqliteStore.h"
#include "cli/StoreError.h"
#include "tests/cli/CommandFixture.h"
#include "tests/cli/program/ChildProcess.h"

using namespace tagwell;
using namespace tagwell::test;
using namespace std::chrono_literals;
using cli::ExitStatus;

namespace {

// The account every connection of the tests uses, on the PostgreSQL servers and on the broker
// alike; several failure checks also search the run's error output for Password, so that a message
// that echoes a URL must leave it out.
constexpr const char* User = "tagwell";
constexpr const char* Password = "tagwell-test";
// How long a receiver may take to see every message before the test gives up.
constexpr auto ReceiveGuard = 120s;

// Returns the first line of a file that the engines fixture keeps in its state folder, such as
// "pg.port"; when the file is absent the stream fails, getline leaves text empty, and the result
// is "".
std::string engineFile(const std::string& name)
{
    std::ifstream in(std::string(TAGWELL_ENGINES_STATE) + "/" + name);
    std::string text;
    std::getline(in, text);
    return text;
}

// Runs the fixture script with the action and the state folder, each in single quotes for the
// shell. A nonzero exit fails the test, but ASSERT_EQ inside a void helper returns only from this
// helper, so the caller goes on after it.
void engines(const std::string& action)
{
    const std::string command =
        "bash '" + std::string(TAGWELL_ENGINES_SCRIPT) + "' " + action + " '" + TAGWELL_ENGINES_STATE + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string postgresUrl(const std::string& database, const std::string& password = Password)
{
    return std::string("postgresql://") + User + ":" + password + "@127.0.0.1:" + engineFile("pg.port") + "/" +
           database;
}

// As postgresUrl, but the path after the port is the topic prefix that the run publishes under and
// that a Receiver subscribes to.
std::string mqttUrl(const std::string& prefix, const std::string& password = Password)
{
    return std::string("mqtt://") + User + ":" + password + "@127.0.0.1:" + engineFile("mqtt.port") + "/" + prefix;
}

// One row as the store holds it, in the order the store received them (for
// PostgreSQL, whose tables have no order of their own, the order of
// collection, so that what is checked there is that each item's timestamps
// follow that order).
struct Row {
    // The fields are compared as text: collectedAt and timestamp in the millisecond UTC form that
    // sqliteRows, Postgres::rows and the JSON of the broker all give.
    std::string item;
    std::string collectedAt;
    // Together with collectedAt and item it forms the key "collectedAt|seq|item" that tells a
    // repeated row from a new one.
    int64_t seq = 0;
    std::string timestamp;
};

// Reads the table in rowid order, which is the order of insertion. Failures are only recorded with
// EXPECT, so the caller gets whatever rows could be read, or an empty vector.
std::vector<Row> sqliteRows(const std::string& path)
{
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT item, collected_at, seq, timestamp FROM collected ORDER BY rowid", -1,
                                 &query, nullptr),
              SQLITE_OK);
    // sqlite3_column_text gives a null pointer for an SQL NULL, such as the timestamp of a row
    // without one; that becomes "".
    const auto text = [&](int column) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(query, column));
        return std::string(value ? value : "");
    };
    // When prepare failed, query stays null and the loop is skipped rather than stepping a null
    // statement.
    while (query && sqlite3_step(query) == SQLITE_ROW)
        rows.push_back({text(0), text(1), sqlite3_column_int64(query, 2), text(3)});
    // Both calls accept a null handle, so this cleanup also runs after a failed open or prepare.
    sqlite3_finalize(query);
    sqlite3_close(db);
    return rows;
}

// A connection of the test's own to the PostgreSQL server.
class Postgres {
public:
    // The connection is made at once. A failure is recorded but the object still exists, and later
    // calls on it then fail their own expectations.
    explicit Postgres(const std::string& database)
    {
        m_conn = PQconnectdb(postgresUrl(database).c_str());
        EXPECT_EQ(PQstatus(m_conn), CONNECTION_OK) << PQerrorMessage(m_conn);
    }
    // Closes the connection when the object goes out of scope, which is at the end of the
    // statement for the temporaries used for CREATE and DROP DATABASE.
    ~Postgres() { PQfinish(m_conn); }

    // Only for statements that return no rows: a SELECT reports PGRES_TUPLES_OK and would fail
    // this expectation.
    void execute(const std::string& sql)
    {
        PGresult* result = PQexec(m_conn, sql.c_str());
        EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << sql << ": " << PQerrorMessage(m_conn);
        PQclear(result);
    }
    // Rows ordered by collected_at and then seq, with both times in the same text form as the
    // SQLite rows. StoreKeys compares them with IsoTime::text, so the to_char pattern must give
    // exactly those characters.
    std::vector<Row> rows()
    {
        std::vector<Row> rows;
        // The text of times in UTC with milliseconds, as the other stores hold them.
        execute("SET TIME ZONE 'UTC'");
        // The session time zone is set just above, so to_char prints UTC. A NULL timestamp comes
        // back from PQgetvalue as "", matching what sqliteRows gives.
        PGresult* result = PQexec(m_conn,
                                  "SELECT item, to_char(collected_at, 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), seq, "
                                  "to_char(timestamp, 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') FROM collected ORDER BY collected_at, seq");
        EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQerrorMessage(m_conn);
        for (int i = 0; i < PQntuples(result); ++i)
            rows.push_back({PQgetvalue(result, i, 0), PQgetvalue(result, i, 1), std::atoll(PQgetvalue(result, i, 2)),
                            PQgetvalue(result, i, 3)});
        PQclear(result);
        return rows;
    }

private:
    PGconn* m_conn = nullptr;
};

// A subscriber with a lasting session on PREFIX/#, QoS 1: it gets what was
// sent while it was away (the broker restarting) when it is back.
class Receiver {
public:
    // The client id "receiver-" plus the prefix, with clean_session false, lets the broker keep
    // this client's subscription and its QoS 1 messages while it is disconnected. The reconnect
    // delay is a fixed one second with no backoff, so the client is back soon after the broker
    // restarts.
    explicit Receiver(const std::string& prefix)
    {
        mosquitto_lib_init();
        // this is passed as the userdata that every callback casts back, so the Receiver must stay
        // at one address; the fixture holds it in a unique_ptr.
        m_client = mosquitto_new(("receiver-" + prefix).c_str(), false, this);
        mosquitto_username_pw_set(m_client, User, Password);
        mosquitto_reconnect_delay_set(m_client, 1, 1, false);
        // Set before connecting because the connect callback reads it on the network thread.
        m_topic = prefix + "/#";
        // Subscribes on every successful connect, reconnections included, so the subscription is
        // renewed whatever the broker kept.
        mosquitto_connect_callback_set(m_client, [](mosquitto* client, void* self, int code) {
            if (code == 0)
                mosquitto_subscribe(client, nullptr, static_cast<Receiver*>(self)->m_topic.c_str(), 1);
        });
        // The SUBACK sets m_subscribed under the mutex and wakes the constructor, which is waiting
        // below.
        mosquitto_subscribe_callback_set(m_client, [](mosquitto*, void* self, int, int, const int*) {
            auto* receiver = static_cast<Receiver*>(self);
            std::lock_guard lock(receiver->m_mutex);
            receiver->m_subscribed = true;
            receiver->m_changed.notify_all();
        });
        // The payload is copied by payloadlen, not read up to a terminating zero.
        mosquitto_message_callback_set(m_client, [](mosquitto*, void* self, const mosquitto_message* message) {
            static_cast<Receiver*>(self)->take(
                std::string(static_cast<const char*>(message->payload), size_t(message->payloadlen)));
        });
        // The keepalive is 30 seconds; the port comes from the fixture's mqtt.port file.
        EXPECT_EQ(mosquitto_connect(m_client, "127.0.0.1", std::stoi(engineFile("mqtt.port")), 30), MOSQ_ERR_SUCCESS);
        // From here on the callbacks run on mosquitto's thread, concurrently with this object,
        // which is why m_mutex guards the shared fields.
        mosquitto_loop_start(m_client);
        std::unique_lock lock(m_mutex);
        // Blocks for up to ten seconds until the first subscription is acknowledged, so the run
        // that follows cannot publish before the subscription exists. The broker keeps no message
        // for a topic that nobody has subscribed to yet.
        EXPECT_TRUE(m_changed.wait_for(lock, 10s, [this] { return m_subscribed; }));
    }
    // Disconnects first so that the forced loop_stop can join the network thread; once it has, no
    // callback touches this object any more, and it can be destroyed.
    ~Receiver()
    {
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, true);
        mosquitto_destroy(m_client);
    }

    // The rows received once there are at least count different ones (or the guard time has passed).
    std::vector<Row> rows(size_t count)
    {
        // Waits until at least count distinct keys have arrived, or until ReceiveGuard has passed,
        // then returns a copy of every row received, repeats included. On a timeout the short list
        // goes to expectEveryRowOnceInOrder, which then reports the rows that are missing.
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, ReceiveGuard, [&] { return m_keys.size() >= count; });
        return m_rows;
    }

private:
    // Finds "name": from position from and returns a quoted value without its quotes, or a bare
    // value up to the next comma or closing brace. In {"seq":7,"item":"Tag1"}, "seq" gives "7" and
    // "item" gives "Tag1".
    static std::string field(const std::string& payload, size_t from, const std::string& name)
    {
        const std::string key = "\"" + name + "\":";
        const size_t at = payload.find(key, from);
        if (at == std::string::npos)
            return {};
        size_t start = at + key.size();
        if (payload[start] == '"')
            return payload.substr(start + 1, payload.find('"', start + 1) - start - 1);
        return payload.substr(start, payload.find_first_of(",}", start) - start);
    }

    // Each object beginning {"collected_at" becomes one row, with its fields searched from the
    // start of that object. A message of one row gives one Row, and a per-tick array gives one Row
    // for each element.
    void take(const std::string& payload)
    {
        std::lock_guard lock(m_mutex);
        // One row, or an array of rows of a tick.
        for (size_t at = payload.find("{\"collected_at\""); at != std::string::npos;
             at = payload.find("{\"collected_at\"", at + 1)) {
            Row row{field(payload, at, "item"), field(payload, at, "collected_at"),
                    std::atoll(field(payload, at, "seq").c_str()), field(payload, at, "timestamp")};
            // The key has the same form as in expectEveryRowOnceInOrder, so rows(count) waits on
            // the same notion of distinct rows that the check counts.
            m_keys.insert(row.collectedAt + "|" + std::to_string(row.seq) + "|" + row.item);
            m_rows.push_back(std::move(row));
        }
        m_changed.notify_all();
    }

    mosquitto* m_client = nullptr;
    std::string m_topic;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_subscribed = false;
    // Every row in arrival order, repeats included, so the order check sees what the broker
    // delivered.
    std::vector<Row> m_rows;
    // The distinct keys only; its size is what rows(count) waits on.
    std::set<std::string> m_keys;
};

// MqttPerTick is the Mqtt store with "?batch=tick" appended to its URL; take reads that form from
// arrays of rows.
enum class Kind { Sqlite, Postgres, Mqtt, MqttPerTick };

struct StoreCase {
    // Shown by PrintTo in failure messages and used by caseName as the test's suffix, so it must
    // be a valid gtest name.
    const char* name;
    Kind kind;
};

// collect on a configuration of simulated ramps into a new store of the kind.
class StoreTest : public CommandFixture, public ::testing::WithParamInterface<StoreCase> {
protected:
    // Each test gets its own name "t<pid>n<counter>", for example "t4321n3" for the third test of
    // process 4321. It names the work folder, the PostgreSQL database and the MQTT topic prefix,
    // so runs in parallel and tests in sequence never share a store.
    void SetUp() override
    {
        CommandFixture::SetUp();
        // Static so the counter keeps counting across the tests of one process, where the pid
        // alone would repeat.
        static int made = 0;
        m_name = "t" + std::to_string(::getpid()) + "n" + std::to_string(++made);
        m_work = "/tmp/tagwell-stores-" + m_name;
        std::filesystem::create_directories(m_work);
        switch (GetParam().kind) {
        case Kind::Sqlite: m_out = "sqlite:" + m_work + "/rows.db"; break;
        case Kind::Postgres:
            // Made through the "postgres" database, since the new one does not exist yet; the
            // temporary connection closes at the end of the statement.
            Postgres("postgres").execute("CREATE DATABASE " + m_name);
            m_out = postgresUrl(m_name);
            break;
        case Kind::Mqtt:
        case Kind::MqttPerTick:
            // Created before the run so that its subscription is in place before the first row is
            // published.
            m_receiver = std::make_unique<Receiver>(m_name);
            m_out = mqttUrl(m_name) + (GetParam().kind == Kind::MqttPerTick ? "?batch=tick" : "");
            break;
        }
    }
    void TearDown() override
    {
        // The receiver is disconnected first; then the database is dropped, which PostgreSQL
        // refuses while other sessions are connected to it.
        m_receiver.reset();
        if (GetParam().kind == Kind::Postgres)
            Postgres("postgres").execute("DROP DATABASE IF EXISTS " + m_name);
        std::filesystem::remove_all(m_work);
        CommandFixture::TearDown();
    }

    // A configuration of one group of Bulk.Tag1..count at the rate.
    std::string config(int count, int rate)
    {
        // Writes an INI file with one server of the Demo program id and one group "Bulk" whose
        // UpdateRate is rate. Each item is active and logged: config(2, 10) lists Item1=Bulk.Tag1
        // and Item2=Bulk.Tag2. demo() is then given count ramp tags under "Bulk", so the names the
        // items list exist in the simulation.
        std::ostringstream text;
        text << "[Header]\nConfigurationName=Stores\nServers=1\n[Server 0]\nProgID=" << Demo
             << "\nNode=\nGroups=1\n[Group 1 0]\nGroupName=Bulk\nUpdateRate=" << rate << "\nDeadband=0\nItems=" << count
             << "\n";
        for (int i = 1; i <= count; ++i)
            text << "Item" << i << "=Bulk.Tag" << i << "\nActive" << i << "=True\nLogged" << i << "=True\nUpdated" << i
                 << "=False\n";
        const std::string path = m_work + "/config.ini";
        std::ofstream(path) << text.str();
        demo().addGeneratedTags("Bulk", count, SimSignal::Ramp);
        return path;
    }

    std::vector<std::string> collectArguments(const std::string& configPath, const std::string& seconds)
    {
        // Every store test runs with the same interval and with the spool in its own work folder,
        // so the spool checks can look there.
        return {"collect", configPath, "--interval", "100", "--for", seconds, "--out", m_out, "--spool", spool()};
    }

    std::string spool() const { return m_work + "/spool"; }

    // The updates delivered, as the run's last message tells.
    uint64_t delivered() const
    {
        std::smatch match;
        const std::string text = err();
        EXPECT_TRUE(std::regex_search(text, match, std::regex("rows written of ([0-9]+) updates delivered")))
            << text;
        return match.empty() ? 0 : std::stoull(match[1]);
    }

    std::vector<Row> storedRows(size_t expected)
    {
        // The databases are read at once, as the run has already ended; the broker's rows come
        // asynchronously, so for MQTT the receiver waits for the expected number of distinct rows.
        switch (GetParam().kind) {
        case Kind::Sqlite: return sqliteRows(m_work + "/rows.db");
        case Kind::Postgres: return Postgres(m_name).rows();
        default: return m_receiver->rows(expected);
        }
    }

    // Every delivered update is in the store once (the broker may repeat a
    // message: a repeat is told by its key), and each item's rows came in
    // the order they were collected, their timestamps never going back.
    void expectEveryRowOnceInOrder(uint64_t updates)
    {
        // ASSERT_GT leaves early on zero updates, since an empty store would otherwise match a
        // count of zero.
        ASSERT_GT(updates, 0u);
        const std::vector<Row> rows = storedRows(updates);
        std::set<std::string> keys;
        std::map<std::string, const Row*> lastOfItem;
        size_t repeats = 0;
        size_t outOfOrder = 0;
        std::string firstOutOfOrder;
        for (const Row& row : rows) {
            // A repeat is skipped before the order check, so a message that the broker sends
            // again, which is older than rows already seen, is not counted as out of order.
            if (!keys.insert(row.collectedAt + "|" + std::to_string(row.seq) + "|" + row.item).second) {
                ++repeats;
                continue;
            }
            // A reference into the map, so the assignment at the end of the loop body updates that
            // item's last row; the pointer stays valid because rows is not changed during the
            // loop.
            const Row*& last = lastOfItem[row.item];
            // Both comparisons are on text. Last 10:00:00.100#5 followed by 10:00:00.100#3 goes
            // back in seq; a later collection whose timestamp is smaller than the last one's goes
            // back in timestamp. Either case counts.
            if (last && (std::tie(row.collectedAt, row.seq) < std::tie(last->collectedAt, last->seq) ||
                         row.timestamp < last->timestamp)) {
                // Every case is counted, but only the first is described, to keep the failure
                // message short.
                if (outOfOrder++ == 0)
                    firstOutOfOrder = row.item + " " + last->collectedAt + "#" + std::to_string(last->seq) + " " +
                                      last->timestamp + " then " + row.collectedAt + "#" + std::to_string(row.seq) +
                                      " " + row.timestamp;
            }
            last = &row;
        }
        // Exactly the delivered count: fewer distinct rows means rows were lost, more means the
        // store holds rows the run did not report.
        EXPECT_EQ(keys.size(), updates);
        EXPECT_EQ(outOfOrder, 0u) << firstOutOfOrder;
        // Repeats are allowed only over MQTT, where QoS 1 may deliver a message again; a database
        // must hold each key once.
        if (GetParam().kind == Kind::Sqlite || GetParam().kind == Kind::Postgres) {
            EXPECT_EQ(repeats, 0u);
        }
    }

    std::string m_name;
    std::string m_work;
    std::string m_out;
    std::unique_ptr<Receiver> m_receiver;
};

// gtest calls this to print the parameter in failure output instead of dumping the struct's bytes.
void PrintTo(const StoreCase& c, std::ostream* out) { *out << c.name; }

std::string caseName(const ::testing::TestParamInfo<StoreCase>& info) { return info.param.name; }

// Every kind, MqttPerTick included. StoreThatGoesAway lists its own cases further down, without
// MqttPerTick.
const auto AllStores = ::testing::Values(StoreCase{"Sqlite", Kind::Sqlite}, StoreCase{"Postgres", Kind::Postgres},
                                         StoreCase{"Mqtt", Kind::Mqtt}, StoreCase{"MqttPerTick", Kind::MqttPerTick});

// Two empty subclasses so that each suite can be instantiated with its own list of stores.
class EveryStore : public StoreTest {};
class StoreThatGoesAway : public StoreTest {};

}  // namespace

TEST_P(EveryStore, HoldsExactlyTheUpdatesDeliveredOverAHundredThousand)
{
    // 2,000 ramps changing every 10 ms for 0.6 s: 120,000 updates.
    const std::string path = config(2000, 10);
    // The error output is printed on failure because it holds the run's reasons.
    ASSERT_EQ(run(collectArguments(path, "0.6")), ExitStatus::Success) << err();
    const uint64_t updates = delivered();
    // The exact count is checked against the run's own report; this only makes sure the run went
    // through the bulk of the load that the config sets up.
    EXPECT_GE(updates, 100'000u);
    expectEveryRowOnceInOrder(updates);
    // With the store always reachable, any rows that went to the spool must have left it again,
    // and the folder with them.
    EXPECT_FALSE(std::filesystem::exists(spool())) << "an emptied spool takes its folder with it";
}

INSTANTIATE_TEST_SUITE_P(Stores, EveryStore, AllStores, caseName);

TEST_P(StoreThatGoesAway, GetsEveryRowInOrderAfterItWasAwayAndTheSpoolEmptiesAgain)
{
    // 500 ramps every 100 ms. The server or broker is killed at 2 s of the
    // run and started again ten seconds of collection later. The SQLite
    // database is locked by another writer instead, for three seconds: each
    // try waits out the busy time in real time, so the lock is kept short.
    const std::string path = config(500, 100);
    // away is 3 s for SQLite and 10 s for the others; it sets the moment of return, the length of
    // the run and the expected number of spool files.
    const Kind kind = GetParam().kind;
    const auto away = kind == Kind::Sqlite ? 3000ms : 10000ms;
    // Owns the locking connection, so it is closed even if an assertion in the timer leaves early.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> locker(nullptr, &sqlite3_close);
    size_t filesWhileAway = 0;
    bool gone = false;
    bool back = false;
    // The callback is written to be called more than once on the virtual clock: its first call
    // takes the store away, and a later call at or after 2 s plus away brings it back. Every other
    // call does nothing.
    const auto outage = loop.clock.startTimer(2000ms, [&] {
        if (!gone) {
            gone = true;
            if (kind == Kind::Sqlite) {
                sqlite3* db = nullptr;
                // m_out with "sqlite:" removed is the database path. BEGIN EXCLUSIVE holds a lock
                // that makes the store's writes meet a busy database until the COMMIT.
                ASSERT_EQ(sqlite3_open(m_out.substr(std::string("sqlite:").size()).c_str(), &db), SQLITE_OK);
                locker.reset(db);
                ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
            } else {
                engines(kind == Kind::Postgres ? "pg-kill" : "mqtt-kill");
            }
        } else if (!back && loop.clock.now() >= 2000ms + away) {
            back = true;
            // The spool is counted just before the store returns, when it holds everything written
            // during the time away.
            for (const auto& entry : std::filesystem::directory_iterator(spool()))
                filesWhileAway += entry.is_regular_file() ? 1 : 0;
            if (kind == Kind::Sqlite) {
                ASSERT_EQ(sqlite3_exec(locker.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
                locker.reset();
            } else {
                engines(kind == Kind::Postgres ? "pg-start" : "mqtt-start");
            }
        }
    });
    // The run lasts away plus 4 s, in whole seconds: 3000 ms + 4000 ms gives "7" for SQLite and
    // 10000 ms + 4000 ms gives "14" for the others.
    const ExitStatus status = run(collectArguments(path, std::to_string((away + 4000ms).count() / 1000)));
    // Stopped as soon as the run returns, since the callback holds references to this function's
    // locals.
    loop.clock.stopTimer(outage);
    // Both steps must have happened inside the run, or the later checks would test nothing.
    ASSERT_TRUE(gone && back);
    EXPECT_EQ(status, ExitStatus::Success) << err();
    // The rows of the time away waited on disk, one file per tick, not in memory.
    EXPECT_GE(filesWhileAway, size_t(away / 100ms) - 10);
    EXPECT_NE(err().find("is away"), std::string::npos) << err();
    EXPECT_NE(err().find("is empty again"), std::string::npos) << err();
    expectEveryRowOnceInOrder(delivered());
    EXPECT_FALSE(std::filesystem::exists(spool())) << "an emptied spool takes its folder with it";
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreThatGoesAway,
                         ::testing::Values(StoreCase{"Sqlite", Kind::Sqlite}, StoreCase{"Postgres", Kind::Postgres},
                                           StoreCase{"Mqtt", Kind::Mqtt}),
                         caseName);

TEST(StoreFailures, BadUrlsRefusedCredentialsAndAbsentEnginesEndWithAClearMessage)
{
    // The folder is named with the pid so runs in parallel do not meet; the folder is removed at
    // the end.
    const std::string work = "/tmp/tagwell-stores-failures-" + std::to_string(::getpid());
    std::filesystem::create_directories(work);
    const std::string configPath = work + "/config.ini";
    // One active item, Static.Long, at 100 ms, so that a run which gets past its checks has
    // something to write.
    std::ofstream(configPath) << "[Header]\nConfigurationName=F\nServers=1\n[Server 0]\nProgID="
                              << SimulationBackend::DemoProgId
                              << "\nNode=\nGroups=1\n[Group 1 0]\nGroupName=G\nUpdateRate=100\nDeadband=0\nItems=1\n"
                                 "Item1=Static.Long\nActive1=True\nLogged1=True\nUpdated1=False\n";
    // Each case gives the --out URL, the exit status expected, a phrase the error output must
    // hold, and any further arguments. Status 2 is expected for the bad URLs and options, status 3
    // where an engine refuses or cannot be reached.
    const struct {
        const char* name;
        std::string out;
        int status;
        std::string message;
        std::vector<std::string> more;
    } cases[] = {
        {"unknown scheme", "ftp://host/rows", 2, "unknown kind of URL", {}},
        {"broker port not a number", "mqtt://127.0.0.1:http/plant", 2, "the port must be a number", {}},
        {"wildcard in topic prefix", "mqtt://127.0.0.1/plant/#", 2, "cannot hold '+' or '#'", {}},
        {"empty database path", "sqlite:", 2, "names no database file", {}},
        {"database password refused", postgresUrl("postgres", "wrong"), 3, "password authentication failed", {}},
        {"no such database", postgresUrl("no_such_database"), 3, "does not exist", {}},
        {"broker password refused", mqttUrl("plant", "wrong"), 3, "not authorised", {}},
        {"no database server", "postgresql://tagwell@127.0.0.1:1/postgres", 3, "cannot connect", {}},
        {"no broker", "mqtt://127.0.0.1:1/plant", 3, "cannot connect", {}},
        {"database in a missing folder", "sqlite:" + work + "/missing/rows.db", 3, "unable to open", {}},
        {"unknown spool policy", "sqlite:" + work + "/rows.db", 2, "--spool-full wants drop-oldest or stop",
         {"--spool-full", "never"}},
        {"spool limit of nothing", "sqlite:" + work + "/rows.db", 2, "--spool-limit", {"--spool-limit", "0"}},
        {"spool that is a file", "sqlite:" + work + "/rows.db", 2, "cannot use " + configPath + " as the spool",
         {"--spool", configPath}},
        {"JSON rows into a database", "sqlite:" + work + "/rows.db", 2, "--json is for rows written to a file",
         {"--json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs collect in a child process for 0.2 s, so one case ending the process does
        // not end the test.
        std::vector<std::string> arguments{"collect", configPath, "--for", "0.2", "--out", c.out};
        arguments.insert(arguments.end(), c.more.begin(), c.more.end());
        // A spool in the work folder is added unless the case names its own, so --spool is never
        // given twice.
        if (std::find(c.more.begin(), c.more.end(), "--spool") == c.more.end())
            arguments.insert(arguments.end(), {"--spool", work + "/spool"});
        const ChildProcess::Result result = ChildProcess::run(arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Neither the real password nor the word "wrong" may appear in any case's output, so a URL
        // that is echoed must leave its password out, and no message may use that word at all.
        EXPECT_EQ(result.err.find(Password), std::string::npos) << "a password in a message";
        EXPECT_EQ(result.err.find("wrong"), std::string::npos) << "a password in a message";
    }
    std::filesystem::remove_all(work);
}

TEST(StoreFailures, AFullDatabaseIsRefusedWithAClearMessage)
{
    // SQLite's page limit gives the same answer as a disk with no room left.
    const std::string path = "/tmp/tagwell-stores-full-" + std::to_string(::getpid()) + ".db";
    // handle() exposes the store's SQLite connection, so the test can limit the file after open
    // has set the table up.
    cli::SqliteStore store(path);
    store.open();
    // With at most 8 pages the file cannot grow; the 1000 rows of 200-byte values below need about
    // 200 kB for their values alone.
    ASSERT_EQ(sqlite3_exec(store.handle(), "PRAGMA max_page_count = 8", nullptr, nullptr, nullptr), SQLITE_OK);
    cli::ItemNames names;
    cli::RowBatch batch;
    batch.collectedAt = 46000.5;
    // Every row points at the same 200 bytes, offset 0 and length 200, so the buffer stays small
    // while the rows do not.
    batch.values.assign(200, 'x');
    for (uint32_t seq = 0; seq < 1000; ++seq)
        batch.rows.push_back({names.intern("S", "G", "Item" + std::to_string(seq)), seq, vtString, 192, 46000.5, 0, 200});
    // write must not succeed: it has to throw a StoreError of kind Refused whose text says "full".
    try {
        store.write(batch, names);
        ADD_FAILURE() << "the rows fitted";
    } catch (const cli::StoreError& e) {
        EXPECT_EQ(e.kind(), cli::StoreError::Kind::Refused);
        EXPECT_NE(std::string(e.what()).find("full"), std::string::npos) << e.what();
    }
    store.close();
    // The -wal and -shm companions are removed too, as they may exist next to the database file.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
}

TEST(StoreFailures, NoRoomForTheFilesEndsTheRunWithStatusOneAndAClearMessage)
{
    // A file size limit stands in for a full disk: writes beyond it fail as
    // they would on a disk without room (the child inherits the limit, and
    // the signal that would end it is ignored, so the write reports it).
    const std::string work = "/tmp/tagwell-stores-room-" + std::to_string(::getpid());
    // 200 items changing every 10 ms produce far more than the 256 KiB limit over the 10 s of the
    // run, so the limit is reached while the run goes on.
    std::filesystem::create_directories(work);
    const std::string configPath = work + "/config.ini";
    {
        std::ofstream config(configPath);
        config << "[Header]\nConfigurationName=F\nServers=1\n[Server 0]\nProgID=" << SimulationBackend::DemoProgId
               << "\nNode=\nGroups=1\n[Group 1 0]\nGroupName=G\nUpdateRate=10\nDeadband=0\nItems=200\n";
        for (int i = 1; i <= 200; ++i)
            config << "Item" << i << "=Bulk.Tag" << i << "\nActive" << i << "=True\nLogged" << i << "=True\nUpdated"
                   << i << "=False\n";
    }
    constexpr rlim_t Room = 256 * 1024;
    const struct {
        const char* name;
        std::string out;
        std::string message;
    } cases[] = {
        {"CSV file", work + "/rows.csv", "File too large"},
        // SQLite tells a full disk as "database or disk is full", a file too large as "disk I/O error".
        {"SQLite database", "sqlite:" + work + "/rows.db", "cannot commit rows: disk"},
    };
    // SIG_IGN is inherited by the child through exec, so a write beyond the limit fails with an
    // error instead of the signal ending the process; the previous handler is restored after the
    // loop.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rlimit limited = previous;
        limited.rlim_cur = Room;
        // The limit is lowered only around the spawn; the child inherits it, and the test process
        // gets its own limit back at once.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        const ChildProcess::Result result =
            ChildProcess::run({"collect", configPath, "--sim-bulk", "200", "--interval", "100", "--for", "10", "--out",
                               c.out, "--spool", work + "/spool"});
        ::setrlimit(RLIMIT_FSIZE, &previous);
        // Status 1 for both, with the error naming the cause as each file kind reports it.
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    std::signal(SIGXFSZ, previousHandler);
    std::filesystem::remove_all(work);
}

TEST(StoreFailures, AFullDiskUnderTheDatabaseServerEndsTheRunWithStatusOneAndTheRowsInTheSpool)
{
    // A PostgreSQL server whose files cannot grow beyond a few MB answers a
    // COPY that needs more room as on a full disk; the run ends at once with
    // the server's reason, and the tick it refused waits in the spool.
    engines("pg-cramped-start");
    const std::string work = "/tmp/tagwell-stores-cramped-" + std::to_string(::getpid());
    std::filesystem::create_directories(work);
    const std::string configPath = work + "/config.ini";
    {
        std::ofstream config(configPath);
        config << "[Header]\nConfigurationName=F\nServers=1\n[Server 0]\nProgID=" << SimulationBackend::DemoProgId
               << "\nNode=\nGroups=1\n[Group 1 0]\nGroupName=G\nUpdateRate=10\nDeadband=0\nItems=500\n";
        for (int i = 1; i <= 500; ++i)
            config << "Item" << i << "=Bulk.Tag" << i << "\nActive" << i << "=True\nLogged" << i << "=True\nUpdated"
                   << i << "=False\n";
    }
    // Built by hand because postgresUrl reads the port of the normal server, not the one started
    // for this test.
    const std::string url = std::string("postgresql://") + User + ":" + Password + "@127.0.0.1:" +
                            engineFile("cramped.port") + "/postgres";
    // --for 120 is an upper bound: the run is expected to end well before it, with status 1.
    const ChildProcess::Result result =
        ChildProcess::run({"collect", configPath, "--sim-bulk", "500", "--interval", "100", "--for", "120", "--out",
                           url, "--spool", work + "/spool"});
    // The cramped server is stopped as soon as the run is over, before any check.
    engines("pg-cramped-stop");
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("cannot copy rows"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("rows wait in the spool"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(Password), std::string::npos) << "a password in a message";
    std::filesystem::remove_all(work);
}

TEST(PostgresText, NamesAndValuesOfAnyBytesArriveAsValidTextInsteadOfStoppingTheRun)
{
    // A database of its own, named with the pid, dropped only after the inner block has closed
    // every connection to it.
    const std::string database = "text" + std::to_string(::getpid());
    Postgres("postgres").execute("CREATE DATABASE " + database);
    {
        cli::PostgresStore store(postgresUrl(database));
        store.open();
        const struct {
            std::string sent;
            std::string stored;
        } cases[] = {
            {"plain", "plain"},
            {"tab\tline\nreturn\rback\\slash", "tab\tline\nreturn\rback\\slash"},
            {"\xC3\xBC \xE2\x82\xAC", "\xC3\xBC \xE2\x82\xAC"},          // valid UTF-8 unchanged
            {std::string("nul\0end", 7), "nul\xEF\xBF\xBD" "end"},           // NUL as U+FFFD
            {"latin \xFC", "latin \xC3\xBC"},                              // a stray byte as Latin-1
            {"cut \xE2\x82", "cut \xC3\xA2\xC2\x82"},                        // a sequence cut short
        };
        cli::ItemNames names;
        cli::RowBatch batch;
        batch.collectedAt = 46000.5;
        for (const auto& c : cases) {
            // Each case's text is both the item name and the value. seq is the row's index, so
            // ORDER BY seq reads the cases back in order, and offset and length point at the bytes
            // appended just below.
            cli::StoredRow row{names.intern("S", "G", c.sent), uint32_t(batch.rows.size()), vtString, 192, 46000.5,
                               uint32_t(batch.values.size()), uint32_t(c.sent.size())};
            batch.values += c.sent;
            batch.rows.push_back(row);
        }
        store.write(batch, names);
        Postgres reader(database);
        // Postgres::rows orders by collected_at and seq; every row here has the same collected_at,
        // so the rows come back in the order of cases.
        const std::vector<Row> rows = reader.rows();
        ASSERT_EQ(rows.size(), std::size(cases));
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].item, cases[i].stored);
        }
        // A plain connection, because Postgres::rows does not read the value column.
        PGconn* conn = PQconnectdb(postgresUrl(database).c_str());
        PGresult* values = PQexec(conn, "SELECT value FROM collected ORDER BY seq");
        ASSERT_EQ(PQntuples(values), int(std::size(cases)));
        for (int i = 0; i < PQntuples(values); ++i)
            EXPECT_EQ(PQgetvalue(values, i, 0), cases[i].stored) << i;
        PQclear(values);
        PQfinish(conn);
    }
    // After the block, so the store, the reader and the plain connection are closed; PostgreSQL
    // refuses to drop a database with sessions on it.
    Postgres("postgres").execute("DROP DATABASE " + database);
}

TEST(PostgresRetry, ATransactionTheServerRollsBackIsKeptForLaterAndAnyOtherRefusalEndsTheRun)
{
    // A trigger on the table fails the COPY with the SQLSTATE of each case.
    // A deadlock with another writer or a serialization failure passes when
    // the rows go again later: the sink keeps them and reconnects. Anything
    // else the server refuses ends the run.
    const struct {
        const char* state;
        cli::StoreError::Kind kind;
    } cases[] = {
        {"40P01", cli::StoreError::Kind::Unreachable},  // deadlock detected
        {"40001", cli::StoreError::Kind::Unreachable},  // serialization failure
        {"23514", cli::StoreError::Kind::Refused},      // check violation
        {"P0001", cli::StoreError::Kind::Refused},      // raised by a function
    };
    // Each case replaces the trigger function with one that raises the case's SQLSTATE, then adds
    // the trigger for one write and drops it again.
    const std::string database = "retry" + std::to_string(::getpid());
    Postgres("postgres").execute("CREATE DATABASE " + database);
    {
        cli::PostgresStore store(postgresUrl(database));
        store.open();
        Postgres admin(database);
        cli::ItemNames names;
        cli::RowBatch batch;
        batch.collectedAt = 46000.5;
        const std::string value = "1.5";
        // One row whose value "1.5" is the whole values buffer, written again in every case.
        batch.rows.push_back(cli::StoredRow{names.intern("S", "G", "I"), 0, vtString, 192, 46000.5, 0,
                                            uint32_t(value.size())});
        batch.values = value;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.state);
            // CREATE OR REPLACE lets the one function name take each case's SQLSTATE in turn.
            admin.execute(std::string("CREATE OR REPLACE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
                                      "RAISE EXCEPTION 'refused for the test' USING ERRCODE = '") +
                          c.state + "'; END $$ LANGUAGE plpgsql");
            admin.execute("CREATE TRIGGER refuse BEFORE INSERT ON collected FOR EACH ROW EXECUTE FUNCTION refuse()");
            try {
                store.write(batch, names);
                ADD_FAILURE() << "the write went through the trigger";
            } catch (const cli::StoreError& e) {
                // The kind decides what the caller does with the batch; the server's own message
                // must also reach the error's text.
                EXPECT_EQ(e.kind(), c.kind) << e.what();
                EXPECT_NE(std::string(e.what()).find("refused for the test"), std::string::npos) << e.what();
            }
            admin.execute("DROP TRIGGER refuse ON collected");
        }
        // The connection is still good: the same batch goes through now.
        store.write(batch, names);
        // One row: none of the refused writes left anything behind, and the last write landed
        // once.
        EXPECT_EQ(admin.rows().size(), 1u);
    }
    Postgres("postgres").execute("DROP DATABASE " + database);
}

TEST(StoreKeys, ABatchSentAgainIsKeptOnceWithItsTimes)
{
    // A batch written twice (as after a connection lost before the answer
    // came): the databases keep one copy, with the times as written.
    const std::string database = "keys" + std::to_string(::getpid());
    const std::string sqlitePath = "/tmp/tagwell-stores-keys-" + std::to_string(::getpid()) + ".db";
    Postgres("postgres").execute("CREATE DATABASE " + database);
    cli::ItemNames names;
    cli::RowBatch batch;
    batch.collectedAt = 46000.5;
    batch.values = "1.5";
    // A row with its own timestamp and value "1.5", at offset 0 with length 3.
    batch.rows.push_back({names.intern("S", "G", "Timed"), 0, vtR8, 192, 46000.25, 0, 3});
    // A row with no value and a timestamp of 0, at offset 3 with length 0; its timestamp is
    // expected to come back as empty text.
    batch.rows.push_back({names.intern("S", "G", "Untimed"), 1, vtEmpty, 0, 0, 3, 0});
    // Gives the text each engine is expected to hold for a time, as the readers return it.
    cli::IsoTime times;
    const struct {
        const char* name;
        // Per engine, a factory for a new store and a reader of that engine's rows, so the same
        // steps and checks run against both.
        std::function<std::unique_ptr<cli::RowStore>()> store;
        std::function<std::vector<Row>()> rows;
    } cases[] = {
        {"SQLite", [&] { return std::make_unique<cli::SqliteStore>(sqlitePath); },
         [&] { return sqliteRows(sqlitePath); }},
        {"PostgreSQL", [&] { return std::make_unique<cli::PostgresStore>(postgresUrl(database)); },
         [&] { return Postgres(database).rows(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto store = c.store();
        store->open();
        store->write(batch, names);
        // The second write repeats the first, as after a lost answer; the check below wants two
        // rows, not four.
        store->write(batch, names);
        store->close();
        const std::vector<Row> rows = c.rows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].item, "Timed");
        // The times must be as written: the second write may neither add rows nor change them.
        EXPECT_EQ(rows[0].collectedAt, times.text(batch.collectedAt));
        EXPECT_EQ(rows[0].timestamp, times.text(46000.25));
        EXPECT_EQ(rows[1].item, "Untimed");
        EXPECT_EQ(rows[1].collectedAt, rows[0].collectedAt);
        EXPECT_EQ(rows[1].timestamp, "");
    }
    Postgres("postgres").execute("DROP DATABASE " + database);
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(sqlitePath + suffix);
}

namespace {

// The rows a store holds as "group/item#seq=value", sorted.
std::vector<std::string> keysIn(const std::function<std::vector<std::vector<std::string>>()>& query)
{
    // Gives keys such as "G1/Tag3#3=G1-3", sorted so the comparison does not depend on the order
    // in which an engine returns its rows.
    std::vector<std::string> keys;
    for (const auto& row : query())
        keys.push_back(row[0] + "/" + row[1] + "#" + row[2] + "=" + row[3]);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Reads group, item, seq and value with no ORDER BY; keysIn sorts the result. "group" is quoted
// because it is an SQL keyword.
std::vector<std::vector<std::string>> sqliteKeyRows(const std::string& path)
{
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT \"group\", item, seq, value FROM collected", -1, &query, nullptr),
              SQLITE_OK);
    while (query && sqlite3_step(query) == SQLITE_ROW) {
        std::vector<std::string>& row = rows.emplace_back();
        for (int column = 0; column < 4; ++column)
            row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, column)));
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return rows;
}

// The same four columns from PostgreSQL, where seq arrives as text. Failures are recorded and
// leave the list short.
std::vector<std::vector<std::string>> postgresKeyRows(const std::string& database)
{
    std::vector<std::vector<std::string>> rows;
    PGconn* conn = PQconnectdb(postgresUrl(database).c_str());
    PGresult* result = PQexec(conn, "SELECT \"group\", item, seq, value FROM collected");
    EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQerrorMessage(conn);
    for (int i = 0; i < PQntuples(result); ++i)
        rows.push_back({PQgetvalue(result, i, 0), PQgetvalue(result, i, 1), PQgetvalue(result, i, 2),
                        PQgetvalue(result, i, 3)});
    PQclear(result);
    PQfinish(conn);
    return rows;
}

// Rows seq first..first+count-1 of the items Tag<seq> of the group, all
// collected at one time.
struct Part {
    // With first 1 and count 2 the part is seq 1 and 2, that is, items Tag1 and Tag2 of the group.
    std::string group;
    uint32_t first = 0;
    uint32_t count = 0;
};

// Every batch has the same collectedAt, and the item and value follow from group and seq. Two
// parts that overlap in group and seq therefore make the same rows: {"G2", 3, 1} is always Tag3 of
// G2 with seq 3 and value "G2-3".
cli::RowBatch keyBatch(cli::ItemNames& names, const Part& part)
{
    cli::RowBatch batch;
    batch.collectedAt = 46000.5;
    for (uint32_t seq = part.first; seq < part.first + part.count; ++seq) {
        const std::string value = part.group + "-" + std::to_string(seq);
        batch.rows.push_back({names.intern("S", part.group, "Tag" + std::to_string(seq)), seq, vtString, 192,
                              46000.25, uint32_t(batch.values.size()), uint32_t(value.size())});
        batch.values += value;
    }
    return batch;
}

// The keys that keysIn should find once every part has been stored, in the same form and sorted:
// {"G2", 3, 1} gives "G2/Tag3#3=G2-3".
std::vector<std::string> keysOf(const std::vector<Part>& parts)
{
    std::vector<std::string> keys;
    for (const Part& part : parts)
        for (uint32_t seq = part.first; seq < part.first + part.count; ++seq)
            keys.push_back(part.group + "/Tag" + std::to_string(seq) + "#" + std::to_string(seq) + "=" + part.group +
                           "-" + std::to_string(seq));
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The table as earlier versions of the stores made it: the key without the group.
constexpr const char* OlderSqliteTable =
    "CREATE TABLE collected (collected_at TEXT NOT NULL, server TEXT NOT NULL, \"group\" TEXT NOT NULL, "
    "item TEXT NOT NULL, value, value_type INTEGER NOT NULL, quality INTEGER NOT NULL, timestamp TEXT, "
    "seq INTEGER NOT NULL, UNIQUE (collected_at, seq, server, item))";
// The same columns with PostgreSQL types and byte-order text. With a unique key of collected_at,
// seq, server and item, rows of G1 and G2 at the same time, seq and item collide.
constexpr const char* OlderPostgresTable =
    "CREATE TABLE collected (collected_at timestamptz NOT NULL, server text COLLATE \"C\" NOT NULL, "
    "\"group\" text COLLATE \"C\" NOT NULL, item text COLLATE \"C\" NOT NULL, value text, value_type integer NOT NULL, "
    "quality integer NOT NULL, timestamp timestamptz, seq integer NOT NULL, UNIQUE (collected_at, seq, server, item))";

}  // namespace

TEST(StoreKeys, RowsAlreadyHeldAreLeftOutAndEveryOtherRowOfTheBatchLands)
{
    // Batches written one after the other into a new table or one made by
    // an earlier version, as by one collector sending a batch again or by
    // two collectors sharing the table and ticking at the same time.
    const struct {
        const char* name;
        bool olderTable;
        std::vector<Part> writes;
        std::vector<Part> held;
    } cases[] = {
        {"the same batch sent again", false, {{"G1", 0, 4}, {"G1", 0, 4}}, {{"G1", 0, 4}}},
        {"two batches that differ only in their group", false, {{"G1", 0, 4}, {"G2", 0, 4}},
         {{"G1", 0, 4}, {"G2", 0, 4}}},
        {"a batch half of which is held", false, {{"G1", 0, 2}, {"G1", 0, 4}}, {{"G1", 0, 4}}},
        {"a batch held but its first and last rows", false, {{"G1", 1, 2}, {"G1", 0, 4}, {"G2", 3, 1}},
         {{"G1", 0, 4}, {"G2", 3, 1}}},
        // More rows than one statement of the SQLite store takes, held rows among them.
        {"a long batch some rows of which are held", false, {{"G1", 60, 10}, {"G1", 0, 150}}, {{"G1", 0, 150}}},
        {"older table: the same batch sent again", true, {{"G1", 0, 4}, {"G1", 0, 4}}, {{"G1", 0, 4}}},
        {"older table: a batch half of which is held", true, {{"G1", 0, 2}, {"G1", 0, 4}}, {{"G1", 0, 4}}},
        // The older key cannot tell these apart: the second batch is taken
        // for the first sent again, as the caveat says.
        {"older table: two batches that differ only in their group", true, {{"G1", 0, 4}, {"G2", 0, 4}},
         {{"G1", 0, 4}}},
    };
    // One PostgreSQL database and one SQLite file for every case, with the table made again before
    // each one.
    const std::string database = "keyed" + std::to_string(::getpid());
    const std::string sqlitePath = "/tmp/tagwell-stores-keyed-" + std::to_string(::getpid()) + ".db";
    Postgres("postgres").execute("CREATE DATABASE " + database);
    const auto removeSqlite = [&] {
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(sqlitePath + suffix);
    };
    const struct {
        const char* name;
        std::function<void(bool older)> makeTable;
        std::function<std::unique_ptr<cli::RowStore>()> store;
        std::function<std::vector<std::vector<std::string>>()> rows;
    } engines[] = {
        {"SQLite",
         [&](bool older) {
             // The file is always removed first. Only the older cases then create the table
             // themselves, so the store finds that table on open instead of making its own.
             removeSqlite();
             if (!older)
                 return;
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(sqlitePath.c_str(), &db), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(db, OlderSqliteTable, nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
         },
         [&] { return std::make_unique<cli::SqliteStore>(sqlitePath); }, [&] { return sqliteKeyRows(sqlitePath); }},
        {"PostgreSQL",
         [&](bool older) {
             // The table is dropped each time; when older is false it is left to the store's open
             // to create it.
             Postgres connection(database);
             connection.execute("DROP TABLE IF EXISTS collected");
             if (older)
                 connection.execute(OlderPostgresTable);
         },
         [&] { return std::make_unique<cli::PostgresStore>(postgresUrl(database)); },
         [&] { return postgresKeyRows(database); }},
    };
    for (const auto& engine : engines) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(engine.name) + ": " + c.name);
            engine.makeTable(c.olderTable);
            const auto store = engine.store();
            store->open();
            // Opening a table with the older key must give a caveat about it; a new table gives
            // none.
            if (c.olderTable)
                EXPECT_NE(store->caveat().find("a unique key without the group"), std::string::npos) << store->caveat();
            else
                EXPECT_EQ(store->caveat(), "");
            // One ItemNames for all writes of a case, shared by its batches and the store.
            cli::ItemNames names;
            for (const Part& part : c.writes)
                store->write(keyBatch(names, part), names);
            store->close();
            // Held keys only: rows already there are left out, and every other row of a batch
            // lands.
            EXPECT_EQ(keysIn(engine.rows), keysOf(c.held));
        }
    }
    removeSqlite();
    Postgres("postgres").execute("DROP DATABASE " + database);
}

TEST(SqliteCheckpoints, TheWalStaysBoundedAndItsPagesReachTheDatabaseWhileRowsGoOnArriving)
{
    // A small checkpoint size and ticks that change many pages each: the
    // checkpoints of the thread copy the WAL into the database while the
    // store writes, and the writer restarts the WAL itself when they fall
    // behind, so that the WAL never grows past its limit and a tick.
    const std::string path = "/tmp/tagwell-stores-wal-" + std::to_string(::getpid()) + ".db";
    // The database and its -wal and -shm companions, removed before and after so earlier runs
    // leave nothing behind.
    const auto remove = [&] {
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path + suffix);
    };
    remove();
    cli::SqliteStore::Tuning tuning;
    // 64 pages is small compared with what one tick of 2000 rows writes, so checkpoints are needed
    // during the run.
    tuning.checkpointPages = 64;
    constexpr uint32_t Items = 2000;
    constexpr int Ticks = 60;
    // Sizes of SQLite's WAL format: 24 bytes before each frame, 32 bytes at the start of the file,
    // and 4096 for SQLite's default page size.
    constexpr uint64_t WalFrameHeader = 24;
    constexpr uint64_t WalHeader = 32;
    constexpr uint64_t PageBytes = 4096;
    cli::SqliteStore store(path, tuning);
    store.open();
    cli::ItemNames names;
    uint64_t largestTickPages = 0;
    uint64_t largestWal = 0;
    for (int tick = 0; tick < Ticks; ++tick) {
        cli::RowBatch batch;
        // Each tick gets a collectedAt of its own, so no tick's rows meet an earlier tick's on the
        // unique key and all Items × Ticks rows are stored.
        batch.collectedAt = 46000.5 + tick / 864000.0;
        batch.values = "1.5";
        for (uint32_t seq = 0; seq < Items; ++seq)
            batch.rows.push_back({names.intern("S", "G", "Item" + std::to_string(seq)), seq, vtR8, 192,
                                  batch.collectedAt, 0, 3});
        int pagesBefore = 0;
        int pagesAfter = 0;
        int highest = 0;
        // The cache-write counter read before and after a write gives the pages that one tick
        // wrote; the largest of these is allowed on top of the checkpoint limit.
        sqlite3_db_status(store.handle(), SQLITE_DBSTATUS_CACHE_WRITE, &pagesBefore, &highest, 0);
        store.write(batch, names);
        sqlite3_db_status(store.handle(), SQLITE_DBSTATUS_CACHE_WRITE, &pagesAfter, &highest, 0);
        largestTickPages = std::max<uint64_t>(largestTickPages, uint64_t(pagesAfter - pagesBefore));
        // The WAL is measured after every write, so the largest size it reached is known.
        largestWal = std::max<uint64_t>(largestWal, std::filesystem::file_size(path + "-wal"));
    }
    // 32 + (64 × WalLimitFactor + largestTickPages) × (4096 + 24): the checkpoint limit plus one
    // tick's pages, each page as a frame with its header.
    const uint64_t limit =
        WalHeader + (uint64_t(tuning.checkpointPages) * cli::SqliteStore::WalLimitFactor + largestTickPages) *
                        (PageBytes + WalFrameHeader);
    EXPECT_LE(largestWal, limit);
    // The thread's checkpoints: waited for, not timed.
    for (int wait = 0; wait < 600 && store.checkpointsRun() == 0; ++wait)
        std::this_thread::sleep_for(100ms);
    EXPECT_GT(store.checkpointsRun(), 0u);
    store.close();
    EXPECT_FALSE(std::filesystem::exists(path + "-wal")) << "the last connection checkpoints and removes the WAL";
    // 2000 × 60 = 120,000 rows, all in the database after close.
    EXPECT_EQ(sqliteRows(path).size(), size_t(Items) * Ticks);
    remove();
}

TEST(SqliteValues, EachValueIsStoredAsANumberTextOrNullByItsTypeInLongAndShortBatches)
{
    const struct {
        int32_t type;
        std::string sent;
        const char* storedType;
        std::string stored;
    } cases[] = {
        {vtR8, "1.5", "real", "1.5"},
        {vtR4, "-0.25", "real", "-0.25"},
        {vtR8, "NaN", "text", "NaN"},
        {vtR8, "-Infinity", "text", "-Infinity"},
        {vtI4, "-42", "integer", "-42"},
        {vtUI8, "18446744073709551615", "text", "18446744073709551615"},
        {vtBool, "true", "integer", "1"},
        {vtBool, "false", "integer", "0"},
        {vtEmpty, "", "null", ""},
        {vtString, "plain text", "text", "plain text"},
    };
    // One file shared by both batch sizes; each batch is told apart by its collectedAt.
    const std::string path = "/tmp/tagwell-stores-values-" + std::to_string(::getpid()) + ".db";
    const auto remove = [&] {
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path + suffix);
    };
    remove();
    // Batches of a few rows and of more than one statement takes, with the
    // cases in every place of a statement.
    for (const uint32_t rows : {uint32_t(std::size(cases)), uint32_t(3 * cli::SqliteStore::RowsPerInsert + 5)}) {
        SCOPED_TRACE(rows);
        cli::ItemNames names;
        cli::RowBatch batch;
        // A collectedAt different for each size, so the query below finds only this batch's rows
        // in the shared file.
        batch.collectedAt = 46000.5 + rows / 86400.0;
        for (uint32_t seq = 0; seq < rows; ++seq) {
            const auto& c = cases[seq % std::size(cases)];
            batch.rows.push_back({names.intern("S", "G", "Item" + std::to_string(seq)), seq, c.type, 192,
                                  46000.25 + seq / 86400.0, uint32_t(batch.values.size()), uint32_t(c.sent.size())});
            batch.values += c.sent;
        }
        {
            // In its own block, so the store is destroyed and closed before the read-only
            // connection opens.
            cli::SqliteStore store(path);
            store.open();
            store.write(batch, names);
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* query = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "SELECT seq, item, typeof(value), value, value_type, timestamp FROM collected "
                                     "WHERE collected_at = ?1 ORDER BY seq",
                                     -1, &query, nullptr),
                  SQLITE_OK);
        // The batch's collectedAt as text, the form the column is compared with.
        const std::string collectedAt = cli::IsoTime().text(batch.collectedAt);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
        sqlite3_bind_text(query, 1, collectedAt.c_str(), -1, SQLITE_TRANSIENT);
        const auto text = [&](int column) {
            const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(query, column));
            return std::string(value ? value : "");
        };
        uint32_t seq = 0;
        cli::IsoTime times;
        // Row by row in seq order: the stored type, as typeof reports it, and the stored text must
        // match the case. Types in the cases: "18446744073709551615" does not fit a signed 64-bit
        // integer and stays text, as do NaN and -Infinity; booleans become 1 and 0, and vtEmpty
        // becomes NULL.
        for (; sqlite3_step(query) == SQLITE_ROW; ++seq) {
            const auto& c = cases[seq % std::size(cases)];
            SCOPED_TRACE(seq);
            EXPECT_EQ(sqlite3_column_int64(query, 0), seq);
            EXPECT_EQ(text(1), "Item" + std::to_string(seq));
            EXPECT_EQ(text(2), c.storedType);
            EXPECT_EQ(text(3), c.stored);
            EXPECT_EQ(sqlite3_column_int(query, 4), c.type);
            // Each row keeps its own timestamp, seq/86400.0 after 46000.25, not the batch's.
            EXPECT_EQ(text(5), times.text(46000.25 + seq / 86400.0));
        }
        // The loop counted exactly as many rows as were written: none lost and none added.
        EXPECT_EQ(seq, rows);
        sqlite3_finalize(query);
        sqlite3_close(db);
    }
    remove();
}
