/*
 * Turns the left-button events of one widget into press, cancel and tap signals, as an event
 * filter on it. A press sets the pressed state, which ends either in a tap on release or in a
 * cancel. Every change of that state goes through setPressed(), so pressedChanged() comes before
 * tapped() or cancelled().
 */
#include "ui/tap_handler.h"

#include <QMouseEvent>
#include <QWidget>

TapHandler::TapHandler(QWidget *target, std::function<void()> onTap)
    : QObject(target)
    , m_target(target)
    , m_onTap(std::move(onTap))
{
    target->installEventFilter(this);
}

void TapHandler::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    if (!enabled)
        cancel();
    m_enabled = enabled;
}

void TapHandler::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    emit pressedChanged(pressed);
}

void TapHandler::cancel()
{
    if (!m_pressed)
        return;
    setPressed(false);
    emit cancelled();
}

bool TapHandler::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_target)
        return false;
    switch (event->type()) {
    // The release may never reach the target after one of these, so the press ends here; the
    // target still gets the event.
    case QEvent::Hide:
    case QEvent::EnabledChange:
    case QEvent::WindowDeactivate:
        cancel();
        return false;
    default:
        break;
    }
    if (!m_enabled)
        return false;
    switch (event->type()) {
    // Qt sends the second press of a quick pair as a double click; without this case the second
    // tap would be lost.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_downAt = mouse->position();
        setPressed(true);
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The distance is a straight line: 12 across and 13 down is about 17.7 and stays pressed,
        // 13 and 13 is about 18.4 and cancels.
        if (m_pressed && QLineF(m_downAt, mouse->position()).length() > kDefaultSlop)
            cancel();
        return m_pressed;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !m_pressed)
            return false;
        setPressed(false);
        emit tapped();
        if (m_onTap) {
            auto onTap = m_onTap;  // the callback may replace or delete us
            onTap();
        }
        return true;
    }
    default:
        return false;
    }
}
