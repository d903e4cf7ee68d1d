#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace tagwell {

// A number read as a double (from text, a file or a stored property)
// narrowed to the type it is kept in, or nothing when it does not fit there:
// a value out of range is refused rather than wrapped or clipped.
struct NumberRange {
    // Rounded to a whole number, halves to the even neighbour, when that lies
    // within the integer type. Not a number does not.
    template <class Integer>
    static std::optional<Integer> rounded(double value)
    {
        static_assert(std::is_integral_v<Integer>, "rounds to integer types");
        const double whole = std::nearbyint(value);
        // The largest value plus one is a power of two, exact as a double.
        const double end = double(std::numeric_limits<Integer>::max() / 2 + 1) * 2.0;
        if (!(whole >= double(std::numeric_limits<Integer>::min()) && whole < end))
            return std::nullopt;
        return Integer(whole);
    }

    // The value as a 32-bit float when it lies within that type's range. Not
    // a number does not.
    static std::optional<float> float32(double value)
    {
        if (!(std::fabs(value) <= double(std::numeric_limits<float>::max())))
            return std::nullopt;
        return float(value);
    }
};

}  // namespace tagwell
