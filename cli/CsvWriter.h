#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

namespace tagwell::cli {

// Rows of comma-separated values (RFC 4180) into a file descriptor or a
// stream.
//
// A field that holds a comma, a double quote, a carriage return or a line
// feed is written in double quotes with every double quote doubled; other
// fields are written as they stand. Rows end with a line feed. Rows wait in
// memory until flush(), which hands all of them to the system in whole rows;
// a failure to write (a full disk, a closed pipe) throws std::system_error,
// and the rows not written stay waiting.
class CsvWriter {
public:
    // The descriptor or stream is not owned.
    explicit CsvWriter(int fd);
    explicit CsvWriter(std::ostream& out);

    static void appendField(std::string_view field, std::string& out);
    static bool needsQuotes(std::string_view field);

    void writeRow(std::initializer_list<std::string_view> fields);

    // For callers that build rows themselves: append fields (appendField) and
    // separators to buffer(), then call endRow().
    std::string& buffer() { return m_buffer; }
    void endRow()
    {
        m_buffer += '\n';
        ++m_rowsWaiting;
    }

    void flush();

    uint64_t rowsWaiting() const { return m_rowsWaiting; }
    uint64_t rowsWritten() const { return m_rowsWritten; }

private:
    void writeToStream();

    int m_fd = -1;
    std::ostream* m_stream = nullptr;
    std::string m_buffer;
    uint64_t m_rowsWaiting = 0;
    uint64_t m_rowsWritten = 0;
};

}  // namespace tagwell::cli
