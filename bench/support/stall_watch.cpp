/*
 * Measures how long posted events wait before a thread handles them. A timer on a worker thread
 * posts events stamped with their send time, and event() compares each stamp with the time of
 * arrival on the thread the watch lives in. The totals are updated there alone.
 */
#include "stall_watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr QEvent::Type kStallPing = QEvent::Type(QEvent::User + 731);
constexpr int kStallPingMs = 2;
constexpr double kStallFrameMs = 16;

struct StallPing : QEvent
{
    explicit StallPing(double at)
        : QEvent(kStallPing)
        , sent(at)
    {}
    double sent;
};

}  // namespace

namespace Bench {

StallWatch::StallWatch(const QElapsedTimer &clock, bool trace)
    : m_clock(clock)
    , m_trace(trace)
    , m_thread(new QThread)
{
    auto *timer = new QTimer;
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(kStallPingMs);
    timer->moveToThread(m_thread);
    // With the timer as context the lambda runs on the worker, so pings go out even while the
    // watched thread is blocked.
    QObject::connect(timer, &QTimer::timeout, timer, [this] {
        if (m_running.load())
            QCoreApplication::postEvent(this, new StallPing(nowMs()), Qt::HighEventPriority);
    });
    QObject::connect(m_thread, &QThread::started, timer, qOverload<>(&QTimer::start));
    QObject::connect(m_thread, &QThread::finished, timer, &QObject::deleteLater);
    m_thread->start();
}

StallWatch::~StallWatch()
{
    m_running = false;
    m_thread->quit();
    // The timer's lambda uses this object, so the worker must have ended before the members go.
    m_thread->wait();
    delete m_thread;
}

double StallWatch::nowMs() const
{
    return double(m_clock.nsecsElapsed()) / 1e6;
}

bool StallWatch::event(QEvent *event)
{
    if (event->type() != kStallPing)
        return QObject::event(event);
    const double sent = static_cast<StallPing *>(event)->sent;
    const double now = nowMs();
    const double wait = now - sent;
    m_longest = std::max(m_longest, wait);
    if (wait > kStallFrameMs) {
        if (m_trace)
            std::fprintf(stderr, "stall at %.0f: %.1f ms\n", sent, wait);
        // Pings sent at 100 and 102 and both handled at 150 add 50, then 0: the first already
        // covered up to 150.
        m_blocked += std::max(0.0, now - std::max(sent, m_coveredUntil));
        m_coveredUntil = now;
    }
    return true;
}

}  // namespace Bench
