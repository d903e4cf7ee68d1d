/*
 * Parses the arguments and either prints help or the version, or runs one command. runCommand
 * reads the timeout and simulated-tag settings and builds the event loop, stop request, optional
 * signal handling, dispatcher and watchdog. It then hands a CommandContext to CommandRunner. Every
 * path returns an exit code, and an exception escaping a command becomes ItemFailed.
 */
#include "cli/TagwellProgram.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <iostream>
#include <optional>

#include "automation/sim/SimulationBackend.h"
#include "cli/ArgumentParser.h"
#include "cli/CommandError.h"
#include "cli/CommandRunner.h"
#include "cli/HelpText.h"
#include "cli/RealEventLoop.h"
#include "cli/StopSignals.h"

namespace tagwell::cli {

namespace {

constexpr const char* Version = "tagwell 0.1.0";
constexpr double MinimumTimeout = 0.1;
constexpr double MaximumTimeout = 3600;
constexpr const char* BulkPrefix = "Bulk";

bool runsUntilStopped(const std::string& command) { return command == "watch" || command == "collect"; }

// The command's own setting of the bound on waiting, the simulated tags.
struct Settings {
    std::chrono::milliseconds timeout;
    int64_t simulatedTags = 0;
};

Settings settingsOf(const CommandLine& line)
{
    // The timeout falls back to DefaultTimeoutSeconds when absent; 2.5 seconds becomes 2500 ms
    // after rounding.
    const double seconds = line.number("timeout", MinimumTimeout, MaximumTimeout)
                               .value_or(TagwellProgram::DefaultTimeoutSeconds);
    return {std::chrono::milliseconds(std::llround(seconds * 1000)),
            line.integer("sim-bulk", 1, TagwellProgram::MaximumSimulatedTags).value_or(0)};
}

int runCommand(const CommandLine& line, std::ostream& out, std::ostream& err)
{
    Console console(out, err, line.json());
    Settings settings;
    try {
        settings = settingsOf(line);
    } catch (const CommandError& e) {
        console.message(line.command() + ": " + e.what());
        err << HelpText::tryHelp(line.command()) << '\n';
        return code(e.status());
    }

    RealEventLoop loop;
    StopRequest stop(loop);
    // Made before any other thread starts, so that every thread inherits the
    // blocked signals. A second signal while stopping ends the program at once.
    std::optional<StopSignals> signals;
    if (runsUntilStopped(line.command()))
        signals.emplace([&stop](int signal) {
            if (stop.requested())
                ::_exit(128 + signal);
            stop.request();
        });
    Dispatcher::install(&loop.dispatcher());
    // Declared after the loop, so the dispatcher is uninstalled on every way out, including
    // exceptions, before the loop it points into is destroyed.
    struct Uninstall {
        ~Uninstall() { Dispatcher::install(nullptr); }
    } uninstall;
    Watchdog watchdog(settings.timeout);
    // With sim-bulk, that many ramping tags with the Bulk prefix are added to the shared
    // simulation's demo server before the command runs.
    if (settings.simulatedTags > 0)
        SimulationBackend::shared()
            ->server(SimulationBackend::DemoProgId)
            .addGeneratedTags(BulkPrefix, int32_t(settings.simulatedTags), SimSignal::Ramp);

    CommandContext context{console, loop, watchdog, stop};
    return code(CommandRunner::run(line, context));
}

}  // namespace

int TagwellProgram::run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    ArgumentParser::Result parsed;
    try {
        parsed = ArgumentParser::parse(arguments);
    } catch (const CommandError& e) {
        // The command name appears in the error only when the first argument is a known command.
        const std::string command =
            !arguments.empty() && CommandTable::find(arguments.front()) ? arguments.front() : std::string();
        err << "tagwell: " << (command.empty() ? "" : command + ": ") << e.what() << '\n'
            << HelpText::tryHelp(command) << '\n';
        return code(e.status());
    }
    switch (parsed.action) {
    case ArgumentParser::Action::GeneralHelp: out << HelpText::general(); return 0;
    case ArgumentParser::Action::CommandHelp: out << HelpText::command(parsed.commandLine->definition()); return 0;
    case ArgumentParser::Action::Version: out << Version << '\n'; return 0;
    case ArgumentParser::Action::RunCommand: break;
    }
    try {
        return runCommand(*parsed.commandLine, out, err);
    } catch (const std::exception& e) {
        // Any other exception is reported as an internal failure of the command, with the status
        // of ItemFailed.
        err << "tagwell: " << parsed.commandLine->command() << ": internal failure: " << e.what() << '\n';
        return code(ExitStatus::ItemFailed);
    }
}

int TagwellProgram::main(int argc, char** argv)
{
    // Unties the C++ streams from C stdio; out is flushed explicitly before the status is
    // returned.
    std::ios::sync_with_stdio(false);
    // argv[0], the program's path, is left out.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const int status = run(arguments, std::cout, std::cerr);
    std::cout.flush();
    return status;
}

}  // namespace tagwell::cli
