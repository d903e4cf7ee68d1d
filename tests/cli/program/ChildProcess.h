#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tagwell::test {

// The built program run as a child process, its standard output and error
// read in full while it runs. A child still running after the guard time is
// killed and reported as hung, so that a fault shows as a failed test
// instead of a run that never ends.
class ChildProcess {
public:
    struct Result {
        int status = -1;       // the exit status, or -1 when it did not exit normally
        int signal = 0;        // the signal that ended it, if one did
        bool hung = false;
        std::string out;
        std::string err;

        std::vector<std::string> lines() const;
    };

    static constexpr std::chrono::seconds Guard{120};

    // Where the child's standard error goes: a pipe, or a terminal (a
    // pseudo-terminal this side reads).
    enum class ErrorTo { Pipe, Terminal };

    // Starts the program with these arguments (after the program name).
    explicit ChildProcess(const std::vector<std::string>& arguments, ErrorTo errorTo = ErrorTo::Pipe);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads until the standard output holds this text (or the child ends);
    // true when it does.
    bool awaitOutput(const std::string& text);
    void signal(int number);
    Result finish();

    static Result run(const std::vector<std::string>& arguments, ErrorTo errorTo = ErrorTo::Pipe);
    static std::string program();

private:
    // Reads what is there, waiting at most the given time; false once both
    // outputs are closed.
    bool pump(std::chrono::milliseconds wait);

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::chrono::steady_clock::time_point m_started;
    Result m_result;
};

}  // namespace tagwell::test
