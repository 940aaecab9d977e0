#include "ui/input_settle.h"

#include "base/clock.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

struct SettleHold
{
    QPointer<QWidget> widget;
    // Holds are times of one clock; one made on another clock (a test's
    // earlier one) means nothing now.
    const Clock *clock = nullptr;
    qint64 untilMs = 0;
};

std::vector<SettleHold> &settleHolds()
{
    static std::vector<SettleHold> holds;
    return holds;
}

// Drops the holds that ran out, whose widget went or whose clock is not the
// one that runs now.
void settlePrune()
{
    const Clock *clock = &Clock::instance();
    const qint64 now = clock->monotonicMs();
    auto &holds = settleHolds();
    holds.erase(std::remove_if(holds.begin(), holds.end(),
                               [&](const SettleHold &h) { return !h.widget || h.clock != clock || h.untilMs <= now; }),
                holds.end());
}

bool settleCovers(const SettleHold &hold, const QWidget *widget)
{
    return hold.widget == widget || hold.widget->isAncestorOf(widget);
}

bool settleIsActivationKey(const QKeyEvent &key, const QWidget *receiver)
{
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    case Qt::Key_Space:
        // A space typed into a text field is text, not a press.
        return !receiver->testAttribute(Qt::WA_InputMethodEnabled);
    default:
        return false;
    }
}

class SettleFilter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return refusePress(widget, static_cast<QMouseEvent *>(event)->button());
        case QEvent::MouseButtonRelease:
            return refuseRelease(static_cast<QMouseEvent *>(event)->button());
        case QEvent::KeyPress:
            return refuseKey(widget, *static_cast<QKeyEvent *>(event));
        case QEvent::KeyRelease:
            return refuseKeyRelease(*static_cast<QKeyEvent *>(event));
        default:
            return false;
        }
    }

private:
    bool refusePress(QWidget *widget, Qt::MouseButton button)
    {
        if (!InputSettle::refuses(widget)) {
            m_refusedButtons &= ~button;  // a press taken starts afresh
            return false;
        }
        m_refusedButtons |= button;
        return true;
    }

    // The release of a refused press goes with it, wherever it lands.
    bool refuseRelease(Qt::MouseButton button)
    {
        if (!(m_refusedButtons & button))
            return false;
        m_refusedButtons &= ~button;
        return true;
    }

    bool refuseKey(QWidget *widget, const QKeyEvent &key)
    {
        if (m_refusedKeys.contains(key.key()))
            return true;  // held down: its repeats go too
        if (key.isAutoRepeat() || !settleIsActivationKey(key, widget) || !InputSettle::refuses(widget))
            return false;
        m_refusedKeys.insert(key.key());
        return true;
    }

    bool refuseKeyRelease(const QKeyEvent &key)
    {
        if (!m_refusedKeys.contains(key.key()))
            return false;
        if (!key.isAutoRepeat())
            m_refusedKeys.remove(key.key());
        return true;
    }

    Qt::MouseButtons m_refusedButtons;
    QSet<int> m_refusedKeys;
};

}  // namespace

void InputSettle::install()
{
    static QPointer<QObject> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new SettleFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

void InputSettle::hold(QWidget *widget, int motionMs)
{
    if (!widget)
        return;
    settlePrune();
    const Clock *clock = &Clock::instance();
    const qint64 until = clock->monotonicMs() + std::max(motionMs, 0) + kSettleMs;
    auto &holds = settleHolds();
    const auto found = std::find_if(holds.begin(), holds.end(),
                                    [widget](const SettleHold &h) { return h.widget == widget; });
    if (found != holds.end())
        found->untilMs = std::max(found->untilMs, until);
    else
        holds.push_back({widget, clock, until});
}

bool InputSettle::isHeld(const QWidget *widget)
{
    if (!widget)
        return false;
    settlePrune();
    const auto &holds = settleHolds();
    return std::any_of(holds.begin(), holds.end(), [widget](const SettleHold &h) { return settleCovers(h, widget); });
}

bool InputSettle::refuses(const QWidget *widget)
{
    if (!isHeld(widget))
        return false;
    const qint64 until = Clock::instance().monotonicMs() + kSettleMs;
    for (SettleHold &h : settleHolds()) {
        if (settleCovers(h, widget))
            h.untilMs = std::max(h.untilMs, until);
    }
    return true;
}
