#include "ui/frame_ticker.h"

#include <algorithm>
#include <vector>

namespace {
// A tick this close before a subscriber's grid point runs it: the timer's
// own jitter must not push a step to the next tick.
constexpr qint64 kFrameTickerSlackMs = FrameTicker::kFrameMs / 2;

qint64 frameTickerNextGridPoint(qint64 now, int everyMs)
{
    return (now / everyMs + 1) * everyMs;
}
}  // namespace

FrameTicker &FrameTicker::instance()
{
    static FrameTicker *ticker = new FrameTicker;
    return *ticker;
}

quint64 FrameTicker::subscribe(const QObject *context, Callback callback, int everyMs)
{
    const quint64 id = m_nextId++;
    const int every = everyMs > kFrameMs ? everyMs : 0;
    const qint64 now = Clock::instance().monotonicMs();
    m_subscribers[id] = Subscriber{context, context != nullptr, std::move(callback), every,
                                   every ? frameTickerNextGridPoint(now, every) : 0};
    ensureRunning();
    return id;
}

void FrameTicker::unsubscribe(quint64 id)
{
    m_subscribers.erase(id);
    stopIfIdle();
}

void FrameTicker::stopIfIdle()
{
    if (m_subscribers.empty()) {
        m_timer.cancel();
        m_timerClock = nullptr;
        m_timerMs = 0;
    } else if (wantedIntervalMs() != m_timerMs) {
        ensureRunning();  // the fast subscribers left: tick less often
    }
}

int FrameTicker::wantedIntervalMs() const
{
    int wanted = 0;
    for (const auto &[id, sub] : m_subscribers) {
        const int every = sub.everyMs ? sub.everyMs : kFrameMs;
        wanted = wanted ? std::min(wanted, every) : every;
    }
    return wanted ? wanted : kFrameMs;
}

QList<const QObject *> FrameTicker::subscriberContexts() const
{
    QList<const QObject *> out;
    for (const auto &[id, sub] : m_subscribers) {
        if (sub.context)
            out << sub.context.data();
    }
    return out;
}

bool FrameTicker::isActive() const
{
    return m_timer.isActive() && m_timerClock == &Clock::instance();
}

void FrameTicker::ensureRunning()
{
    // A test may have installed another clock since the timer started; the
    // old clock's timer then never fires again, so start over on the new one.
    const int wanted = wantedIntervalMs();
    if (isActive() && wanted == m_timerMs)
        return;
    m_timer.cancel();
    m_timerClock = &Clock::instance();
    m_timerMs = wanted;
    m_timer = m_timerClock->repeating(wanted, this, [this] { tick(); });
}

void FrameTicker::tick()
{
    const qint64 now = Clock::instance().monotonicMs();
    // Callbacks may subscribe or unsubscribe; run over a snapshot of ids.
    std::vector<quint64> ids;
    ids.reserve(m_subscribers.size());
    for (const auto &[id, sub] : m_subscribers)
        ids.push_back(id);
    for (quint64 id : ids) {
        auto it = m_subscribers.find(id);
        if (it == m_subscribers.end())
            continue;
        Subscriber &sub = it->second;
        if (sub.hasContext && !sub.context) {
            m_subscribers.erase(it);
            continue;
        }
        if (sub.everyMs) {
            if (now + kFrameTickerSlackMs < sub.dueMs)
                continue;
            sub.dueMs = frameTickerNextGridPoint(now + kFrameTickerSlackMs, sub.everyMs);
        }
        Callback cb = sub.callback;
        cb(now);
    }
    stopIfIdle();
}
