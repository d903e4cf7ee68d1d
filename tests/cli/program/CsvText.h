#pragma once

#include <string>
#include <vector>

namespace tagwell::test {

// The rows of a CSV text read as RFC 4180 says: fields in double quotes may
// hold commas, line breaks and doubled quotes. valid is false when a quote
// is left open or a quote stands inside an unquoted field, and when the text
// does not end with a line break.
struct CsvText {
    std::vector<std::vector<std::string>> rows;
    bool valid = true;

    static CsvText parse(const std::string& text)
    {
        CsvText csv;
        std::vector<std::string> row;
        std::string field;
        bool quoted = false, inQuotes = false, fieldStarted = false;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (inQuotes) {
                if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else if (c == '"') {
                    inQuotes = false;
                } else {
                    field += c;
                }
                continue;
            }
            if (c == '"') {
                if (fieldStarted)
                    csv.valid = false;
                inQuotes = quoted = fieldStarted = true;
            } else if (c == ',' || c == '\n') {
                row.push_back(field);
                field.clear();
                quoted = fieldStarted = false;
                if (c == '\n') {
                    csv.rows.push_back(row);
                    row.clear();
                }
            } else {
                if (quoted)
                    csv.valid = false;  // text after a closing quote
                field += c;
                fieldStarted = true;
            }
        }
        if (inQuotes || !row.empty() || !field.empty())
            csv.valid = false;
        return csv;
    }
};

}  // namespace tagwell::test
