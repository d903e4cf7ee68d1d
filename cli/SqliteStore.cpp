#include "cli/SqliteStore.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/Variant.h"

namespace tagwell::cli {

namespace {

constexpr const char* CreateTable =
    "CREATE TABLE IF NOT EXISTS collected (collected_at TEXT NOT NULL, server TEXT NOT NULL, "
    "\"group\" TEXT NOT NULL, item TEXT NOT NULL, value, value_type INTEGER NOT NULL, quality INTEGER NOT NULL, "
    "timestamp TEXT, seq INTEGER NOT NULL, UNIQUE (collected_at, seq, server, \"group\", item))";
constexpr const char* CreateIndex =
    "CREATE INDEX IF NOT EXISTS collected_item_timestamp ON collected (item, timestamp)";
// The unique keys of the table that leave out the group (tables made by
// earlier versions of this store).
constexpr const char* KeysWithoutGroup =
    "SELECT count(*) FROM pragma_index_list('collected') AS k WHERE k.\"unique\" AND NOT EXISTS "
    "(SELECT 1 FROM pragma_index_info(k.name) AS c WHERE c.name = 'group')";
constexpr const char* OlderKeyCaveat =
    "the table 'collected' has a unique key without the group: of two rows that differ only in their group, "
    "the second is taken for the first sent again and left out; a table made anew has the key (collected_at, seq, "
    "server, \"group\", item) and keeps both";
constexpr const char* Insert =
    "INSERT OR IGNORE INTO collected (collected_at, server, \"group\", item, value, value_type, quality, "
    "timestamp, seq) VALUES ";
constexpr const char* RowParameters = "(?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The insert of rows rows: their parameters numbered in order, Columns a row.
std::string insertOf(int rows)
{
    std::string sql = Insert;
    for (int row = 0; row < rows; ++row)
        sql.append(row == 0 ? "" : ", ").append(RowParameters);
    return sql;
}

// SQLite's default page size. Smaller pages (fewer bytes a changed index
// page) and larger ones (fewer pages a tick while the table is young, many
// more bytes once it is old) were both slower for a collector.
constexpr int64_t PageBytes = 4096;

bool unreachable(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

template <typename T>
bool parsed(std::string_view text, T& out)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

SqliteStore::SqliteStore(std::string path) : SqliteStore(std::move(path), Tuning()) {}

SqliteStore::~SqliteStore() { close(); }

void SqliteStore::fail(int code, const std::string& doing, bool rollBack)
{
    std::string message = m_path + ": cannot " + doing + ": " + (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code));
    // The system's reason where there is one: "disk I/O error (No space left on device)".
    if (const int error = m_db ? sqlite3_system_errno(m_db) : 0)
        message += std::string(" (") + std::strerror(error) + ")";
    // After the message: a rollback sets a message of its own.
    if (rollBack && m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (unreachable(code))
        throw StoreError::unreachable(message);
    throw StoreError::refused(message);
}

void SqliteStore::execute(const char* sql)
{
    const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        fail(code, "prepare the database");
}

void SqliteStore::open()
{
    close();
    const int code = sqlite3_open_v2(m_path.c_str(), &m_db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK)
        fail(code, "open the database");
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, BusyWaitMs);
    // WAL: readers go on while the collector writes. NORMAL sync writes a
    // commit into the WAL without waiting for the disk: a crash of the
    // collector loses nothing that was committed, and the database stays
    // whole at a power cut, losing at most the last transactions (only
    // checkpoints wait for the disk). A tick the database did not take
    // waits in the spool, so a failed commit loses nothing either.
    execute("PRAGMA journal_mode=WAL");
    execute("PRAGMA synchronous=NORMAL");
    execute(("PRAGMA cache_size=-" + std::to_string(m_tuning.cacheKiB)).c_str());
    // Every tick changes a page of the (item, timestamp) index for nearly
    // every item (each item's newest entry sits on a page of its own once
    // it has a page of history), and every commit writes each changed page
    // whole into the WAL: with thousands of items a tick, that index sets
    // the pace. A checkpoint copies each changed page from the WAL into the
    // database and waits for the disk: a longer WAL between checkpoints
    // copies a page changed by many ticks once, and a checkpoint on a thread
    // of its own keeps the collector's commits from waiting for it. The WAL
    // file is cut back to the checkpoint size after each.
    const int64_t walBytes = int64_t(m_tuning.checkpointPages) * PageBytes;
    execute(("PRAGMA journal_size_limit=" + std::to_string(walBytes)).c_str());
    if (m_tuning.backgroundCheckpoints)
        sqlite3_wal_hook(m_db, &SqliteStore::committed, this);
    else
        execute(("PRAGMA wal_autocheckpoint=" + std::to_string(m_tuning.checkpointPages)).c_str());
    execute(CreateTable);
    execute(CreateIndex);
    for (const auto& [statement, rows] : {std::pair{&m_insert, 1}, std::pair{&m_insertMany, RowsPerInsert}}) {
        const int prepared =
            sqlite3_prepare_v3(m_db, insertOf(rows).c_str(), -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
        if (prepared != SQLITE_OK)
            fail(prepared, "prepare the insert (a table 'collected' of another shape?)");
    }
    m_caveat = olderKey() ? m_path + ": " + OlderKeyCaveat : std::string();
    if (m_tuning.backgroundCheckpoints) {
        try {
            m_checkpointer = std::make_unique<SqliteCheckpointer>(m_path);
        } catch (const std::runtime_error& e) {
            close();
            throw StoreError::unreachable(e.what());
        }
    }
}

int SqliteStore::committed(void* self, sqlite3* db, const char* schema, int walPages)
{
    const auto* store = static_cast<SqliteStore*>(self);
    if (walPages >= store->m_tuning.checkpointPages * WalLimitFactor) {
        // The checkpoints of the thread did not keep up (the collector wrote
        // without a pause, or a reader held old pages): this one restarts
        // the WAL, waiting for readers up to the busy time. A failure leaves
        // the WAL as it is, the commit stands.
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
    } else if (walPages >= store->m_tuning.checkpointPages && store->m_checkpointer) {
        store->m_checkpointer->request();
    }
    return SQLITE_OK;
}

bool SqliteStore::olderKey()
{
    sqlite3_stmt* query = nullptr;
    bool older = false;
    if (sqlite3_prepare_v2(m_db, KeysWithoutGroup, -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW)
        older = sqlite3_column_int(query, 0) > 0;
    sqlite3_finalize(query);
    return older;
}

void SqliteStore::close()
{
    m_checkpointer.reset();
    for (sqlite3_stmt** statement : {&m_insert, &m_insertMany}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void SqliteStore::bindValue(sqlite3_stmt* insert, int index, const RowBatch& batch, const StoredRow& row)
{
    const std::string_view text = batch.value(row);
    switch (row.type) {
    case vtBool:
        sqlite3_bind_int(insert, index, text == "true" ? 1 : 0);
        return;
    case vtR4:
    case vtR8: {
        // NaN and Infinity as text: from_chars reads them, but SQLite
        // stores a NaN as NULL.
        double number = 0;
        if (parsed(text, number) && std::isfinite(number)) {
            sqlite3_bind_double(insert, index, number);
            return;
        }
        break;
    }
    case vtI1: case vtUI1: case vtI2: case vtUI2: case vtI4: case vtUI4: case vtI8: case vtUI8: {
        int64_t number = 0;
        if (parsed(text, number)) {
            sqlite3_bind_int64(insert, index, number);
            return;
        }
        break;  // beyond the signed 64-bit range: as text
    }
    case vtEmpty:
    case vtNull:
        sqlite3_bind_null(insert, index);
        return;
    default: break;
    }
    sqlite3_bind_text(insert, index, text.data(), int(text.size()), SQLITE_STATIC);
}

void SqliteStore::bindRow(sqlite3_stmt* insert, int place, const RowBatch& batch, const StoredRow& row,
                          const ItemNames& names)
{
    // The texts bound stay in place until the statement has run: the
    // batch's, the names', and a timestamp text of each place.
    const int first = place * Columns;
    const ItemNames::Name& name = names[row.item];
    sqlite3_bind_text(insert, first + 1, m_collectedAt.data(), int(m_collectedAt.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, first + 2, name.server.data(), int(name.server.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, first + 3, name.group.data(), int(name.group.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, first + 4, name.item.data(), int(name.item.size()), SQLITE_STATIC);
    bindValue(insert, first + 5, batch, row);
    sqlite3_bind_int(insert, first + 6, row.type);
    sqlite3_bind_int(insert, first + 7, row.quality);
    if (row.timestamp != 0) {
        std::string& timestamp = m_timestamp[size_t(place)];
        timestamp.clear();
        m_timestamps.append(row.timestamp, timestamp);
        sqlite3_bind_text(insert, first + 8, timestamp.data(), int(timestamp.size()), SQLITE_STATIC);
    } else {
        sqlite3_bind_null(insert, first + 8);
    }
    sqlite3_bind_int64(insert, first + 9, row.seq);
}

void SqliteStore::run(sqlite3_stmt* insert)
{
    const int code = sqlite3_step(insert);
    sqlite3_reset(insert);
    if (code != SQLITE_DONE)
        fail(code, "insert rows", true);
}

void SqliteStore::write(const RowBatch& batch, const ItemNames& names)
{
    if (!m_db)
        throw StoreError::unreachable(m_path + ": not open");
    int code = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        fail(code, "begin a transaction");
    m_collectedAt.clear();
    m_collectedTimes.append(batch.collectedAt, m_collectedAt);
    // RowsPerInsert rows a statement, the rest one by one: a statement's run
    // costs about as much as the rows it inserts.
    const size_t rows = batch.rows.size();
    size_t next = 0;
    for (; m_tuning.manyRowsPerInsert && next + RowsPerInsert <= rows; next += RowsPerInsert) {
        for (int place = 0; place < RowsPerInsert; ++place)
            bindRow(m_insertMany, place, batch, batch.rows[next + size_t(place)], names);
        run(m_insertMany);
    }
    for (; next < rows; ++next) {
        bindRow(m_insert, 0, batch, batch.rows[next], names);
        run(m_insert);
    }
    code = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        fail(code, "commit rows", true);
}

}  // namespace tagwell::cli
