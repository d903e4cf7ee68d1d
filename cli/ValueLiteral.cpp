/*
 * Parses a typed VALUE into a tree of Bare, Quoted and Array literals. parseAt picks the parser by
 * the first character; parseArray splits its inside at top-level commas and calls parseAt on each
 * element with one more level of depth. Every error goes through malformed as a usage CommandError
 * that quotes the offending text. shown() rebuilds a text of the tree for messages.
 */
#include "cli/ValueLiteral.h"

#include "cli/CommandError.h"

namespace tagwell::cli {

namespace {

// Bounds the recursion: an array at depth 33, the 34th "[" from the outside, is refused.
constexpr int MaximumNesting = 32;

// Only spaces and tabs count; a text of nothing else trims to empty.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

[[noreturn]] void malformed(const std::string& text, const std::string& why)
{
    throw CommandError::usage("VALUE '" + text + "' is malformed: " + why);
}

// The end of the quoted text that starts at text[start] (the position after
// its closing quote); npos when it is not closed.
size_t quotedEnd(const std::string& text, size_t start)
{
    // A backslash skips the next character, so \" does not end the text.
    for (size_t i = start + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return std::string::npos;
}

ValueLiteral parseAt(const std::string& text, int depth);

ValueLiteral parseQuoted(const std::string& text)
{
    const size_t end = quotedEnd(text, 0);
    if (end == std::string::npos)
        malformed(text, "the quote is not closed");
    if (end != text.size())
        malformed(text, "text follows the closing quote");
    ValueLiteral literal;
    literal.kind = ValueLiteral::Kind::Quoted;
    // Drops each escaping backslash and keeps the character after it: "a\"b" gives a"b, "a\\"
    // gives a\.
    for (size_t i = 1; i + 1 < end; ++i) {
        if (text[i] == '\\' && i + 2 < end)
            ++i;
        literal.text += text[i];
    }
    return literal;
}

ValueLiteral parseArray(const std::string& text, int depth)
{
    if (depth > MaximumNesting)
        malformed(text, "arrays nest too deeply");
    // A lone "[" or text ending in anything but "]" is refused before the inside is cut out.
    if (text.size() < 2 || text.back() != ']')
        malformed(text, "the '[' is not closed by a ']'");
    ValueLiteral literal;
    literal.kind = ValueLiteral::Kind::Array;
    const std::string inner = text.substr(1, text.size() - 2);
    // "[]" and "[  ]" give an array with no elements, while "[1,,2]" is refused below.
    if (trimmed(inner).empty())
        return literal;
    size_t elementStart = 0;
    int nesting = 0;
    // The pass one beyond the end closes the last element, which has no comma after it.
    for (size_t i = 0; i <= inner.size(); ++i) {
        if (i == inner.size() || (inner[i] == ',' && nesting == 0)) {
            const std::string element = trimmed(inner.substr(elementStart, i - elementStart));
            if (element.empty())
                malformed(text, "an element is empty");
            literal.elements.push_back(parseAt(element, depth + 1));
            elementStart = i + 1;
        } else if (inner[i] == '"') {
            const size_t end = quotedEnd(inner, i);
            if (end == std::string::npos)
                malformed(text, "a quote is not closed");
            // Jumps past the quoted text so commas and brackets inside quotes neither split
            // elements nor count towards nesting.
            i = end - 1;
        } else if (inner[i] == '[') {
            ++nesting;
        } else if (inner[i] == ']') {
            if (--nesting < 0)
                malformed(text, "a ']' closes nothing");
        }
    }
    if (nesting != 0)
        malformed(text, "a '[' is not closed");
    return literal;
}

ValueLiteral parseAt(const std::string& text, int depth)
{
    // No trimming happens here at the top level, so " [1]" with a leading space is a Bare text;
    // array elements arrive already trimmed.
    if (!text.empty() && text.front() == '"')
        return parseQuoted(text);
    if (!text.empty() && text.front() == '[')
        return parseArray(trimmed(text), depth);
    ValueLiteral literal;
    literal.text = text;
    return literal;
}

}  // namespace

ValueLiteral ValueLiteral::parse(const std::string& text) { return parseAt(text, 0); }

// Quoted texts are shown unescaped inside quotes and array elements joined without spaces: [1,
// "a"] shows as [1,"a"].
std::string ValueLiteral::shown() const
{
    switch (kind) {
    case Kind::Bare: return text;
    case Kind::Quoted: return "\"" + text + "\"";
    case Kind::Array: {
        std::string out = "[";
        for (size_t i = 0; i < elements.size(); ++i)
            out += (i ? "," : "") + elements[i].shown();
        return out + "]";
    }
    }
    return text;
}

}  // namespace tagwell::cli
