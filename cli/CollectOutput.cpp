/*
 * Turns the --out, --json and spool options into the RowSink that collect writes to. When --out
 * names no store, CollectionRows writes through a CsvWriter to a CollectionFile or to standard
 * output. Otherwise a RowSpool and a StoreSink stand in front of the store that storeFor picked.
 * m_sink points at whichever sink was built, so callers never need to know which. begin must run
 * before the first row so that the heading comes first, and finish lets the store sink send what
 * the spool still holds.
 */
#include "cli/CollectOutput.h"

#include <charconv>

#include "cli/CommandError.h"
#include "cli/Console.h"
#include "cli/MqttStore.h"
#include "cli/PostgresStore.h"
#include "cli/SqliteStore.h"

namespace tagwell::cli {

namespace {

constexpr int DefaultMqttPort = 1883;
constexpr int MaximumPort = 65535;

// rfind starting at position 0 can only match at index 0, so this tests the prefix without
// searching the rest of the text.
bool startsWith(const std::string& text, std::string_view start) { return text.rfind(start, 0) == 0; }

bool endsWith(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

[[noreturn]] void badUrl(const std::string& url, const std::string& why)
{
    // The URL goes through PostgresStore::withoutPassword before it is put into the message, so a
    // password given in --out is not echoed back.
    throw CommandError::usage("--out " + PostgresStore::withoutPassword(url) + ": " + why);
}

MqttStore::Settings mqttSettings(const std::string& url)
{
    constexpr std::string_view Scheme = "mqtt://";
    MqttStore::Settings settings;
    std::string rest = url.substr(Scheme.size());
    const size_t query = rest.find('?');
    if (query != std::string::npos) {
        const std::string parameters = rest.substr(query + 1);
        rest.erase(query);
        // An empty query such as a bare "?" is taken as batch=row, and only a single parameter is
        // understood.
        if (parameters == "batch=tick")
            settings.perTick = true;
        else if (parameters != "batch=row" && !parameters.empty())
            badUrl(url, "the only parameter is batch=row or batch=tick");
    }
    const size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    settings.prefix = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    // Trailing slashes are dropped, so "plant//" and "plant" give the same prefix.
    while (!settings.prefix.empty() && settings.prefix.back() == '/')
        settings.prefix.pop_back();
    // '+' and '#' are MQTT topic wildcards and cannot appear in a topic that is published to.
    if (settings.prefix.find_first_of("+#") != std::string::npos)
        badUrl(url, "a topic prefix cannot hold '+' or '#'");
    // The last '@' splits off the credentials, and the first ':' within them splits the user from
    // the password. A password may therefore hold ':' and '@'.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string credentials = authority.substr(0, at);
        authority.erase(0, at + 1);
        const size_t colon = credentials.find(':');
        settings.user = credentials.substr(0, colon);
        if (colon != std::string::npos) {
            settings.password = credentials.substr(colon + 1);
            settings.hasPassword = true;
        }
    }
    settings.port = DefaultMqttPort;
    const size_t colon = authority.rfind(':');
    // A ':' with a ']' after it lies inside a bracketed IPv6 host, so "[::1]" alone keeps the
    // default port 1883.
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        int number = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
        // The whole text must be digits within range, so "18x3", "" and "0" are all refused.
        if (error != std::errc() || end != port.data() + port.size() || number < 1 || number > MaximumPort)
            badUrl(url, "the port must be a number from 1 to 65535");
        settings.port = number;
        authority.erase(colon);
    }
    if (authority.size() > 2 && authority.front() == '[' && authority.back() == ']')
        authority = authority.substr(1, authority.size() - 2);
    if (authority.empty())
        badUrl(url, "no broker host");
    settings.host = authority;
    return settings;
}

}  // namespace

// The order of tests matters. An explicit "sqlite:" comes first, then a bare path ending in ".db",
// then the URL schemes. A null result means the rows go to a file or to standard output.
std::unique_ptr<RowStore> CollectOutput::storeFor(const std::string& out)
{
    if (startsWith(out, "sqlite:")) {
        const std::string path = out.substr(std::string_view("sqlite:").size());
        if (path.empty())
            throw CommandError::usage("--out sqlite: names no database file");
        return std::make_unique<SqliteStore>(path);
    }
    if (endsWith(out, ".db") && out.find("://") == std::string::npos)
        return std::make_unique<SqliteStore>(out);
    if (startsWith(out, "postgresql://") || startsWith(out, "postgres://"))
        return std::make_unique<PostgresStore>(out);
    if (startsWith(out, "mqtt://"))
        return std::make_unique<MqttStore>(mqttSettings(out));
    const size_t scheme = out.find("://");
    if (scheme != std::string::npos && out.find('/') > scheme)
        throw CommandError::usage("--out " + PostgresStore::withoutPassword(out) +
                                  ": unknown kind of URL (sqlite:, postgresql:// or mqtt://)");
    return nullptr;
}

// Strips the extension from the last path component only. "conf/plant.ini" gives
// "conf/plant.spool", while "a.b/config" gives "a.b/config.spool" because the dot comes before the
// slash. "dir/.plant" keeps its leading dot and gives "dir/.plant.spool".
std::string CollectOutput::defaultSpool(const std::string& config)
{
    std::string base = config;
    const size_t slash = base.rfind('/');
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        base.erase(dot);
    return base + ".spool";
}

CollectOutput::CollectOutput(const Options& options, Console& console, StoreSink::Clock clock)
{
    const auto format = options.json ? CollectionRows::Format::Json : CollectionRows::Format::Csv;
    if (options.out)
        m_store = storeFor(*options.out);
    if (!m_store) {
        if (options.out) {
            // The file is checked against the first line of the chosen format, so a CSV file
            // opened with --json (or the reverse) is refused rather than mixed.
            m_file = std::make_unique<CollectionFile>(*options.out, CollectionRows::firstLineStart(format));
            if (m_file->removedPartRow() > 0)
                console.message(*options.out + ": removed a row cut short at its end (" +
                                std::to_string(m_file->removedPartRow()) + " bytes)");
            m_writer = std::make_unique<CsvWriter>(m_file->fd());
        } else {
            m_toStdout = true;
            m_writer = std::make_unique<CsvWriter>(console.out());
        }
        m_rows = std::make_unique<CollectionRows>(*m_writer, format);
        m_sink = m_rows.get();
        return;
    }
    // JSON lines exist only in CollectionRows, and a store takes its rows through StoreSink, so
    // the two cannot be combined.
    if (options.json)
        throw CommandError::usage("--json is for rows written to a file or standard output, not to " +
                                  m_store->name());
    try {
        // The spool's own failures (a directory it cannot use, for instance) arrive as
        // std::runtime_error and are reported as usage errors.
        m_spool = std::make_unique<RowSpool>(options.spool.value_or(defaultSpool(options.config)),
                                             options.spoolLimitBytes, options.whenFull);
    } catch (const std::runtime_error& e) {
        throw CommandError::usage(e.what());
    }
    // A database server or broker takes a tick while the collector goes on
    // (the writer thread); SQLite works in this process and writes in turn.
    const auto handover = dynamic_cast<SqliteStore*>(m_store.get()) ? StoreSink::Handover::Wait
                                                                     : StoreSink::Handover::Overlap;
    m_storeSink = std::make_unique<StoreSink>(*m_store, *m_spool, std::move(clock), handover);
    // The lambda holds the console by reference, so the Console must outlive this object and its
    // StoreSink.
    m_storeSink->onMessage = [&console](const std::string& text) { console.message(text); };
    try {
        // A store that cannot be reached at the start ends the command as a no-connection error,
        // not as a usage error.
        m_storeSink->open();
    } catch (const StoreError& e) {
        throw CommandError::noConnection(e.what());
    }
    // A spool left non-empty by an earlier run is announced, because its rows are sent before the
    // new ones.
    if (!m_spool->empty())
        console.message(std::to_string(m_spool->rows()) + " rows of an earlier run wait in the spool " +
                        m_spool->directory() + "; they are sent first");
    m_sink = m_storeSink.get();
}

CollectOutput::~CollectOutput() = default;

void CollectOutput::begin()
{
    // Standard output always gets the heading. A file gets it only when it was empty, and JSON
    // never has one.
    if (m_rows && m_rows->hasHeading() && (!m_file || m_file->wantsHeading())) {
        m_rows->writeHeading();
        // The writer counts the heading as a row when endRow is called, so it is remembered here
        // and subtracted in rowsWritten.
        m_headingRows = 1;
    }
}

void CollectOutput::finish()
{
    if (m_storeSink)
        m_storeSink->finish();
}

uint64_t CollectOutput::rowsWritten() const
{
    const uint64_t written = m_sink->rowsWritten();
    // The test keeps the unsigned subtraction from wrapping. With the heading written and no data,
    // written is 1 and the result is 0.
    return written > m_headingRows ? written - m_headingRows : 0;
}

bool CollectOutput::rowsHeldBack() const
{
    // Dropped rows count even after the spool has emptied, so the summary still reports a loss.
    return m_spool && (!m_spool->empty() || m_spool->droppedRows() > 0);
}

std::string CollectOutput::spoolSummary() const
{
    if (!rowsHeldBack())
        return {};
    return " (" + std::to_string(m_spool->rows()) + " rows wait in the spool " + m_spool->directory() + ", " +
           std::to_string(m_spool->droppedRows()) + " were dropped from it)";
}

}  // namespace tagwell::cli
