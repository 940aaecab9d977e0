#pragma once

#include "widgets/kid_icon.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;

// Paints one drawn icon in a single colour into a square box whose side is
// 1.15 × the icon's nominal size. Every icon is a handful of lines, arcs,
// polygons and curves laid out as fractions of that side, so the set scales
// from 10 to 64 without picture files.
class IconPainter
{
public:
    IconPainter(KI icon, QColor color);

    [[nodiscard]] KI icon() const { return m_icon; }
    [[nodiscard]] QColor color() const { return m_color; }

    // Paints into the square (0, 0)–(side, side) of the painter's coordinates.
    void paint(QPainter &painter, qreal side) const;
    // A new painter needs to repaint only when it shows something else.
    [[nodiscard]] bool shouldRepaint(const IconPainter &old) const;

    // A closed ten-point star about center, point 0 straight up, even points on
    // the outer and odd points on the inner radius.
    [[nodiscard]] static QPainterPath star(QPointF center, qreal outer, qreal inner);

private:
    KI m_icon;
    QColor m_color;
};
