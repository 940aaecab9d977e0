#pragma once

#include <QColor>
#include <QObject>
#include <QRectF>

class AnimationController;
class QPainter;
class QWidget;

// The small turning ring a control shows while its work waits on the network:
// three quarters of a circle that turns once every kTurnMs, resting under
// reduce motion. A control owns one and tells it each build whether to turn.
class BusyArc
{
public:
    static constexpr int kTurnMs = 900;
    static constexpr qreal kStroke = 2.5;

    explicit BusyArc(QWidget *owner)
        : m_owner(owner)
    {}

    // Turns while busy (never under reduce motion); repaints the owner as it turns.
    void follow(bool busy, bool reduceMotion);
    [[nodiscard]] bool isTurning() const;
    // Paints the ring in the square box.
    void paint(QPainter &painter, const QRectF &box, const QColor &color) const;

private:
    QWidget *m_owner;
    AnimationController *m_turn = nullptr;  // made on the first busy state
};
