#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <functional>

class QWidget;

// Reads what a widget paints: grab it into an image at device pixel ratio 1,
// then probe pixels and regions. Colours compare per channel (alpha included)
// within a tolerance, since antialiasing and gradients rarely hit exact values.
class RenderProbe
{
public:
    RenderProbe() = delete;

    enum class Background {
        Transparent,  // only what the widget and its children paint
        Widget,       // the widget's own background first, as on screen
    };

    // The widget and its children in an ARGB32 premultiplied image of the
    // widget's size in logical pixels. Pending layouts are applied first.
    [[nodiscard]] static QImage grab(QWidget *widget, Background background = Background::Transparent);

    // Unpremultiplied colour at a point; invalid QColor outside the image.
    [[nodiscard]] static QColor pixel(const QImage &image, QPoint point);
    [[nodiscard]] static QColor pixel(const QImage &image, int x, int y) { return pixel(image, QPoint(x, y)); }

    // Smallest rectangle holding every pixel whose alpha is at least minAlpha;
    // an empty QRect when there is none.
    [[nodiscard]] static QRect opaqueBounds(const QImage &image, int minAlpha = 1);
    // Smallest rectangle holding every pixel that differs from background by
    // more than tolerance in some channel (for widgets on an opaque ground).
    [[nodiscard]] static QRect boundsDifferentFrom(const QImage &image, const QColor &background, int tolerance = 0);
    // Smallest rectangle holding every pixel for which keep(colour) holds.
    [[nodiscard]] static QRect boundsWhere(const QImage &image, const std::function<bool(const QColor &)> &keep);

    // Whether every channel (red, green, blue, alpha; 0..255) differs by at most tolerance.
    [[nodiscard]] static bool sameColor(const QColor &actual, const QColor &expected, int tolerance = 2);
    // "#AARRGGBB" for failure messages.
    [[nodiscard]] static QString describe(const QColor &color);
    // A failure message naming the point, the expected and the actual colour;
    // empty when the pixel matches.
    [[nodiscard]] static QString checkPixel(const QImage &image, QPoint point, const QColor &expected,
                                            int tolerance = 2);
};
