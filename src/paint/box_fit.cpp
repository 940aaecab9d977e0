/*
 * Maps a picture onto a box by arithmetic alone: the alignment becomes one factor per axis, which
 * then shares out the spare room (contain) or the cropped excess (cover).
 */
#include "paint/box_fit.h"

#include <algorithm>

namespace {

// 0 at the start edge, 0.5 centred, 1 at the end edge.
qreal horizontalFactor(Qt::Alignment alignment)
{
    // Left wins when both flags are set; with neither, the result is centred.
    if (alignment & Qt::AlignLeft)
        return 0;
    if (alignment & Qt::AlignRight)
        return 1;
    return 0.5;
}

qreal verticalFactor(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignTop)
        return 0;
    if (alignment & Qt::AlignBottom)
        return 1;
    return 0.5;
}

}  // namespace

FittedRects fitRects(BoxFit fit, const QSizeF &picture, const QRectF &box, Qt::Alignment alignment)
{
    const QRectF whole(QPointF(0, 0), picture);
    // Keeps zero sides out of the divisions below; the caller gets an empty target.
    if (picture.isEmpty() || box.isEmpty())
        return {whole, QRectF()};
    const qreal fx = horizontalFactor(alignment);
    const qreal fy = verticalFactor(alignment);
    switch (fit) {
    case BoxFit::fill:
        return {whole, box};
    case BoxFit::contain: {
        const qreal scale = std::min(box.width() / picture.width(), box.height() / picture.height());
        const QSizeF size = picture * scale;
        const QPointF topLeft(box.left() + (box.width() - size.width()) * fx,
                              box.top() + (box.height() - size.height()) * fy);
        return {whole, QRectF(topLeft, size)};
    }
    case BoxFit::cover:
        break;
    }
    // The largest part of the picture with the box's aspect ratio.
    const qreal scale = std::max(box.width() / picture.width(), box.height() / picture.height());
    // Back in picture pixels: a 400x200 picture in a 100x100 box has scale 0.5, so the part is
    // 200x200 and, centred, starts at x = 100.
    const QSizeF part(box.width() / scale, box.height() / scale);
    const QPointF origin((picture.width() - part.width()) * fx, (picture.height() - part.height()) * fy);
    return {QRectF(origin, part), box};
}
