#pragma once

#include <string>
#include <vector>

namespace tagwell::cli {

// The shape of a VALUE typed on the command line, before it is converted to
// an item's type:
//
//   "text in quotes"   Quoted: a text; \" is a quote and \\ a backslash inside
//   [1, 2, "a,b"]      Array: elements separated by commas outside quotes,
//                      each a literal itself (arrays may nest); [] is empty
//   anything else      Bare: the text as it stands
//
// parse() throws a usage CommandError for a quote or bracket left open, text
// after a closing quote, or an empty array element.
struct ValueLiteral {
    enum class Kind { Bare, Quoted, Array };

    Kind kind = Kind::Bare;
    std::string text;                    // Bare and Quoted
    std::vector<ValueLiteral> elements;  // Array

    static ValueLiteral parse(const std::string& text);
    // How the literal was typed, for messages.
    std::string shown() const;
};

}  // namespace tagwell::cli
