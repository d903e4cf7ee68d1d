#pragma once

#include <map>
#include <string>

namespace tagwell::test {

// The fields of one flat JSON object line as the program prints them, each
// value as its raw JSON text ("\"Good\"", "192", "[1,2]", "null"). Good
// enough for the program's own lines, not a general JSON reader: it fails
// (gives no fields) on anything that is not an object.
inline std::map<std::string, std::string> jsonFields(const std::string& line)
{
    std::map<std::string, std::string> fields;
    if (line.size() < 2 || line.front() != '{' || line.back() != '}')
        return fields;
    size_t i = 1;
    auto skipString = [&](size_t start) {
        size_t k = start + 1;
        while (k < line.size() && line[k] != '"')
            k += line[k] == '\\' ? 2 : 1;
        return k + 1;
    };
    while (i < line.size() - 1) {
        if (line[i] != '"')
            return {};
        const size_t nameEnd = skipString(i);
        const std::string name = line.substr(i + 1, nameEnd - i - 2);
        if (nameEnd >= line.size() || line[nameEnd] != ':')
            return {};
        size_t k = nameEnd + 1;
        int depth = 0;
        while (k < line.size() - 1 && (depth > 0 || line[k] != ',')) {
            if (line[k] == '"') {
                k = skipString(k);
                continue;
            }
            depth += line[k] == '[' ? 1 : line[k] == ']' ? -1 : 0;
            ++k;
        }
        fields[name] = line.substr(nameEnd + 1, k - nameEnd - 1);
        i = k + 1;
    }
    return fields;
}

}  // namespace tagwell::test
