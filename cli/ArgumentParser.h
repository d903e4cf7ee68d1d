#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace tagwell::cli {

// Turns the program's arguments (without the program name) into what to do.
//
//   tagwell                      -> usage error
//   tagwell --help | help        -> the general help
//   tagwell help COMMAND         -> that command's help
//   tagwell --version            -> the version
//   tagwell COMMAND ARGS...      -> the command, with "--help" anywhere in
//                                   ARGS asking for its help instead
//
// Options may come before, between and after operands, as "--name VALUE" or
// "--name=VALUE"; "--" ends the options, so that an operand may begin with a
// dash. An option given twice keeps its last value. Every mistake throws a
// usage CommandError naming it.
class ArgumentParser {
public:
    enum class Action { RunCommand, GeneralHelp, CommandHelp, Version };

    struct Result {
        Action action = Action::GeneralHelp;
        // The command for RunCommand and CommandHelp.
        std::optional<CommandLine> commandLine;
    };

    static Result parse(const std::vector<std::string>& arguments);

private:
    static CommandLine parseCommand(const CommandDefinition& definition, const std::vector<std::string>& args,
                                    bool& helpAsked);
};

}  // namespace tagwell::cli
