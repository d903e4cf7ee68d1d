/*
 * Runs CLI commands in the test process on the simulator under a virtual clock. SetUp sets the
 * time zone to UTC, installs the loop's dispatcher, and clears the shared simulator and pending
 * messages. TearDown undoes this. run parses the words and builds a Console over the captured
 * output and error streams. It adds a Watchdog that records expired phases and a StopRequest on
 * the loop, then hands them to CommandRunner. lines and clearOutput read and reset what a command
 * printed.
 */
#include "tests/cli/CommandFixture.h"


#include "cli/ArgumentParser.h"
#include "cli/CommandContext.h"
#include "cli/CommandError.h"
#include "cli/CommandRunner.h"
#include "core/PendingMessages.h"

namespace tagwell::test {

namespace {
// Commands wait this long for a server; the virtual clock makes it cheap.
constexpr std::chrono::milliseconds Limit{10'000};
}  // namespace

void CommandFixture::SetUp()
{
    // Times print in UTC whatever the machine's zone, so that lines compare.
    m_zone = std::make_unique<InZone>("UTC0");
    // The dispatcher is installed before anything runs, so that commands time themselves by the
    // virtual clock.
    Dispatcher::install(&loop.dispatcher());
    SimulationBackend::shared()->reset();
    PendingMessages::Clear();
}

void CommandFixture::TearDown()
{
    SimulationBackend::shared()->reset();
    // The dispatcher is removed after the reset, so that nothing later reaches the loop.
    Dispatcher::install(nullptr);
    m_zone.reset();
}

Variant CommandFixture::tagValue(const std::string& itemId)
{
    // The tag's value is read at the virtual clock's current time.
    return demo().tag(itemId).valueAt(loop.clock.now());
}

cli::ExitStatus CommandFixture::run(const std::vector<std::string>& arguments)
{
    const auto parsed = cli::ArgumentParser::parse(arguments);
    // A parse error throws CommandError out of run. A help or version action fails this check
    // before commandLine is used.
    EXPECT_EQ(parsed.action, cli::ArgumentParser::Action::RunCommand);
    cli::Console console(m_out, m_err, parsed.commandLine->json());
    cli::Watchdog watchdog(Limit, [this](const std::string& phase, std::chrono::milliseconds) {
        // An expired phase is recorded instead of stopping the run, so a test can check
        // expiredPhases afterwards.
        expiredPhases.push_back(phase);
    });
    cli::StopRequest stop(loop);
    cli::CommandContext context{console, loop, watchdog, stop};
    return cli::CommandRunner::run(*parsed.commandLine, context);
}

std::vector<std::string> CommandFixture::lines() const
{
    std::vector<std::string> result;
    std::istringstream in(m_out.str());
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

void CommandFixture::clearOutput()
{
    m_out.str({});
    m_err.str({});
}

}  // namespace tagwell::test
