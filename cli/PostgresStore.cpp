#include "cli/PostgresStore.h"

#include <libpq-fe.h>

#include <cstring>

#include "cli/JsonText.h"
#include "platform/Variant.h"

namespace tagwell::cli {

namespace {

constexpr const char* CreateTable =
    "CREATE TABLE IF NOT EXISTS collected (collected_at timestamptz NOT NULL, server text NOT NULL, "
    "\"group\" text NOT NULL, item text NOT NULL, value text, value_type integer NOT NULL, "
    "quality integer NOT NULL, timestamp timestamptz, seq integer NOT NULL, "
    "UNIQUE (collected_at, seq, server, item))";
constexpr const char* CreateIndex =
    "CREATE INDEX IF NOT EXISTS collected_item_timestamp ON collected (item, timestamp)";
constexpr const char* Copy =
    "COPY collected (collected_at, server, \"group\", item, value, value_type, quality, timestamp, seq) "
    "FROM STDIN";
constexpr const char* UniqueViolation = "23505";
constexpr size_t CopyChunk = 1 << 20;

constexpr const char* Replacement = "\xEF\xBF\xBD";  // U+FFFD

// COPY's text format: backslash, tab, line feed and carriage return escaped.
// The server takes only valid UTF-8 without NUL: a byte that is not part of
// valid UTF-8 is taken as the Latin-1 character of that number (as in JSON
// rows), a NUL becomes U+FFFD, so that one odd value does not stop a run.
void appendCopyField(std::string_view text, std::string& out)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = JsonText::utf8Length(text, i);
            if (length > 0) {
                out.append(text.substr(i, length));
                i += length - 1;
            } else {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            }
            continue;
        }
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += Replacement; break;
        default: out += char(c);
        }
    }
}

void appendNumber(int64_t number, std::string& out) { out += std::to_string(number); }

// libpq's messages end in a line feed and may span lines: one line for ours.
std::string oneLine(std::string text)
{
    std::string line;
    bool blank = false;
    for (const char c : text) {
        const bool space = c == '\n' || c == '\t' || c == ' ';
        if (space && !line.empty() && !blank)
            line += ' ';
        if (!space)
            line += c;
        blank = space;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

}  // namespace

PostgresStore::PostgresStore(std::string url) : m_url(std::move(url)), m_name(withoutPassword(m_url)) {}

PostgresStore::~PostgresStore() { close(); }

std::string PostgresStore::withoutPassword(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const size_t start = scheme + 3;
    const size_t at = url.find('@', start);
    const size_t slash = url.find('/', start);
    if (at == std::string::npos || (slash != std::string::npos && slash < at))
        return url;
    const size_t colon = url.find(':', start);
    if (colon == std::string::npos || colon > at)
        return url;
    return url.substr(0, colon) + url.substr(at);
}

void PostgresStore::fail(const std::string& doing, std::string why)
{
    std::string message = m_name + ": cannot " + doing;
    if (m_conn) {
        if (why.empty())
            why = PQerrorMessage(m_conn);
        why = oneLine(why);
        if (!why.empty())
            message += ": " + why;
    }
    const bool lost = !m_conn || PQstatus(m_conn) != CONNECTION_OK;
    if (lost)
        throw StoreError::unreachable(message);
    throw StoreError::refused(message);
}

bool PostgresStore::command(const char* sql)
{
    PGresult* result = PQexec(m_conn, sql);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    return ok;
}

void PostgresStore::open()
{
    close();
    // The URL's own connect_timeout, if it names one, wins over ours.
    const char* keywords[] = {"connect_timeout", "dbname", nullptr};
    const char* values[] = {ConnectTimeoutSeconds, m_url.c_str(), nullptr};
    m_conn = PQconnectdbParams(keywords, values, 1);
    if (!m_conn)
        throw StoreError::unreachable(m_name + ": cannot connect: out of memory");
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const std::string why = oneLine(PQerrorMessage(m_conn));
        const bool refused = why.find("authentication failed") != std::string::npos ||
                             why.find("does not exist") != std::string::npos;
        close();
        const std::string message = m_name + ": cannot connect: " + why;
        if (refused)
            throw StoreError::refused(message);
        throw StoreError::unreachable(message);
    }
    if (!command("SET client_min_messages = warning") || !command(CreateTable) || !command(CreateIndex))
        fail("create the table 'collected'");
}

void PostgresStore::close()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
}

void PostgresStore::appendRow(const RowBatch& batch, const StoredRow& row, const ItemNames& names)
{
    const ItemNames::Name& name = names[row.item];
    m_copy += m_collectedAt;
    appendCopyField(name.server, m_copy);
    m_copy += '\t';
    appendCopyField(name.group, m_copy);
    m_copy += '\t';
    appendCopyField(name.item, m_copy);
    m_copy += '\t';
    if (row.type == vtEmpty || row.type == vtNull)
        m_copy += "\\N";
    else
        appendCopyField(batch.value(row), m_copy);
    m_copy += '\t';
    appendNumber(row.type, m_copy);
    m_copy += '\t';
    appendNumber(row.quality, m_copy);
    m_copy += '\t';
    if (row.timestamp != 0)
        m_times.append(row.timestamp, m_copy);
    else
        m_copy += "\\N";
    m_copy += '\t';
    appendNumber(row.seq, m_copy);
    m_copy += '\n';
}

void PostgresStore::write(const RowBatch& batch, const ItemNames& names)
{
    if (!m_conn)
        throw StoreError::unreachable(m_name + ": not connected");
    if (!command("BEGIN"))
        fail("begin a transaction");
    PGresult* started = PQexec(m_conn, Copy);
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    if (!copying)
        fail("copy rows");
    m_collectedAt.clear();
    m_times.append(batch.collectedAt, m_collectedAt);
    m_collectedAt += '\t';
    m_copy.clear();
    for (const StoredRow& row : batch.rows) {
        appendRow(batch, row, names);
        if (m_copy.size() >= CopyChunk) {
            if (PQputCopyData(m_conn, m_copy.data(), int(m_copy.size())) != 1)
                fail("copy rows");
            m_copy.clear();
        }
    }
    if ((!m_copy.empty() && PQputCopyData(m_conn, m_copy.data(), int(m_copy.size())) != 1) ||
        PQputCopyEnd(m_conn, nullptr) != 1)
        fail("copy rows");
    bool copied = true;
    bool duplicate = false;
    while (PGresult* result = PQgetResult(m_conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK) {
            copied = false;
            const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            duplicate = code && std::strcmp(code, UniqueViolation) == 0;
        }
        PQclear(result);
    }
    if (!copied) {
        if (duplicate && command("ROLLBACK"))
            return;  // the table holds this batch already
        const std::string why = PQerrorMessage(m_conn);
        command("ROLLBACK");
        fail("copy rows", why);
    }
    if (!command("COMMIT"))
        fail("commit rows");
}

}  // namespace tagwell::cli
