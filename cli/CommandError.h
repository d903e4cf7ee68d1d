#pragma once

#include <stdexcept>
#include <string>

#include "cli/ExitStatus.h"

namespace tagwell::cli {

// A failure that ends a command: the message for people (without the
// program's name) and the exit status it ends with.
class CommandError : public std::runtime_error {
public:
    CommandError(ExitStatus status, const std::string& message)
        : std::runtime_error(message), m_status(status)
    {
    }

    ExitStatus status() const { return m_status; }

    static CommandError usage(const std::string& message) { return {ExitStatus::Usage, message}; }
    static CommandError noConnection(const std::string& message)
    {
        return {ExitStatus::NoConnection, message};
    }

private:
    ExitStatus m_status;
};

}  // namespace tagwell::cli
