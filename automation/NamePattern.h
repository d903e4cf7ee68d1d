#pragma once

#include <string>

namespace tagwell {

// The name filter of the browsers: "*" any run of characters, "?" one
// character, letter case ignored; an empty pattern matches everything.
// Linear in the lengths, whatever the pattern.
class NamePattern {
public:
    static bool matches(const std::string& pattern, const std::string& name);
};

}  // namespace tagwell
