#pragma once

#include "cli/EventLoop.h"
#include "platform/LoopDispatcher.h"

namespace tagwell::cli {

// The program's loop: a LoopDispatcher on the real clocks.
class RealEventLoop : public EventLoop {
public:
    Dispatcher& dispatcher() override { return m_loop; }
    void runFor(std::chrono::milliseconds duration) override { m_loop.runFor(duration); }
    void run() override { m_loop.run(); }
    void quit() override { m_loop.quit(); }

private:
    LoopDispatcher m_loop;
};

}  // namespace tagwell::cli
