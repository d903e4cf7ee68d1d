/*
 * Implements a tick-driven timer whose Tick reads the millisecond clock, measures Elapsed from
 * m_start and then runs three kinds of channel in a fixed order: the every-tick one-millisecond
 * channel, the periodic channels (10 ms, 100 ms, Time1 to Time5) that fire once Elapsed reaches
 * their nextDue, and the one-shot countdowns. Each delivery goes either to a Qt signal or to a
 * method on an ITimer sink, as chosen by RequestNotify and CancelNotify. setEnabled registers the
 * shared timer with MPacetick, which owns its window and worker on the enabling thread. m_busy is
 * held during a handler so nested ticks deliver nothing. Handler errors become UserError, and a
 * clock that turns negative is handled by rebasing.
 */
#include "timer/CPacetick.h"

#include <exception>

#include "timer/ITimer.h"
#include "timer/MPacetick.h"
#include "timer/MillisecondClock.h"
#include "timer/PacetickError.h"

namespace tagwell {

namespace {
// Fixed periods of the 10 ms and 100 ms channels, set once by the constructor; neither has a
// setter here.
constexpr auto TenMsPeriod = FixedMilliseconds::fromMilliseconds(10);
constexpr auto HundredMsPeriod = FixedMilliseconds::fromMilliseconds(100);
// The signed 32-bit millisecond clock covers 2^32 ms and wraps half way.
constexpr auto ClockRange = FixedMilliseconds::fromMilliseconds(int64_t(1) << 32);
// A countdown start more than this far ahead of the current reading must come from before the
// wrap.
constexpr auto HalfClockRange = FixedMilliseconds::fromMilliseconds(int64_t(1) << 31);

constexpr const char* SourceEnabled = "CPacetick::Enabled";
constexpr const char* SourceInterval = "CPacetick::Interval";
constexpr const char* SourceResolution = "CPacetick::Resolution";
constexpr const char* SourceTimeInterval = "CPacetick::TimeInterval";
constexpr const char* SourceCountdownInterval = "CPacetick::CountdownInterval";
constexpr const char* IntervalMustBePositive = "Interval property must be positive";
constexpr const char* ResolutionMustBeNonNegative = "Resolution property must be non-negative";
constexpr const char* UnknownErrorText = "Unknown error";

// Where each channel goes: its signal, or its method on an ITimer sink.
struct Route {
    void (CPacetick::*signal)();
    void (ITimer::*callback)();
};
// Indexed by Channel value, so the order must match the enum: raise looks up Routes[channel],
// runPeriodic maps periodic index i to chTenMilliseconds + i, and runCountdown maps index i to
// chCountdown1 + i.
constexpr std::array<Route, 13> Routes = {{
    {&CPacetick::OneMillisecond, &ITimer::Timer1msTick},
    {&CPacetick::TenMilliseconds, &ITimer::Timer10msTick},
    {&CPacetick::OneHundredMilliseconds, &ITimer::Timer100msTick},
    {&CPacetick::Time1, &ITimer::Timer1Tick},
    {&CPacetick::Time2, &ITimer::Timer2Tick},
    {&CPacetick::Time3, &ITimer::Timer3Tick},
    {&CPacetick::Time4, &ITimer::Timer4Tick},
    {&CPacetick::Time5, &ITimer::Timer5Tick},
    {&CPacetick::Countdown1, &ITimer::Countdown1Complete},
    {&CPacetick::Countdown2, &ITimer::Countdown2Complete},
    {&CPacetick::Countdown3, &ITimer::Countdown3Complete},
    {&CPacetick::Countdown4, &ITimer::Countdown4Complete},
    {&CPacetick::Countdown5, &ITimer::Countdown5Complete},
}};

// Channel numbers are 1-based, so valid numbers run from 1 to count inclusive.
bool isChannelNumber(int n, int count)
{
    return n >= 1 && n <= count;
}

// The number and description of an error caught during a tick: a numbered
// error, whichever library raised it (a handler failing with error 13 is
// reported as 13), keeps both; anything else is an internal error.
std::pair<int32_t, QString> describe(std::exception_ptr error)
{
    // Rethrowing lets the catch clauses classify the error by type; the NumberedError clause comes
    // first, so such an error keeps its own number.
    try {
        std::rethrow_exception(error);
    } catch (const NumberedError& e) {
        return {e.number(), QString::fromStdString(e.description())};
    } catch (const std::exception& e) {
        return {PacetickError::InternalError, QString::fromUtf8(e.what())};
    } catch (...) {
        return {PacetickError::InternalError, QString::fromUtf8(UnknownErrorText)};
    }
}
}  // namespace

// make_shared makes every instance shared-owned, which shared_from_this in setEnabled, start and
// Tick requires.
std::shared_ptr<CPacetick> CPacetick::create(Clock clock)
{
    return std::make_shared<CPacetick>(ConstructionKey{}, std::move(clock));
}

CPacetick::CPacetick(ConstructionKey, Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(&MillisecondClock::now))
{
    // Elapsed counts from construction until Reset, and each periodic channel is first due one
    // interval later.
    m_start = FixedMilliseconds::fromMilliseconds(m_clock());
    m_periodic[TenMsIndex].interval = TenMsPeriod;
    m_periodic[HundredMsIndex].interval = HundredMsPeriod;
    restartPeriodicSchedules();
}

CPacetick::~CPacetick()
{
    // Only reached while registered when the registry itself is going away,
    // and it clears both first; this covers any other way out.
    if (m_timerId != 0)
        MPacetick::StopTimer(m_timerId);
    if (m_windowHandle != 0)
        MPacetick::Unregister(m_windowHandle);
}

// ---- channel state ------------------------------------------------------

CPacetick::PeriodicChannel& CPacetick::timeChannel(int n, const char* source)
{
    // Out-of-range numbers throw SubscriptOutOfRange with the caller's source; n = 1 maps to
    // FirstTimeIndex.
    if (!isChannelNumber(n, TimerCount))
        throw PacetickError(PacetickError::SubscriptOutOfRange, source, "Subscript out of range");
    return m_periodic[FirstTimeIndex + n - 1];
}

const CPacetick::PeriodicChannel& CPacetick::timeChannel(int n, const char* source) const
{
    // The const overload reuses the checking code and only reads the result.
    return const_cast<CPacetick*>(this)->timeChannel(n, source);
}

CPacetick::Countdown& CPacetick::countdown(int n, const char* source)
{
    if (!isChannelNumber(n, CountdownCount))
        throw PacetickError(PacetickError::SubscriptOutOfRange, source, "Subscript out of range");
    return m_countdowns[n - 1];
}

const CPacetick::Countdown& CPacetick::countdown(int n, const char* source) const
{
    return const_cast<CPacetick*>(this)->countdown(n, source);
}

float CPacetick::TimeInterval(int n) const
{
    return timeChannel(n, SourceTimeInterval).interval.toSecondsFloat();
}

void CPacetick::setTimeInterval(int n, float rDuration)
{
    // Setting an interval also restarts that channel's schedule. For example, with Elapsed at 5000
    // ms, a 1 s interval gives nextDue 1000, so it fires on the next tick and is then due at
    // Elapsed + 1000.
    PeriodicChannel& channel = timeChannel(n, SourceTimeInterval);
    const auto interval = FixedMilliseconds::fromSeconds(rDuration, SourceTimeInterval);
    channel.interval = interval;
    channel.nextDue = interval;
}

bool CPacetick::TimeEnabled(int n) const
{
    return timeChannel(n, "CPacetick::TimeEnabled").enabled;
}

void CPacetick::setTimeEnabled(int n, bool fEnabled)
{
    timeChannel(n, "CPacetick::TimeEnabled").enabled = fEnabled;
}

float CPacetick::CountdownInterval(int n) const
{
    return countdown(n, SourceCountdownInterval).interval.toSecondsFloat();
}

void CPacetick::setCountdownInterval(int n, float rDuration)
{
    Countdown& c = countdown(n, SourceCountdownInterval);
    // A running countdown keeps its start, so the new interval counts from the old start.
    c.interval = FixedMilliseconds::fromSeconds(rDuration, SourceCountdownInterval);
}

float CPacetick::CountdownRemaining(int n) const
{
    const Countdown& c = countdown(n, "CPacetick::CountdownRemaining");
    if (!c.running)
        return 0;
    // m_now is the last tick's reading, not a live clock read; just after arming, this gives the
    // full interval.
    return (c.start + c.interval - m_now).toSecondsFloat();
}

bool CPacetick::CountdownEnabled(int n) const
{
    return countdown(n, "CPacetick::CountdownEnabled").enabled;
}

void CPacetick::setCountdownEnabled(int n, bool fEnabled)
{
    Countdown& c = countdown(n, "CPacetick::CountdownEnabled");
    c.enabled = fEnabled;
    // Enabling arms the countdown; disabling stops it without delivering Countdown completion.
    if (fEnabled)
        armCountdown(c);
    else
        c.running = false;
}

bool CPacetick::CountdownComplete(int n) const
{
    // A countdown that was never enabled also reads as complete.
    return !countdown(n, "CPacetick::CountdownComplete").running;
}

void CPacetick::armCountdown(Countdown& c)
{
    // Re-enabling a countdown that is already running does not restart it.
    if (!c.enabled || c.running)
        return;
    c.start = m_now;
    c.running = true;
    // m_now may date from the last tick before arming, so the next runCountdown moves start to
    // that tick's reading.
    c.restartPending = true;
}

bool CPacetick::Time10msEnabled() const
{
    return m_periodic[TenMsIndex].enabled;
}

void CPacetick::setTime10msEnabled(bool fEnabled)
{
    m_periodic[TenMsIndex].enabled = fEnabled;
}

bool CPacetick::Time100msEnabled() const
{
    return m_periodic[HundredMsIndex].enabled;
}

void CPacetick::setTime100msEnabled(bool fEnabled)
{
    m_periodic[HundredMsIndex].enabled = fEnabled;
}

// Covers the every-tick channel and all periodic channels; the countdowns are left as they are.
void CPacetick::EnableAll()
{
    m_everyTickEnabled = true;
    for (PeriodicChannel& channel : m_periodic)
        channel.enabled = true;
}

void CPacetick::DisableAll()
{
    m_everyTickEnabled = false;
    for (PeriodicChannel& channel : m_periodic)
        channel.enabled = false;
}

// Restarts Elapsed and the periodic schedules only; running countdowns keep their start.
void CPacetick::Reset()
{
    m_start = FixedMilliseconds::fromMilliseconds(m_clock());
    restartPeriodicSchedules();
}

void CPacetick::restartPeriodicSchedules()
{
    for (PeriodicChannel& channel : m_periodic)
        channel.nextDue = channel.interval;
}

// ---- notification -------------------------------------------------------

void CPacetick::RequestNotify(const std::shared_ptr<ITimer>& iTmrNotify)
{
    // In notify mode the channels go to the sink instead of the signals. With a null sink nothing
    // is delivered, yet errors still go to the UserError signal because m_hasSink is false.
    m_notify = true;
    m_hasSink = iTmrNotify != nullptr;
    m_sink = iTmrNotify;
}

void CPacetick::CancelNotify()
{
    m_notify = false;
    m_hasSink = false;
    m_sink.reset();
}

std::shared_ptr<ITimer> CPacetick::notifySink() const
{
    // The sink is held weakly: once it is destroyed this returns null and its deliveries are
    // dropped.
    return m_sink.lock();
}

// ---- enabling -----------------------------------------------------------

void CPacetick::setInterval(int32_t NewValue)
{
    // Zero and negative intervals are rejected; a zero resolution is allowed.
    if (NewValue <= 0)
        throw PacetickError(PacetickError::InvalidPropertyValue, SourceInterval, IntervalMustBePositive);
    m_interval = NewValue;
}

void CPacetick::setResolution(int32_t NewValue)
{
    if (NewValue < 0)
        throw PacetickError(PacetickError::InvalidPropertyValue, SourceResolution, ResolutionMustBeNonNegative);
    m_resolution = NewValue;
}

void CPacetick::checkIntervalAndResolution(const char* source) const
{
    if (m_interval <= 0)
        throw PacetickError(PacetickError::InvalidPropertyValue, source, IntervalMustBePositive);
    if (m_resolution < 0)
        throw PacetickError(PacetickError::InvalidPropertyValue, source, ResolutionMustBeNonNegative);
}

void CPacetick::setEnabled(bool NewValue)
{
    // Setting the current value does nothing, so enabling twice never registers a second window.
    if (NewValue == m_enabled)
        return;
    // Validation throws before any registration or state change.
    checkIntervalAndResolution(SourceEnabled);
    // Disabling drops the registry's reference, which may be the last one.
    const auto keepAlive = shared_from_this();
    if (NewValue)
        start();
    else
        stop();
    // This also clears m_busy when setEnabled is called from inside a handler.
    m_busy = false;
}

void CPacetick::start()
{
    // An existing window is kept. Register throws on a thread without an event loop, which leaves
    // m_enabled false.
    if (m_windowHandle == 0)
        m_windowHandle = MPacetick::Register(shared_from_this());
    m_enabled = true;
    // Recorded so stop can refuse calls from any other thread.
    m_ownerThread = std::this_thread::get_id();
    m_timerId = MPacetick::StartTimer(m_interval, m_resolution, m_eventType, m_windowHandle);
}

void CPacetick::stop()
{
    // The window, the worker and the registry record belong to the owner
    // thread; from anywhere else they cannot be reached.
    if (m_windowHandle != 0 && std::this_thread::get_id() != m_ownerThread)
        throw PacetickError(PacetickError::InternalError, SourceEnabled,
                            "Enabled must be set False on the thread that set it True");
    MPacetick::StopTimer(m_timerId);
    m_timerId = 0;
    // Unregister may drop the registry's reference; keepAlive in setEnabled holds the object until
    // it returns.
    MPacetick::Unregister(m_windowHandle);
    m_windowHandle = 0;
    m_enabled = false;
}

// Clears the same state as stop but without calling into MPacetick.
void CPacetick::forgetRegistration()
{
    m_timerId = 0;
    m_windowHandle = 0;
    m_enabled = false;
}

// ---- the tick -----------------------------------------------------------

void CPacetick::Tick()
{
    // In break mode the whole tick is skipped, including the clock read.
    if (m_breakInDebugMode && MPacetick::IsInBreakMode())
        return;
    // A handler may drop the last reference to this timer.
    const auto keepAlive = shared_from_this();
    // A clock failure is reported, but the channels still run with the previous m_now.
    try {
        readClock();
    } catch (...) {
        reportTickError(std::current_exception());
    }
    runEveryTickChannel();
    for (int index = 0; index < PeriodicCount; ++index)
        runPeriodic(index);
    for (int index = 0; index < CountdownCount; ++index)
        runCountdown(index);
}

void CPacetick::readClock()
{
    m_now = FixedMilliseconds::fromMilliseconds(m_clock());
    // A negative Elapsed means the 32-bit reading passed INT32_MAX and turned negative. For
    // example, start INT32_MAX − 150 and now INT32_MIN + 10.
    if (m_now - m_start < FixedMilliseconds{})
        rebase();
    m_elapsed = m_now - m_start;
    m_secondsElapsed = m_elapsed.toSeconds();
}

// The clock has passed 2^31 ms and become negative: Elapsed and the periodic
// schedules start again from here.
void CPacetick::rebase()
{
    m_start = m_now;
    restartPeriodicSchedules();
    carryCountdownsAcrossWrap();
}

// A countdown started before the wrap keeps its remaining time: its start is
// moved into the clock's new range. Without this it would wait about 49 days.
void CPacetick::carryCountdownsAcrossWrap()
{
    for (Countdown& c : m_countdowns) {
        // Example: start INT32_MAX − 100 and now INT32_MIN + 20 give a difference of 2^32 − 121,
        // above 2^31. Subtracting 2^32 puts start at INT32_MIN − 100, so 121 ms have already
        // passed.
        if (c.running && c.start - m_now > HalfClockRange)
            c.start = c.start - ClockRange;
    }
}

void CPacetick::runEveryTickChannel()
{
    // Skipped while a handler is still running, for example when a handler pumps events that reach
    // Tick.
    if (m_everyTickEnabled && !m_busy)
        deliver(chOneMillisecond);
}

void CPacetick::runPeriodic(int index)
{
    PeriodicChannel& channel = m_periodic[index];
    // A zero interval disables the channel. The next due time is counted from the current Elapsed,
    // so missed periods are not caught up: with interval 10 and nextDue 10, a tick at 27 delivers
    // once and sets nextDue to 37.
    if (!channel.enabled || m_busy || channel.interval == FixedMilliseconds{} || m_elapsed < channel.nextDue)
        return;
    deliver(static_cast<Channel>(chTenMilliseconds + index));
    channel.nextDue = m_elapsed + channel.interval;
}

void CPacetick::runCountdown(int index)
{
    Countdown& c = m_countdowns[index];
    if (!c.enabled || !c.running)
        return;
    if (c.restartPending) {
        c.start = m_now;
        c.restartPending = false;
    }
    // The test is strictly greater, so a countdown fires on the first tick after its interval has
    // passed. While busy it stays running and is retried on the next tick.
    if (m_now - c.start > c.interval && !m_busy) {
        deliver(static_cast<Channel>(chCountdown1 + index));
        c.running = false;
    }
}

void CPacetick::deliver(Channel channel)
{
    // Guards against nested deliveries while the handler runs. The flag is cleared on every path
    // out, including a failing error report.
    m_busy = true;
    try {
        raise(channel);
    } catch (...) {
        try {
            reportTickError(std::current_exception());
        } catch (...) {
            // Reporting failed: the tick ends here, but the timer must not
            // stay blocked.
            m_busy = false;
            // The rethrow ends the whole tick; MPacetick's TimerWindowProc swallows it.
            throw;
        }
    }
    m_busy = false;
}

void CPacetick::raise(Channel channel)
{
    const Route& route = Routes[channel];
    if (!m_notify) {
        emit(this->*route.signal)();
        return;
    }
    // An expired sink gets nothing, and the tick continues.
    if (const auto sink = notifySink())
        ((*sink).*route.callback)();
}

void CPacetick::reportTickError(std::exception_ptr error)
{
    auto [number, description] = describe(error);
    // Once a sink was given, errors go only to it and are dropped if it has expired; the signal is
    // used only without a sink.
    if (m_hasSink) {
        if (const auto sink = notifySink())
            sink->UserError(number, description);
        return;
    }
    emit UserError(number, description);
}

}  // namespace tagwell
