/*
 * Turns a gradient described by alignments and fractions into a Qt brush for a concrete box. The
 * factory functions store their arguments as given; clamping and conversion wait until brush,
 * which places the points with pointAt and takes its colours from qtStops. Both kinds share
 * m_begin, the start of a linear gradient and the centre of a radial one.
 */
#include "gradient.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

QGradient::Spread spreadOf(Gradient::Tile tile)
{
    switch (tile) {
    case Gradient::Tile::Repeated:
        return QGradient::RepeatSpread;
    case Gradient::Tile::Mirror:
        return QGradient::ReflectSpread;
    case Gradient::Tile::Clamp:
        break;
    }
    return QGradient::PadSpread;
}

}  // namespace

Gradient Gradient::linear(QList<QColor> colors, QList<qreal> stops, QPointF begin, QPointF end, Tile tile)
{
    Gradient g;
    g.m_kind = Kind::Linear;
    g.m_colors = std::move(colors);
    g.m_stops = std::move(stops);
    g.m_begin = begin;
    g.m_end = end;
    g.m_tile = tile;
    return g;
}

Gradient Gradient::vertical(const QColor &top, const QColor &bottom)
{
    return linear({top, bottom});
}

Gradient Gradient::radial(QList<QColor> colors, QList<qreal> stops, QPointF center, qreal radius, Tile tile)
{
    Gradient g;
    g.m_kind = Kind::Radial;
    g.m_colors = std::move(colors);
    g.m_stops = std::move(stops);
    g.m_begin = center;
    g.m_radius = radius;
    g.m_tile = tile;
    return g;
}

QPointF Gradient::pointAt(const QRectF &rect, QPointF alignment)
{
    // Alignments beyond -1 and 1 are allowed and give points outside the box.
    return {rect.center().x() + alignment.x() * rect.width() / 2.0,
            rect.center().y() + alignment.y() * rect.height() / 2.0};
}

QGradientStops Gradient::qtStops() const
{
    QGradientStops out;
    const qsizetype n = m_colors.size();
    if (n == 0)
        return out;
    if (n == 1) {
        out.append({0.0, m_colors.first()});
        out.append({1.0, m_colors.first()});
        return out;
    }
    // Stops count only if there is one per colour; otherwise they are ignored, and three colours
    // land at 0, 0.5 and 1.
    const bool given = m_stops.size() == n;
    qreal previous = -1.0;
    for (qsizetype i = 0; i < n; ++i) {
        qreal pos = given ? std::clamp(m_stops.at(i), 0.0, 1.0) : qreal(i) / qreal(n - 1);
        // Also catches stops that run backwards: 0.6 followed by 0.2 puts the second a hair above
        // 0.6, so positions keep rising.
        if (pos <= previous) {
            if (previous < 1.0) {
                pos = std::nextafter(previous, 2.0);
            } else {
                // Two stops at the very end: move the earlier one back a hair
                // instead, so the last colour still owns position 1.
                out.last().first = std::nextafter(out.last().first, -1.0);
                pos = 1.0;
            }
        }
        out.append({pos, m_colors.at(i)});
        previous = pos;
    }
    return out;
}

QBrush Gradient::brush(const QRectF &rect) const
{
    if (m_colors.isEmpty())
        return {};
    if (m_kind == Kind::Radial) {
        const QPointF c = pointAt(rect, m_begin);
        // A 200 by 80 box with radius 0.5 gives 40. The floor keeps the radius positive when the
        // box is empty.
        const qreal r = std::max<qreal>(m_radius * std::min(rect.width(), rect.height()), 1e-6);
        QRadialGradient g(c, r);
        g.setStops(qtStops());
        g.setSpread(spreadOf(m_tile));
        return QBrush(g);
    }
    QPointF a = pointAt(rect, m_begin);
    QPointF b = pointAt(rect, m_end);
    // A box without height puts both ends of a vertical gradient on one point; the tiny shift
    // gives the line a direction.
    if (a == b)
        b = a + QPointF(0, 1e-6);
    QLinearGradient g(a, b);
    g.setStops(qtStops());
    g.setSpread(spreadOf(m_tile));
    return QBrush(g);
}
