#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/ManualDispatcher.h"

namespace tagwell::test {

// Runs what was posted to the dispatcher until `done` holds, for at most
// `bound` of real time: the answers come from another thread (a server's or
// the client's network thread), so there is no virtual time to step.
inline bool pumpUntil(ManualDispatcher& dispatcher, const std::function<bool()>& done,
                      std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        dispatcher.runPending();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace tagwell::test
