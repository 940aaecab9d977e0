/*
 * Turns a widget into an image and answers questions about its pixels. The bounds functions share
 * one scan, boundsWhere(), and differ only in the test they pass to it; checkPixel() chains
 * pixel(), sameColor() and describe() into a failure message.
 */
#include "render_probe.h"

#include <QLayout>
#include <QWidget>

#include <cstdlib>

QImage RenderProbe::grab(QWidget *widget, Background background)
{
    // A widget that was never shown has had neither its style polish nor its layout applied, so
    // both are forced here; otherwise children would be painted at stale positions.
    widget->ensurePolished();
    if (QLayout *layout = widget->layout())
        layout->activate();
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    // A new QImage holds uninitialised memory, and pixels the widget leaves unpainted must read as
    // alpha 0.
    image.fill(Qt::transparent);
    QWidget::RenderFlags flags = QWidget::DrawChildren;
    if (background == Background::Widget)
        flags |= QWidget::DrawWindowBackground;
    widget->render(&image, QPoint(), QRegion(), flags);
    return image;
}

QColor RenderProbe::pixel(const QImage &image, QPoint point)
{
    if (!image.rect().contains(point))
        return {};
    return image.pixelColor(point);
}

QRect RenderProbe::boundsWhere(const QImage &image, const std::function<bool(const QColor &)> &keep)
{
    // The box starts inside out, so the first kept pixel sets all four edges; right still being -1
    // afterwards means nothing matched. Both corners are inclusive: a single match at (3, 4) gives
    // a 1 by 1 rectangle there.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!keep(image.pixelColor(x, y)))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect RenderProbe::opaqueBounds(const QImage &image, int minAlpha)
{
    return boundsWhere(image, [minAlpha](const QColor &c) { return c.alpha() >= minAlpha; });
}

QRect RenderProbe::boundsDifferentFrom(const QImage &image, const QColor &background, int tolerance)
{
    return boundsWhere(image, [&](const QColor &c) { return !sameColor(c, background, tolerance); });
}

bool RenderProbe::sameColor(const QColor &actual, const QColor &expected, int tolerance)
{
    // An invalid colour equals only another invalid one, so a point outside the image never
    // matches a real expected colour, whatever the tolerance.
    if (!actual.isValid() || !expected.isValid())
        return actual.isValid() == expected.isValid();
    return std::abs(actual.red() - expected.red()) <= tolerance
           && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance
           && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

QString RenderProbe::describe(const QColor &color)
{
    if (!color.isValid())
        return QStringLiteral("(no pixel)");
    return color.name(QColor::HexArgb).toUpper();
}

QString RenderProbe::checkPixel(const QImage &image, QPoint point, const QColor &expected, int tolerance)
{
    const QColor actual = pixel(image, point);
    if (sameColor(actual, expected, tolerance))
        return {};
    return QStringLiteral("pixel (%1, %2): expected %3 (±%4), got %5")
        .arg(point.x())
        .arg(point.y())
        .arg(describe(expected))
        .arg(tolerance)
        .arg(describe(actual));
}
