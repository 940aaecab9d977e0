#pragma once

#include "base/clock.h"

#include <QObject>
#include <QPointer>

#include <functional>

// A wait that is shown only once it lasts: set(true) when the work starts,
// set(false) when it ends; shown() turns true kShowAfterMs after the start
// (on the project clock) and false at the end, and onChange runs after each
// turn of shown(). A reply faster than the delay shows nothing. Work that
// overlaps counts as one wait until the last piece ends.
//
//     DelayedBusy m_saving{this, [this] { requestBuild(); }};
//     TaskGuard::launch(this, save(), {.busy = m_saving.callback()});
//     … build(): m_button->setProps({… .busy = m_saving.shown()});
class DelayedBusy
{
public:
    static constexpr int kShowAfterMs = 400;

    DelayedBusy(QObject *owner, std::function<void()> onChange)
        : m_owner(owner)
        , m_onChange(std::move(onChange))
    {}
    ~DelayedBusy() { m_timer.cancel(); }
    DelayedBusy(const DelayedBusy &) = delete;
    DelayedBusy &operator=(const DelayedBusy &) = delete;

    void set(bool busy)
    {
        if (busy) {
            if (++m_running > 1)
                return;
            m_timer.cancel();
            m_timer = Clock::instance().singleShot(kShowAfterMs, m_owner, [this] { show(true); });
            return;
        }
        if (m_running == 0 || --m_running > 0)
            return;
        m_timer.cancel();
        show(false);
    }
    [[nodiscard]] bool running() const { return m_running > 0; }
    [[nodiscard]] bool shown() const { return m_shown; }

    // The busy callback of TaskGuard's options. Safe after the owner is gone.
    [[nodiscard]] std::function<void(bool)> callback()
    {
        QPointer<QObject> owner(m_owner);
        return [this, owner](bool busy) {
            if (owner)
                set(busy);
        };
    }

private:
    void show(bool shown)
    {
        if (m_shown == shown)
            return;
        m_shown = shown;
        if (m_onChange)
            m_onChange();
    }

    QObject *m_owner;
    std::function<void()> m_onChange;
    ClockTimer m_timer;
    int m_running = 0;
    bool m_shown = false;
};
