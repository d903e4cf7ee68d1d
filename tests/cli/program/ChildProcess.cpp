/*
 * Runs the built program as a child process whose standard output goes to a pipe and whose
 * standard error goes to a pipe or a pseudo-terminal, and gathers both into one Result while the
 * child runs. The constructor spawns the child and keeps only the read ends; pump polls them and
 * appends what arrives until both are closed. awaitOutput and finish call pump in slices of at
 * most PumpSlice, so the Guard time, counted from construction, is checked between slices. finish
 * then reaps the child and records its exit status or signal, and the destructor kills and reaps a
 * child that finish never reaped.
 */
#include "tests/cli/program/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tagwell::test {

namespace {
constexpr std::chrono::milliseconds PumpSlice{100};
}

std::string ChildProcess::program() { return TAGWELL_PROGRAM; }

std::vector<std::string> ChildProcess::Result::lines() const
{
    std::vector<std::string> result;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, ErrorTo errorTo)
    : m_started(std::chrono::steady_clock::now())
{
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the parent's pipe ends out of the child; the dup2 actions below give the
    // child copies without that flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    if (errorTo == ErrorTo::Terminal) {
        // errPipe[0] is the terminal's master side, errPipe[1] its slave.
        if (openpty(&errPipe[0], &errPipe[1], nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("no pseudo-terminal");
        // openpty sets no close-on-exec, so it is set here for the same reason.
        fcntl(errPipe[0], F_SETFD, FD_CLOEXEC);
        fcntl(errPipe[1], F_SETFD, FD_CLOEXEC);
    } else if (pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // With standard input on /dev/null the child never waits for input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> all{program()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The write ends are closed above so that a read reports end of file (or EIO on the terminal)
    // once the child's copies close.
    m_out = outPipe[0];
    m_err = errPipe[0];
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program());
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        ::close(m_out);
    if (m_err >= 0)
        ::close(m_err);
}

bool ChildProcess::pump(std::chrono::milliseconds wait)
{
    pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    if (m_out < 0 && m_err < 0)
        return false;
    // A timeout or a failed poll counts as still open; the caller decides by checking the guard.
    if (::poll(fds, 2, int(wait.count())) <= 0)
        return true;
    int* ends[2] = {&m_out, &m_err};
    std::string* texts[2] = {&m_result.out, &m_result.err};
    for (int i = 0; i < 2; ++i) {
        if (*ends[i] < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::read(*ends[i], buffer, sizeof buffer);  // a terminal ends with EIO
        if (n > 0) {
            texts[i]->append(buffer, size_t(n));
        } else {
            ::close(*ends[i]);
            *ends[i] = -1;
        }
    }
    return m_out >= 0 || m_err >= 0;
}

bool ChildProcess::awaitOutput(const std::string& text)
{
    while (m_result.out.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() - m_started > Guard || !pump(PumpSlice))
            return m_result.out.find(text) != std::string::npos;
    }
    return true;
}

void ChildProcess::signal(int number) { ::kill(m_pid, number); }

ChildProcess::Result ChildProcess::finish()
{
    while (pump(PumpSlice)) {
        // Past the guard the child is killed and marked hung; its outputs then close and the loop
        // ends.
        if (std::chrono::steady_clock::now() - m_started > Guard) {
            m_result.hung = true;
            ::kill(m_pid, SIGKILL);
        }
    }
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    // Cleared so the destructor neither kills nor waits again.
    m_pid = -1;
    if (WIFEXITED(status))
        m_result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        m_result.signal = WTERMSIG(status);
    return m_result;
}

ChildProcess::Result ChildProcess::run(const std::vector<std::string>& arguments, ErrorTo errorTo)
{
    ChildProcess child(arguments, errorTo);
    return child.finish();
}

}  // namespace tagwell::test
