#include "blur.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// One line of premultiplied pixels, read with a stride so rows and columns share
// the code. Channels are kept in separate int lanes while summing.
struct Line
{
    quint32 *data;
    int length;
    int stride;
    quint32 &at(int i) const { return data[qsizetype(i) * stride]; }
};

inline void unpack(quint32 p, int *c)
{
    c[0] = int(p >> 24);
    c[1] = int((p >> 16) & 0xff);
    c[2] = int((p >> 8) & 0xff);
    c[3] = int(p & 0xff);
}

inline quint32 pack(const int *c)
{
    return (quint32(std::clamp(c[0], 0, 255)) << 24) | (quint32(std::clamp(c[1], 0, 255)) << 16)
        | (quint32(std::clamp(c[2], 0, 255)) << 8) | quint32(std::clamp(c[3], 0, 255));
}

// Box blur of width left + right + 1 over one contiguous line, in place. The
// window covers [i - left, i + right], so an even width can lean either way.
// The line is copied into a padded buffer first so the sliding window needs no
// edge tests; the division by the width is a multiply and a shift.
void boxLine(quint32 *line, int n, int left, int right, bool clamp, std::vector<quint32> &padded)
{
    const int size = left + right + 1;
    const int pad = std::max(left, right) + 1;
    padded.resize(size_t(n + 2 * pad));
    const quint32 before = clamp ? line[0] : 0u;
    const quint32 after = clamp ? line[n - 1] : 0u;
    std::fill(padded.begin(), padded.begin() + pad, before);
    std::copy(line, line + n, padded.begin() + pad);
    std::fill(padded.begin() + pad + n, padded.end(), after);
    const quint32 *src = padded.data() + pad;

    const quint64 mul = ((quint64(1) << 32) + quint64(size) - 1) / quint64(size);
    quint32 a = 0, r = 0, g = 0, b = 0;
    for (int j = -left; j <= right; ++j) {
        const quint32 p = src[j];
        a += p >> 24;
        r += (p >> 16) & 0xff;
        g += (p >> 8) & 0xff;
        b += p & 0xff;
    }
    const quint64 half = quint64(size) / 2;
    for (int i = 0; i < n; ++i) {
        const quint32 oa = quint32(((a + half) * mul) >> 32);
        const quint32 orr = quint32(((r + half) * mul) >> 32);
        const quint32 og = quint32(((g + half) * mul) >> 32);
        const quint32 ob = quint32(((b + half) * mul) >> 32);
        line[i] = (std::min(oa, 255u) << 24) | (std::min(orr, 255u) << 16) | (std::min(og, 255u) << 8)
            | std::min(ob, 255u);
        const quint32 in = src[i + right + 1];
        const quint32 out = src[i - left];
        a += (in >> 24) - (out >> 24);
        r += ((in >> 16) & 0xff) - ((out >> 16) & 0xff);
        g += ((in >> 8) & 0xff) - ((out >> 8) & 0xff);
        b += (in & 0xff) - (out & 0xff);
    }
}

void kernelLine(const Line &line, std::vector<quint32> &scratch, const std::vector<double> &kernel, bool clamp)
{
    const int n = line.length;
    const int r = int(kernel.size() / 2);
    scratch.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        scratch[size_t(i)] = line.at(i);
    for (int i = 0; i < n; ++i) {
        double acc[4] = {0, 0, 0, 0};
        for (int j = -r; j <= r; ++j) {
            int idx = i + j;
            quint32 p;
            if (idx < 0)
                p = clamp ? scratch.front() : 0u;
            else if (idx >= n)
                p = clamp ? scratch.back() : 0u;
            else
                p = scratch[size_t(idx)];
            int c[4];
            unpack(p, c);
            const double w = kernel[size_t(j + r)];
            for (int k = 0; k < 4; ++k)
                acc[k] += w * c[k];
        }
        int out[4];
        for (int k = 0; k < 4; ++k)
            out[k] = int(std::lround(acc[k]));
        line.at(i) = pack(out);
    }
}

// Runs fn on every line of one direction as a contiguous buffer. Columns are
// gathered a block at a time so each image row is read once per block.
template<typename Fn>
void forEachLine(QImage &img, bool horizontal, Fn fn)
{
    const int w = img.width();
    const int h = img.height();
    if (horizontal) {
        for (int y = 0; y < h; ++y)
            fn(reinterpret_cast<quint32 *>(img.scanLine(y)), w);
        return;
    }
    constexpr int kBlock = 16;
    std::vector<quint32> columns(size_t(kBlock) * size_t(h));
    for (int x0 = 0; x0 < w; x0 += kBlock) {
        const int count = std::min(kBlock, w - x0);
        for (int y = 0; y < h; ++y) {
            const quint32 *row = reinterpret_cast<const quint32 *>(img.constScanLine(y)) + x0;
            for (int c = 0; c < count; ++c)
                columns[size_t(c) * size_t(h) + size_t(y)] = row[c];
        }
        for (int c = 0; c < count; ++c)
            fn(columns.data() + size_t(c) * size_t(h), h);
        for (int y = 0; y < h; ++y) {
            quint32 *row = reinterpret_cast<quint32 *>(img.scanLine(y)) + x0;
            for (int c = 0; c < count; ++c)
                row[c] = columns[size_t(c) * size_t(h) + size_t(y)];
        }
    }
}

// Blurs every line of one direction.
void blurDirection(QImage &img, qreal sigma, bool horizontal, bool clamp)
{
    if (sigma <= 0)
        return;
    std::vector<quint32> scratch;

    if (sigma < 2.0) {
        const int r = std::max(1, int(std::ceil(sigma * 3)));
        std::vector<double> kernel(size_t(2 * r + 1));
        double total = 0;
        for (int i = -r; i <= r; ++i) {
            kernel[size_t(i + r)] = std::exp(-(i * i) / (2 * sigma * sigma));
            total += kernel[size_t(i + r)];
        }
        for (double &k : kernel)
            k /= total;
        forEachLine(img, horizontal, [&](quint32 *data, int n) { kernelLine(Line{data, n, 1}, scratch, kernel, clamp); });
        return;
    }

    // Three box blurs approximate the Gaussian. An even width cannot be centred,
    // so two passes lean left and right in turn and the third is one wider and
    // centred: the result stays symmetric.
    const int d = int(std::floor(sigma * 3.0 * std::sqrt(2.0 * std::numbers::pi) / 4.0 + 0.5));
    forEachLine(img, horizontal, [&](quint32 *data, int n) {
        if (d % 2 == 1) {
            const int r = d / 2;
            for (int pass = 0; pass < 3; ++pass)
                boxLine(data, n, r, r, clamp, scratch);
        } else {
            boxLine(data, n, d / 2, d / 2 - 1, clamp, scratch);
            boxLine(data, n, d / 2 - 1, d / 2, clamp, scratch);
            boxLine(data, n, d / 2, d / 2, clamp, scratch);
        }
    });
}

} // namespace

qreal Blur::sigmaForRadius(qreal blurRadius)
{
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0.0;
}

int Blur::extent(qreal sigma)
{
    return sigma > 0 ? int(std::ceil(sigma * 3.0)) + 1 : 0;
}

QImage Blur::gaussian(QImage image, qreal sigma, Edge edge)
{
    return gaussian(std::move(image), sigma, sigma, edge);
}

QImage Blur::gaussian(QImage image, qreal sigmaX, qreal sigmaY, Edge edge)
{
    // An image handed over (moved in) is blurred in place, without a copy.
    QImage img = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return img;
    img.detach();
    const bool clamp = edge == Edge::Clamp;
    blurDirection(img, sigmaX, true, clamp);
    blurDirection(img, sigmaY, false, clamp);
    return img;
}

void Blur::paintBlurredPath(QPainter &painter, const QPainterPath &path, const QBrush &brush, qreal sigma)
{
    if (path.isEmpty())
        return;
    if (sigma <= 0) {
        painter.fillPath(path, brush);
        return;
    }
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int margin = extent(sigma);
    const QRectF bounds = path.boundingRect().adjusted(-margin, -margin, margin, margin);
    const QRect pixel = bounds.toAlignedRect();
    QImage img(QSize(int(std::ceil(pixel.width() * dpr)), int(std::ceil(pixel.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-pixel.topLeft());
        p.fillPath(path, brush);
    }
    img = gaussian(std::move(img), sigma * dpr, Edge::Transparent);
    painter.drawImage(pixel.topLeft(), img);
}
