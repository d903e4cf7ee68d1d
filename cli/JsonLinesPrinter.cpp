/*
 * Prints records as JSON lines. Names are quoted through JsonText and each field's json text goes
 * in unchanged, so a record with item "A" and value 1 gives {"item":"A","value":1}.
 */
#include "cli/JsonLinesPrinter.h"

#include "cli/JsonText.h"

namespace tagwell::cli {

std::string JsonLinesPrinter::line(const Record& record)
{
    std::string text = "{";
    bool first = true;
    for (const Record::Field& field : record.fields()) {
        if (!first)
            text += ',';
        first = false;
        JsonText::appendQuoted(field.name, text);
        text += ':';
        text += field.json;
    }
    text += "}\n";
    return text;
}

void JsonLinesPrinter::print(const Record& record)
{
    m_out << line(record);
    m_out.flush();
}

}  // namespace tagwell::cli
