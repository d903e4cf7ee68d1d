#include "cli/PostgresStore.h"

#include <libpq-fe.h>

#include <cstring>

#include "cli/JsonText.h"
#include "platform/Variant.h"

namespace tagwell::cli {

namespace {

// The names compare byte by byte (the "C" collation): both keys hold them,
// and a comparison by the database's language rules costs several times as
// much on every row. Texts of UTF-8 sort by code point that way.
constexpr const char* CreateTable =
    "CREATE TABLE IF NOT EXISTS collected (collected_at timestamptz NOT NULL, server text COLLATE \"C\" NOT NULL, "
    "\"group\" text COLLATE \"C\" NOT NULL, item text COLLATE \"C\" NOT NULL, value text, value_type integer NOT NULL, "
    "quality integer NOT NULL, timestamp timestamptz, seq integer NOT NULL, "
    "UNIQUE (collected_at, seq, server, \"group\", item))";
constexpr const char* CreateIndex =
    "CREATE INDEX IF NOT EXISTS collected_item_timestamp ON collected (item, timestamp)";
constexpr const char* Copy =
    "COPY collected (collected_at, server, \"group\", item, value, value_type, quality, timestamp, seq) "
    "FROM STDIN (FORMAT binary)";
// A batch that meets the unique key goes again through a table of this
// connection's own, and from there into the table without the rows the
// table holds already.
constexpr const char* CreateIncoming =
    "CREATE TEMPORARY TABLE IF NOT EXISTS collected_incoming (collected_at timestamptz, server text COLLATE \"C\", "
    "\"group\" text COLLATE \"C\", item text COLLATE \"C\", value text, value_type integer, quality integer, "
    "timestamp timestamptz, seq integer) ON COMMIT DELETE ROWS";
constexpr const char* CopyIncoming =
    "COPY collected_incoming (collected_at, server, \"group\", item, value, value_type, quality, timestamp, seq) "
    "FROM STDIN (FORMAT binary)";
constexpr const char* MergeIncoming =
    "INSERT INTO collected (collected_at, server, \"group\", item, value, value_type, quality, timestamp, seq) "
    "SELECT collected_at, server, \"group\", item, value, value_type, quality, timestamp, seq "
    "FROM collected_incoming ORDER BY seq ON CONFLICT DO NOTHING";
// The unique keys of the table that leave out the group (tables made by
// earlier versions of this store).
constexpr const char* KeysWithoutGroup =
    "SELECT count(*) FROM pg_index i WHERE i.indrelid = 'collected'::regclass AND i.indisunique AND NOT EXISTS "
    "(SELECT 1 FROM pg_attribute a WHERE a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey) "
    "AND a.attname = 'group')";
constexpr const char* UniqueViolation = "23505";
constexpr const char* TransactionRollbackClass = "40";
constexpr const char* ConnectionExceptionClass = "08";
constexpr const char* OlderKeyCaveat =
    "the table 'collected' has a unique key without the group: of two rows that differ only in their group, "
    "the second is taken for the first sent again and left out; the key (collected_at, seq, server, \"group\", item) "
    "keeps both";
// The server takes a COPY message whole before it reads its rows: in pieces
// of this size it inserts the first rows while the rest are being formed.
constexpr size_t CopyChunk = 64 << 10;

// COPY's binary form: a signature, flags and the length of an extension
// area (both 0), then per row the number of fields and each field as its
// length (-1 for NULL) and bytes, all numbers in network order, and -1 at
// the end.
constexpr char Signature[] = "PGCOPY\n\377\r\n";  // and its closing NUL
constexpr int16_t Fields = 9;
constexpr int16_t Trailer = -1;
constexpr int32_t Null = -1;
// timestamptz: microseconds since 2000-01-01 00:00 UTC.
constexpr int64_t PostgresEpochUnixMilliseconds = 946'684'800'000;
constexpr int64_t MicrosecondsPerMillisecond = 1000;

constexpr const char* Replacement = "\xEF\xBF\xBD";  // U+FFFD

void appendInt16(int16_t value, std::string& out)
{
    const auto bits = uint16_t(value);
    out += char(bits >> 8);
    out += char(bits & 0xFF);
}

void appendInt32(int32_t value, std::string& out)
{
    const auto bits = uint32_t(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((bits >> shift) & 0xFF);
}

void appendInt64(int64_t value, std::string& out)
{
    const auto bits = uint64_t(value);
    for (int shift = 56; shift >= 0; shift -= 8)
        out += char((bits >> shift) & 0xFF);
}

void appendIntegerField(int32_t value, std::string& out)
{
    appendInt32(sizeof(int32_t), out);
    appendInt32(value, out);
}

// The server takes only valid UTF-8 without NUL: a byte that is not part of
// valid UTF-8 is taken as the Latin-1 character of that number (as in JSON
// rows), a NUL becomes U+FFFD, so that one odd value does not stop a run.
void appendValidText(std::string_view text, std::string& out)
{
    size_t plain = 0;  // the start of the bytes that go as they are
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c != 0 && c < 0x80)
            continue;
        if (c >= 0x80) {
            if (const size_t length = JsonText::utf8Length(text, i)) {
                i += length - 1;
                continue;
            }
        }
        out.append(text.substr(plain, i - plain));
        if (c == 0) {
            out += Replacement;
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        plain = i + 1;
    }
    out.append(text.substr(plain));
}

// A text field: its length is written once the text is in place.
void appendTextField(std::string_view text, std::string& out)
{
    const size_t lengthAt = out.size();
    appendInt32(0, out);
    appendValidText(text, out);
    const auto length = uint32_t(out.size() - lengthAt - sizeof(int32_t));
    for (size_t i = 0; i < sizeof(int32_t); ++i)
        out[lengthAt + i] = char((length >> (8 * (sizeof(int32_t) - 1 - i))) & 0xFF);
}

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
    if (lost || worthRetrying(m_failedState))
        throw StoreError::unreachable(message);
    throw StoreError::refused(message);
}

bool PostgresStore::worthRetrying(const std::string& state)
{
    // Class 40: the server rolled the transaction back (a deadlock with
    // another writer, a serialization failure) and the same statements may
    // succeed next time. Class 08: the connection failed.
    return state.starts_with(TransactionRollbackClass) || state.starts_with(ConnectionExceptionClass);
}

bool PostgresStore::command(const char* sql)
{
    PGresult* result = PQexec(m_conn, sql);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) {
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        m_failedState = state ? state : "";
    }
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
    m_incomingMade = false;
    m_caveat = olderKey() ? m_name + ": " + OlderKeyCaveat : std::string();
}

bool PostgresStore::olderKey()
{
    PGresult* result = PQexec(m_conn, KeysWithoutGroup);
    const bool older = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 &&
                       std::strcmp(PQgetvalue(result, 0, 0), "0") != 0;
    PQclear(result);
    return older;
}

void PostgresStore::close()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
}

int64_t PostgresStore::postgresTime(double oleDate)
{
    return (m_times.unixMilliseconds(oleDate) - PostgresEpochUnixMilliseconds) * MicrosecondsPerMillisecond;
}

void PostgresStore::appendRow(const RowBatch& batch, const StoredRow& row, const ItemNames& names)
{
    const ItemNames::Name& name = names[row.item];
    appendInt16(Fields, m_copy);
    m_copy += m_collectedAt;
    appendTextField(name.server, m_copy);
    appendTextField(name.group, m_copy);
    appendTextField(name.item, m_copy);
    if (row.type == vtEmpty || row.type == vtNull)
        appendInt32(Null, m_copy);
    else
        appendTextField(batch.value(row), m_copy);
    appendIntegerField(row.type, m_copy);
    appendIntegerField(row.quality, m_copy);
    if (row.timestamp != 0) {
        appendInt32(sizeof(int64_t), m_copy);
        appendInt64(postgresTime(row.timestamp), m_copy);
    } else {
        appendInt32(Null, m_copy);
    }
    appendIntegerField(int32_t(row.seq), m_copy);
}

bool PostgresStore::putCopyData()
{
    const bool sent = PQputCopyData(m_conn, m_copy.data(), int(m_copy.size())) == 1;
    m_copy.clear();
    return sent;
}

PostgresStore::CopyAnswer PostgresStore::copy(const char* sql, const RowBatch& batch, const ItemNames& names)
{
    PGresult* started = PQexec(m_conn, sql);
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    if (!copying)
        fail("copy rows");
    m_collectedAt.clear();
    appendInt32(sizeof(int64_t), m_collectedAt);
    appendInt64(postgresTime(batch.collectedAt), m_collectedAt);
    m_copy.clear();
    m_copy.append(Signature, sizeof Signature);  // with its NUL
    appendInt32(0, m_copy);                       // flags
    appendInt32(0, m_copy);                       // extension length
    bool sent = true;
    for (const StoredRow& row : batch.rows) {
        appendRow(batch, row, names);
        if (m_copy.size() >= CopyChunk && !(sent = putCopyData()))
            break;
    }
    if (sent) {
        appendInt16(Trailer, m_copy);
        sent = putCopyData() && PQputCopyEnd(m_conn, nullptr) == 1;
    }
    if (!sent)
        fail("copy rows");
    CopyAnswer answer;
    while (PGresult* result = PQgetResult(m_conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && answer.taken) {
            answer.taken = false;
            const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            answer.state = code ? code : "";
            answer.message = PQresultErrorMessage(result);
        }
        PQclear(result);
    }
    return answer;
}

void PostgresStore::failInTransaction(const std::string& doing, std::string why)
{
    if (why.empty())
        why = PQerrorMessage(m_conn);
    command("ROLLBACK");
    fail(doing, why);
}

void PostgresStore::merge(const RowBatch& batch, const ItemNames& names)
{
    if (!m_incomingMade) {
        if (!command(CreateIncoming))
            fail("make a table for rows sent again");
        m_incomingMade = true;
    }
    if (!command("BEGIN"))
        fail("copy rows");
    const CopyAnswer answer = copy(CopyIncoming, batch, names);
    if (!answer.taken) {
        m_failedState = answer.state;
        failInTransaction("copy rows", answer.message);
    }
    if (!command(MergeIncoming))
        failInTransaction("copy rows");
    if (!command("COMMIT"))
        failInTransaction("commit rows");
}

void PostgresStore::write(const RowBatch& batch, const ItemNames& names)
{
    if (!m_conn)
        throw StoreError::unreachable(m_name + ": not connected");
    // One COPY is one transaction: all of the batch or none of it. When a
    // row of it is held already (the batch sent again after a connection
    // was lost before the end of the COPY was answered, or a part of it
    // written by an earlier run), the batch goes again through merge(),
    // which leaves out just the rows the table holds.
    m_failedState.clear();
    const CopyAnswer answer = copy(Copy, batch, names);
    if (answer.taken)
        return;
    m_failedState = answer.state;
    if (answer.state == UniqueViolation) {
        merge(batch, names);
        return;
    }
    fail("copy rows", answer.message);
}

}  // namespace tagwell::cli
