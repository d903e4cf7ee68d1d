#pragma once

#include <atomic>
#include <cstdint>

#include <QEvent>
#include <QObject>

namespace tagwell {

// The hidden window of one enabled timer: a QObject living on the owner
// thread. The timer's worker thread posts it one tick message per period;
// its event() hands each message to MPacetick::TimerWindowProc on the owner
// thread, which calls the timer's Tick.
//
// postTick() is the only member that may be called from another thread. It
// counts the tick and posts a tick message only when none is waiting: ticks
// that come while the owner thread is busy ride on the message already
// queued, and the window calls Tick once for each of them when it gets
// there. No tick is lost however long the owner stalls, and the queue holds
// one message per window, not one per tick. At most MaxTicksPerMessage ticks
// run in one go; the rest follow in a new message, so other events get a
// turn in between. A message posted without postTick counts as one tick.
//
// Each enable makes a new window with a new handle; close() retires it, after
// which tick messages still queued for it have no effect.
class TimerWindow : public QObject {
    Q_OBJECT
public:
    static constexpr QEvent::Type TickMessage = static_cast<QEvent::Type>(QEvent::User + 0x1001);
    static constexpr int64_t MaxTicksPerMessage = 1'000;

    explicit TimerWindow(uint32_t handle);

    uint32_t handle() const { return m_handle; }

    // Any thread: queue one tick message for the owner thread.
    void postTick();

    // Owner thread: stop answering tick messages and go away, at once or,
    // when a tick of this window is being dispatched, once it has returned.
    void close();

protected:
    bool event(QEvent* event) override;

private:
    void dispatchTick();
    // Adds ticks to the count and posts a message when none is waiting.
    void countTicks(int64_t ticks);

    const uint32_t m_handle;
    // Ticks counted and not yet run; a message is waiting while it is above 0.
    std::atomic<int64_t> m_pendingTicks{0};
    int m_dispatchDepth = 0;
    bool m_closed = false;
};

}  // namespace tagwell
