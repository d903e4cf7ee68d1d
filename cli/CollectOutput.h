#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/CollectionFile.h"
#include "cli/CollectionRows.h"
#include "cli/CsvWriter.h"
#include "cli/RowSink.h"
#include "cli/RowSpool.h"
#include "cli/RowStore.h"
#include "cli/StoreSink.h"

namespace tagwell::cli {

class Console;

// Where `collect` writes, from its --out:
//
//   (none)                      CSV (or with --json, JSON lines) on standard output
//   FILE                        CSV or JSON lines appended to FILE (CollectionFile)
//   sqlite:PATH, PATH.db        an SQLite database (SqliteStore)
//   postgresql://..., postgres://...   a PostgreSQL table (PostgresStore)
//   mqtt://[USER[:PASSWORD]@]HOST[:PORT]/PREFIX[?batch=tick]   an MQTT broker (MqttStore)
//
// A store's rows wait in a spool (RowSpool) while it is away: --spool DIR
// (default: beside the configuration, its name with ".spool"), at most
// --spool-limit MB (default 1024), --spool-full drop-oldest (default) or stop.
// A malformed URL or option throws a usage CommandError; a store that cannot
// be connected at the start throws a no-connection CommandError.
class CollectOutput {
public:
    struct Options {
        std::optional<std::string> out;
        bool json = false;
        std::string config;  // the configuration file, for the default spool
        std::optional<std::string> spool;
        uint64_t spoolLimitBytes = RowSpool::DefaultLimitBytes;
        RowSpool::WhenFull whenFull = RowSpool::WhenFull::DropOldest;
    };

    CollectOutput(const Options& options, Console& console, StoreSink::Clock clock);
    ~CollectOutput();

    RowSink& sink() { return *m_sink; }
    // Writes the heading where the rows have one and the file is new.
    void begin();
    // Sends what waits in the spool when the store is there.
    void finish();
    // Rows written by this run, without a heading.
    uint64_t rowsWritten() const;
    // " (N rows wait in the spool DIR, M dropped)" or nothing.
    std::string spoolSummary() const;
    // True when rows wait in the spool or were dropped from it.
    bool rowsHeldBack() const;
    // The terminal the rows go to, if they go to standard output.
    bool toStandardOutput() const { return m_toStdout; }

    // The store an --out names, nothing for a file; throws a usage CommandError for a malformed URL.
    static std::unique_ptr<RowStore> storeFor(const std::string& out);
    static std::string defaultSpool(const std::string& config);

private:
    std::unique_ptr<CollectionFile> m_file;
    std::unique_ptr<CsvWriter> m_writer;
    std::unique_ptr<CollectionRows> m_rows;
    std::unique_ptr<RowStore> m_store;
    std::unique_ptr<RowSpool> m_spool;
    std::unique_ptr<StoreSink> m_storeSink;
    RowSink* m_sink = nullptr;
    bool m_toStdout = false;
    uint64_t m_headingRows = 0;
};

}  // namespace tagwell::cli
