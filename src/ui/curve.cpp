/*
 * Evaluates easing curves, each held as a function from progress to eased value, where an empty
 * function means linear. cubic() captures its control points and calls solveCubicBezier(), which
 * searches for the parameter whose x equals the progress and returns the y there. transform() is
 * the way in: it clamps the input and answers both ends itself.
 */
#include "ui/curve.h"

#include <algorithm>
#include <cmath>

namespace {

// One coordinate of a cubic Bézier with end points 0 and 1 at parameter s.
double bezierAt(double a, double b, double s)
{
    const double r = 1.0 - s;
    return 3.0 * a * r * r * s + 3.0 * b * r * s * s + s * s * s;
}

// Derivative of bezierAt() with respect to s, which the Newton step divides by.
double bezierSlope(double a, double b, double s)
{
    const double r = 1.0 - s;
    return 3.0 * a * r * r + 6.0 * (b - a) * r * s + 3.0 * (1.0 - b) * s * s;
}

}  // namespace

double solveCubicBezier(double x1, double y1, double x2, double y2, double x)
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    // x(s) is monotonic for x1, x2 in 0..1, so bisection always converges;
    // Newton steps first because they usually land in a few iterations.
    double s = x;
    for (int i = 0; i < 8; ++i) {
        const double err = bezierAt(x1, x2, s) - x;
        if (std::abs(err) < 1e-9)
            return bezierAt(y1, y2, s);
        const double slope = bezierSlope(x1, x2, s);
        // On a nearly flat stretch the division would throw s far away, so bisection takes over.
        if (std::abs(slope) < 1e-7)
            break;
        s -= err / slope;
        if (s < 0.0 || s > 1.0)
            break;
    }
    double lo = 0.0;
    double hi = 1.0;
    s = x;
    // Keeps the solution between lo and hi and halves that range each round; 64 rounds bound the
    // work even if the tolerance is not met.
    for (int i = 0; i < 64; ++i) {
        const double v = bezierAt(x1, x2, s);
        if (std::abs(v - x) < 1e-10)
            break;
        if (v < x)
            lo = s;
        else
            hi = s;
        s = 0.5 * (lo + hi);
    }
    return bezierAt(y1, y2, s);
}

Curve::Curve() = default;

Curve::Curve(std::function<double(double)> fn)
    : m_fn(std::move(fn))
{}

Curve Curve::linear()
{
    return Curve();
}

Curve Curve::cubic(double x1, double y1, double x2, double y2)
{
    // Only x is limited, which keeps x(s) from turning back; y may leave 0..1, which lets
    // easeOutBack() overshoot.
    x1 = std::clamp(x1, 0.0, 1.0);
    x2 = std::clamp(x2, 0.0, 1.0);
    return Curve([=](double t) { return solveCubicBezier(x1, y1, x2, y2, t); });
}

Curve Curve::ease()
{
    return cubic(0.25, 0.1, 0.25, 1.0);
}
Curve Curve::easeOut()
{
    return cubic(0.0, 0.0, 0.58, 1.0);
}
Curve Curve::easeInOut()
{
    return cubic(0.42, 0.0, 0.58, 1.0);
}
Curve Curve::easeOutCubic()
{
    return cubic(0.215, 0.61, 0.355, 1.0);
}
Curve Curve::easeInOutCubic()
{
    return cubic(0.645, 0.045, 0.355, 1.0);
}
Curve Curve::easeOutBack()
{
    return cubic(0.175, 0.885, 0.32, 1.275);
}
Curve Curve::fastOutSlowIn()
{
    return cubic(0.4, 0.0, 0.2, 1.0);
}
Curve Curve::easeInCubic()
{
    return cubic(0.55, 0.055, 0.675, 0.19);
}

Curve Curve::interval(double begin, double end, Curve inner)
{
    return Curve([=](double t) {
        if (t <= begin)
            return 0.0;
        // The end <= begin test also keeps the division below from dividing by zero. For 0.2..0.7,
        // t = 0.45 gives inner 0.5.
        if (t >= end || end <= begin)
            return 1.0;
        return inner.transform((t - begin) / (end - begin));
    });
}

double Curve::transform(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    if (!m_fn || t == 0.0 || t == 1.0)
        return t;
    return m_fn(t);
}
