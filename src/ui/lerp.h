#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Linear interpolation between two values at t (t may leave 0..1 for curves
// that overshoot). Colours blend their RGBA channels in sRGB, as the
// painted widgets expect; an overshooting t is clamped for colours only.
[[nodiscard]] inline double lerpValue(double a, double b, double t)
{
    return a + (b - a) * t;
}

[[nodiscard]] inline QPointF lerpValue(const QPointF &a, const QPointF &b, double t)
{
    return a + (b - a) * t;
}

[[nodiscard]] inline QSizeF lerpValue(const QSizeF &a, const QSizeF &b, double t)
{
    return a + (b - a) * t;
}

[[nodiscard]] inline QRectF lerpValue(const QRectF &a, const QRectF &b, double t)
{
    return QRectF(lerpValue(a.topLeft(), b.topLeft(), t), lerpValue(a.size(), b.size(), t));
}

[[nodiscard]] inline QColor lerpValue(const QColor &a, const QColor &b, double t)
{
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    auto channel = [t](int p, int q) { return qRound(p + (q - p) * t); };
    return QColor(channel(x.red(), y.red()), channel(x.green(), y.green()), channel(x.blue(), y.blue()),
                  channel(x.alpha(), y.alpha()));
}
