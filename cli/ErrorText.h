#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tagwell::cli {

// Words for the error numbers servers and the automation interface give.
class ErrorText {
public:
    // "0xC0040007": 0x and eight upper-case hexadecimal digits.
    static std::string hex(int32_t error);
    // What the number means, for people; a general phrase for unknown numbers.
    static std::string describe(int32_t error);
    // The number at the end of a report of the object layer ("... or Hex
    // 0x80004005"), or nothing when the text is no such report.
    static std::optional<int32_t> numberOfReport(const std::string& report);
};

}  // namespace tagwell::cli
