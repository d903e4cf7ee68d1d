#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace tagwell {

// A failure as every part of the system raises it: a 32-bit number, the
// component or member that raised it and a description. The errors of the
// automation layer (ComError) and of the timer library (PacetickError) are
// kinds of it, so that code catching a failure from another deliverable
// keeps its number: a timer handler that fails with error 13 is reported as
// error 13.
//
// Header-only, so that every deliverable can throw and catch it without
// linking another.
class NumberedError : public std::runtime_error {
public:
    NumberedError(int32_t number, std::string source, std::string description)
        : NumberedError(number, std::move(source), std::move(description), WhatIsDescription{})
    {
    }

    int32_t number() const { return m_number; }
    const std::string& source() const { return m_source; }
    const std::string& description() const { return m_description; }

protected:
    // For kinds whose what() text is their own.
    NumberedError(int32_t number, std::string source, std::string description, const std::string& what)
        : std::runtime_error(what),
          m_number(number),
          m_source(std::move(source)),
          m_description(std::move(description))
    {
    }

private:
    struct WhatIsDescription {};
    // what() is the description, or the source when there is none.
    NumberedError(int32_t number, std::string source, std::string description, WhatIsDescription)
        : std::runtime_error(description.empty() ? source : description),
          m_number(number),
          m_source(std::move(source)),
          m_description(std::move(description))
    {
    }

    int32_t m_number;
    std::string m_source;
    std::string m_description;
};

}  // namespace tagwell
