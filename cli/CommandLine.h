#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandTable.h"

namespace tagwell::cli {

// A parsed command line: the command, its operands and the options given.
// The typed readers check a value and throw a usage CommandError naming the
// option when it is not a number in the range asked for.
class CommandLine {
public:
    CommandLine(const CommandDefinition& definition, std::vector<std::string> operands,
                std::map<std::string, std::string> options);

    const CommandDefinition& definition() const { return *m_definition; }
    const std::string& command() const { return m_definition->name; }
    const std::vector<std::string>& operands() const { return m_operands; }

    bool has(const std::string& option) const { return m_options.count(option) != 0; }
    std::optional<std::string> text(const std::string& option) const;
    // A whole number from min to max.
    std::optional<int64_t> integer(const std::string& option, int64_t min, int64_t max) const;
    // A finite decimal number from min to max.
    std::optional<double> number(const std::string& option, double min, double max) const;

    bool json() const { return has("json"); }

private:
    const CommandDefinition* m_definition;
    std::vector<std::string> m_operands;
    std::map<std::string, std::string> m_options;
};

}  // namespace tagwell::cli
