/*
 * Builds the Record of one item value, giving each field a JSON form and a plain form, and lists
 * the table columns that show it.
 */
#include "cli/ItemValueRecord.h"

#include "core/OPCText.h"

namespace tagwell::cli {

Record ItemValueRecord::make(const std::string& itemId, const Variant& value, int32_t quality,
                             double timestamp, ValueFormat& format)
{
    Record record;
    record.text("item", itemId);
    record.formed("value", format.json(value), format.plain(value));
    const int32_t type = value.type();
    // The type appears as its number in JSON and as its name in plain text.
    record.formed("type", std::to_string(type), ValueFormat::typeName(type));
    record.integer("quality", quality);
    record.text("qualityText", OPCText::QualityText(quality));
    // A timestamp of 0 means none: null in JSON and empty in plain text. Any other timestamp
    // becomes its ISO text, quoted for JSON.
    if (timestamp == 0) {
        record.formed("timestamp", "null", "");
    } else {
        const std::string text = format.dates().text(timestamp);
        record.formed("timestamp", "\"" + text + "\"", text);
    }
    return record;
}

std::vector<TablePrinter::Column> ItemValueRecord::columns(size_t itemWidth)
{
    // Widths that fit the usual entries, for tables printed as they come.
    constexpr size_t ValueWidth = 10;
    constexpr size_t TypeWidth = 7;     // "Boolean"
    constexpr size_t QualityWidth = 4;  // "Good"
    return {{"item", "ITEM", itemWidth},
            {"value", "VALUE", ValueWidth},
            {"type", "TYPE", TypeWidth},
            {"qualityText", "QUALITY", QualityWidth},
            {"timestamp", "TIMESTAMP", 0}};
}

}  // namespace tagwell::cli
