/*
 * Builds each row as text directly in the CsvWriter's buffer and closes it with endRow, in CSV or
 * in JSON lines. The parts shared by many rows are made once: itemFields per item, and the
 * collection time per tick in m_collectedAt. Each add then appends only the value, the quality and
 * the timestamp. A tick's rows are written out when endTick flushes the writer.
 */
#include "cli/CollectionRows.h"

#include "cli/JsonText.h"

namespace tagwell::cli {

namespace {
// Every JSON row begins with this text, so for JSON it also serves as the first-line check that
// CollectionFile makes.
constexpr const char* JsonRowStart = "{\"collected_at\":";
}

std::string CollectionRows::firstLineStart(Format format)
{
    return format == Format::Csv ? std::string(Heading) + "\n" : std::string(JsonRowStart);
}

// The result ends with a separator, or for JSON with a named-field prefix and a comma, so that add
// can append the value right after it.
std::string CollectionRows::itemFields(std::string_view server, std::string_view group, std::string_view item)
{
    std::string fields;
    if (m_format == Format::Json) {
        fields += "\"server\":";
        JsonText::appendQuoted(server, fields);
        fields += ",\"group\":";
        JsonText::appendQuoted(group, fields);
        fields += ",\"item\":";
        JsonText::appendQuoted(item, fields);
        fields += ',';
        return fields;
    }
    CsvWriter::appendField(server, fields);
    fields += ',';
    CsvWriter::appendField(group, fields);
    fields += ',';
    CsvWriter::appendField(item, fields);
    fields += ',';
    return fields;
}

void CollectionRows::writeHeading()
{
    if (!hasHeading())
        return;
    m_writer.buffer() += Heading;
    m_writer.endRow();
}

// Must be called before the tick's first add. For JSON this opens the object, giving text such as
// {"collected_at":"...", that every row of the tick starts with.
void CollectionRows::beginTick(double collectedAt)
{
    m_collectedAt.clear();
    if (m_format == Format::Json) {
        m_collectedAt += JsonRowStart;
        m_collectedAt += '"';
        m_tickTimes.append(collectedAt, m_collectedAt);
        m_collectedAt += "\",";
    } else {
        m_tickTimes.append(collectedAt, m_collectedAt);
        m_collectedAt += ',';
    }
}

void CollectionRows::add(const std::string& itemFields, const Variant& value, int32_t quality, double timestamp)
{
    if (m_format == Format::Json)
        addJson(itemFields, value, quality, timestamp);
    else
        addCsv(itemFields, value, quality, timestamp);
}

void CollectionRows::addCsv(const std::string& itemFields, const Variant& value, int32_t quality, double timestamp)
{
    std::string& out = m_writer.buffer();
    out += m_collectedAt;
    out += itemFields;
    // Numbers never need CSV quoting. Other values are formatted into m_scratch first so that
    // appendField can quote them as a whole.
    if (value.isNumeric()) {
        m_values.appendPlain(value, out);  // never needs quotes
    } else {
        m_scratch.clear();
        m_values.appendPlain(value, m_scratch);
        CsvWriter::appendField(m_scratch, out);
    }
    out += ',';
    ValueFormat::appendInteger(quality, out);
    out += ',';
    // A timestamp of 0 stands for none, which leaves the last CSV field empty and gives null in
    // JSON.
    if (timestamp != 0)
        m_values.dates().append(timestamp, out);
    m_writer.endRow();
}

void CollectionRows::addJson(const std::string& itemFields, const Variant& value, int32_t quality, double timestamp)
{
    std::string& out = m_writer.buffer();
    out += m_collectedAt;
    out += itemFields;
    out += "\"value\":";
    m_values.appendJson(value, out);
    out += ",\"quality\":";
    ValueFormat::appendInteger(quality, out);
    out += ",\"timestamp\":";
    if (timestamp != 0) {
        out += '"';
        m_values.dates().append(timestamp, out);
        out += "\"}";
    } else {
        out += "null}";
    }
    m_writer.endRow();
}

}  // namespace tagwell::cli
