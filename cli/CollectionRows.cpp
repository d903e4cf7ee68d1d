#include "cli/CollectionRows.h"

namespace tagwell::cli {

std::string CollectionRows::itemFields(std::string_view server, std::string_view group, std::string_view item)
{
    std::string fields;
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
    m_csv.buffer() += Heading;
    m_csv.endRow();
}

void CollectionRows::beginTick(double collectedAt)
{
    m_collectedAt.clear();
    m_tickTimes.append(collectedAt, m_collectedAt);
    m_collectedAt += ',';
}

void CollectionRows::add(const std::string& itemFields, const Variant& value, int32_t quality, double timestamp)
{
    std::string& out = m_csv.buffer();
    out += m_collectedAt;
    out += itemFields;
    if (value.get<double>() || value.get<float>() || value.get<int32_t>() || value.get<int16_t>() ||
        value.get<uint8_t>() || value.get<bool>()) {
        m_format.appendPlain(value, out);  // never needs quotes
    } else {
        m_scratch.clear();
        m_format.appendPlain(value, m_scratch);
        CsvWriter::appendField(m_scratch, out);
    }
    out += ',';
    ValueFormat::appendInteger(quality, out);
    out += ',';
    if (timestamp != 0)
        m_format.dates().append(timestamp, out);
    m_csv.endRow();
}

}  // namespace tagwell::cli
