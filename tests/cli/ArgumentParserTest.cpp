/*
 * Checks the contract of ArgumentParser::parse. It turns a list of words into a Result whose
 * action says what to do: run a command, show general help, show one command's help, or print the
 * version. For a command it also fills commandLine with the command name, the operands and the
 * options. Every mistake throws a CommandError with Usage status and a message that names the
 * fault. The two helpers wrap parse: one returns the result, and the other catches the error and
 * returns its message, or an empty string when parsing succeeds. The last test checks HelpText
 * against CommandTable: every command is listed, each of its options is named, and no line is
 * wider than HelpText::Width.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/ArgumentParser.h"
#include "cli/CommandError.h"
#include "cli/HelpText.h"

using namespace tagwell::cli;

namespace {

using Action = ArgumentParser::Action;

ArgumentParser::Result parse(const std::vector<std::string>& args) { return ArgumentParser::parse(args); }

// The message of the usage error a command line gives; empty when it parses.
std::string usageError(const std::vector<std::string>& args)
{
    try {
        ArgumentParser::parse(args);
        return {};
    } catch (const CommandError& e) {
        // This check runs for every error caught, so each test that calls usageError also proves
        // that parse errors carry the Usage exit status, not just the right text.
        EXPECT_EQ(e.status(), ExitStatus::Usage);
        return e.what();
    }
}

}  // namespace

TEST(ArgumentParser, OptionsMayComeAnywhereInEitherFormAndDashDashEndsThem)
{
    // This line uses both option forms, "--rate=250" and "--count 3". Operands between options
    // keep their order, and after "--" every word is an operand, even "--B" and "-C". The trace
    // gives operands SRV, A, --B, -C.
    const auto result = parse({"watch", "--rate=250", "SRV", "--count", "3", "A", "--", "--B", "-C"});
    ASSERT_EQ(result.action, Action::RunCommand);
    const CommandLine& line = *result.commandLine;
    EXPECT_EQ(line.command(), "watch");
    EXPECT_EQ(line.operands(), (std::vector<std::string>{"SRV", "A", "--B", "-C"}));
    // Option values are kept as text, and integer reads one against the range its caller passes.
    // Here 250 lies inside 0 to 100000.
    EXPECT_EQ(line.integer("rate", 0, 100000), 250);
    EXPECT_EQ(line.integer("count", 1, 10), 3);
    // An option that is not given reports false from has.
    EXPECT_FALSE(line.has("for"));
}

TEST(ArgumentParser, AnOptionGivenTwiceKeepsItsLastValueAndFlagsTakeNone)
{
    // With "--node one --node two" the second value replaces the first, so text gives "two".
    // --device and --json are flags, so the words after them are not taken as their values.
    const auto result = parse({"read", "SRV", "A", "--node", "one", "--node", "two", "--device", "--json"});
    const CommandLine& line = *result.commandLine;
    EXPECT_EQ(line.text("node"), "two");
    EXPECT_TRUE(line.has("device"));
    EXPECT_TRUE(line.json());
    // The "=" form gives a value to a flag, which parse rejects as a usage error.
    EXPECT_EQ(usageError({"read", "SRV", "A", "--device=yes"}), "--device takes no value");
}

TEST(ArgumentParser, HelpIsAskedForInEveryFormEvenWithOperandsMissing)
{
    EXPECT_EQ(parse({"--help"}).action, Action::GeneralHelp);
    EXPECT_EQ(parse({"-h"}).action, Action::GeneralHelp);
    EXPECT_EQ(parse({"help"}).action, Action::GeneralHelp);
    EXPECT_EQ(parse({"--version"}).action, Action::Version);
    // Help wins over operand counts. The last case, write with only SRV, would fail the operand
    // check, yet all four give CommandHelp for write. The trace labels each case by its last word.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"help", "write"}, {"write", "--help"}, {"write", "-h"}, {"write", "SRV", "--json", "--help"}}) {
        SCOPED_TRACE(args.back());
        const auto result = parse(args);
        EXPECT_EQ(result.action, Action::CommandHelp);
        EXPECT_EQ(result.commandLine->command(), "write");
    }
    // The other options are still checked: an unknown one is an error.
    EXPECT_EQ(usageError({"write", "--help", "--bogus"}), "unknown option '--bogus'");
}

TEST(ArgumentParser, MistakesAreUsageErrorsThatSayWhat)
{
    // Each case pairs a command line with the exact message parse must throw. Options are known
    // per command, so --rate is unknown to read and --node is unknown to collect. A value option
    // at the very end reports its placeholder, as in "(N)".
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "no command given"},
        {{"fetch"}, "'fetch' is not a command"},
        {{"--json", "read"}, "a command must come first, not the option '--json'"},
        {{"read", "SRV"}, "needs at least 2 operands (SERVER ITEMID...)"},
        {{"props", "SRV", "A", "B"}, "takes 2 operands (SERVER ITEMID), not 3"},
        {{"servers", "extra"}, "takes no operands, not 1"},
        {{"read", "SRV", "A", "--bogus"}, "unknown option '--bogus'"},
        {{"read", "SRV", "A", "-x"}, "unknown option '-x'"},
        {{"read", "SRV", "A", "--rate", "5"}, "unknown option '--rate'"},
        {{"collect", "c.ini", "--node", "X"}, "unknown option '--node'"},
        {{"watch", "SRV", "A", "--count"}, "--count needs a value (N)"},
        {{"help", "fetch"}, "'fetch' is not a command"},
    };
    // SCOPED_TRACE names the failing case by its expected message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(usageError(c.args), c.message);
    }
}

TEST(ArgumentParser, NumbersAreCheckedWhenReadWithTheirRange)
{
    // Parse accepts every one of these values, even "0", "12x" and "-1", because numbers are only
    // checked when integer or number reads them with a range.
    const auto result = parse({"watch", "SRV", "A", "--count", "0", "--rate", "12x", "--deadband", "1e1",
                               "--for", "-1", "--timeout", "2.5"});
    const CommandLine& line = *result.commandLine;
    const struct {
        const char* option;
        const char* message;
    } bad[] = {
        {"count", "--count wants a whole number from 1 to 100, not '0'"},
        {"rate", "--rate wants a whole number from 1 to 100, not '12x'"},
    };
    for (const auto& c : bad) {
        try {
            // Each read here uses the range 1 to 100. The error message quotes that range and the
            // raw text, whether the value is out of range ("0") or not a number at all ("12x").
            line.integer(c.option, 1, 100);
            // This line is reached only when integer fails to throw.
            ADD_FAILURE() << c.option;
        } catch (const CommandError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // number accepts exponent notation, so "1e1" reads as 10.0.
    EXPECT_EQ(line.number("deadband", 0, 100), 10.0);
    EXPECT_EQ(line.number("timeout", 0.1, 3600), 2.5);
    // "-1" is below the minimum of 0, so the read throws.
    EXPECT_THROW(line.number("for", 0, 100), CommandError);
    // An absent option gives nullopt instead of an error, so number returns an optional.
    EXPECT_EQ(line.number("absent", 0, 1), std::nullopt);
}

TEST(HelpText, EveryCommandHasHelpNamingEachOfItsOptionsAndTheGeneralHelpListsEveryCommand)
{
    const std::string general = HelpText::general();
    for (const CommandDefinition& definition : CommandTable::all()) {
        SCOPED_TRACE(definition.name);
        // The general help must list each command name with two spaces before it and a space after
        // it.
        EXPECT_NE(general.find("  " + definition.name + " "), std::string::npos);
        const std::string help = HelpText::command(definition);
        // rfind from position 0 is a starts-with test: the command's help must open with its usage
        // line.
        EXPECT_EQ(help.rfind("Usage: tagwell " + definition.name, 0), 0u);
        for (const OptionDefinition& option : definition.options)
            EXPECT_NE(help.find("--" + option.name), std::string::npos) << option.name;
        // The loop walks from one newline to the next. Text after the final newline is not
        // measured.
        for (size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, HelpText::Width) << help.substr(start, end - start);
    }
}
