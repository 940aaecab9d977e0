/*
 * Drives a value between 0 and 1 from clock time instead of adding up frame steps. Each start
 * first cancels the current run, then records a start time and start value and subscribes to the
 * frame ticker; tick() and value() both derive the value from these through valueAt(). A run ends
 * in finishRun() on reaching its target or in cancelRunning() on interruption. While a run is
 * under way m_value holds only the last tick's value, so it must be frozen by cancelRunning()
 * before it is used as a starting point.
 */
#include "ui/animation_controller.h"

#include "base/clock.h"
#include "ui/frame_ticker.h"
#include "ui/media_scope.h"

#include <cmath>

AnimationController::AnimationController(QObject *owner, int durationMs, int reverseDurationMs)
    : QObject(owner)
    , m_durationMs(std::max(durationMs, 0))
    , m_reverseDurationMs(reverseDurationMs)
{}

AnimationController::~AnimationController()
{
    // Unsubscribes directly instead of calling cancelRunning(), which would emit ended(). The
    // ticker's callback captures this, so it must not outlive the controller.
    unsubscribe();
}

double AnimationController::value() const
{
    if (!m_running)
        return m_value;
    return valueAt(Clock::instance().monotonicMs());
}

double AnimationController::valueAt(qint64 now) const
{
    const double elapsed = double(now - m_startMs);
    if (m_repeat) {
        // Repeats read the durations live, so setDuration() can make them 0 in mid-run; the floor
        // of 1 ms avoids a division by zero.
        const double fwd = std::max(1.0, double(m_durationMs));
        if (!m_repeatReverse) {
            // m_from is the starting phase of the first lap.
            return std::fmod(m_from + elapsed / fwd, 1.0);
        }
        const double back = std::max(1.0, double(reverseDurationMs()));
        const double cycle = fwd + back;
        // Position in ms within one there-and-back cycle. With 1000 ms forward, 500 ms back,
        // m_from 0.5 and 700 ms elapsed, pos is 1200, which is 200 ms into the way back: 1 -
        // 200/500 = 0.6.
        const double pos = std::fmod(m_from * fwd + elapsed, cycle);
        return pos <= fwd ? pos / fwd : 1.0 - (pos - fwd) / back;
    }
    if (m_runMs <= 0.0)
        return m_to;
    const double p = std::clamp(elapsed / m_runMs, 0.0, 1.0);
    return m_from + (m_to - m_from) * m_runCurve.transform(p);
}

bool AnimationController::wouldJump() const
{
    return !m_alwaysRun && MediaScope::reduceMotionFor(this);
}

void AnimationController::setStatus(Status status)
{
    // Recorded before the early return, since finishRun() and setValue() later pick their status
    // from the last direction.
    if (status == Status::forward || status == Status::reverse)
        m_lastDirection = status;
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged(status);
}

void AnimationController::subscribe()
{
    if (m_tickerId)
        return;
    // The interval is handed over only here, so a new one waits for the next subscription.
    m_tickerId = FrameTicker::instance().subscribe(
        this, [this](qint64 now) { tick(now); }, m_frameIntervalMs);
}

void AnimationController::unsubscribe()
{
    if (!m_tickerId)
        return;
    FrameTicker::instance().unsubscribe(m_tickerId);
    m_tickerId = 0;
}

void AnimationController::cancelRunning()
{
    if (!m_running)
        return;
    // Must come before m_running is cleared: value() reads the clock only while running. The
    // status stays as it was, so a stopped run still reports its direction.
    m_value = value();
    m_running = false;
    m_repeat = false;
    m_curveDirection.reset();
    unsubscribe();
    emit ended(End::cancelled);
}

void AnimationController::finishRun(End end, bool notifyValue)
{
    // State is cleared before the first signal, so listeners already see isAnimating() as false.
    m_running = false;
    m_repeat = false;
    m_curveDirection.reset();
    unsubscribe();
    if (notifyValue && m_value != m_lastEmitted) {
        m_lastEmitted = m_value;
        emit valueChanged(m_value);
    }
    // Direction decides, not the value: animateTo() from 0.8 down to 0.5 ends dismissed.
    setStatus(m_lastDirection == Status::reverse ? Status::dismissed : Status::completed);
    emit ended(end);
}

void AnimationController::startRun(double target, double durationMs, Curve curve, Status direction)
{
    cancelRunning();
    target = std::clamp(target, 0.0, 1.0);
    m_lastDirection = direction;
    // Having no distance to cover also counts as a jump, so the run completes at once without the
    // ticker.
    if (durationMs <= 0.0 || wouldJump() || target == m_value) {
        m_value = target;
        // A jump still passes through the running status, as a one-frame run would.
        setStatus(direction);
        finishRun(End::completed, true);
        return;
    }
    m_from = m_value;
    m_to = target;
    m_runMs = durationMs;
    m_runCurve = std::move(curve);
    m_startMs = Clock::instance().monotonicMs();
    m_running = true;
    m_curveDirection = direction;
    setStatus(direction);
    subscribe();
}

void AnimationController::forward(std::optional<double> from)
{
    cancelRunning();
    if (from)
        m_value = std::clamp(*from, 0.0, 1.0);
    // Only the remaining share of the duration is used: from 0.25 with 1000 ms the run takes 750
    // ms.
    startRun(1.0, m_durationMs * (1.0 - m_value), Curve(), Status::forward);
}

void AnimationController::reverse(std::optional<double> from)
{
    cancelRunning();
    if (from)
        m_value = std::clamp(*from, 0.0, 1.0);
    startRun(0.0, reverseDurationMs() * m_value, Curve(), Status::reverse);
}

void AnimationController::animateTo(double target, int durationMs, Curve curve)
{
    cancelRunning();
    target = std::clamp(target, 0.0, 1.0);
    const double ms = durationMs >= 0 ? double(durationMs) : m_durationMs * std::abs(target - m_value);
    startRun(target, ms, std::move(curve), target >= m_value ? Status::forward : Status::reverse);
}

void AnimationController::repeat(bool reverse)
{
    cancelRunning();
    // The earlier run is already cancelled here, so under reduced motion the value rests where it
    // was.
    if (wouldJump() || m_durationMs <= 0)
        return;
    m_repeat = true;
    m_repeatReverse = reverse;
    m_from = m_value;
    m_startMs = Clock::instance().monotonicMs();
    m_running = true;
    m_curveDirection = Status::forward;
    setStatus(Status::forward);
    subscribe();
}

void AnimationController::stop()
{
    cancelRunning();
}

void AnimationController::setValue(double value)
{
    cancelRunning();
    value = std::clamp(value, 0.0, 1.0);
    m_value = value;
    if (value != m_lastEmitted) {
        m_lastEmitted = value;
        emit valueChanged(value);
    }
    if (value == 0.0)
        setStatus(Status::dismissed);
    else if (value == 1.0)
        setStatus(Status::completed);
    else
        setStatus(m_lastDirection);
}

void AnimationController::tick(qint64 now)
{
    if (!m_running)
        return;
    const double v = valueAt(now);
    // The end is judged by elapsed time, and the exact target is stored so that rounding cannot
    // leave the value short.
    if (!m_repeat && now - m_startMs >= m_runMs) {
        m_value = m_to;
        finishRun(End::completed, true);
        return;
    }
    m_value = v;
    if (v != m_lastEmitted) {
        m_lastEmitted = v;
        emit valueChanged(v);
    }
}

double AnimationController::curved(const Curve &curve, std::optional<Curve> reverseCurve) const
{
    const double v = value();
    // Without a run the status decides: one stopped on the way down keeps the reverse curve, while
    // a finished one is dismissed and uses the forward curve.
    const bool useReverse = reverseCurve
                            && (m_curveDirection ? *m_curveDirection == Status::reverse : m_status == Status::reverse);
    return useReverse ? reverseCurve->transform(v) : curve.transform(v);
}

double AnimationController::interval(double begin, double end, const Curve &curve) const
{
    return Curve::interval(begin, end, curve).transform(value());
}
