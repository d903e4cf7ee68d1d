#pragma once

#include <string>
#include <string_view>

namespace tagwell {

// Letter case of the names the system compares without regard to case:
// sections and keys of profile files, item IDs, branch names, class
// identifiers. Only the letters A-Z and a-z change; other bytes, including
// those of multi-byte characters, stay as they are, so folding never
// depends on the process's locale.
class TextCase {
public:
    static std::string lower(std::string_view text);
    static std::string upper(std::string_view text);
    // Whether two texts are the same once folded to lower case.
    static bool equalFolded(std::string_view a, std::string_view b);
    // A hash of the folded text: texts that are equalFolded hash alike.
    static size_t foldedHash(std::string_view text);
};

}  // namespace tagwell
