/*
 * Turns the argument list into an Action and, for a command, a CommandLine holding its operands
 * and options. parse settles the forms that need no command definition: general help, version and
 * help COMMAND. Otherwise it looks the first argument up in CommandTable and hands the rest to
 * parseCommand. parseCommand walks the arguments once, sorting them into operands and an option
 * map checked against the definition, then checks the operand count unless help was asked for.
 * Every mistake leaves through CommandError::usage.
 */
#include "cli/ArgumentParser.h"

#include "cli/CommandError.h"

namespace tagwell::cli {

namespace {

constexpr const char* HelpName = "help";

bool looksLikeOption(const std::string& argument)
{
    // A lone "-" has size 1 and so counts as an operand, not an option.
    return argument.size() > 1 && argument[0] == '-';
}

// Resolves a command name through CommandTable; an unknown name is a usage error, so callers
// always get a definition.
const CommandDefinition& commandNamed(const std::string& name)
{
    const CommandDefinition* definition = CommandTable::find(name);
    if (!definition)
        throw CommandError::usage("'" + name + "' is not a command");
    return *definition;
}

std::string countText(int count, const std::string& operands)
{
    // Words the operand count for the messages below: count 1 with operands "CONFIG" gives "1
    // operand (CONFIG)", and count 3 gives "3 operands (CONFIG)".
    if (count == 0)
        return "no operands";
    return std::to_string(count) + (count == 1 ? " operand" : " operands") + " (" + operands + ")";
}

}  // namespace

ArgumentParser::Result ArgumentParser::parse(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        throw CommandError::usage("no command given");
    const std::string& first = arguments.front();
    if (first == "--help" || first == "-h")
        return {Action::GeneralHelp, std::nullopt};
    if (first == "--version")
        return {Action::Version, std::nullopt};
    // For help COMMAND the CommandLine has no operands or options, since only the definition
    // matters for showing its help.
    if (first == HelpName) {
        if (arguments.size() == 1)
            return {Action::GeneralHelp, std::nullopt};
        if (arguments.size() > 2)
            throw CommandError::usage("help takes one command name");
        const CommandDefinition& definition = commandNamed(arguments[1]);
        return {Action::CommandHelp, CommandLine(definition, {}, {})};
    }
    // An option before any command, other than the help and version forms above, is refused rather
    // than taken as a command name.
    if (looksLikeOption(first))
        throw CommandError::usage("a command must come first, not the option '" + first + "'");

    const CommandDefinition& definition = commandNamed(first);
    bool helpAsked = false;
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    // parseCommand sets helpAsked; the parsed line is returned either way, so CommandHelp carries
    // the command's definition.
    CommandLine line = parseCommand(definition, rest, helpAsked);
    return {helpAsked ? Action::CommandHelp : Action::RunCommand, std::move(line)};
}

CommandLine ArgumentParser::parseCommand(const CommandDefinition& definition, const std::vector<std::string>& args,
                                         bool& helpAsked)
{
    std::vector<std::string> operands;
    std::map<std::string, std::string> options;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& argument = args[i];
        // After "--" everything is an operand, even "-x", so options and operands may interleave
        // in any order.
        if (optionsEnded || !looksLikeOption(argument)) {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // -h is the only single-dash option and needs no entry in the definition, unlike --help
        // below.
        if (argument == "-h") {
            helpAsked = true;
            continue;
        }
        if (argument.rfind("--", 0) != 0)
            throw CommandError::usage("unknown option '" + argument + "'");
        std::string name = argument.substr(2);
        std::optional<std::string> value;
        // For "--out=a.csv" the name becomes "out" and the value "a.csv"; "--out=" gives an empty
        // value, which still counts as given.
        if (const auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const OptionDefinition* option = definition.option(name);
        if (!option)
            throw CommandError::usage("unknown option '--" + name + "'");
        // --help reaches here only when the definition declares it, since an undeclared name was
        // refused above.
        if (name == HelpName) {
            helpAsked = true;
            continue;
        }
        if (!option->takesValue()) {
            if (value)
                throw CommandError::usage("--" + name + " takes no value");
            // A flag is stored with an empty value, so callers test for its presence.
            options[name] = "";
            continue;
        }
        if (!value) {
            // The next argument is taken as the value even when it starts with a dash, and i skips
            // past it.
            if (i + 1 >= args.size())
                throw CommandError::usage("--" + name + " needs a value (" + option->valueName + ")");
            value = args[++i];
        }
        // Assigning into the map keeps the last value of a repeated option.
        options[name] = *value;
    }
    // Counts go unchecked when help was asked, so "COMMAND -h" works with missing operands. With
    // minimum 1, maximum Unlimited and no operands the message reads "needs at least 1 operand
    // (...)".
    if (!helpAsked) {
        const int count = int(operands.size());
        if (count < definition.minOperands)
            throw CommandError::usage(std::string("needs ") +
                                      (definition.maxOperands == CommandDefinition::Unlimited ? "at least " : "") +
                                      countText(definition.minOperands, definition.operands));
        if (definition.maxOperands != CommandDefinition::Unlimited && count > definition.maxOperands)
            throw CommandError::usage("takes " + countText(definition.maxOperands, definition.operands) +
                                      ", not " + std::to_string(count));
    }
    return CommandLine(definition, std::move(operands), std::move(options));
}

}  // namespace tagwell::cli
