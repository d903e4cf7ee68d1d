#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/RecordPrinter.h"

namespace tagwell::cli {

// Records as aligned columns for people: a heading line, then one line per
// record with the plain texts of the chosen fields, each column as wide as
// its widest entry, two blanks apart, no blanks after the last column.
//
// A whole table waits until finish() so that every column fits. A streaming
// table (for records that keep coming) prints each line at once with the
// widths known so far, which grow when a wider entry comes.
class TablePrinter : public RecordPrinter {
public:
    struct Column {
        std::string field;
        std::string heading;
        size_t minimumWidth = 0;
    };

    TablePrinter(std::ostream& out, std::vector<Column> columns, bool streaming = false);

    void print(const Record& record) override;
    void finish() override;

private:
    std::vector<std::string> cells(const Record& record) const;
    void widen(const std::vector<std::string>& row);
    void printRow(const std::vector<std::string>& row);

    std::ostream& m_out;
    std::vector<Column> m_columns;
    bool m_streaming;
    bool m_headingPrinted = false;
    std::vector<size_t> m_widths;
    std::vector<std::vector<std::string>> m_rows;
};

}  // namespace tagwell::cli
