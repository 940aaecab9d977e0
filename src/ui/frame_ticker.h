#pragma once

#include "base/clock.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

// The one animation clock of the application. Animations subscribe while
// they run and unsubscribe when they stop; the ticker keeps a single
// repeating Clock timer only while it has subscribers, so an idle
// application schedules nothing. Each tick passes Clock::monotonicMs().
// Subscribers whose context object is gone are dropped.
//
// A subscriber runs on every frame (kFrameMs), or, for a slow ambient motion
// that needs fewer frames, once in each everyMs: those of one interval run
// on the same frames, so their repaints come together, and while only such
// subscribers are left the timer itself runs at the shortest interval.
class FrameTicker : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;

    static FrameTicker &instance();

    using Callback = std::function<void(qint64 nowMs)>;
    // Returns an id for unsubscribe(); ids are never reused. everyMs at or
    // below kFrameMs means every frame.
    quint64 subscribe(const QObject *context, Callback callback, int everyMs = 0);
    void unsubscribe(quint64 id);

    // True while a frame timer is scheduled (there are subscribers).
    [[nodiscard]] bool isActive() const;
    // The timer's interval while active: kFrameMs, or longer while every
    // subscriber asks for fewer frames.
    [[nodiscard]] int intervalMs() const { return m_timerMs; }
    // The context objects of the subscribers (what keeps the clock running).
    [[nodiscard]] QList<const QObject *> subscriberContexts() const;

private:
    FrameTicker() = default;
    void ensureRunning();
    void stopIfIdle();
    void tick();
    [[nodiscard]] int wantedIntervalMs() const;

    struct Subscriber
    {
        QPointer<const QObject> context;
        bool hasContext = false;
        Callback callback;
        int everyMs = 0;   // 0: every frame
        qint64 dueMs = 0;  // the next grid point of everyMs to run at
    };
    std::map<quint64, Subscriber> m_subscribers;
    quint64 m_nextId = 1;
    ClockTimer m_timer;
    Clock *m_timerClock = nullptr;
    int m_timerMs = 0;
};
