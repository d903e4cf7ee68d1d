/*
 * Builds the help texts from CommandTable. general() lists every command with its summary in a
 * column aligned to the longest name. command() gives one command's usage line, its description
 * and its options, with each option's help in a column. Both fit their prose to the terminal width
 * through wrap().
 */
#include "cli/HelpText.h"

#include <algorithm>
#include <sstream>

namespace tagwell::cli {

namespace {

constexpr size_t OptionIndent = 2;
constexpr size_t HelpColumn = 24;

// An option "timeout" with value name "SECONDS" gives "--timeout SECONDS".
std::string optionLabel(const OptionDefinition& option)
{
    std::string label = "--" + option.name;
    if (option.takesValue())
        label += " " + option.valueName;
    return label;
}

}  // namespace

std::string HelpText::wrap(const std::string& text, size_t indent, size_t width)
{
    std::istringstream words(text);
    std::string word, out, line;
    const std::string margin(indent, ' ');
    while (words >> word) {
        // Greedy fill: a word joins the current line unless the margin, the line, one blank and
        // the word together would pass width. A line is never left empty, so a word longer than
        // the room gets a line of its own. With indent 24 and width 79, a line holds up to 55
        // characters.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += margin + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        out += margin + line + "\n";
    return out;
}

std::string HelpText::general()
{
    std::string text =
        "Usage: tagwell COMMAND [OPERANDS] [OPTIONS]\n\n" +
        wrap("Browses, reads, writes, watches and collects the values of OPC servers from a "
             "shell, without a window.", 0) +
        "\nCommands:\n";
    size_t nameWidth = 0;
    for (const CommandDefinition& definition : CommandTable::all())
        nameWidth = std::max(nameWidth, definition.name.size());
    // The padding is the gap to the longest name plus two blanks, so with "read" and "browse" the
    // summary after "read" starts four blanks later.
    for (const CommandDefinition& definition : CommandTable::all())
        text += "  " + definition.name + std::string(nameWidth - definition.name.size() + 2, ' ') + definition.summary + "\n";
    text += "\n" +
            wrap("SERVER is a ProgID of the built-in simulator (tagwell servers lists them) or of "
                 "the servers file, or an OPC UA endpoint URL opc.tcp://host:port/path. --node "
                 "HOST names the computer of a ProgID.", 0) +
            "\n" +
            wrap("Every command takes --json (one JSON object per line instead of aligned text), "
                 "--timeout SECONDS and --help. Data goes to standard output, messages to "
                 "standard error.", 0) +
            "\n" +
            wrap("Exit status: 0 success; 1 some item failed (unknown item, refused write); 2 "
                 "usage error; 3 could not connect.", 0) +
            "\nRun 'tagwell COMMAND --help' for the options of a command.\n";
    return text;
}

std::string HelpText::command(const CommandDefinition& definition)
{
    std::string text = "Usage: tagwell " + definition.name;
    if (!definition.operands.empty())
        text += " " + definition.operands;
    text += " [OPTIONS]\n\n" + wrap(definition.description, 0) + "\nOptions:\n";
    for (const OptionDefinition& option : definition.options) {
        const std::string label = std::string(OptionIndent, ' ') + optionLabel(option);
        std::string help = wrap(option.help, HelpColumn);
        // The help is wrapped behind a margin of 24 blanks. A label short enough to leave at least
        // one blank overwrites the start of that margin on the first line; a longer label stands
        // on its own line above the help.
        if (label.size() + 1 < HelpColumn)
            help.replace(0, label.size(), label);
        else
            help = label + "\n" + help;
        text += help;
    }
    return text;
}

std::string HelpText::tryHelp(const std::string& commandName)
{
    return commandName.empty() ? "Try 'tagwell --help'." : "Try 'tagwell " + commandName + " --help'.";
}

}  // namespace tagwell::cli
