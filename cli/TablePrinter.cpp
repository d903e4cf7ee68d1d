/*
 * Lays records out as columns. cells picks each column's plain text, empty when the record lacks
 * the field, and widen grows the per-column widths measured in characters. printRow pads each cell
 * to its width plus Gap. print either buffers rows for finish or, when streaming, prints the
 * heading before the first row and then each row at once.
 */
#include "cli/TablePrinter.h"

#include <algorithm>

namespace tagwell::cli {

namespace {
constexpr size_t Gap = 2;

// The columns a UTF-8 text takes on a terminal: one per character, so that
// names such as "Grüße" line up with plain ones.
size_t columnsOf(const std::string& text)
{
    constexpr unsigned char ContinuationMask = 0xC0;
    constexpr unsigned char Continuation = 0x80;
    return size_t(std::count_if(text.begin(), text.end(), [](char c) {
        // Counts every byte except UTF-8 continuation bytes (10xxxxxx), so a two-byte character
        // counts as one column.
        return (static_cast<unsigned char>(c) & ContinuationMask) != Continuation;
    }));
}
}  // namespace

TablePrinter::TablePrinter(std::ostream& out, std::vector<Column> columns, bool streaming)
    : m_out(out), m_columns(std::move(columns)), m_streaming(streaming)
{
    for (const Column& column : m_columns)
        m_widths.push_back(std::max(columnsOf(column.heading), column.minimumWidth));
}

std::vector<std::string> TablePrinter::cells(const Record& record) const
{
    std::vector<std::string> row;
    for (const Column& column : m_columns) {
        const Record::Field* field = record.find(column.field);
        row.push_back(field ? field->plain : std::string());
    }
    return row;
}

void TablePrinter::widen(const std::vector<std::string>& row)
{
    for (size_t i = 0; i < row.size(); ++i)
        m_widths[i] = std::max(m_widths[i], columnsOf(row[i]));
}

void TablePrinter::printRow(const std::vector<std::string>& row)
{
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
        line += row[i];
        // Only cells before the last are padded: a width of 6 and the cell "abc" give 3 + 2 = 5
        // blanks.
        if (i + 1 < row.size())
            line.append(m_widths[i] - columnsOf(row[i]) + Gap, ' ');
    }
    // Drops the padding left by empty trailing cells; for a line of blanks only, npos + 1 wraps to
    // 0 and the whole line is cleared.
    line.erase(line.find_last_not_of(' ') + 1);
    m_out << line << '\n';
}

void TablePrinter::print(const Record& record)
{
    std::vector<std::string> row = cells(record);
    widen(row);
    if (!m_streaming) {
        m_rows.push_back(std::move(row));
        return;
    }
    if (!m_headingPrinted) {
        std::vector<std::string> heading;
        for (const Column& column : m_columns)
            heading.push_back(column.heading);
        printRow(heading);
        m_headingPrinted = true;
    }
    printRow(row);
    m_out.flush();
}

void TablePrinter::finish()
{
    // A buffered table with no rows prints nothing, not even its heading.
    if (m_streaming || m_rows.empty())
        return;
    std::vector<std::string> heading;
    for (const Column& column : m_columns)
        heading.push_back(column.heading);
    printRow(heading);
    for (const auto& row : m_rows)
        printRow(row);
    m_rows.clear();
    m_out.flush();
}

}  // namespace tagwell::cli
