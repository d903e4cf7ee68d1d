#pragma once

#include <string>
#include <vector>

namespace tagwell::cli {

// One option of a command: "--name" alone (a flag) or "--name VALUE".
struct OptionDefinition {
    std::string name;       // without the leading dashes
    std::string valueName;  // empty for a flag
    std::string help;

    bool takesValue() const { return !valueName.empty(); }
};

// One command: its operands, how many it takes, what it does and its options
// (the options every command has included).
struct CommandDefinition {
    static constexpr int Unlimited = -1;

    std::string name;
    std::string operands;  // as the usage line shows them
    int minOperands = 0;
    int maxOperands = 0;   // Unlimited for any number
    std::string summary;   // one line
    std::string description;
    std::vector<OptionDefinition> options;

    const OptionDefinition* option(const std::string& optionName) const;
    std::string usage() const;
};

// The commands of the program.
class CommandTable {
public:
    static const std::vector<CommandDefinition>& all();
    // nullptr for a name that is no command.
    static const CommandDefinition* find(const std::string& name);
};

}  // namespace tagwell::cli
