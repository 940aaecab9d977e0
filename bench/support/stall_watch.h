#pragma once

// The UI thread's waits, as the responsiveness benchmark measures them in the
// application (bench_probe) and in the bare window alike: a worker posts a
// stamped event every 2 ms and the UI thread measures how long each one
// waited. A wait is a stall of the UI thread (the timer's own grain aside);
// waits over a frame count as blocked time, each stretch once.
#include <QElapsedTimer>
#include <QObject>

#include <atomic>

class QThread;

namespace Bench {

class StallWatch : public QObject
{
public:
    // Times come from `clock` (started, and outliving the watch). With trace,
    // each wait over a frame is listed on standard error.
    explicit StallWatch(const QElapsedTimer &clock, bool trace = false);
    ~StallWatch() override;
    StallWatch(const StallWatch &) = delete;
    StallWatch &operator=(const StallWatch &) = delete;

    // The longest wait and the time blocked in all, in ms.
    [[nodiscard]] double longest() const { return m_longest; }
    [[nodiscard]] double blocked() const { return m_blocked; }

protected:
    bool event(QEvent *event) override;

private:
    [[nodiscard]] double nowMs() const;

    const QElapsedTimer &m_clock;
    const bool m_trace;
    QThread *m_thread;
    std::atomic<bool> m_running{true};
    double m_longest = 0;
    double m_blocked = 0;
    double m_coveredUntil = 0;
};

}  // namespace Bench
