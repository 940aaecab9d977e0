/*
 * Turns centres, sizes and colours into painted shapes. starPath and cloudPath only build
 * geometry, while most of the painting functions end in fillOutlined, which fills and strokes in
 * one call. Painting leaves the painter's state as it was found, so callers keep their own pen,
 * brush and transform. starField advances the generator it is handed, so the order in which a
 * picture uses that generator decides what appears.
 */
#include "paint_kit.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QtMath>

double Rng::next()
{
    // The state wraps modulo 2^32. Its low bits repeat with short periods, so only the top 24 are
    // used; the largest result is (2^24 - 1) / 2^24, just under 1.
    m_state = m_state * 1664525u + 1013904223u;
    return double(m_state >> 8) / double(1u << 24);
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

void fillOutlined(QPainter &p, const QPainterPath &path, const QColor &fill, double width, const QColor &ink)
{
    p.save();
    // A QPen of width 0 still draws a hairline in Qt, so "no outline" needs NoPen. The stroke is
    // centred on the path: width 5 puts 2.5 units outside the shape.
    if (width > 0)
        p.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    else
        p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path);
    p.restore();
}

void ellipseOutlined(QPainter &p, QPointF c, double rx, double ry, const QColor &fill, double width, const QColor &ink)
{
    QPainterPath path;
    path.addEllipse(c, rx, ry);
    fillOutlined(p, path, fill, width, ink);
}

void capsule(QPainter &p, QPointF a, QPointF b, double width, const QColor &fill, double rim, const QColor &ink)
{
    p.save();
    if (rim > 0) {
        // The ink goes underneath, wider by rim on both sides: width 8 with rim 4 lays 16 units of
        // ink below 8 of fill.
        p.setPen(QPen(ink, width + 2 * rim, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a, b);
    }
    p.setPen(QPen(fill, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(a, b);
    p.restore();
}

void softGlow(QPainter &p, QPointF c, double r, const QColor &color)
{
    QRadialGradient g(c, r);
    g.setColorAt(0, color);
    // Integer division: alpha 140 becomes 46 at this stop.
    g.setColorAt(0.45, withAlpha(color, color.alpha() / 3));
    g.setColorAt(1, withAlpha(color, 0));
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    p.restore();
}

QPainterPath starPath(QPointF c, double outer, double inner, int points, double rotation)
{
    QPainterPath path;
    for (int i = 0; i < points * 2; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        // The quarter turn puts the first tip at the top, since y grows downwards. Five points
        // give ten vertices, 36 degrees apart.
        const double a = rotation - M_PI / 2 + i * M_PI / points;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        i == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

void roundStar(QPainter &p, QPointF c, double r, const QColor &fill, double rim)
{
    const QPainterPath path = starPath(c, r, r * 0.48, 5);
    p.save();
    if (rim > 0) {
        // The stroke in the fill colour rounds the tips, so the ink pen must be wider still. With
        // r 16 and rim 3 the pens are 6.52 and 3.52, leaving 1.5 units of ink visible.
        p.setPen(QPen(kInk, rim + r * 0.22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(kInk);
        p.drawPath(path);
    }
    p.setPen(QPen(fill, r * 0.22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
    p.restore();
}

void twinkle(QPainter &p, QPointF c, double r, const QColor &color)
{
    QPainterPath path;
    const double k = r * 0.18;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c.x() + k, c.y() - k, c.x() + r, c.y());
    path.quadTo(c.x() + k, c.y() + k, c.x(), c.y() + r);
    path.quadTo(c.x() - k, c.y() + k, c.x() - r, c.y());
    path.quadTo(c.x() - k, c.y() - k, c.x(), c.y() - r);
    fillOutlined(p, path, color, 0);
}

QPainterPath cloudPath(QPointF c, double w, double h)
{
    QPainterPath path;
    // With the default odd-even rule the overlapping lumps would cut holes in each other.
    // simplified() then merges them into one contour, so an outlined cloud shows no inner edges.
    path.setFillRule(Qt::WindingFill);
    const double x0 = c.x() - w / 2;
    const double base = c.y() + h / 2;
    path.addRoundedRect(QRectF(x0, base - h * 0.45, w, h * 0.45), h * 0.22, h * 0.22);
    path.addEllipse(QPointF(x0 + w * 0.28, base - h * 0.45), w * 0.2, h * 0.42);
    path.addEllipse(QPointF(x0 + w * 0.55, base - h * 0.58), w * 0.24, h * 0.55);
    path.addEllipse(QPointF(x0 + w * 0.78, base - h * 0.4), w * 0.17, h * 0.36);
    return path.simplified();
}

void cloud(QPainter &p, QPointF c, double w, double h, const QColor &fill)
{
    fillOutlined(p, cloudPath(c, w, h), fill, 0);
}

void hills(QPainter &p, double width, double height, double y, double amplitude, double phase, const QColor &fill)
{
    QPainterPath path;
    path.moveTo(0, height + 2);
    path.lineTo(0, y + amplitude * std::sin(phase));
    const int humps = 3;
    for (int i = 0; i < humps; ++i) {
        const double x0 = width * i / humps;
        const double x1 = width * (i + 1) / humps;
        const double y1 = y + amplitude * std::sin(phase + (i + 1) * 2.1);
        // Lift stays between 0.9 and 1.7 times the amplitude.
        const double lift = amplitude * (1.3 + 0.4 * std::sin(phase * 3 + i));
        path.cubicTo(x0 + (x1 - x0) * 0.3, y - lift, x0 + (x1 - x0) * 0.7, y - lift, x1, y1);
    }
    path.lineTo(width, height + 2);
    path.closeSubpath();
    fillOutlined(p, path, fill, 0);
}

void moon(QPainter &p, QPointF c, double r, const QColor &fill, double cut)
{
    QPainterPath disc;
    disc.addEllipse(c, r, r);
    // A centred bite of 0.92 r would leave a thin ring, so cut 0 skips it.
    if (cut > 0) {
        QPainterPath bite;
        bite.addEllipse(c + QPointF(r * cut, -r * cut * 0.45), r * 0.92, r * 0.92);
        disc = disc.subtracted(bite);
    }
    fillOutlined(p, disc, fill, 0);
}

void starField(QPainter &p, const QRectF &area, int count, Rng &rng, const QColor &color, double maxSize)
{
    // Each star uses four random values in either branch; another draw would shift all later
    // stars.
    for (int i = 0; i < count; ++i) {
        const QPointF c(area.left() + rng.next() * area.width(), area.top() + rng.next() * area.height());
        const double size = maxSize * (0.3 + 0.7 * rng.next());
        QColor shade = color;
        shade.setAlphaF(float(color.alphaF() * (0.45 + 0.55 * rng.next())));
        if (i % 5 == 0) {
            softGlow(p, c, size * 2.2, withAlpha(color, 50));
            twinkle(p, c, size * 1.5, shade);
        } else {
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(shade);
            p.drawEllipse(c, size * 0.35, size * 0.35);
            p.restore();
        }
    }
}

void vertical(QPainter &p, const QRectF &rect, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(rect, g);
}
