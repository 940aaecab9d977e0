#include "box_shadow.h"

#include "base/clock.h"
#include "blur.h"
#include "canvas_path.h"

#include <QCache>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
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
    return std::llround(v * 64.0);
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

// A shadow as it is kept: the blurred image of the cut box, and where its
// flat runs are to be widened again.
struct CutShadow
{
    QImage image;  // premultiplied, at the device pixel ratio
    Stretch across;
    Stretch down;
    qint64 madeAtMs = 0;  // on the clock's monotonic scale
};

// Cost in kilobytes. A shadow is first kept on trial; painted again a while
// after it was made, it moves to the kept part. The shadows of what stands
// still on the screens shown are painted again and again and stay; the
// shadows of a motion (a box that grows, a glow that spreads, a shadow fading
// in) last a frame each, and only ever push one another out of the trial part.
struct ShadowCache
{
    QCache<ShadowKey, CutShadow> trial{BoxShadow::kTrialCacheKiB};
    QCache<ShadowKey, CutShadow> kept{BoxShadow::kKeptCacheKiB};
    int misses = 0;

    const CutShadow *find(const ShadowKey &key)
    {
        if (const CutShadow *shadow = kept.object(key))
            return shadow;
        const CutShadow *tried = trial.object(key);
        if (!tried || Clock::instance().monotonicMs() - tried->madeAtMs < BoxShadow::kStandingStillMs)
            return tried;
        CutShadow *standing = trial.take(key);
        const qsizetype cost = costOf(*standing);
        kept.insert(key, standing, cost);
        return kept.object(key);
    }

    static qsizetype costOf(const CutShadow &shadow)
    {
        return std::max<qsizetype>(1, shadow.image.sizeInBytes() / 1024);
    }
};

ShadowCache &cache()
{
    static ShadowCache c;
    return c;
}

// The cut image with its flat run widened again by `cut` copies of column
// (row) `at`.
QImage restretched(const QImage &cutImage, Stretch across, Stretch down)
{
    if (across.cut == 0 && down.cut == 0)
        return cutImage;
    QImage out(cutImage.width() + across.cut, cutImage.height() + down.cut, cutImage.format());
    out.setDevicePixelRatio(cutImage.devicePixelRatio());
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

// The bands of one axis: what comes before the flat run (up to and with
// column `at`), the run itself (column `at` stretched over `cut` more) and
// the rest; as (source start, source length, target start, target length)
// in device pixels.
struct Band
{
    int from, length, to, span;
};

std::array<Band, 3> bands(int size, Stretch s)
{
    if (s.cut == 0)
        return {Band{0, size, 0, size}, Band{}, Band{}};
    return {Band{0, s.at + 1, 0, s.at + 1}, Band{s.at, 1, s.at + 1, s.cut},
            Band{s.at + 1, size - s.at - 1, s.at + 1 + s.cut, size - s.at - 1}};
}

// Draws the shadow at origin, its flat runs widened as it goes: no image of
// the whole shadow is made. Under a turn or a scale the pieces could show
// seams, so the whole image is made then.
void drawShadow(QPainter &painter, const QPointF &origin, const CutShadow &shadow)
{
    if ((shadow.across.cut == 0 && shadow.down.cut == 0) || painter.transform().type() > QTransform::TxTranslate) {
        painter.drawImage(origin, restretched(shadow.image, shadow.across, shadow.down));
        return;
    }
    const qreal dpr = shadow.image.devicePixelRatio();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.translate(origin);
    painter.scale(1 / dpr, 1 / dpr);
    for (const Band &row : bands(shadow.image.height(), shadow.down)) {
        if (row.span <= 0)
            continue;
        for (const Band &column : bands(shadow.image.width(), shadow.across)) {
            if (column.span <= 0)
                continue;
            painter.drawImage(QRectF(column.to, row.to, column.span, row.span), shadow.image,
                              QRectF(column.from, row.from, column.length, row.length));
        }
    }
    painter.restore();
}

}  // namespace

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
    const ShadowKey key{q64(shape.width()), q64(shape.height()), q64(r),   q64(sigma),
                        q64(frac.x()),      q64(frac.y()),       q64(dpr), color.rgba()};

    ShadowCache &c = cache();
    if (const CutShadow *cached = c.find(key)) {
        drawShadow(painter, origin, *cached);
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
    auto shadow = std::make_unique<CutShadow>(
        CutShadow{.image = Blur::tinted(Blur::gaussian(std::move(mask), sigma * dpr, Blur::Edge::Transparent), color),
                  .across = across,
                  .down = down,
                  .madeAtMs = Clock::instance().monotonicMs()});
    shadow->image.setDevicePixelRatio(dpr);
    drawShadow(painter, origin, *shadow);
    // A shadow larger than a part of the cache is drawn once and not kept.
    const qsizetype cost = ShadowCache::costOf(*shadow);
    if (cost <= std::min(c.trial.maxCost(), c.kept.maxCost()))
        c.trial.insert(key, shadow.release(), cost);
}

int BoxShadow::cachedShadows()
{
    return int(cache().trial.count() + cache().kept.count());
}

qsizetype BoxShadow::cachedKiB()
{
    return cache().trial.totalCost() + cache().kept.totalCost();
}

int BoxShadow::cacheMisses()
{
    return cache().misses;
}

void BoxShadow::clearCache()
{
    cache().trial.clear();
    cache().kept.clear();
    cache().misses = 0;
}
