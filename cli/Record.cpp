/*
 * Builds records by appending fields in call order. Each setter returns the record so calls can be
 * chained, and find searches the fields by name.
 */
#include "cli/Record.h"

#include "cli/JsonText.h"

namespace tagwell::cli {

Record& Record::text(std::string name, const std::string& value)
{
    // The JSON text is the quoted form of the value; the plain text is the value unchanged.
    m_fields.push_back({std::move(name), JsonText::quoted(value), value});
    return *this;
}

Record& Record::integer(std::string name, int64_t value)
{
    const std::string text = std::to_string(value);
    m_fields.push_back({std::move(name), text, text});
    return *this;
}

Record& Record::formed(std::string name, std::string json, std::string plain)
{
    m_fields.push_back({std::move(name), std::move(json), std::move(plain)});
    return *this;
}

const Record::Field* Record::find(const std::string& name) const
{
    // This is a linear scan, so when two fields share a name, the first one added is returned.
    for (const Field& field : m_fields)
        if (field.name == name)
            return &field;
    return nullptr;
}

}  // namespace tagwell::cli
