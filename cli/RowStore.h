#pragma once

#include <string>

#include "cli/ItemNames.h"
#include "cli/RowBatch.h"
#include "cli/StoreError.h"

namespace tagwell::cli {

// A database or broker that keeps collected rows: SQLite, PostgreSQL, MQTT.
//
// open() connects (and creates the table where there is one); write() hands
// over one tick's rows as a whole and returns once the store has them (a
// committed transaction, every message acknowledged); close() lets go of the
// connection. Failures throw StoreError; after one the owner closes the
// store and opens it again later. Writing a batch the store already holds
// (sent again after a connection was lost before the answer came) keeps no
// second copy where the store has a unique key (the databases), and sends
// it again where it has none (the broker: receivers tell it by collected_at,
// item and seq).
class RowStore {
public:
    virtual ~RowStore() = default;

    // The store for messages, without any password.
    virtual std::string name() const = 0;
    virtual void open() = 0;
    virtual void write(const RowBatch& batch, const ItemNames& names) = 0;
    virtual void close() = 0;
    // What a person should know about the store as opened (a table of an
    // older shape used as it stands), or empty.
    virtual std::string caveat() const { return {}; }
};

}  // namespace tagwell::cli
