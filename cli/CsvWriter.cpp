/*
 * Collects CSV rows in m_buffer and sends them to the target the constructor chose, a descriptor
 * or a stream, only when flush() is called. Both writeRow() and callers that use buffer() and
 * endRow() add text and raise m_rowsWaiting. flush() moves that count into m_rowsWritten only
 * after the whole buffer has gone out.
 */
#include "cli/CsvWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tagwell::cli {

CsvWriter::CsvWriter(int fd) : m_fd(fd) {}

CsvWriter::CsvWriter(std::ostream& out) : m_stream(&out) {}

bool CsvWriter::needsQuotes(std::string_view field)
{
    for (const char c : field)
        if (c == ',' || c == '"' || c == '\n' || c == '\r')
            return true;
    return false;
}

// A field with no special character is copied unchanged; any other goes inside quotes with each
// quote doubled, so a"b,c becomes "a""b,c".
void CsvWriter::appendField(std::string_view field, std::string& out)
{
    if (!needsQuotes(field)) {
        out.append(field);
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void CsvWriter::writeRow(std::initializer_list<std::string_view> fields)
{
    bool first = true;
    for (std::string_view field : fields) {
        if (!first)
            m_buffer += ',';
        first = false;
        appendField(field, m_buffer);
    }
    endRow();
}

void CsvWriter::writeToStream()
{
    m_stream->write(m_buffer.data(), std::streamsize(m_buffer.size()));
    m_stream->flush();
    if (!*m_stream)
        throw std::system_error(EIO, std::generic_category(), "cannot write the rows");
}

void CsvWriter::flush()
{
    if (m_stream) {
        writeToStream();
        m_buffer.clear();
        m_rowsWritten += m_rowsWaiting;
        m_rowsWaiting = 0;
        return;
    }
    size_t done = 0;
    while (done < m_buffer.size()) {
        // A short write advances done and the loop sends the rest, and EINTR repeats the same
        // call. On any other error the bytes already sent are cut from the buffer, so a later
        // flush resumes after them, and both counts stay unchanged.
        const ssize_t written = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            m_buffer.erase(0, done);
            throw std::system_error(error, std::generic_category(), "cannot write the rows");
        }
        done += size_t(written);
    }
    m_buffer.clear();
    m_rowsWritten += m_rowsWaiting;
    m_rowsWaiting = 0;
}

}  // namespace tagwell::cli
