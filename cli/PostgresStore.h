#pragma once

#include <string>

#include "cli/IsoTime.h"
#include "cli/RowStore.h"

struct pg_conn;

namespace tagwell::cli {

// Rows into a PostgreSQL table through libpq, one COPY in binary form (a
// transaction of its own) per batch:
//
//   collected (collected_at timestamptz, server text, "group" text, item text,
//              value text, value_type integer, quality integer,
//              timestamp timestamptz, seq integer,
//              UNIQUE (collected_at, seq, server, "group", item))
//   index collected_item_timestamp ON (item, timestamp)
//
// The names are in the "C" collation (compared byte by byte); the value is
// its text (value_type tells how to read it). A batch with rows the table
// already holds (sent again after the connection was lost before the end of
// the COPY was answered) meets the unique key; a COPY is all or nothing, so
// the batch is sent again into a temporary table of the connection and moved
// from there with INSERT .. ON CONFLICT DO NOTHING, leaving out just the rows
// already held. Several collectors may share one table: rows of an item of
// the same name in two groups, collected at the same time, are two rows.
//
// A table made by an earlier version has the key without the group
// (collected_at, seq, server, item). It is used as it is, not changed: a new
// unique key is a new index built over the whole table, which holds up every
// collector writing to it meanwhile. Of two rows that differ only in their
// group it keeps the first; caveat() says so, and how to change the key:
//
//   ALTER TABLE collected DROP CONSTRAINT collected_collected_at_seq_server_item_key,
//     ADD UNIQUE (collected_at, seq, server, "group", item);
//
// A lost or refused connection
// is unreachable; an error of the server about the rows or the table (a full
// disk among them), or credentials refused at the first connection, is
// refused.
class PostgresStore : public RowStore {
public:
    static constexpr const char* ConnectTimeoutSeconds = "5";

    // url: a libpq connection URI, postgresql://user:password@host:port/db?...
    explicit PostgresStore(std::string url);
    ~PostgresStore() override;

    std::string name() const override { return m_name; }
    void open() override;
    void write(const RowBatch& batch, const ItemNames& names) override;
    void close() override;
    std::string caveat() const override { return m_caveat; }

    // The URL without its password, for messages.
    static std::string withoutPassword(const std::string& url);

private:
    // What the server answered to a COPY.
    struct CopyAnswer {
        bool taken = true;
        std::string state;  // SQLSTATE of the failure
        std::string message;
    };

    // The batch in one COPY of sql (COPY .. FROM STDIN (FORMAT binary)).
    // Throws when the connection failed.
    CopyAnswer copy(const char* sql, const RowBatch& batch, const ItemNames& names);
    // The batch without the rows the table holds already, in a transaction.
    void merge(const RowBatch& batch, const ItemNames& names);
    // Whether a unique key of the table leaves out the group.
    bool olderKey();
    // fail() after the transaction was rolled back.
    [[noreturn]] void failInTransaction(const std::string& doing, std::string why = {});
    // Throws for what failed, with the server's message (or why): as
    // unreachable when the connection is gone or the server asks for the
    // transaction to be tried again, as refused otherwise.
    [[noreturn]] void fail(const std::string& doing, std::string why = {});
    // Whether a failure of this SQLSTATE passes when tried again later.
    static bool worthRetrying(const std::string& state);
    bool command(const char* sql);
    void appendRow(const RowBatch& batch, const StoredRow& row, const ItemNames& names);
    // The rows formed so far to the server; false when the connection failed.
    bool putCopyData();
    // An automation date as a timestamptz: microseconds since 2000-01-01 UTC.
    int64_t postgresTime(double oleDate);

    std::string m_url;
    std::string m_name;
    pg_conn* m_conn = nullptr;
    IsoTime m_times;
    std::string m_collectedAt;
    std::string m_copy;
    std::string m_caveat;
    bool m_incomingMade = false;
    std::string m_failedState;  // SQLSTATE of the last failed statement
};

}  // namespace tagwell::cli
