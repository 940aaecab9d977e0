#include "ui/frame_ticker.h"

#include <vector>

FrameTicker &FrameTicker::instance()
{
    static FrameTicker *ticker = new FrameTicker;
    return *ticker;
}

quint64 FrameTicker::subscribe(const QObject *context, Callback callback)
{
    const quint64 id = m_nextId++;
    m_subscribers[id] = Subscriber{context, context != nullptr, std::move(callback)};
    ensureRunning();
    return id;
}

void FrameTicker::unsubscribe(quint64 id)
{
    m_subscribers.erase(id);
    if (m_subscribers.empty()) {
        m_timer.cancel();
        m_timerClock = nullptr;
    }
}

bool FrameTicker::isActive() const
{
    return m_timer.isActive() && m_timerClock == &Clock::instance();
}

void FrameTicker::ensureRunning()
{
    // A test may have installed another clock since the timer started; the
    // old clock's timer then never fires again, so start over on the new one.
    if (isActive())
        return;
    m_timer.cancel();
    m_timerClock = &Clock::instance();
    m_timer = m_timerClock->repeating(kFrameMs, this, [this] { tick(); });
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
        if (it->second.hasContext && !it->second.context) {
            m_subscribers.erase(it);
            continue;
        }
        Callback cb = it->second.callback;
        cb(now);
    }
    if (m_subscribers.empty()) {
        m_timer.cancel();
        m_timerClock = nullptr;
    }
}
