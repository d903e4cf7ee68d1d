/*
 * Runs the node test server as a child process and follows its output. launch() forks the child
 * into a process group of its own with stdin, stdout and stderr on pipes, starts a reader thread
 * that splits the output into m_lines under m_mutex and signals m_changed, and waits on that
 * signal for a READY, EADDRINUSE or FAILED line. start() tries up to three picked ports, and
 * waitForLine() goes on from m_scanned, past the ready line. stop() and kill() close stdin, signal
 * the whole group, reap the child within a bounded time and join the reader, which ends when the
 * pipe closes.
 */
#include "TestServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "FreePort.h"

#ifndef TAGWELL_NODE_EXECUTABLE
// Empty when the build gives no path, which unavailableReason() then reports as node not being
// installed.
#define TAGWELL_NODE_EXECUTABLE ""
#endif
#ifndef TAGWELL_OPCUA_SERVER_DIR
#define TAGWELL_OPCUA_SERVER_DIR ""
#endif

namespace tagwell::test {

namespace {

using namespace std::chrono_literals;

constexpr const char* ReadyPrefix = "READY ";
constexpr const char* FailedPrefix = "FAILED ";
// Only for picked ports: another process may take a picked port before node binds it, which shows
// as EADDRINUSE.
constexpr int PortAttempts = 3;
constexpr auto StopGrace = 5000ms;
constexpr auto ReapPoll = 10ms;
// output() shows at most this many complete lines, plus any unfinished one.
constexpr size_t OutputLinesShown = 15;

bool isFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string serverScript() { return std::string(TAGWELL_OPCUA_SERVER_DIR) + "/server.js"; }

// Setting -1 makes a second call do nothing, so stop() and kill() may both run.
void closeQuietly(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void runServer(int stdinRead, int stdoutWrite, const std::vector<std::string>& argv,
                            pid_t parent)
{
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // PR_SET_PDEATHSIG only covers a parent that dies after the prctl call; if it died before, the
    // child was reparented and getppid() no longer matches.
    if (::getppid() != parent)
        ::_exit(126);  // the test process is already gone
    ::dup2(stdinRead, STDIN_FILENO);
    ::dup2(stdoutWrite, STDOUT_FILENO);
    ::dup2(stdoutWrite, STDERR_FILENO);
    // Each early exit has its own status; launch() only sees it as the output pipe closing before
    // a ready line.
    if (::chdir(TAGWELL_OPCUA_SERVER_DIR) != 0)
        ::_exit(125);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(TAGWELL_NODE_EXECUTABLE, args.data());
    ::_exit(127);
}

}  // namespace

TestServerProcess::~TestServerProcess() { stop(); }

std::optional<std::string> TestServerProcess::unavailableReason()
{
    const std::string node = TAGWELL_NODE_EXECUTABLE;
    if (node.empty() || ::access(node.c_str(), X_OK) != 0)
        return "node is not installed (scripts/install-deps.sh installs nodejs and npm); "
               "the tests against the OPC UA test server are skipped";
    if (!isFile(serverScript()) ||
        !isFile(std::string(TAGWELL_OPCUA_SERVER_DIR) + "/node_modules/node-opcua/package.json"))
        return "the OPC UA test server is not installed in " + std::string(TAGWELL_OPCUA_SERVER_DIR) +
               " (the ctest fixture opcua_server_install, or the build target opcua_test_server, installs it)";
    return std::nullopt;
}

std::string TestServerProcess::start(const Options& options)
{
    if (running())
        return "the server is already running";
    if (auto reason = unavailableReason())
        return *reason;
    // Writing a command to a server that died must not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    std::string failure;
    // A given port gets one launch only; when taken it is reported, not tried again.
    if (options.port != 0) {
        if (launch(options, options.port, failure) == Launch::Ready)
            return {};
        stop();
        // launch() fills failure only for Failed, so an empty text here means the port was taken.
        return failure.empty() ? "port " + std::to_string(options.port) + " is taken" : failure;
    }
    for (int attempt = 0; attempt < PortAttempts; ++attempt) {
        const uint16_t port = FreePort::pick();
        if (port == 0)
            return "no free loopback port";
        switch (launch(options, port, failure)) {
        case Launch::Ready: return {};
        // stop() reaps the child that could not bind and joins its reader before the next launch
        // reuses the members.
        case Launch::PortTaken: stop(); continue;
        case Launch::Failed: stop(); return failure;
        }
    }
    return failure;
}

TestServerProcess::Launch TestServerProcess::launch(const Options& options, uint16_t port,
                                                    std::string& failure)
{
    int in[2];
    int out[2];
    // O_CLOEXEC keeps the parent's pipe ends out of node; the dup2 copies onto 0, 1 and 2 do not
    // carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0)
        return failure = std::string("pipe: ") + std::strerror(errno), Launch::Failed;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return failure = std::string("pipe: ") + std::strerror(errno), Launch::Failed;
    }
    std::vector<std::string> argv = {TAGWELL_NODE_EXECUTABLE, serverScript(), "--port",
                                     std::to_string(port), "--exit-with-stdin"};
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        runServer(in[0], out[1], argv, parent);
    ::close(in[0]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        return failure = std::string("fork: ") + std::strerror(errno), Launch::Failed;
    }
    ::setpgid(pid, pid);  // also here, so that the group exists whoever runs first
    m_pid = pid;
    m_stdin = in[1];
    m_port = port;
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
        m_pending.clear();
        m_scanned = 0;
        m_outputClosed = false;
    }
    const int readFd = out[0];
    m_reader = std::thread([this, readFd] { readOutput(readFd); });

    const auto deadline = std::chrono::steady_clock::now() + options.readyTimeout;
    std::unique_lock lock(m_mutex);
    // seen is local, so each wake-up scans only the lines added since the last pass.
    for (size_t seen = 0;;) {
        for (; seen < m_lines.size(); ++seen) {
            const std::string& line = m_lines[seen];
            if (line.rfind(ReadyPrefix, 0) == 0) {
                m_endpointUrl = line.substr(std::strlen(ReadyPrefix));
                // waitForLine() starts after the ready line.
                m_scanned = seen + 1;
                return Launch::Ready;
            }
            // Matched anywhere in the line and before the FAILED check, so a bind error becomes
            // PortTaken and start() may try another port.
            if (line.find("EADDRINUSE") != std::string::npos)
                return Launch::PortTaken;
            if (line.rfind(FailedPrefix, 0) == 0) {
                // output() takes m_mutex itself, so the lock is released first.
                lock.unlock();
                failure = "the OPC UA test server failed to start:\n" + output();
                return Launch::Failed;
            }
        }
        // Checked after every line is scanned, so a ready line printed just before the exit still
        // counts.
        if (m_outputClosed) {
            lock.unlock();
            failure = "the OPC UA test server ended before it was ready:\n" + output();
            return Launch::Failed;
        }
        // A timeout with unscanned lines loops once more to scan them; any other wake-up also just
        // rescans.
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout && seen == m_lines.size()) {
            lock.unlock();
            failure = "the OPC UA test server was not ready within " +
                      std::to_string(options.readyTimeout.count()) + " ms:\n" + output();
            return Launch::Failed;
        }
    }
}

// Runs on m_reader until end of file or a read error, which come once every process holding the
// write end is gone.
void TestServerProcess::readOutput(int fd)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        std::lock_guard lock(m_mutex);
        // An unfinished last line is kept as a line so that waiters and output() see it.
        if (n <= 0) {
            if (!m_pending.empty())
                m_lines.push_back(std::exchange(m_pending, {}));
            m_outputClosed = true;
            m_changed.notify_all();
            break;
        }
        m_pending.append(buffer, size_t(n));
        // With pending "READY opc\nFAI", the line "READY opc" is added and "FAI" stays pending.
        for (size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
            m_lines.push_back(m_pending.substr(0, end));
            m_pending.erase(0, end + 1);
        }
        m_changed.notify_all();
    }
    ::close(fd);
}

// start() ignores SIGPIPE, so writing to a server that is gone fails with EPIPE and returns false.
bool TestServerProcess::command(const std::string& line)
{
    if (m_stdin < 0)
        return false;
    const std::string text = line + "\n";
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(m_stdin, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += size_t(n);
    }
    return true;
}

std::optional<std::string> TestServerProcess::waitForLine(const std::string& prefix,
                                                          std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // m_scanned is shared by all calls: a line skipped while waiting for one prefix is not
        // found by a later call for another.
        for (; m_scanned < m_lines.size(); ++m_scanned) {
            if (m_lines[m_scanned].rfind(prefix, 0) == 0)
                return m_lines[m_scanned++];
        }
        if (m_outputClosed)
            return std::nullopt;
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout && m_scanned == m_lines.size())
            return std::nullopt;
    }
}

std::optional<int> TestServerProcess::waitForExit(std::chrono::milliseconds timeout)
{
    if (m_pid <= 0)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            // Cleared before stop(), so that stop() neither signals nor reaps a process already
            // reaped.
            m_pid = -1;
            stop();  // joins the reader and closes what is left
            // A signal death maps to 128 plus the signal number: SIGKILL (9) gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(ReapPoll);
    }
}

void TestServerProcess::reap(std::chrono::milliseconds grace)
{
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    // waitpid returns 0 while the child runs; a reaped child or an error ends the loop.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(ReapPoll);
    }
    // Anything the server left behind in its group goes too.
    ::kill(-m_pid, SIGKILL);
}

void TestServerProcess::stop()
{
    // Closing stdin first gives the server, started with --exit-with-stdin, its own cause to end.
    closeQuietly(m_stdin);
    if (m_pid > 0) {
        ::kill(-m_pid, SIGTERM);
        reap(StopGrace);
        m_pid = -1;
    }
    // Joined after the reap; the read ends once the child and its group no longer hold the pipe.
    if (m_reader.joinable())
        m_reader.join();
}

void TestServerProcess::kill()
{
    if (m_pid > 0) {
        ::kill(-m_pid, SIGKILL);
        reap(StopGrace);
        m_pid = -1;
    }
    closeQuietly(m_stdin);
    if (m_reader.joinable())
        m_reader.join();
}

std::string TestServerProcess::output() const
{
    std::lock_guard lock(m_mutex);
    const size_t first = m_lines.size() > OutputLinesShown ? m_lines.size() - OutputLinesShown : 0;
    std::string text;
    for (size_t i = first; i < m_lines.size(); ++i)
        text += m_lines[i] + "\n";
    // The unfinished line, if any, comes last without a newline.
    return text + m_pending;
}

}  // namespace tagwell::test
