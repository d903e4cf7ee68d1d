#pragma once

#include <cstdint>

namespace tagwell {

// What a backend's group is created with: whether it is active, its update
// rate in milliseconds, its percent dead band and its time bias in minutes.
// The rate and dead band are checked by GroupSettingsCheck.
struct GroupSettings {
    bool active = true;
    int32_t updateRate = 1000;
    float deadband = 0;
    int32_t timeBias = 0;
};

}  // namespace tagwell
