#include "timer/TimerWindow.h"

#include <QCoreApplication>
#include <QPointer>

#include "timer/MPacetick.h"

namespace tagwell {

TimerWindow::TimerWindow(uint32_t handle) : m_handle(handle)
{
}

void TimerWindow::postTick() { countTicks(1); }

void TimerWindow::countTicks(int64_t ticks)
{
    if (m_pendingTicks.fetch_add(ticks, std::memory_order_acq_rel) == 0)
        QCoreApplication::postEvent(this, new QEvent(TickMessage));
}

void TimerWindow::close()
{
    m_closed = true;
    if (m_dispatchDepth > 0)
        deleteLater();
    else
        delete this;
}

bool TimerWindow::event(QEvent* event)
{
    if (event->type() != TickMessage)
        return QObject::event(event);
    int64_t ticks = m_pendingTicks.exchange(0, std::memory_order_acq_rel);
    if (ticks == 0)
        ticks = 1;
    if (ticks > MaxTicksPerMessage) {
        countTicks(ticks - MaxTicksPerMessage);
        ticks = MaxTicksPerMessage;
    }
    // A tick's handler may close this window; the guard tells us not to
    // touch it afterwards.
    const QPointer<TimerWindow> self(this);
    for (int64_t i = 0; i < ticks && self && !m_closed; ++i)
        dispatchTick();
    return true;
}

void TimerWindow::dispatchTick()
{
    // A handler may run a nested event loop in which this window is closed
    // and deleted; the guard tells us not to touch it afterwards.
    const QPointer<TimerWindow> self(this);
    ++m_dispatchDepth;
    MPacetick::TimerWindowProc(m_handle);
    if (self)
        --m_dispatchDepth;
}

}  // namespace tagwell
