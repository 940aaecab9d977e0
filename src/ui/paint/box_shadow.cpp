#include "box_shadow.h"

#include "blur.h"
#include "canvas_path.h"

#include <QCache>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

struct ShadowKey
{
    // Sizes are kept in 1/64 pixel steps so floating-point noise from layouts
    // does not defeat the cache.
    qint64 width;
    qint64 height;
    qint64 radius;
    qint64 sigma;
    qint64 fracX;
    qint64 fracY;
    qint64 dpr;
    QRgb rgba;
    bool operator==(const ShadowKey &) const = default;
};

size_t qHash(const ShadowKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.width, k.height, k.radius, k.sigma, k.fracX, k.fracY, k.dpr, k.rgba);
}

inline qint64 q64(qreal v)
{
    return qint64(std::llround(v * 64.0));
}

struct ShadowCache
{
    // Cost in kilobytes; about 48 MB of shadows at most.
    QCache<ShadowKey, QImage> images{48 * 1024};
    int misses = 0;
};

ShadowCache &cache()
{
    static ShadowCache c;
    return c;
}

// A box's blurred shadow is the same all along its sides, away from the
// rounded corners: every image column whose pixels lie further than the blur
// reaches (margin) from both corners' arcs holds the same values, and the same
// goes for rows. The run of such columns (or rows), in device pixels, for one
// axis: the box starts at `start` in the image and is `length` long (logical).
struct Stretch
{
    int at = 0;   // a column (row) inside the run, kept once in the cut image
    int cut = 0;  // how many device pixels of the run are left out
};

Stretch flatStretch(qreal start, qreal length, qreal radius, int margin, qreal dpr)
{
    // One pixel more on each side for antialiasing at the arcs' ends.
    const int first = int(std::ceil((start + radius + margin) * dpr)) + 1;
    const int end = int(std::floor((start + length - radius - margin) * dpr)) - 1;
    const int run = end - first;
    if (run <= 2)
        return {};
    return {first, run - 2};
}

// The cut image with its flat run widened again by `cut` copies of column
// (row) `at`.
QImage restretched(const QImage &cutImage, Stretch across, Stretch down)
{
    if (across.cut == 0 && down.cut == 0)
        return cutImage;
    QImage out(cutImage.width() + across.cut, cutImage.height() + down.cut, cutImage.format());
    const auto sourceIndex = [](int i, Stretch s) { return i <= s.at ? i : std::max(s.at, i - s.cut); };
    for (int y = 0; y < out.height(); ++y) {
        const auto *in = reinterpret_cast<const quint32 *>(cutImage.constScanLine(sourceIndex(y, down)));
        auto *row = reinterpret_cast<quint32 *>(out.scanLine(y));
        if (across.cut == 0) {
            std::copy(in, in + cutImage.width(), row);
            continue;
        }
        std::copy(in, in + across.at + 1, row);
        std::fill(row + across.at + 1, row + across.at + 1 + across.cut, in[across.at]);
        std::copy(in + across.at + 1, in + cutImage.width(), row + across.at + 1 + across.cut);
    }
    return out;
}

} // namespace

QMarginsF BoxShadow::overflow() const
{
    const qreal reach = spread + Blur::extent(Blur::sigmaForRadius(blurRadius));
    return {std::max<qreal>(0, reach - offset.x()), std::max<qreal>(0, reach - offset.y()),
            std::max<qreal>(0, reach + offset.x()), std::max<qreal>(0, reach + offset.y())};
}

void BoxShadow::paint(QPainter &painter, const QRectF &rect, qreal radius) const
{
    if (color.alpha() == 0)
        return;
    const QRectF shape = rect.translated(offset).adjusted(-spread, -spread, spread, spread);
    if (shape.width() <= 0 || shape.height() <= 0)
        return;
    const qreal r = std::clamp<qreal>(radius + spread, 0.0, std::min(shape.width(), shape.height()) / 2.0);
    const qreal sigma = Blur::sigmaForRadius(blurRadius);
    if (sigma <= 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(CanvasPath::roundedRect(shape, r), color);
        painter.restore();
        return;
    }

    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int margin = Blur::extent(sigma);
    // The image is placed on a whole logical pixel; the shape's fractional
    // position is drawn into the image so the shadow does not jump by subpixels.
    const QPointF origin(std::floor(shape.left()) - margin, std::floor(shape.top()) - margin);
    const QPointF frac(shape.left() - std::floor(shape.left()), shape.top() - std::floor(shape.top()));
    const ShadowKey key{q64(shape.width()), q64(shape.height()), q64(r), q64(sigma), q64(frac.x()),
                        q64(frac.y()), q64(dpr), color.rgba()};

    ShadowCache &c = cache();
    if (const QImage *cached = c.images.object(key)) {
        painter.drawImage(origin, *cached);
        return;
    }
    ++c.misses;
    const QSizeF logical(shape.width() + frac.x() + 2 * margin, shape.height() + frac.y() + 2 * margin);
    const QSize pixels(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr)));
    // Only a box with its middle cut out is blurred; the middle is put back by
    // repeating a column and a row of the result.
    const Stretch across = flatStretch(margin + frac.x(), shape.width(), r, margin, dpr);
    const Stretch down = flatStretch(margin + frac.y(), shape.height(), r, margin, dpr);
    const QSizeF cutShape(shape.width() - across.cut / dpr, shape.height() - down.cut / dpr);

    // The shadow has one colour, so only its coverage is blurred, then tinted.
    QImage mask(pixels - QSize(across.cut, down.cut), QImage::Format_Alpha8);
    mask.fill(0);
    QColor coverage = color;  // any opaque colour writes full coverage
    coverage.setAlpha(255);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.fillPath(CanvasPath::roundedRect(QRectF(QPointF(margin + frac.x(), margin + frac.y()), cutShape), r),
                   coverage);
    }
    QImage img = restretched(Blur::tinted(Blur::gaussian(std::move(mask), sigma * dpr, Blur::Edge::Transparent), color),
                             across, down);
    img.setDevicePixelRatio(dpr);
    painter.drawImage(origin, img);
    // A shadow larger than the whole cache is drawn once and not kept.
    const qsizetype cost = std::max<qsizetype>(1, img.sizeInBytes() / 1024);
    if (cost <= c.images.maxCost())
        c.images.insert(key, new QImage(std::move(img)), cost);
}

int BoxShadow::cachedShadows()
{
    return int(cache().images.count());
}

int BoxShadow::cacheMisses()
{
    return cache().misses;
}

void BoxShadow::clearCache()
{
    cache().images.clear();
    cache().misses = 0;
}
