#pragma once

#include "cli/Console.h"
#include "cli/EventLoop.h"
#include "cli/StopRequest.h"
#include "cli/Watchdog.h"

namespace tagwell::cli {

// What every command works with: its outputs, the owner thread's loop, the
// bound on waiting for a server, and the request to stop early.
struct CommandContext {
    Console& console;
    EventLoop& loop;
    Watchdog& watchdog;
    StopRequest& stop;
};

}  // namespace tagwell::cli
