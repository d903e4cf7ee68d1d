#pragma once

namespace tagwell::cli {

// What the program tells its caller when it ends.
enum class ExitStatus : int {
    Success = 0,
    // Some item failed: unknown item, refused write, a file that could not
    // be written; the rest of the command was done.
    ItemFailed = 1,
    // The command line or an input it names is wrong; nothing was done.
    Usage = 2,
    // No server could be reached, or it stopped answering.
    NoConnection = 3,
};

inline int code(ExitStatus status) { return static_cast<int>(status); }

}  // namespace tagwell::cli
