/*
 * Makes a whole widget act as one button for the classes derived from it. Taps, keys and the
 * accessibility action all end in runAction(), which calls what setAction() stored. Press and
 * focus changes only request a repaint, so a derived class has to call paintPressAndFocus() while
 * painting for them to show.
 */
#include "screens/parent/tap_area.h"

#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"

#include <QKeyEvent>
#include <QPainter>

TapArea::TapArea(QWidget *parent)
    : Widget(parent)
    , m_taps(new TapHandler(this, [this] { runAction(); }))
{
    setOverflow(QMargins(kReach, kReach, kReach, kReach));
    connect(m_taps, &TapHandler::pressedChanged, this, [this](bool pressed) {
        m_pressed = pressed;
        markNeedsPaint();
    });
}

void TapArea::setAction(std::function<void()> action, const QString &label)
{
    m_action = std::move(action);
    const bool tappable = bool(m_action);
    m_taps->setEnabled(tappable);
    // Focus by the keyboard only: a tap does not leave the ring behind.
    setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
    Semantics::set(this, Semantics::button(label, tappable, [this] { runAction(); }));
}

void TapArea::runAction()
{
    // The action may replace this part (a rebuild); it runs from a copy.
    if (auto action = m_action)
        action();
}

void TapArea::paintPressAndFocus(QPainter &painter, const QRectF &box, qreal radius) const
{
    // With kReach at 4 the edge lies 3 outside the box. The ring's pen is 2 wide and centred on
    // that edge, so it ends at 4, exactly the overflow set in the constructor.
    const QRectF around = box.adjusted(-kReach + 1, -kReach + 1, kReach - 1, kReach - 1);
    if (m_pressed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(T::withAlpha(T::kText, 0x14));
        painter.drawRoundedRect(around, radius, radius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(T::kAccent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(around, radius, radius);
    }
}

void TapArea::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Auto-repeat is left out, so holding a key runs the action once.
    if (!event->isAutoRepeat() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        runAction();
        return;
    }
    Widget::keyPressEvent(event);
}

void TapArea::focusInEvent(QFocusEvent *event)
{
    Widget::focusInEvent(event);
    markNeedsPaint();
}

void TapArea::focusOutEvent(QFocusEvent *event)
{
    Widget::focusOutEvent(event);
    markNeedsPaint();
}
