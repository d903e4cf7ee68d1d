#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/CsvWriter.h"
#include "cli/RowSink.h"
#include "cli/ValueFormat.h"
#include "platform/Variant.h"

namespace tagwell::cli {

// The rows of a collection, one per update, as CSV after a heading:
//
//   collected_at,server,group,item,value,quality,timestamp
//
// or as JSON lines with the same fields:
//
//   {"collected_at":"...","server":"...","group":"...","item":"...","value":1.5,"quality":192,"timestamp":"..."}
//
// collected_at and timestamp in ISO 8601 UTC with milliseconds (a missing
// timestamp empty, or null), value in the plain form of ValueFormat for CSV
// (numbers exact, arrays as [..], texts as they stand) and its JSON form for
// JSON, quality as its number; CSV fields quoted as RFC 4180 asks. The
// server, group and item of a row are formed once per item (itemFields) and
// the collection time once per tick (beginTick), so that a row costs the
// value, the quality and the timestamp. endTick flushes the writer (a
// failure to write throws std::system_error).
class CollectionRows : public RowSink {
public:
    enum class Format { Csv, Json };

    static constexpr const char* Heading = "collected_at,server,group,item,value,quality,timestamp";

    explicit CollectionRows(CsvWriter& writer, Format format = Format::Csv) : m_writer(writer), m_format(format) {}

    Format format() const { return m_format; }
    // How the first line of a file of rows in this format begins.
    static std::string firstLineStart(Format format);
    bool hasHeading() const { return m_format == Format::Csv; }

    // The server, group and item as a row holds them.
    std::string itemFields(std::string_view server, std::string_view group, std::string_view item) override;

    void writeHeading();
    void beginTick(double collectedAt) override;
    void add(const std::string& itemFields, const Variant& value, int32_t quality, double timestamp) override;
    void endTick() override { m_writer.flush(); }
    uint64_t rowsWritten() const override { return m_writer.rowsWritten(); }

    CsvWriter& writer() { return m_writer; }

private:
    void addCsv(const std::string& itemFields, const Variant& value, int32_t quality, double timestamp);
    void addJson(const std::string& itemFields, const Variant& value, int32_t quality, double timestamp);

    CsvWriter& m_writer;
    Format m_format;
    ValueFormat m_values;
    IsoTime m_tickTimes;
    std::string m_collectedAt;
    std::string m_scratch;
};

}  // namespace tagwell::cli
