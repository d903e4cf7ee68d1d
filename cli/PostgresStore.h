#pragma once

#include <string>

#include "cli/IsoTime.h"
#include "cli/RowStore.h"

struct pg_conn;

namespace tagwell::cli {

// Rows into a PostgreSQL table through libpq, one COPY in one transaction
// per batch:
//
//   collected (collected_at timestamptz, server text, "group" text, item text,
//              value text, value_type integer, quality integer,
//              timestamp timestamptz, seq integer,
//              UNIQUE (collected_at, seq, server, item))
//   index collected_item_timestamp ON (item, timestamp)
//
// The value is its text (value_type tells how to read it). A batch that
// the table already holds (sent again after the connection was lost before
// the COMMIT was answered) meets the unique key and is skipped whole: a
// transaction is all or nothing, so a batch is either there or not.
// A lost or refused connection is unreachable; an error of the server
// about the rows or the table, or credentials refused at the first
// connection, is refused.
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

    std::string m_url;
    std::string m_name;
    pg_conn* m_conn = nullptr;
    IsoTime m_times;
    std::string m_collectedAt;
    std::string m_copy;
};

}  // namespace tagwell::cli
