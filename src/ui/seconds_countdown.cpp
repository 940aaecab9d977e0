/*
 * Counts whole seconds down with a single repeating timer. In each method the callback runs last,
 * when the count and the timer are already settled, so it reads the new value.
 */
#include "ui/seconds_countdown.h"

SecondsCountdown::SecondsCountdown(std::function<void()> onChange, QObject *parent)
    : QObject(parent)
    , m_onChange(std::move(onChange))
{}

SecondsCountdown::~SecondsCountdown()
{
    m_timer.cancel();
}

void SecondsCountdown::start(int seconds)
{
    m_timer.cancel();
    m_remaining = std::max(seconds, 0);
    if (m_remaining > 0)
        m_timer = Clock::instance().repeating(1000, this, [this] { tick(); });
    // Runs for a start at zero too, where no timer was made.
    if (m_onChange)
        m_onChange();
}

void SecondsCountdown::stop()
{
    m_timer.cancel();
    if (m_remaining == 0)
        return;
    m_remaining = 0;
    if (m_onChange)
        m_onChange();
}

void SecondsCountdown::tick()
{
    if (m_remaining <= 0) {
        m_timer.cancel();
        return;
    }
    --m_remaining;
    if (m_remaining == 0)
        m_timer.cancel();
    if (m_onChange)
        m_onChange();
}
