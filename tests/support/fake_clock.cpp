#include "fake_clock.h"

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
    for (;;) {
        std::erase_if(m_timers, [](const auto &t) { return !t->active || (t->hasContext && !t->context); });
        auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const auto &a, const auto &b) {
            return a->dueMs != b->dueMs ? a->dueMs < b->dueMs : a->sequence < b->sequence;
        });
        if (next == m_timers.end() || (*next)->dueMs > target)
            break;
        auto timer = *next;
        m_now = m_now.addMSecs(timer->dueMs - m_monotonic);
        m_monotonic = timer->dueMs;
        if (timer->repeat) {
            timer->dueMs += timer->intervalMs;
            timer->sequence = ++m_sequence;
        }
        fire(timer);
    }
    m_now = m_now.addMSecs(target - m_monotonic);
    m_monotonic = target;
}

void FakeClock::runOut()
{
    qint64 last = m_monotonic;
    for (const auto &timer : m_timers) {
        if (timer->active && !timer->repeat && (!timer->hasContext || timer->context))
            last = std::max(last, timer->dueMs);
    }
    advance(last - m_monotonic);
}
