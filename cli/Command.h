#pragma once

#include "cli/ExitStatus.h"

namespace tagwell::cli {

// One command of the program, made for one run. A failure that ends it is
// thrown as a CommandError; failures of single items are printed and make
// run() return ExitStatus::ItemFailed.
class Command {
public:
    virtual ~Command() = default;
    virtual ExitStatus run() = 0;
};

}  // namespace tagwell::cli
