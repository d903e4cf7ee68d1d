/*
 * Folds letter case byte by byte, changing only ASCII A-Z and a-z, so a folded text keeps its
 * length. equalFolded and foldedHash both fold through folded(), so texts that compare equal
 * always hash alike.
 */
#include "platform/TextCase.h"

#include <cstdint>

namespace tagwell {

namespace {
char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// 64-bit FNV-1a: cheap, and good enough to spread names over hash buckets.
constexpr uint64_t FnvOffsetBasis = 14695981039346656037ull;
constexpr uint64_t FnvPrime = 1099511628211ull;
}  // namespace

std::string TextCase::lower(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = folded(c);
    return result;
}

std::string TextCase::upper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

}  // namespace tagwell

namespace tagwell {

bool TextCase::equalFolded(std::string_view a, std::string_view b)
{
    // Folding never changes length, so texts of different sizes can never match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (folded(a[i]) != folded(b[i]))
            return false;
    return true;
}

size_t TextCase::foldedHash(std::string_view text)
{
    uint64_t hash = FnvOffsetBasis;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(folded(c));
        hash *= FnvPrime;
    }
    // Where size_t is 32 bits, only the low half of the 64-bit hash is kept.
    return static_cast<size_t>(hash);
}

}  // namespace tagwell
