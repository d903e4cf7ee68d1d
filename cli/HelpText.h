#pragma once

#include <string>

#include "cli/CommandTable.h"

namespace tagwell::cli {

// The help texts, built from the command table and wrapped to the width of
// a terminal.
class HelpText {
public:
    static constexpr size_t Width = 79;

    static std::string general();
    static std::string command(const CommandDefinition& definition);
    // The hint printed after a usage error.
    static std::string tryHelp(const std::string& commandName);

    // Words of text in lines of at most width characters, each line after
    // indent blanks.
    static std::string wrap(const std::string& text, size_t indent, size_t width = Width);
};

}  // namespace tagwell::cli
