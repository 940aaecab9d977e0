#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <functional>
#include <memory>

namespace clock_detail {
struct TimerState;
}

// A handle to a timer started on a Clock. Copies refer to the same timer.
// Dropping the handle does not stop the timer: a timer lives until it fires
// (one-shot), until cancel(), or until its context object is destroyed.
class ClockTimer
{
public:
    ClockTimer() = default;

    void cancel();
    [[nodiscard]] bool isActive() const;

private:
    friend class Clock;
    explicit ClockTimer(std::shared_ptr<clock_detail::TimerState> state);
    std::shared_ptr<clock_detail::TimerState> m_state;
};

// The one source of time for the application: wall time, a monotonic counter
// for intervals and animations, timers bound to a context object, and an
// awaitable delay. Nothing else reads the system time or starts a QTimer, so
// tests can install a FakeClock and drive time with advance().
class Clock : public QObject
{
    Q_OBJECT
public:
    ~Clock() override;

    // Local wall time.
    [[nodiscard]] virtual QDateTime now() const = 0;
    [[nodiscard]] qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    // Milliseconds on a monotonic scale; only differences are meaningful.
    [[nodiscard]] virtual qint64 monotonicMs() const = 0;

    // Runs fn once after ms milliseconds unless cancelled or context is gone.
    // A null context means the timer is bound to nothing but its handle's cancel().
    ClockTimer singleShot(int ms, const QObject *context, std::function<void()> fn);
    // Runs fn every ms milliseconds (at least 1) until cancelled or context is gone.
    ClockTimer repeating(int ms, const QObject *context, std::function<void()> fn);

    struct DelayAwaiter
    {
        Clock *clock;
        int ms;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept {}
    };
    // co_await clock.delay(5000);
    [[nodiscard]] DelayAwaiter delay(int ms) { return DelayAwaiter{this, ms}; }

    // The installed clock; a SystemClock unless a test or the host set another.
    static Clock &instance();
    // Installs a clock (not owned). Passing nullptr restores the system clock.
    static void setInstance(Clock *clock);

protected:
    explicit Clock(QObject *parent = nullptr);

    virtual void schedule(const std::shared_ptr<clock_detail::TimerState> &state) = 0;
    virtual void unschedule(clock_detail::TimerState &state) = 0;

    // Called by implementations when a timer is due; re-arms repeating timers.
    void fire(const std::shared_ptr<clock_detail::TimerState> &state);

private:
    friend class ClockTimer;
    ClockTimer start(int ms, bool repeat, const QObject *context, std::function<void()> fn);
};

namespace clock_detail {
struct TimerState
{
    Clock *clock = nullptr;
    std::function<void()> fn;
    QPointer<const QObject> context;
    bool hasContext = false;
    bool active = true;
    bool repeat = false;
    int intervalMs = 0;
    qint64 dueMs = 0;      // for clocks that keep their own queue
    quint64 sequence = 0;  // insertion order among timers due at once
    QMetaObject::Connection contextGone;
    void *backend = nullptr;  // implementation data (a QTimer for the system clock)
};
}  // namespace clock_detail

// The real clock: system time and QTimer.
class SystemClock final : public Clock
{
    Q_OBJECT
public:
    explicit SystemClock(QObject *parent = nullptr);
    ~SystemClock() override;

    [[nodiscard]] QDateTime now() const override;
    [[nodiscard]] qint64 monotonicMs() const override;

protected:
    void schedule(const std::shared_ptr<clock_detail::TimerState> &state) override;
    void unschedule(clock_detail::TimerState &state) override;
};
