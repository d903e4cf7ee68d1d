/*
 * Matches a name against a pattern with "*" and "?" wildcards, ignoring letter case, in a single
 * pass that steps back to the most recent star when a match fails.
 */
#include "automation/NamePattern.h"

#include <cctype>

namespace tagwell {

namespace {
bool sameLetter(char a, char b)
{
    // The casts to unsigned char keep std::tolower defined for bytes above 127.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}
}  // namespace

bool NamePattern::matches(const std::string& pattern, const std::string& name)
{
    if (pattern.empty())
        return true;
    // Greedy match with back-tracking to the last star only.
    size_t p = 0, n = 0, star = std::string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || sameLetter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string::npos) {
            // On a mismatch after a star, the star takes one more name character and matching
            // restarts just past it. For "a*c" against "abxc", the star absorbs "b", then "bx",
            // until "c" meets "c".
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match the empty rest of the name.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace tagwell
