/*
 * Runs timers whose shared TimerState links the caller's handle, the clock and the backend.
 * start() fills the state and hands it to the virtual schedule(); when due, the implementation
 * calls fire(), which drops cancelled or orphaned timers and runs the callback. Cancelling, firing
 * once and losing the context all end in unschedule(), where SystemClock retires its QTimer.
 * instance() yields the installed clock or a lazily made SystemClock.
 */
#include "base/clock.h"

#include <QElapsedTimer>
#include <QTimer>

using clock_detail::TimerState;

namespace {
Clock *g_clockInstalled = nullptr;
}

// ---------------------------------------------------------------- ClockTimer

ClockTimer::ClockTimer(std::shared_ptr<TimerState> state)
    : m_state(std::move(state))
{}

void ClockTimer::cancel()
{
    if (!m_state || !m_state->active)
        return;
    // Cleared first, so a repeated cancel() or a late fire() on this state returns at once.
    m_state->active = false;
    QObject::disconnect(m_state->contextGone);
    if (m_state->clock)
        m_state->clock->unschedule(*m_state);
    m_state->fn = nullptr;
}

bool ClockTimer::isActive() const
{
    // hasContext tells a timer that never had a context from one whose context died; the QPointer
    // is null in both cases.
    return m_state && m_state->active && (!m_state->hasContext || m_state->context);
}

// --------------------------------------------------------------------- Clock

Clock::Clock(QObject *parent)
    : QObject(parent)
{}

Clock::~Clock()
{
    if (g_clockInstalled == this)
        g_clockInstalled = nullptr;
}

ClockTimer Clock::singleShot(int ms, const QObject *context, std::function<void()> fn)
{
    return start(ms, false, context, std::move(fn));
}

ClockTimer Clock::repeating(int ms, const QObject *context, std::function<void()> fn)
{
    // An interval of 0 becomes 1, since a zero QTimer would fire on every pass of the event loop.
    return start(std::max(ms, 1), true, context, std::move(fn));
}

ClockTimer Clock::start(int ms, bool repeat, const QObject *context, std::function<void()> fn)
{
    auto state = std::make_shared<TimerState>();
    state->clock = this;
    state->fn = std::move(fn);
    state->context = context;
    state->hasContext = context != nullptr;
    state->repeat = repeat;
    state->intervalMs = std::max(ms, 0);
    ClockTimer handle(state);
    if (context) {
        // A destroyed context cancels its timers so that nothing keeps them queued.
        std::weak_ptr<TimerState> weak = state;
        state->contextGone = QObject::connect(context, &QObject::destroyed, this, [weak] {
            if (auto s = weak.lock())
                ClockTimer(s).cancel();
        });
    }
    schedule(state);
    return handle;
}

void Clock::fire(const std::shared_ptr<TimerState> &state)
{
    if (!state->active)
        return;
    if (state->hasContext && !state->context) {
        ClockTimer(state).cancel();
        return;
    }
    // Keep the callable alive while it runs: it may cancel its own timer.
    auto fn = state->fn;
    // A one-shot is retired before its callback, which therefore sees isActive() as false; a
    // repeating timer stays scheduled.
    if (!state->repeat) {
        state->active = false;
        QObject::disconnect(state->contextGone);
        unschedule(*state);
        state->fn = nullptr;
    }
    if (fn)
        fn();
}

void Clock::DelayAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    // The handle is dropped and no context is given, so the coroutine resumes only from the timer,
    // even for a delay of 0.
    clock->singleShot(ms, nullptr, [handle] { handle.resume(); });
}

Clock &Clock::instance()
{
    if (g_clockInstalled)
        return *g_clockInstalled;
    static SystemClock systemClock;
    return systemClock;
}

void Clock::setInstance(Clock *clock)
{
    g_clockInstalled = clock;
}

// --------------------------------------------------------------- SystemClock

namespace {
QElapsedTimer &monotonic()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}
}  // namespace

SystemClock::SystemClock(QObject *parent)
    : Clock(parent)
{
    // Starts the shared counter now rather than at the first reading.
    monotonic();
}

SystemClock::~SystemClock() = default;

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

qint64 SystemClock::monotonicMs() const
{
    return monotonic().elapsed();
}

void SystemClock::schedule(const std::shared_ptr<TimerState> &state)
{
    auto *timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!state->repeat);
    timer->setInterval(state->intervalMs);
    state->backend = timer;
    // The timer holds its state; unschedule() deletes the timer and so releases it.
    QObject::connect(timer, &QTimer::timeout, this, [this, state] { fire(state); });
    timer->start();
}

void SystemClock::unschedule(TimerState &state)
{
    if (auto *timer = static_cast<QTimer *>(state.backend)) {
        state.backend = nullptr;
        timer->stop();
        // fire() can reach this from the timer's own timeout signal, where deleting the sender
        // directly would be unsafe.
        timer->deleteLater();
    }
}
