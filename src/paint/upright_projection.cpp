#include "paint/upright_projection.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QThreadPool>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <semaphore>
#include <utility>
#include <vector>

namespace {

// Rows a slice of the picture runs to at least, each on its own thread.
constexpr int kUprightSliceRows = 96;

// x × a / 255 on the four channels of a premultiplied pixel.
inline quint32 uprightScale(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// (x × a + y × b) / 256 on the four channels, a + b = 256.
inline quint32 uprightMix(quint32 x, quint32 a, quint32 y, quint32 b)
{
    quint32 t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
    t = (t >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
    x &= 0xff00ff00;
    return x | t;
}

// What one column of the result takes from the picture: the two source
// columns it blends and, per device row, the source row, in 1/65536 of a
// row (a × y + b); the rows it touches and how much of the column's width
// lies on the picture.
struct UprightColumn
{
    int x = 0;          // left source column of the two blended
    int x1 = 0;         // the right one (x at the last column)
    quint32 fx = 0;     // weight of the right one, 0..255
    quint32 cover = 0;  // share of the column's width on the picture, 0..256
    qint64 a = 0;
    qint64 b = 0;
    qint64 last = 0;  // the last row's start (h − 1 rows), where samples stop
    // Where the picture's top and bottom edges cross the column's left and
    // right sides (device rows).
    double top0 = 0;
    double top1 = 0;
    double bottom0 = 0;
    double bottom1 = 0;
    int first = 0;  // device rows [first, end) that touch the picture
    int end = 0;
    int innerFirst = 0;  // rows [innerFirst, innerEnd) wholly on it
    int innerEnd = 0;
    quint32 shade = 0;       // the shade colour, premultiplied at this column's alpha
    quint32 shadeAlpha = 0;  // 0..255
};

// The integral of clamp(s, 0, 1) from −∞ to s.
double uprightRamp(double s)
{
    return s <= 0 ? 0 : s >= 1 ? s - 0.5 : 0.5 * s * s;
}

// The share of device row y (averaged across the pixel's width) below an
// edge that crosses the pixel's left side at row e0 and its right at e1.
double uprightBelow(int y, double e0, double e1)
{
    if (std::abs(e1 - e0) < 1e-6)
        return std::clamp(y + 1 - e0, 0.0, 1.0);
    return (uprightRamp(y + 1 - e0) - uprightRamp(y + 1 - e1)) / (e1 - e0);
}

// The share (0..256) of device row y that lies on the picture in column c.
quint32 uprightRowCover(const UprightColumn &c, int y)
{
    const double below = uprightBelow(y, c.top0, c.top1);
    const double above = 1 - uprightBelow(y, c.bottom0, c.bottom1);
    return quint32(std::clamp(below + above - 1, 0.0, 1.0) * 256 + 0.5);
}

// Where the rows of a slice go: the result's rows and, when the result is
// opaque, the rows of what lies beneath (both at the first column, `stride`
// bytes a row).
struct UprightRowsOut
{
    uchar *out = nullptr;
    const uchar *under = nullptr;
    qsizetype stride = 0;
    qsizetype underStride = 0;
};

// Rows [from, to) of the result.
void uprightRows(const std::vector<UprightColumn> &columns, const QImage &picture, int from, int to,
                 const UprightRowsOut &rows)
{
    const uchar *bits = picture.constBits();
    const qsizetype pictureStride = picture.bytesPerLine();
    // In bands of columns: down a narrow band the rows sampled move
    // together, so what one row reads the next one finds in the cache.
    constexpr size_t kBand = 64;
    for (size_t band = 0; band < columns.size(); band += kBand) {
        const size_t bandEnd = std::min(columns.size(), band + kBand);
        uchar *line = rows.out;
        const uchar *underLine = rows.under;
        for (int y = from; y < to; ++y, line += rows.stride, underLine += rows.underStride) {
            auto *pixels = reinterpret_cast<quint32 *>(line);
            const auto *under = reinterpret_cast<const quint32 *>(underLine);
            for (size_t i = band; i < bandEnd; ++i) {
                const UprightColumn &c = columns[i];
                if (y < c.first || y >= c.end) {
                    pixels[i] = under ? under[i] : 0;
                    continue;
                }
                const qint64 source = std::clamp(c.a * y + c.b, qint64(0), c.last);
                const int row = int(source >> 16);
                const quint32 wy = quint32(source >> 8) & 0xff;
                const auto *upper = reinterpret_cast<const quint32 *>(bits + row * pictureStride);
                const auto *lower = wy ? reinterpret_cast<const quint32 *>(bits + (row + 1) * pictureStride) : upper;
                quint32 pixel = uprightMix(uprightMix(upper[c.x], 256 - c.fx, upper[c.x1], c.fx), 256 - wy,
                                           uprightMix(lower[c.x], 256 - c.fx, lower[c.x1], c.fx), wy);
                if (c.shadeAlpha > 0)
                    pixel = uprightScale(c.shade, qAlpha(pixel)) + uprightScale(pixel, 255 - c.shadeAlpha);
                // The picture's edges cover part of a pixel, as antialiasing draws them.
                quint32 cover = c.cover;
                if (y < c.innerFirst || y >= c.innerEnd)
                    cover = cover * uprightRowCover(c, y) >> 8;
                if (cover < 256)
                    pixel = uprightScale(pixel, std::min<quint32>(255, cover));
                if (under && qAlpha(pixel) < 255)
                    pixel += uprightScale(under[i], 255 - qAlpha(pixel));
                pixels[i] = pixel;
            }
        }
    }
}

QTransform uprightDeviceTransform(const QTransform &transform, qreal dpr)
{
    return QTransform::fromScale(1 / dpr, 1 / dpr) * transform * QTransform::fromScale(dpr, dpr);
}

void uprightDrawByPainter(QPainter &painter, const QImage &picture, const QTransform &transform,
                          const UprightProjection::Shade &shade, const QRectF &clip)
{
    painter.save();
    painter.setClipRect(clip, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(transform, true);
    painter.drawImage(QPointF(), picture);
    if (shade.leftAlpha > 0 || shade.rightAlpha > 0) {
        const QRectF box(QPointF(), picture.deviceIndependentSize());
        QLinearGradient gradient(box.topLeft(), box.topRight());
        QColor from = shade.color;
        from.setAlphaF(float(std::clamp(shade.leftAlpha, 0.0, 1.0)));
        QColor to = shade.color;
        to.setAlphaF(float(std::clamp(shade.rightAlpha, 0.0, 1.0)));
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(box, gradient);
    }
    painter.restore();
}

}  // namespace

bool UprightProjection::keepsColumnsUpright(const QTransform &transform)
{
    // x' depends on x alone, and the divisor too.
    return qFuzzyIsNull(transform.m21()) && qFuzzyIsNull(transform.m23());
}

QRect UprightProjection::coveredRect(const QSizeF &size, const QTransform &transform, const QRectF &clip)
{
    const QRectF mapped = transform.map(QPolygonF(QRectF(QPointF(), size))).boundingRect() & clip;
    if (mapped.isEmpty())
        return {};
    return QRect(QPoint(qFloor(mapped.left()), qFloor(mapped.top())),
                 QPoint(qCeil(mapped.right()) - 1, qCeil(mapped.bottom()) - 1));
}

void UprightProjection::draw(QPainter &painter, const QImage &picture, const QTransform &transform, const Shade &shade,
                             const QRectF &clip, const QImage &under)
{
    if (picture.isNull() || clip.isEmpty())
        return;
    if (!keepsColumnsUpright(transform) || picture.format() != QImage::Format_ARGB32_Premultiplied) {
        uprightDrawByPainter(painter, picture, transform, shade, clip);
        return;
    }
    const qreal dpr = picture.devicePixelRatio();
    const int w = picture.width();
    const int h = picture.height();
    const QTransform m = uprightDeviceTransform(transform, dpr);
    // The part of the clip (device pixels) the turned picture covers.
    const QRect area = QRectF(clip.topLeft() * dpr, clip.size() * dpr).toAlignedRect();
    const QRect covered = coveredRect(QSizeF(w, h), m, QRectF(area));
    if (covered.isEmpty())
        return;
    // Over what lies beneath, the result is opaque: a plain copy to the screen.
    const bool opaque = under.size() == area.size() && under.format() == QImage::Format_RGB32;
    const QImage::Format format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    if (m_buffer.size() != area.size() || m_buffer.devicePixelRatio() != dpr || m_buffer.format() != format) {
        m_buffer = QImage(area.size(), format);
        m_buffer.setDevicePixelRatio(dpr);
    }

    // Each column of the result: x' = (m11 x + m31) / w and
    // y' = (m12 x + m22 y + m32) / w with w = m13 x + m33, solved for the
    // picture's x and y at the column's centre.
    auto destX = [&](double x) { return (m.m11() * x + m.m31()) / (m.m13() * x + m.m33()); };
    const double left = std::min(destX(0), destX(w));
    const double right = std::max(destX(0), destX(w));
    // The picture's column under device column boundary (or centre) x, kept on the picture.
    auto sourceX = [&](double x) {
        const double den = x * m.m13() - m.m11();
        return qFuzzyIsNull(den) ? 0.0 : std::clamp((m.m31() - x * m.m33()) / den, 0.0, double(w));
    };
    // Where the picture's row y lies in the device column of picture column x.
    auto destY = [&](double x, double y) { return (m.m12() * x + m.m22() * y + m.m32()) / (m.m13() * x + m.m33()); };
    const QRgb shadeRgb = shade.color.rgb();
    std::vector<UprightColumn> columns(size_t(covered.width()));
    double xsLeft = sourceX(covered.left());
    for (int i = 0; i < covered.width(); ++i) {
        UprightColumn &c = columns[size_t(i)];
        const int x = covered.left() + i;
        const double xsRight = sourceX(x + 1);
        const double xsLeftSide = std::exchange(xsLeft, xsRight);
        c.cover = quint32(std::clamp(std::min<double>(x + 1, right) - std::max<double>(x, left), 0.0, 1.0) * 256 + 0.5);
        if (c.cover == 0 || qFuzzyIsNull(m.m22()))
            continue;
        // The picture is sampled within its own pixels: its edges come from coverage.
        const double xs = sourceX(x + 0.5);
        const double wAt = m.m13() * xs + m.m33();
        if (wAt <= 0)
            continue;
        const double sx = std::clamp(xs - 0.5, 0.0, double(w - 1));
        c.x = int(sx);
        c.x1 = std::min(c.x + 1, w - 1);
        c.fx = std::min<quint32>(255, quint32((sx - c.x) * 256));
        // The source row of device row y's centre: ((y + ½) w − m12 x − m32) / m22, less half a pixel.
        const double a = wAt / m.m22();
        const double b = 0.5 * a - (m.m12() * xs + m.m32()) / m.m22() - 0.5;
        c.a = std::llround(a * 65536);
        c.b = std::llround(b * 65536);
        c.last = qint64(h - 1) << 16;
        c.top0 = destY(xsLeftSide, 0);
        c.top1 = destY(xsRight, 0);
        c.bottom0 = destY(xsLeftSide, h);
        c.bottom1 = destY(xsRight, h);
        if (m.m22() < 0) {
            std::swap(c.top0, c.bottom0);
            std::swap(c.top1, c.bottom1);
        }
        c.first = std::max(covered.top(), int(std::floor(std::min(c.top0, c.top1))));
        c.end = std::min(covered.bottom() + 1, int(std::ceil(std::max(c.bottom0, c.bottom1))));
        c.innerFirst = int(std::ceil(std::max(c.top0, c.top1)));
        c.innerEnd = int(std::floor(std::min(c.bottom0, c.bottom1)));
        const double along = std::clamp(xs / w, 0.0, 1.0);
        const double alpha = std::clamp(shade.leftAlpha + (shade.rightAlpha - shade.leftAlpha) * along, 0.0, 1.0);
        c.shadeAlpha = quint32(std::lround(alpha * 255));
        c.shade = qPremultiply(qRgba(qRed(shadeRgb), qGreen(shadeRgb), qBlue(shadeRgb), int(c.shadeAlpha)));
    }

    // The rows in slices, on the thread pool beside this thread, as the
    // painter's own large fills run.
    const qsizetype pixel = qsizetype(sizeof(quint32));
    UprightRowsOut out{.stride = m_buffer.bytesPerLine(), .underStride = opaque ? under.bytesPerLine() : 0};
    out.out = m_buffer.bits() + (covered.top() - area.top()) * out.stride + (covered.left() - area.left()) * pixel;
    if (opaque)
        out.under = under.constBits() + (covered.top() - area.top()) * out.underStride
                    + (covered.left() - area.left()) * pixel;
    const int rows = covered.height();
    QThreadPool *pool = QThreadPool::globalInstance();
    const int slices = std::clamp(std::min(pool->maxThreadCount(), rows / kUprightSliceRows), 1, 8);
    auto slice = [&](int n) {
        const int from = covered.top() + rows * n / slices;
        const int to = covered.top() + rows * (n + 1) / slices;
        UprightRowsOut part = out;
        part.out += (from - covered.top()) * out.stride;
        if (part.under)
            part.under += (from - covered.top()) * out.underStride;
        uprightRows(columns, picture, from, to, part);
    };
    // The standard library's semaphore, not Qt's: its counting is seen by a
    // ThreadSanitizer build, which orders the slices' rows before the drawing.
    std::counting_semaphore<8> done(0);
    int started = 0;
    for (int n = 1; n < slices; ++n) {
        if (pool->tryStart([&slice, &done, n] {
                slice(n);
                done.release();
            })) {
            ++started;
        } else {
            slice(n);
        }
    }
    slice(0);
    for (; started > 0; --started)
        done.acquire();
    painter.drawImage(QPointF(covered.left() / dpr, covered.top() / dpr), m_buffer,
                      QRectF(covered.translated(-area.topLeft())));
}
