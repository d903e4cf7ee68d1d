#pragma once

#include <chrono>

#include "platform/Dispatcher.h"

namespace tagwell::cli {

// The owner thread's loop as a command drives it: the object layer and the
// backends raise their events through dispatcher(); a command runs the loop
// while it waits for them. The program runs on the real clocks; tests run
// commands on a virtual clock.
class EventLoop {
public:
    virtual ~EventLoop() = default;

    virtual Dispatcher& dispatcher() = 0;
    // Runs until quit() or until the time has passed.
    virtual void runFor(std::chrono::milliseconds duration) = 0;
    // Runs until quit().
    virtual void run() = 0;
    // Ends the run in progress once its current task returns, or the next
    // run if none is in progress. May be called from any thread.
    virtual void quit() = 0;
};

}  // namespace tagwell::cli
