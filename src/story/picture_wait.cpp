#include "story/picture_wait_p.h"

#include "platform/clock.h"
#include "core/media_cache.h"

#include <QCoro/QCoroSignal>

QCoro::Task<> PictureWait::atMost(QString url, int ms)
{
    auto wait = std::make_shared<PictureWait>();
    fetch(std::move(url), wait);
    if (wait->m_done)
        co_return;
    ClockTimer timer = Clock::instance().singleShot(ms, wait.get(), [raw = wait.get()] { raw->settle(); });
    co_await qCoro(wait.get(), &PictureWait::settled);
    timer.cancel();
}

QCoro::Task<> PictureWait::fetch(QString url, std::shared_ptr<PictureWait> wait)
{
    try {
        auto fetched = MediaCache::fetch(std::move(url));
        co_await std::move(fetched);
    } catch (...) {
        // The cache answers none on failure; anything else must not escape a
        // task nobody awaits. The picture is loaded again when shown.
    }
    wait->settle();
}

void PictureWait::settle()
{
    if (m_done)
        return;
    m_done = true;
    emit settled();
}
