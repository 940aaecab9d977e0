#pragma once

#include "base/clock.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

// The one animation clock of the application. Animations subscribe while
// they run and unsubscribe when they stop; the ticker keeps a single
// repeating Clock timer of kFrameMs only while it has subscribers, so an
// idle application schedules nothing. Each tick passes Clock::monotonicMs().
// Subscribers whose context object is gone are dropped.
class FrameTicker : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;

    static FrameTicker &instance();

    using Callback = std::function<void(qint64 nowMs)>;
    // Returns an id for unsubscribe(); ids are never reused.
    quint64 subscribe(const QObject *context, Callback callback);
    void unsubscribe(quint64 id);

    // True while a frame timer is scheduled (there are subscribers).
    [[nodiscard]] bool isActive() const;
    [[nodiscard]] int subscriberCount() const { return int(m_subscribers.size()); }

private:
    FrameTicker() = default;
    void ensureRunning();
    void tick();

    struct Subscriber
    {
        QPointer<const QObject> context;
        bool hasContext = false;
        Callback callback;
    };
    std::map<quint64, Subscriber> m_subscribers;
    quint64 m_nextId = 1;
    ClockTimer m_timer;
    Clock *m_timerClock = nullptr;
};
