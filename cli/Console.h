#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/RecordPrinter.h"
#include "cli/TablePrinter.h"

namespace tagwell::cli {

// The program's two outputs: data to `out`, messages for people to `err`,
// each message one line after the program's name. With --json the data are
// JSON lines, and a failed item is a data line too ({"item", "error",
// "message"}); for people it is a message.
class Console {
public:
    Console(std::ostream& out, std::ostream& err, bool json) : m_out(out), m_err(err), m_json(json) {}

    bool json() const { return m_json; }
    std::ostream& out() { return m_out; }
    std::ostream& err() { return m_err; }

    void message(const std::string& text);

    // JSON lines, or a table of these columns.
    std::unique_ptr<RecordPrinter> printer(std::vector<TablePrinter::Column> columns,
                                           bool streaming = false);

    // A failed item: "error" is 0x and eight hexadecimal digits.
    void itemFailure(RecordPrinter& printer, const std::string& itemId, int32_t error,
                     const std::string& message);

private:
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_json;
};

}  // namespace tagwell::cli
