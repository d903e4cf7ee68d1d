// tagwell collect run as a child process on the built-in simulator.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/cli/program/ChildProcess.h"
#include "tests/cli/program/CsvText.h"
#include "tests/cli/program/JsonLine.h"

using namespace tagwell::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* Demo = "ICONICS.Simulator.1";
constexpr const char* Heading = "collected_at,server,group,item,value,quality,timestamp";
constexpr int BulkItems = 2000;
constexpr size_t LeastUpdates = 100'000;
// Captures the rows written and the updates delivered from the summary the program writes to
// standard error.
const std::regex Summary(R"(tagwell: collect: (\d+) rows written of (\d+) updates delivered)");

using Result = ChildProcess::Result;

// A configuration file of one server and one group, as the data control
// writes one, removed with the object.
class ConfigFile {
public:
    // Writes an INI-style file: one server with the given ProgID, one group named Bulk with the
    // given update rate and no deadband, and each item active and logged.
    ConfigFile(const std::string& name, const std::string& server, int rate, const std::vector<std::string>& items)
        : m_path("/tmp/tagwell-" + std::to_string(::getpid()) + "-" + name)
    {
        std::ofstream out(m_path);
        out << "[Header]\nConfigurationName=" << name << "\nServers=1\n[Server 0]\nProgID=" << server
            << "\nNode=\nGroups=1\n[Group 1 0]\nGroupName=Bulk\nUpdateRate=" << rate << "\nDeadband=0\nItems="
            << items.size() << "\n";
        // Items are numbered from 1, so the first item is written as Item1.
        for (size_t i = 1; i <= items.size(); ++i)
            out << "Item" << i << "=" << items[i - 1] << "\nActive" << i << "=True\nLogged" << i
                << "=True\nUpdated" << i << "=False\n";
    }
    ~ConfigFile() { std::remove(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

std::vector<std::string> bulkItems()
{
    std::vector<std::string> items;
    for (int n = 1; n <= BulkItems; ++n)
        items.push_back("Bulk.Tag" + std::to_string(n));
    return items;
}

std::string outputPath(const std::string& name)
{
    const std::string path = "/tmp/tagwell-" + std::to_string(::getpid()) + "-" + name;
    // A file left by an earlier run is removed, so each run starts with no file and writes its
    // heading afresh.
    std::remove(path.c_str());
    return path;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t lineCount(const std::string& path)
{
    const std::string text = fileText(path);
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// The rows written and the updates delivered, as the summary line says.
std::pair<uint64_t, uint64_t> summaryOf(const Result& result)
{
    std::smatch match;
    if (!std::regex_search(result.err, match, Summary))
        return {0, 1};
    return {std::stoull(match[1]), std::stoull(match[2])};
}

// Waits until the file holds at least that many lines, or the child ends.
bool awaitLines(const std::string& path, size_t lines)
{
    // Polls every 100 ms for up to ChildProcess::Guard.
    const auto giveUp = std::chrono::steady_clock::now() + ChildProcess::Guard;
    while (lineCount(path) < lines) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// Checks a collection file: valid CSV, one heading then rows of seven
// fields; the number of rows.
size_t checkedRows(const std::string& path)
{
    const CsvText csv = CsvText::parse(fileText(path));
    EXPECT_TRUE(csv.valid);
    EXPECT_FALSE(csv.rows.empty());
    if (csv.rows.empty())
        return 0;
    EXPECT_EQ(csv.rows[0], (std::vector<std::string>{"collected_at", "server", "group", "item", "value", "quality",
                                                     "timestamp"}));
    size_t malformed = 0;
    // A row counts as malformed unless it has seven fields and names the demo server; a second
    // heading would also count, since its server field is "server".
    for (size_t i = 1; i < csv.rows.size(); ++i)
        malformed += csv.rows[i].size() == 7 && csv.rows[i][1] == Demo ? 0 : 1;
    EXPECT_EQ(malformed, 0u);
    // The heading is not counted.
    return csv.rows.size() - 1;
}

}  // namespace

TEST(CollectProgram, LosesNothingOverAHundredThousandUpdatesInEitherModeAndStopsCleanlyOnASignal)
{
    // 2000 items at an update rate of 10 supply the hundred thousand updates within the guard
    // time.
    const ConfigFile config("bulk.ini", Demo, 10, bulkItems());
    const struct {
        const char* mode;
        int signal;
    } runs[] = {{"item", SIGTERM}, {"all", SIGINT}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.mode);
        const std::string out = outputPath(std::string("bulk-") + run.mode + ".csv");
        ChildProcess child({"collect", config.path(), "--sim-bulk", std::to_string(BulkItems), "--mode", run.mode,
                            "--interval", "100", "--out", out});
        // One line more than LeastUpdates, because of the heading.
        ASSERT_TRUE(awaitLines(out, LeastUpdates + 1));
        child.signal(run.signal);
        const Result result = child.finish();
        EXPECT_FALSE(result.hung);
        // Exit status 0 after the signal shows the program stopped as on a normal end.
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        const auto [written, delivered] = summaryOf(result);
        // Equal counts mean no delivered update was dropped before writing.
        EXPECT_EQ(written, delivered) << result.err;
        EXPECT_GE(delivered, LeastUpdates);
        // The file holds exactly the delivered rows, so every row was on disk by the exit.
        EXPECT_EQ(checkedRows(out), delivered);
        std::remove(out.c_str());
    }
}

TEST(CollectProgram, RunsForTheTimeGivenAndWritesJsonLinesToStandardOutput)
{
    const ConfigFile config("ramps.ini", Demo, 50, {"SimulatePLC.RAMP.Double", "Static.Arrays.StringArray"});
    // --for 0.5 ends the run by itself after half a second.
    const Result result = ChildProcess::run({"collect", config.path(), "--for", "0.5", "--interval", "100", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    const auto lines = result.lines();
    ASSERT_GE(lines.size(), 2u);
    const auto [written, delivered] = summaryOf(result);
    // Each output line is one written row and one delivered update.
    EXPECT_EQ(written, lines.size());
    EXPECT_EQ(delivered, lines.size());
    for (const std::string& line : lines) {
        const auto fields = jsonFields(line);
        ASSERT_EQ(fields.size(), 7u) << line;
        EXPECT_EQ(fields.at("server"), std::string("\"") + Demo + "\"");
        EXPECT_EQ(fields.at("group"), "\"Bulk\"");
        EXPECT_EQ(fields.at("quality"), "192");
    }
    // A string array is written as a JSON array of strings.
    EXPECT_NE(result.out.find(R"("item":"Static.Arrays.StringArray","value":["a","b","c"])"), std::string::npos);
}

TEST(CollectProgram, AnotherRunAppendsToTheFileEvenAfterOneWasKilledInTheMiddle)
{
    const ConfigFile config("bulk.ini", Demo, 10, bulkItems());
    const std::string out = outputPath("killed.csv");
    {
        ChildProcess child({"collect", config.path(), "--sim-bulk", std::to_string(BulkItems), "--interval", "20",
                            "--out", out});
        // 20 000 lines must be on disk before the kill, so the second run has earlier rows to
        // keep.
        ASSERT_TRUE(awaitLines(out, 20'000));
        // SIGKILL cannot be handled, so the first run stops wherever it is.
        child.signal(SIGKILL);
        child.finish();
    }
    const Result again = ChildProcess::run({"collect", config.path(), "--sim-bulk", std::to_string(BulkItems),
                                            "--for", "0.3", "--out", out});
    EXPECT_EQ(again.status, 0) << again.err;
    // checkedRows also needs valid CSV with a single heading, so the second run added no heading
    // and the killed run's rows are still there.
    EXPECT_GE(checkedRows(out), 20'000u);
    std::remove(out.c_str());
}

TEST(CollectProgram, AProgressLineOnlyOnATerminal)
{
    const ConfigFile config("ramps.ini", Demo, 50, {"SimulatePLC.RAMP.Double"});
    const std::string out = outputPath("progress.csv");
    // Standard error is a pseudo-terminal here, so the program sees a terminal.
    const Result terminal = ChildProcess::run({"collect", config.path(), "--for", "1.5", "--out", out},
                                              ChildProcess::ErrorTo::Terminal);
    EXPECT_EQ(terminal.status, 0) << terminal.err;
    EXPECT_NE(terminal.err.find("rows/s, 1 of 1 server connected"), std::string::npos) << terminal.err;
    // The same output file is reused; only where standard error goes differs.
    const Result pipe = ChildProcess::run({"collect", config.path(), "--for", "1.5", "--out", out});
    EXPECT_EQ(pipe.status, 0);
    EXPECT_EQ(pipe.err.find("rows/s"), std::string::npos) << pipe.err;
    // On a pipe only the summary appears.
    EXPECT_TRUE(std::regex_search(pipe.err, Summary)) << pipe.err;
    std::remove(out.c_str());
}

TEST(CollectProgram, BadConfigurationsOutputsAndServersEndWithUsageOrNoConnection)
{
    const ConfigFile good("good.ini", Demo, 100, {"Static.Long"});
    const ConfigFile unknownServer("unknown.ini", "No.Such.Server", 100, {"Static.Long"});
    const std::string foreign = outputPath("foreign.csv");
    // An existing file in another CSV layout, which the program must refuse to append to.
    std::ofstream(foreign) << "name,age\nBob,42\n";
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"collect", "/no/such/config.ini"}, 2, "cannot read /no/such/config.ini"},
        {{"collect", "/tmp"}, 2, "not a regular file"},
        {{"collect", good.path(), "--out", foreign}, 2, "holds something other than collected rows"},
        {{"collect", good.path(), "--mode", "none"}, 2, "--mode wants item or all"},
        {{"collect", good.path(), "--interval", "0"}, 2, "--interval wants a whole number"},
        {{"collect", unknownServer.path(), "--for", "1"}, 3, "could be connected"},
    };
    // Status 2 marks the usage errors and 3 the server that cannot be connected; no case writes to
    // standard output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Result result = ChildProcess::run(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // The refused file is left exactly as it was.
    EXPECT_EQ(fileText(foreign), "name,age\nBob,42\n");
    std::remove(foreign.c_str());
}

TEST(CollectProgram, AServerInTheConfigurationThatNeverAnswersEndsWithNoConnectionWithinTheTimeout)
{
    // A loopback listener that is never accepted from: connections complete in the backlog but
    // nothing is ever sent.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the zeroed address lets the system choose a free port; getsockname below reads it
    // back.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const ConfigFile config("silent.ini", "opc.tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)), 100,
                            {"ns=2;s=X"});
    // --timeout 1 must end the wait well within the guard time.
    const Result result = ChildProcess::run({"collect", config.path(), "--timeout", "1"});
    EXPECT_FALSE(result.hung);
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_EQ(result.out, "");
    ::close(listener);
}
