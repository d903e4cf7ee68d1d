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
//              UNIQUE (collected_at, seq, server, item))
//   index collected_item_timestamp ON (item, timestamp)
//
// The names are in the "C" collation (compared byte by byte); the value is
// its text (value_type tells how to read it). A batch that the table already
// holds (sent again after the connection was lost before the end of the COPY
// was answered) meets the unique key and is skipped whole: a COPY is all or
// nothing, so a batch is either there or not. A lost or refused connection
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

    // The URL without its password, for messages.
    static std::string withoutPassword(const std::string& url);

private:
    // Throws for what failed, with the server's message (or why).
    [[noreturn]] void fail(const std::string& doing, std::string why = {});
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
};

}  // namespace tagwell::cli
