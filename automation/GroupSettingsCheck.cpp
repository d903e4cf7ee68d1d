/*
 * Checks the settings a group is given: an update rate that is too fast is raised to the minimum,
 * and a negative rate or an out-of-range dead band throws E_INVALIDARG.
 */
#include "automation/GroupSettingsCheck.h"

#include <algorithm>

#include "platform/ComError.h"

namespace tagwell {

namespace {
constexpr const char* Source = "OPCGroup";
}  // namespace

int32_t GroupSettingsCheck::revisedUpdateRate(int32_t milliseconds)
{
    // Zero is allowed and, like 5, becomes 10; 250 stays 250.
    if (milliseconds < 0)
        throw ComError(errors::E_INVALIDARG_, Source, "An update rate cannot be negative");
    return std::max(milliseconds, MinimumUpdateRate);
}

float GroupSettingsCheck::checkedDeadband(float percent)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(percent >= 0 && percent <= MaximumDeadband))
        throw ComError(errors::E_INVALIDARG_, Source, "A dead band runs from 0 to 100 percent");
    return percent;
}

}  // namespace tagwell
