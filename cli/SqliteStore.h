#pragma once

#include <array>
#include <memory>
#include <string>

#include "cli/IsoTime.h"
#include "cli/RowStore.h"
#include "cli/SqliteCheckpointer.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tagwell::cli {

// Rows into an SQLite database file, in WAL mode, one transaction per batch,
// checkpoints on a thread of their own (SqliteCheckpointer):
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
    // Rows inserted by one statement (see Tuning).
    static constexpr int RowsPerInsert = 64;
    // A WAL this many times the checkpoint size is checkpointed by the writer.
    static constexpr int WalLimitFactor = 4;

    // How the database is kept; the defaults suit collecting thousands of
    // items a tick.
    struct Tuning {
        int cacheKiB = 64 * 1024;            // pages held in memory
        int checkpointPages = 32768;         // WAL length (pages of 4 KiB) that asks for a checkpoint
        bool backgroundCheckpoints = true;   // on a thread of their own, else at the commit
        bool manyRowsPerInsert = true;       // RowsPerInsert rows a statement, else one
    };

    explicit SqliteStore(std::string path);
    SqliteStore(std::string path, Tuning tuning) : m_path(std::move(path)), m_tuning(tuning) {}
    ~SqliteStore() override;

    std::string name() const override { return m_path; }
    void open() override;
    void write(const RowBatch& batch, const ItemNames& names) override;
    void close() override;
    std::string caveat() const override { return m_caveat; }

    // The open database (for tests), or null.
    sqlite3* handle() const { return m_db; }
    // Checkpoints run on their thread since open() (for tests).
    unsigned long checkpointsRun() const { return m_checkpointer ? m_checkpointer->checkpoints() : 0; }

private:
    void execute(const char* sql);
    // After each commit (SQLite's WAL hook): asks for a checkpoint when the WAL is long.
    static int committed(void* self, sqlite3* db, const char* schema, int walPages);
    // Whether a unique key of the table leaves out the group.
    bool olderKey();
    // Throws for what failed with SQLite's message, after rolling back the
    // transaction when asked.
    [[noreturn]] void fail(int code, const std::string& doing, bool rollBack = false);
    static constexpr int Columns = 9;
    // The row's values bound to the parameters of the place-th row of insert.
    void bindRow(sqlite3_stmt* insert, int place, const RowBatch& batch, const StoredRow& row,
                 const ItemNames& names);
    static void bindValue(sqlite3_stmt* insert, int index, const RowBatch& batch, const StoredRow& row);
    // Runs the insert; throws (after rolling back) when it fails.
    void run(sqlite3_stmt* insert);

    std::string m_path;
    Tuning m_tuning;
    sqlite3* m_db = nullptr;
    std::unique_ptr<SqliteCheckpointer> m_checkpointer;
    sqlite3_stmt* m_insert = nullptr;      // one row
    sqlite3_stmt* m_insertMany = nullptr;  // RowsPerInsert rows
    IsoTime m_collectedTimes;
    IsoTime m_timestamps;
    std::string m_collectedAt;
    std::array<std::string, RowsPerInsert> m_timestamp;
    std::string m_caveat;
};

}  // namespace tagwell::cli
