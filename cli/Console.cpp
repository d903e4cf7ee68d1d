#include "cli/Console.h"

#include "cli/ErrorText.h"
#include "cli/JsonLinesPrinter.h"

namespace tagwell::cli {

void Console::message(const std::string& text)
{
    m_err << "tagwell: " << text << '\n';
    m_err.flush();
}

std::unique_ptr<RecordPrinter> Console::printer(std::vector<TablePrinter::Column> columns, bool streaming)
{
    if (m_json)
        return std::make_unique<JsonLinesPrinter>(m_out);
    return std::make_unique<TablePrinter>(m_out, std::move(columns), streaming);
}

void Console::itemFailure(RecordPrinter& printer, const std::string& itemId, int32_t error,
                          const std::string& text)
{
    if (m_json) {
        Record record;
        record.text("item", itemId).text("error", ErrorText::hex(error)).text("message", text);
        printer.print(record);
        return;
    }
    message(itemId + ": " + text + " (" + ErrorText::hex(error) + ")");
}

}  // namespace tagwell::cli
