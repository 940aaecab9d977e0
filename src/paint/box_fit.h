#pragma once

#include <QRectF>
#include <QSizeF>
#include <Qt>

// How a picture fills a box.
enum class BoxFit {
    fill,     // stretched to the box
    contain,  // as large as fits whole inside the box
    cover,    // as small as covers the box; the overflow is cropped
};

// Where a picture goes when it fills a box: the part of the picture to draw
// (source, in picture pixels) and where it lands (target, inside box).
struct FittedRects
{
    QRectF source;
    QRectF target;
};

// alignment places the picture in the box (contain) or chooses which part is
// kept (cover); centred by default.
[[nodiscard]] FittedRects fitRects(BoxFit fit, const QSizeF &picture, const QRectF &box,
                                   Qt::Alignment alignment = Qt::AlignCenter);
