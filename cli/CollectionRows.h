#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/CsvWriter.h"
#include "cli/ValueFormat.h"
#include "platform/Variant.h"

namespace tagwell::cli {

// The rows of a collection as CSV:
//
//   collected_at,server,group,item,value,quality,timestamp
//
// collected_at and timestamp in ISO 8601 UTC with milliseconds, value in the
// plain form of ValueFormat (numbers exact, arrays as [..], texts as they
// stand), quality as its number, every field quoted as RFC 4180 asks. The
// server, group and item of a row are formed once per item (itemFields) and
// the collection time once per tick (beginTick), so that a row costs the
// value, the quality and the timestamp.
class CollectionRows {
public:
    static constexpr const char* Heading = "collected_at,server,group,item,value,quality,timestamp";

    explicit CollectionRows(CsvWriter& csv) : m_csv(csv) {}

    // "server,group,item," as a row holds them.
    static std::string itemFields(std::string_view server, std::string_view group, std::string_view item);

    void writeHeading();
    void beginTick(double collectedAt);
    void add(const std::string& itemFields, const Variant& value, int32_t quality, double timestamp);

    CsvWriter& csv() { return m_csv; }

private:
    CsvWriter& m_csv;
    ValueFormat m_format;
    IsoTime m_tickTimes;
    std::string m_collectedAt;
    std::string m_scratch;
};

}  // namespace tagwell::cli
