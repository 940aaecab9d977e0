#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainterPath>

class QPainter;

// Gaussian blur for images and shapes. Large radii use three successive box
// blurs (a close approximation whose cost does not grow with the radius), small
// ones an exact kernel; both are symmetric, so a centred shape blurs evenly.
class Blur
{
public:
    // What lies beyond the image's edge: its border pixels (for blurring a
    // picture that fills its box) or nothing (for shadows and glows, whose
    // callers leave a transparent margin themselves).
    enum class Edge { Clamp, Transparent };

    // The image blurred, same size, format ARGB32_Premultiplied: a copy, or
    // the image itself when it is moved in. An alpha mask (Format_Alpha8)
    // stays one: a quarter of the work, for shadows of one colour.
    // sigma is in image pixels; sigma <= 0 returns the image unchanged.
    [[nodiscard]] static QImage gaussian(QImage image, qreal sigma, Edge edge = Edge::Clamp);
    // Separate strengths across and down.
    [[nodiscard]] static QImage gaussian(QImage image, qreal sigmaX, qreal sigmaY, Edge edge);

    // An alpha mask filled with one colour: premultiplied, same size and
    // pixel ratio.
    [[nodiscard]] static QImage tinted(const QImage &mask, const QColor &color);

    // The drawing canvas gives shadows and mask blurs a blur radius; the
    // Gaussian it stands for has this sigma (0 for a radius of 0: a hard edge).
    [[nodiscard]] static qreal sigmaForRadius(qreal blurRadius);
    // How far a blur of sigma visibly reaches beyond the shape.
    [[nodiscard]] static int extent(qreal sigma);

    // Fills path with brush, blurred by sigma (a mask blur: soft glows around
    // arbitrary shapes). Uses the painter's device pixel ratio; not cached.
    static void paintBlurredPath(QPainter &painter, const QPainterPath &path, const QBrush &brush, qreal sigma);
};
