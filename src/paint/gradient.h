#pragma once

#include <QBrush>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

// A gradient described relative to the box it fills, so one value serves every
// size of a widget. Positions are alignments: (-1, -1) is the box's top-left
// corner, (0, 0) its centre, (1, 1) its bottom-right corner.
//
// Stops may repeat a position to make a hard edge (0, 0.5, 0.5, 1 gives two flat
// bands). Without stops the colours are spread evenly from 0 to 1.
class Gradient
{
public:
    enum class Kind { Linear, Radial };
    // Clamp extends the end colours, Repeated tiles the pattern, Mirror tiles it
    // reflected.
    enum class Tile { Clamp, Repeated, Mirror };

    Gradient() = default;

    // From begin to end; the default runs from top centre to bottom centre.
    static Gradient linear(QList<QColor> colors, QList<qreal> stops = {}, QPointF begin = {0, -1}, QPointF end = {0, 1},
                           Tile tile = Tile::Clamp);
    // Top to bottom, the most common look of the kit.
    static Gradient vertical(const QColor &top, const QColor &bottom);
    // From the centre outwards; radius is a fraction of the box's shorter side.
    static Gradient radial(QList<QColor> colors, QList<qreal> stops = {}, QPointF center = {0, 0}, qreal radius = 0.5,
                           Tile tile = Tile::Clamp);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QList<QColor> &colors() const { return m_colors; }
    [[nodiscard]] const QList<qreal> &stops() const { return m_stops; }
    [[nodiscard]] QPointF begin() const { return m_begin; }
    [[nodiscard]] QPointF end() const { return m_end; }
    [[nodiscard]] QPointF center() const { return m_begin; }
    [[nodiscard]] qreal radius() const { return m_radius; }
    [[nodiscard]] Tile tile() const { return m_tile; }
    [[nodiscard]] bool isValid() const { return !m_colors.isEmpty(); }

    // The brush that paints this gradient over rect.
    [[nodiscard]] QBrush brush(const QRectF &rect) const;
    // The colour stops as Qt takes them: hard edges become two stops a hair
    // apart, because QGradient keeps only the last colour set at a position.
    [[nodiscard]] QGradientStops qtStops() const;

    // The point of rect at an alignment.
    [[nodiscard]] static QPointF pointAt(const QRectF &rect, QPointF alignment);

    bool operator==(const Gradient &other) const = default;

private:
    Kind m_kind = Kind::Linear;
    QList<QColor> m_colors;
    QList<qreal> m_stops;
    QPointF m_begin{0, -1};
    QPointF m_end{0, 1};
    qreal m_radius = 0.5;
    Tile m_tile = Tile::Clamp;
};
