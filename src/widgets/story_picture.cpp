/*
 * Turns a picture source into a decoded QImage, from the resources or through the media cache, and
 * paints one cropped to fill a box; failures travel as a null image, which the drawing skips.
 */
#include "widgets/story_picture.h"

#include "core/media_cache.h"
#include "widgets/art_image.h"

#include <QPainter>

// Takes source by value because the coroutine can suspend in the fetch, and a reference could
// dangle by then.
QCoro::Task<QImage> storyLoadPicture(QString source)
{
    if (source.isEmpty())
        co_return QImage();
    if (!ArtImage::isRemote(source))
        co_return storyAssetImage(source);
    std::optional<QString> file;
    try {
        file = co_await MediaCache::fetch(source);
    } catch (...) {
        co_return QImage();
    }
    co_return file ? QImage(*file) : QImage();
}

QImage storyAssetImage(const QString &source)
{
    return QImage(QStringLiteral(":/") + ArtImage::assetPath(source));
}

void storyDrawCover(QPainter &painter, const QRectF &box, const QImage &image)
{
    if (image.isNull())
        return;
    // A 400 x 300 image over a 200 x 200 box scales to about 267 x 200, so about 33 is clipped off
    // each side.
    const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(box, Qt::IntersectClip);
    painter.drawImage(QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), image);
    painter.restore();
}
