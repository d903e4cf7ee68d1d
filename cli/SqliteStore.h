#pragma once

#include <string>

#include "cli/IsoTime.h"
#include "cli/RowStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tagwell::cli {

// Rows into an SQLite database file, in WAL mode, one transaction per batch:
//
//   collected (collected_at TEXT, server TEXT, "group" TEXT, item TEXT,
//              value, value_type INTEGER, quality INTEGER, timestamp TEXT,
//              seq INTEGER, UNIQUE (collected_at, seq, server, "group", item))
//   index collected_item_timestamp ON (item, timestamp)
//
// Times are ISO 8601 UTC texts with milliseconds (they sort as they
// read); numbers are stored as numbers (whole numbers and booleans as
// integers, the others as reals), other values as text. A row already held
// (the same key) is ignored, the other rows of its batch are written.
//
// A table made by an earlier version has the key without the group
// (collected_at, seq, server, item). It is used as it stands: SQLite changes
// a table's key only by copying the whole table, which is no job for a
// collector starting up. Of two rows that differ only in their group it keeps
// the first, and caveat() says so. A database locked by another writer beyond the
// busy wait is unreachable; a full disk, a read-only file or a table of
// another shape is refused.
class SqliteStore : public RowStore {
public:
    static constexpr const char* Table = "collected";
    static constexpr int BusyWaitMs = 2000;

    explicit SqliteStore(std::string path) : m_path(std::move(path)) {}
    ~SqliteStore() override;

    std::string name() const override { return m_path; }
    void open() override;
    void write(const RowBatch& batch, const ItemNames& names) override;
    void close() override;
    std::string caveat() const override { return m_caveat; }

    // The open database (for tests), or null.
    sqlite3* handle() const { return m_db; }

private:
    void execute(const char* sql);
    // Whether a unique key of the table leaves out the group.
    bool olderKey();
    // Throws for what failed with SQLite's message, after rolling back the
    // transaction when asked.
    [[noreturn]] void fail(int code, const std::string& doing, bool rollBack = false);
    void bindValue(const RowBatch& batch, const StoredRow& row);

    std::string m_path;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    IsoTime m_collectedTimes;
    IsoTime m_timestamps;
    std::string m_collectedAt;
    std::string m_timestamp;
    std::string m_caveat;
};

}  // namespace tagwell::cli
