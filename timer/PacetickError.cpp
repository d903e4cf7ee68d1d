/*
 * Constructs the timer library's numbered error.
 */
#include "timer/PacetickError.h"

namespace tagwell {

// The fourth base argument is the message, source and description joined by ": ".
PacetickError::PacetickError(int32_t number, std::string source, std::string description)
    : NumberedError(number, source, description, source + ": " + description)
{
}

}  // namespace tagwell
