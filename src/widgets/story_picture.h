#pragma once

#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>

// The decoded picture of an asset key or a backend URL (through the picture
// cache), for the story parts that paint a picture themselves (under a
// transform or an opacity). A null image when it cannot be had; never throws.
QCoro::Task<QImage> storyLoadPicture(QString source);

// The decoded picture of an asset key ("forest", "assets/images/…") from the
// application's resources; a null image when there is none.
[[nodiscard]] QImage storyAssetImage(const QString &source);

// Draws image over box like a cover fit (cropped to fill, centred).
class QPainter;
class QRectF;
void storyDrawCover(QPainter &painter, const QRectF &box, const QImage &image);
