#pragma once

#include <cstdint>

namespace tagwell {

// What every backend's groups accept as update rate and dead band: a rate
// below the fastest the backends serve is revised up to it, a negative rate
// and a dead band outside 0..100 percent are refused with E_INVALIDARG.
class GroupSettingsCheck {
public:
    static constexpr int32_t MinimumUpdateRate = 10;  // milliseconds
    static constexpr float MaximumDeadband = 100;      // percent of full scale

    // The rate the group will use; throws ComError for a negative one.
    static int32_t revisedUpdateRate(int32_t milliseconds);
    // The dead band itself; throws ComError outside 0..100 (NaN included).
    static float checkedDeadband(float percent);
};

}  // namespace tagwell
