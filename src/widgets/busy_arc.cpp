/*
 * Runs a repeating animation while its owner is busy and draws a three-quarter ring whose start
 * angle follows the animation value.
 */
#include "widgets/busy_arc.h"

#include "ui/animation_controller.h"
#include "ui/widget.h"

#include <QPainter>
#include <QPen>

void BusyArc::follow(bool busy, bool reduceMotion)
{
    const bool turn = busy && !reduceMotion;
    if (turn && !m_turn) {
        m_turn = new AnimationController(m_owner, kTurnMs);
        QObject::connect(m_turn, &AnimationController::valueChanged, m_owner, [owner = m_owner] {
            if (auto *widget = qobject_cast<Widget *>(owner))
                widget->markNeedsPaint();
            else
                owner->update();
        });
    }
    // Acting just on a change lets follow() be called on each build without restarting the turn.
    if (m_turn && turn != m_turn->isAnimating()) {
        if (turn)
            m_turn->repeat();
        else
            m_turn->stop();
    }
}

bool BusyArc::isTurning() const
{
    return m_turn && m_turn->isAnimating();
}

void BusyArc::paint(QPainter &painter, const QRectF &box, const QColor &color) const
{
    const QRectF ring = box.adjusted(kStroke / 2, kStroke / 2, -kStroke / 2, -kStroke / 2);
    QPen pen(color, kStroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. The start is at
    // the top and moves clockwise: a value of 0.25 gives 0.
    const int start = 90 * 16 - int((m_turn ? m_turn->value() : 0.0) * 360 * 16);
    painter.drawArc(ring, start, 270 * 16);
    painter.restore();
}
