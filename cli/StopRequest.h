#pragma once

#include <atomic>

#include "cli/EventLoop.h"

namespace tagwell::cli {

// A request to end a running command early (Ctrl-C, SIGTERM): sets a flag
// the command reads afterwards and quits its loop. Safe from any thread.
class StopRequest {
public:
    explicit StopRequest(EventLoop& loop) : m_loop(loop) {}

    void request()
    {
        m_requested = true;
        m_loop.quit();
    }
    bool requested() const { return m_requested.load(); }

private:
    EventLoop& m_loop;
    std::atomic<bool> m_requested = false;
};

}  // namespace tagwell::cli
