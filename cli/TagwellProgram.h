#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tagwell::cli {

// The program: reads its arguments, sets up the owner thread's loop, the
// bound on waiting for servers and, for the commands that run until told to
// stop, SIGINT and SIGTERM; runs the command; returns the exit status.
class TagwellProgram {
public:
    static constexpr double DefaultTimeoutSeconds = 10;
    static constexpr int64_t MaximumSimulatedTags = 1'000'000;

    static int main(int argc, char** argv);
    static int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
};

}  // namespace tagwell::cli
