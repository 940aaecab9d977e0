#pragma once

#include "ui/curve.h"

#include <QObject>

#include <algorithm>
#include <optional>

// A value that runs between 0 and 1 on the frame ticker (and so on the
// project clock). Durations are in milliseconds; a run from a value part way
// takes the matching part of the duration.
//
// Ends: every run (forward, reverse, animateTo) ends exactly once, with
// ended(End::completed) when it reaches its target, or ended(End::cancelled)
// when stop(), setValue(), reset() or a new run interrupts it. A repeat ends
// only by cancellation. Signal order at the end of a run: valueChanged,
// statusChanged, ended. Nothing is emitted from the destructor.
//
// Reduce motion: unless alwaysRun is set, a run started while the owner's
// media (MediaScope::reduceMotionFor(owner)) asks for reduced motion jumps to
// its target and completes at once, and repeat() does nothing. A duration of
// 0 always jumps.
//
// value() is computed from the clock when read, so it is exact between
// frames; listeners hear valueChanged once per frame.
class AnimationController : public QObject
{
    Q_OBJECT
public:
    enum class Status { dismissed, forward, reverse, completed };
    Q_ENUM(Status)
    enum class End { completed, cancelled };
    Q_ENUM(End)

    // owner becomes the QObject parent; its widget ancestry decides reduce motion.
    // reverseDurationMs < 0 means "same as durationMs".
    explicit AnimationController(QObject *owner, int durationMs = 0, int reverseDurationMs = -1);
    ~AnimationController() override;

    [[nodiscard]] double value() const;
    // Stops any run (cancelled) and sets the value; status becomes dismissed
    // at 0, completed at 1, else keeps the last direction.
    void setValue(double value);

    [[nodiscard]] int durationMs() const { return m_durationMs; }
    void setDuration(int ms) { m_durationMs = std::max(ms, 0); }
    [[nodiscard]] int reverseDurationMs() const { return m_reverseDurationMs < 0 ? m_durationMs : m_reverseDurationMs; }
    void setReverseDuration(int ms) { m_reverseDurationMs = ms; }

    // Run towards 1 (from `from` when given). Status forward, then completed.
    void forward(std::optional<double> from = std::nullopt);
    // Run towards 0 (from `from` when given). Status reverse, then dismissed.
    void reverse(std::optional<double> from = std::nullopt);
    // Run to `target` over durationMs (default: the duration scaled by the
    // distance), shaped by `curve`. Ends completed or dismissed by direction.
    void animateTo(double target, int durationMs = -1, Curve curve = Curve());
    // Runs 0 → 1 over and over (from the current value); with reverse,
    // 0 → 1 → 0 using the reverse duration for the way back. Status forward.
    void repeat(bool reverse = false);
    // Stops where it is. A running animation ends cancelled.
    void stop();
    // stop() and setValue(0).
    void reset() { setValue(0.0); }

    [[nodiscard]] bool isAnimating() const { return m_running; }
    [[nodiscard]] bool isRepeating() const { return m_running && m_repeat; }
    [[nodiscard]] Status status() const { return m_status; }
    [[nodiscard]] bool isCompleted() const { return m_status == Status::completed; }
    [[nodiscard]] bool isDismissed() const { return m_status == Status::dismissed; }

    // Runs even under reduce motion (the short presses and colour changes).
    void setAlwaysRun(bool on) { m_alwaysRun = on; }
    // Steps once in each ms of the clock instead of on every frame: for a
    // slow ambient motion (a twinkle, a drift) that needs fewer frames than
    // the display gives. Applies from the next run. 0: every frame.
    void setFrameInterval(int ms) { m_frameIntervalMs = std::max(ms, 0); }
    [[nodiscard]] bool alwaysRun() const { return m_alwaysRun; }
    // True when a run started now would jump instead of animating.
    [[nodiscard]] bool wouldJump() const;

    // The value through `curve`, or through `reverseCurve` while a run that
    // started in reverse is under way (the curve is chosen when a run starts
    // and kept until it ends, so a direction change mid-way does not jump).
    [[nodiscard]] double curved(const Curve &curve, std::optional<Curve> reverseCurve = std::nullopt) const;
    // The value mapped from [begin, end] onto 0..1 and then through `curve`.
    [[nodiscard]] double interval(double begin, double end, const Curve &curve = Curve()) const;

signals:
    void valueChanged(double value);
    void statusChanged(AnimationController::Status status);
    void ended(AnimationController::End end);

private:
    void startRun(double target, double durationMs, Curve curve, Status direction);
    void finishRun(End end, bool notifyValue);
    void cancelRunning();
    void setStatus(Status status);
    void tick(qint64 now);
    [[nodiscard]] double valueAt(qint64 now) const;
    void subscribe();
    void unsubscribe();

    int m_durationMs = 0;
    int m_reverseDurationMs = -1;
    int m_frameIntervalMs = 0;
    bool m_alwaysRun = false;

    double m_value = 0.0;
    Status m_status = Status::dismissed;
    Status m_lastDirection = Status::forward;
    std::optional<Status> m_curveDirection;

    bool m_running = false;
    bool m_repeat = false;
    bool m_repeatReverse = false;
    double m_from = 0.0;
    double m_to = 1.0;
    double m_runMs = 0.0;
    qint64 m_startMs = 0;
    Curve m_runCurve;
    quint64 m_tickerId = 0;
    double m_lastEmitted = 0.0;
};
