#pragma once

#include <functional>

// An easing curve: maps progress t in 0..1 to an eased value (which may leave
// 0..1, as ease-out-back does). The named curves are the CSS-style cubic
// Béziers through (0, 0), (x1, y1), (x2, y2), (1, 1), solved exactly for x;
// Qt's named QEasingCurve types are polynomials and do not match them.
// Cheap to copy.
class Curve
{
public:
    // Linear.
    Curve();

    [[nodiscard]] static Curve linear();
    // A cubic Bézier from its two inner control points; x1 and x2 are clamped to 0..1.
    [[nodiscard]] static Curve cubic(double x1, double y1, double x2, double y2);
    // (0.25, 0.1, 0.25, 1)
    [[nodiscard]] static Curve ease();
    // (0, 0, 0.58, 1)
    [[nodiscard]] static Curve easeOut();
    // (0.42, 0, 0.58, 1)
    [[nodiscard]] static Curve easeInOut();
    // (0.215, 0.61, 0.355, 1)
    [[nodiscard]] static Curve easeOutCubic();
    // (0.645, 0.045, 0.355, 1)
    [[nodiscard]] static Curve easeInOutCubic();
    // (0.175, 0.885, 0.32, 1.275): overshoots past 1, then settles.
    [[nodiscard]] static Curve easeOutBack();
    // (0.4, 0, 0.2, 1): the standard "fast out, slow in" of page and hero motion.
    [[nodiscard]] static Curve fastOutSlowIn();
    // (0.55, 0.055, 0.675, 0.19)
    [[nodiscard]] static Curve easeInCubic();

    // Runs `inner` over the sub-range begin..end of the progress: 0 before
    // begin, 1 after end, inner((t - begin) / (end - begin)) between.
    [[nodiscard]] static Curve interval(double begin, double end, Curve inner = Curve());

    // The eased value at t; t is clamped to 0..1, and 0 and 1 map exactly to 0 and 1.
    [[nodiscard]] double transform(double t) const;
    [[nodiscard]] double operator()(double t) const { return transform(t); }

private:
    explicit Curve(std::function<double(double)> fn);
    std::function<double(double)> m_fn;
};

// The raw parametric solve used by Curve::cubic, exposed for tests: the y of
// the Bézier at the parameter where its x equals `x` (x in 0..1).
[[nodiscard]] double solveCubicBezier(double x1, double y1, double x2, double y2, double x);
