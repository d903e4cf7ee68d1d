#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tagwell::test {

// The OPC UA test server (tests/opcua/server/server.js under node), started
// for a test on a free loopback port.
//
// start() forks node in a process group of its own, with its stdin and
// stdout on pipes, and waits for its line "READY <endpoint url>" for at most
// the given time. The destructor always stops it: it closes its stdin (the
// server is started with --exit-with-stdin), sends SIGTERM to the whole
// group, waits a bounded time and then sends SIGKILL; the child also dies
// with the test process (PR_SET_PDEATHSIG) when a test crashes. Nothing here
// throws: failures are returned as texts for the test to show.
//
// A thread of the fixture reads the server's output all the time, so that
// the server never blocks on a full pipe while a test is busy elsewhere.
class TestServerProcess {
public:
    struct Options {
        // Extra arguments for server.js ("--bulk", "5000", "--interval", "50", ...).
        std::vector<std::string> arguments;
        // How long start() waits for the ready line. Generous: the machines
        // that run the tests are shared and node loads slowly under load.
        std::chrono::milliseconds readyTimeout{180'000};
        // The port to listen on; 0 picks a free one. A given port is not
        // tried again elsewhere when it is taken.
        uint16_t port = 0;
    };

    TestServerProcess() = default;
    ~TestServerProcess();
    TestServerProcess(const TestServerProcess&) = delete;
    TestServerProcess& operator=(const TestServerProcess&) = delete;

    // Whether node and the installed server are there; otherwise why not
    // (a test skips with that text).
    static std::optional<std::string> unavailableReason();

    // Starts the server and waits for its ready line. Empty text on success,
    // otherwise what went wrong (with the server's last output lines).
    std::string start(const Options& options);
    std::string start() { return start(Options{}); }

    // "opc.tcp://127.0.0.1:<port>/tagwell" once started.
    const std::string& endpointUrl() const { return m_endpointUrl; }
    uint16_t port() const { return m_port; }
    bool running() const { return m_pid > 0; }
    // The server's process id while it runs (for measuring what it costs).
    pid_t pid() const { return m_pid; }

    // Sends one command line to the server's stdin ("shutdown Maintenance",
    // "state 3", "interval 50", "bulk on").
    bool command(const std::string& line);
    // Waits up to the timeout for an output line that starts with the prefix
    // and returns it.
    std::optional<std::string> waitForLine(const std::string& prefix, std::chrono::milliseconds timeout);
    // Waits up to the timeout for the process to end by itself; its exit
    // status when it did.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

    // Stops the server now (what the destructor does).
    void stop();
    // Kills the server at once (SIGKILL), as a crash or power loss would:
    // no notice, no goodbye on its connections.
    void kill();

    // Everything the server printed so far, for failure messages.
    std::string output() const;

private:
    enum class Launch { Ready, PortTaken, Failed };
    Launch launch(const Options& options, uint16_t port, std::string& failure);
    void readOutput(int fd);
    void reap(std::chrono::milliseconds grace);

    pid_t m_pid = -1;
    int m_stdin = -1;
    uint16_t m_port = 0;
    std::string m_endpointUrl;
    std::thread m_reader;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_pending;              // output not yet split into lines
    std::vector<std::string> m_lines;   // every complete line so far
    size_t m_scanned = 0;               // lines already matched by waitForLine
    bool m_outputClosed = false;
};

}  // namespace tagwell::test
