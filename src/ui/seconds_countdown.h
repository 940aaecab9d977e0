#pragma once

#include "base/clock.h"

#include <QObject>

#include <functional>

// A wait counted down in whole seconds on the project clock, such as the
// time before another text-message code may be asked for. Only one count runs
// at a time: start() while counting begins again from the new value instead
// of adding a second count. onChange runs after every change of remaining()
// (the start, each second, a stop). The count ends with its owner.
class SecondsCountdown : public QObject
{
    Q_OBJECT
public:
    explicit SecondsCountdown(std::function<void()> onChange, QObject *parent = nullptr);
    ~SecondsCountdown() override;

    void start(int seconds);
    void stop();
    [[nodiscard]] int remaining() const { return m_remaining; }
    [[nodiscard]] bool running() const { return m_remaining > 0; }

private:
    void tick();

    std::function<void()> m_onChange;
    ClockTimer m_timer;
    int m_remaining = 0;
};
