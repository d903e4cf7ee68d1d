#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tagwell::cli {

// One line of output: named fields in order, each with its JSON text and its
// text for people.
class Record {
public:
    struct Field {
        std::string name;
        std::string json;
        std::string plain;
    };

    // A text field: a JSON string, shown as it stands.
    Record& text(std::string name, const std::string& value);
    Record& integer(std::string name, int64_t value);
    // A field whose JSON and plain texts are already formed.
    Record& formed(std::string name, std::string json, std::string plain);

    const std::vector<Field>& fields() const { return m_fields; }
    // The field of that name, or nullptr.
    const Field* find(const std::string& name) const;

private:
    std::vector<Field> m_fields;
};

}  // namespace tagwell::cli
