#include "blur.h"

#include <QColor>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// The pixels a blur works on: four premultiplied channels packed in a
// quint32, or the single channel of an alpha mask. Channels are summed in
// separate lanes.
template<typename Pixel>
struct Channels;

template<>
struct Channels<quint32>
{
    static constexpr int count = 4;
    static quint32 get(quint32 p, int c) { return (p >> (24 - 8 * c)) & 0xff; }
    static quint32 make(const quint32 *v)
    {
        return (std::min(v[0], 255u) << 24) | (std::min(v[1], 255u) << 16) | (std::min(v[2], 255u) << 8)
               | std::min(v[3], 255u);
    }
};

template<>
struct Channels<uchar>
{
    static constexpr int count = 1;
    static quint32 get(uchar p, int) { return p; }
    static uchar make(const quint32 *v) { return uchar(std::min(v[0], 255u)); }
};

// Copies a line into padded with pad pixels on each side (its edge pixels,
// or nothing) and returns where the line starts in it.
template<typename Pixel>
const Pixel *padLine(const Pixel *line, int n, int pad, bool clamp, std::vector<Pixel> &padded)
{
    padded.resize(size_t(n + 2 * pad));
    std::fill(padded.begin(), padded.begin() + pad, clamp ? line[0] : Pixel(0));
    std::copy(line, line + n, padded.begin() + pad);
    std::fill(padded.begin() + pad + n, padded.end(), clamp ? line[n - 1] : Pixel(0));
    return padded.data() + pad;
}

// Box blur of width left + right + 1 over one contiguous line, in place. The
// window covers [i - left, i + right], so an even width can lean either way.
// The line is copied into a padded buffer first so the sliding window needs no
// edge tests; the division by the width is a multiply and a shift.
template<typename Pixel>
void boxLine(Pixel *line, int n, int left, int right, bool clamp, std::vector<Pixel> &padded)
{
    using C = Channels<Pixel>;
    const int size = left + right + 1;
    const Pixel *src = padLine(line, n, std::max(left, right) + 1, clamp, padded);

    const quint64 mul = ((quint64(1) << 32) + quint64(size) - 1) / quint64(size);
    const quint64 half = quint64(size) / 2;
    quint32 sum[C::count] = {};
    for (int j = -left; j <= right; ++j) {
        for (int c = 0; c < C::count; ++c)
            sum[c] += C::get(src[j], c);
    }
    for (int i = 0; i < n; ++i) {
        quint32 out[C::count];
        for (int c = 0; c < C::count; ++c)
            out[c] = quint32(((sum[c] + half) * mul) >> 32);
        line[i] = C::make(out);
        const Pixel in = src[i + right + 1];
        const Pixel gone = src[i - left];
        for (int c = 0; c < C::count; ++c)
            sum[c] += C::get(in, c) - C::get(gone, c);
    }
}

// The same for packed premultiplied pixels, with the four channels summed
// side by side by hand: the generic loop above is several times slower here,
// and a full-window backdrop goes through this.
template<>
void boxLine<quint32>(quint32 *line, int n, int left, int right, bool clamp, std::vector<quint32> &padded)
{
    const int size = left + right + 1;
    const quint32 *src = padLine(line, n, std::max(left, right) + 1, clamp, padded);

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

// An exact Gaussian kernel over one contiguous line, in place.
template<typename Pixel>
void kernelLine(Pixel *line, int n, std::vector<Pixel> &scratch, const std::vector<double> &kernel, bool clamp)
{
    using C = Channels<Pixel>;
    const int r = int(kernel.size() / 2);
    scratch.assign(line, line + n);
    for (int i = 0; i < n; ++i) {
        double acc[C::count] = {};
        for (int j = -r; j <= r; ++j) {
            const int idx = i + j;
            Pixel p;
            if (idx < 0)
                p = clamp ? scratch.front() : Pixel(0);
            else if (idx >= n)
                p = clamp ? scratch.back() : Pixel(0);
            else
                p = scratch[size_t(idx)];
            const double w = kernel[size_t(j + r)];
            for (int c = 0; c < C::count; ++c)
                acc[c] += w * C::get(p, c);
        }
        quint32 out[C::count];
        for (int c = 0; c < C::count; ++c)
            out[c] = quint32(std::lround(acc[c]));
        line[i] = C::make(out);
    }
}

// Runs fn on every line of one direction as a contiguous buffer. Columns are
// gathered a block at a time so each image row is read once per block.
template<typename Pixel, typename Fn>
void forEachLine(QImage &img, bool horizontal, Fn fn)
{
    const int w = img.width();
    const int h = img.height();
    if (horizontal) {
        for (int y = 0; y < h; ++y)
            fn(reinterpret_cast<Pixel *>(img.scanLine(y)), w);
        return;
    }
    constexpr int kBlock = 16;
    std::vector<Pixel> columns(size_t(kBlock) * size_t(h));
    for (int x0 = 0; x0 < w; x0 += kBlock) {
        const int count = std::min(kBlock, w - x0);
        for (int y = 0; y < h; ++y) {
            const Pixel *row = reinterpret_cast<const Pixel *>(img.constScanLine(y)) + x0;
            for (int c = 0; c < count; ++c)
                columns[size_t(c) * size_t(h) + size_t(y)] = row[c];
        }
        for (int c = 0; c < count; ++c)
            fn(columns.data() + size_t(c) * size_t(h), h);
        for (int y = 0; y < h; ++y) {
            Pixel *row = reinterpret_cast<Pixel *>(img.scanLine(y)) + x0;
            for (int c = 0; c < count; ++c)
                row[c] = columns[size_t(c) * size_t(h) + size_t(y)];
        }
    }
}

// Blurs every line of one direction.
template<typename Pixel>
void blurDirection(QImage &img, qreal sigma, bool horizontal, bool clamp)
{
    if (sigma <= 0)
        return;
    std::vector<Pixel> scratch;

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
        forEachLine<Pixel>(img, horizontal, [&](Pixel *data, int n) { kernelLine(data, n, scratch, kernel, clamp); });
        return;
    }

    // Three box blurs approximate the Gaussian. An even width cannot be centred,
    // so two passes lean left and right in turn and the third is one wider and
    // centred: the result stays symmetric.
    const int d = int(std::floor(sigma * 3.0 * std::sqrt(2.0 * std::numbers::pi) / 4.0 + 0.5));
    forEachLine<Pixel>(img, horizontal, [&](Pixel *data, int n) {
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

template<typename Pixel>
void blur(QImage &img, qreal sigmaX, qreal sigmaY, bool clamp)
{
    blurDirection<Pixel>(img, sigmaX, true, clamp);
    blurDirection<Pixel>(img, sigmaY, false, clamp);
}

}  // namespace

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
    const bool clamp = edge == Edge::Clamp;
    if (image.format() == QImage::Format_Alpha8) {
        QImage mask = std::move(image);
        mask.detach();
        blur<uchar>(mask, sigmaX, sigmaY, clamp);
        return mask;
    }
    QImage img = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return img;
    img.detach();
    blur<quint32>(img, sigmaX, sigmaY, clamp);
    return img;
}

QImage Blur::tinted(const QImage &mask, const QColor &color)
{
    QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(mask.devicePixelRatio());
    const QRgb pm = qPremultiply(color.rgba());
    const quint32 channels[4] = {quint32(qAlpha(pm)), quint32(qRed(pm)), quint32(qGreen(pm)), quint32(qBlue(pm))};
    // (v * a) / 255, rounded, without a division.
    const auto scaled = [](quint32 v, quint32 a) {
        const quint32 t = v * a + 128;
        return (t + (t >> 8)) >> 8;
    };
    for (int y = 0; y < mask.height(); ++y) {
        const uchar *in = mask.constScanLine(y);
        auto *row = reinterpret_cast<quint32 *>(out.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const quint32 a = in[x];
            row[x] = (scaled(channels[0], a) << 24) | (scaled(channels[1], a) << 16) | (scaled(channels[2], a) << 8)
                     | scaled(channels[3], a);
        }
    }
    return out;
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
    // A shape of one colour blurs as its coverage alone, then takes the colour.
    const bool oneColour = brush.style() == Qt::SolidPattern;
    QImage img(QSize(int(std::ceil(pixel.width() * dpr)), int(std::ceil(pixel.height() * dpr))),
               oneColour ? QImage::Format_Alpha8 : QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(0);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-pixel.topLeft());
        QColor coverage = brush.color();  // any opaque colour writes full coverage
        coverage.setAlpha(255);
        p.fillPath(path, oneColour ? QBrush(coverage) : brush);
    }
    img = gaussian(std::move(img), sigma * dpr, Edge::Transparent);
    if (oneColour)
        img = tinted(img, brush.color());
    painter.drawImage(pixel.topLeft(), img);
}
