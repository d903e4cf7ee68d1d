#pragma once

#include <cstdint>
#include <string>

#include "platform/NumberedError.h"

namespace tagwell {

// An error raised by the timer library: a number, the member that raised it
// ("CPacetick::Interval") and a description; what() is "source: description".
// Property writes throw it to the caller; inside a tick it is caught and
// reported through UserError, as is any NumberedError a handler raises.
class PacetickError : public NumberedError {
public:
    // Error numbers the library raises.
    static constexpr int32_t Overflow = 6;
    static constexpr int32_t SubscriptOutOfRange = 9;
    static constexpr int32_t InternalError = 51;
    static constexpr int32_t InvalidPropertyValue = 380;

    PacetickError(int32_t number, std::string source, std::string description);
};

}  // namespace tagwell
