#pragma once

#include <string>
#include <string_view>

namespace tagwell::cli {

// JSON string literals. Valid UTF-8 passes unchanged; quotes, backslashes
// and control characters are escaped; a byte that is not part of valid UTF-8
// is taken as the Latin-1 character of that number (\u00XX), so that the
// output is always valid JSON whatever a server sends.
class JsonText {
public:
    static void appendQuoted(std::string_view text, std::string& out);
    static std::string quoted(std::string_view text);
    // The length of the valid UTF-8 sequence that starts at text[i], 0 when
    // the byte there does not start one.
    static size_t utf8Length(std::string_view text, size_t i);
};

}  // namespace tagwell::cli
