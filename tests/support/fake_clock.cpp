/*
 * Runs a test's time by hand and fires timers as it moves. Queued states wait in m_timers;
 * advance() takes the earliest one again and again until none is due by its target, while stall()
 * moves the time and leaves the queue alone. Wall and monotonic time step forward together in
 * both, and the mouse time stamps follow them.
 */
#include "fake_clock.h"

#include <QTest>

#include <algorithm>

using clock_detail::TimerState;

FakeClock::FakeClock(QDateTime start, QObject *parent)
    : Clock(parent)
    , m_now(std::move(start))
{
    Clock::setInstance(this);
}

FakeClock::~FakeClock()
{
    for (auto &timer : m_timers)
        timer->active = false;
    if (&Clock::instance() == this)
        Clock::setInstance(nullptr);
}

void FakeClock::schedule(const std::shared_ptr<TimerState> &state)
{
    state->dueMs = m_monotonic + state->intervalMs;
    state->sequence = ++m_sequence;
    m_timers.push_back(state);
}

void FakeClock::unschedule(TimerState &state)
{
    std::erase_if(m_timers, [&](const auto &t) { return t.get() == &state; });
}

int FakeClock::pendingTimers() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(),
                             [](const auto &t) { return t->active && (!t->hasContext || t->context); }));
}

void FakeClock::advance(qint64 ms)
{
    const qint64 target = m_monotonic + std::max<qint64>(ms, 0);
    // The time stamps of QTest's mouse events go on with this clock, as a
    // window system's go on with the time: a click after a pause is not one
    // made long ago.
    QTest::lastMouseTimestamp += int(std::min<qint64>(target - m_monotonic, 1 << 24));
    for (;;) {
        std::erase_if(m_timers, [](const auto &t) { return !t->active || (t->hasContext && !t->context); });
        auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const auto &a, const auto &b) {
            return a->dueMs != b->dueMs ? a->dueMs < b->dueMs : a->sequence < b->sequence;
        });
        if (next == m_timers.end() || (*next)->dueMs > target)
            break;
        // The shared pointer is copied because a callback that starts or stops timers changes
        // m_timers and would leave next dangling.
        auto timer = *next;
        // A timer that fell due during a stall fires late: time stays.
        const qint64 at = std::max(timer->dueMs, m_monotonic);
        m_now = m_now.addMSecs(at - m_monotonic);
        m_monotonic = at;
        if (timer->repeat) {
            // A late repeat keeps its rhythm if it can: due at 100 every 50 and fired at 120, it
            // comes next at 150. Fired at 180, it has missed that beat, so it comes at 230.
            const qint64 following = timer->dueMs + timer->intervalMs;
            timer->dueMs = following > at ? following : at + timer->intervalMs;
            timer->sequence = ++m_sequence;
        }
        fire(timer);
    }
    m_now = m_now.addMSecs(target - m_monotonic);
    m_monotonic = target;
}

void FakeClock::stall(qint64 ms)
{
    ms = std::max<qint64>(ms, 0);
    QTest::lastMouseTimestamp += int(std::min<qint64>(ms, 1 << 24));
    m_now = m_now.addMSecs(ms);
    m_monotonic += ms;
}

void FakeClock::runOut()
{
    qint64 last = m_monotonic;
    // Repeating timers are left out because they have no last firing to move to.
    for (const auto &timer : m_timers) {
        if (timer->active && !timer->repeat && (!timer->hasContext || timer->context))
            last = std::max(last, timer->dueMs);
    }
    advance(last - m_monotonic);
}
