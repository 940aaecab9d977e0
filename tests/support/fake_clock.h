#pragma once

#include "base/clock.h"

#include <vector>

// A clock that only moves when told to. advance() fires every timer that falls
// due on the way, in time order; timers due at the same moment fire in the
// order they were started. Installs itself as Clock::instance() while alive.
class FakeClock final : public Clock
{
    Q_OBJECT
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 12, 16), QTime(9, 0)), QObject *parent = nullptr);
    ~FakeClock() override;

    [[nodiscard]] QDateTime now() const override { return m_now; }
    [[nodiscard]] qint64 monotonicMs() const override { return m_monotonic; }

    // Moves time forward by ms, firing due timers along the way.
    void advance(qint64 ms);
    // Moves time forward by ms and fires nothing: the thread was busy that
    // long (building a page, say). What fell due meanwhile fires late, at
    // the next advance() or flush(), once each as a late timer does.
    void stall(qint64 ms);
    // Fires the timers that are due now (interval 0) without moving time.
    void flush() { advance(0); }
    // Moves time to the last one-shot timer waiting now, firing everything
    // due on the way: time going on after a test's last step, so that what
    // awaits a delay ends (and frees its frames) as it would in the program.
    void runOut();
    // Sets the wall time without firing anything (for day changes).
    void setNow(const QDateTime &now) { m_now = now; }
    // Number of timers still waiting.
    [[nodiscard]] int pendingTimers() const;

protected:
    void schedule(const std::shared_ptr<clock_detail::TimerState> &state) override;
    void unschedule(clock_detail::TimerState &state) override;

private:
    QDateTime m_now;
    qint64 m_monotonic = 0;
    quint64 m_sequence = 0;
    std::vector<std::shared_ptr<clock_detail::TimerState>> m_timers;
};
