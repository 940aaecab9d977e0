#include "blur.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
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

// Box blur of width `size` over one line. The window covers [i - left, i + right]
// with left + right + 1 == size, so an even size can lean either way.
void boxLine(const Line &line, std::vector<quint32> &scratch, int left, int right, bool clamp)
{
    const int n = line.length;
    const int size = left + right + 1;
    scratch.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        scratch[size_t(i)] = line.at(i);
    auto sample = [&](int i) -> quint32 {
        if (i < 0)
            return clamp ? scratch.front() : 0u;
        if (i >= n)
            return clamp ? scratch.back() : 0u;
        return scratch[size_t(i)];
    };
    long long sum[4] = {0, 0, 0, 0};
    int c[4];
    for (int j = -left; j <= right; ++j) {
        unpack(sample(j), c);
        for (int k = 0; k < 4; ++k)
            sum[k] += c[k];
    }
    const long long half = size / 2;
    for (int i = 0; i < n; ++i) {
        int out[4];
        for (int k = 0; k < 4; ++k)
            out[k] = int((sum[k] + half) / size);
        line.at(i) = pack(out);
        unpack(sample(i + right + 1), c);
        for (int k = 0; k < 4; ++k)
            sum[k] += c[k];
        unpack(sample(i - left), c);
        for (int k = 0; k < 4; ++k)
            sum[k] -= c[k];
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

// Blurs every line of one direction.
void blurDirection(QImage &img, qreal sigma, bool horizontal, bool clamp)
{
    if (sigma <= 0)
        return;
    const int w = img.width();
    const int h = img.height();
    auto *bits = reinterpret_cast<quint32 *>(img.bits());
    const int rowStride = int(img.bytesPerLine() / 4);
    const int lines = horizontal ? h : w;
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
        for (int l = 0; l < lines; ++l) {
            Line line = horizontal ? Line{bits + qsizetype(l) * rowStride, w, 1}
                                   : Line{bits + l, h, rowStride};
            kernelLine(line, scratch, kernel, clamp);
        }
        return;
    }

    // Three box blurs approximate the Gaussian. An even width cannot be centred,
    // so two passes lean left and right in turn and the third is one wider and
    // centred: the result stays symmetric.
    const int d = int(std::floor(sigma * 3.0 * std::sqrt(2.0 * std::numbers::pi) / 4.0 + 0.5));
    for (int l = 0; l < lines; ++l) {
        Line line = horizontal ? Line{bits + qsizetype(l) * rowStride, w, 1} : Line{bits + l, h, rowStride};
        if (d % 2 == 1) {
            const int r = d / 2;
            for (int pass = 0; pass < 3; ++pass)
                boxLine(line, scratch, r, r, clamp);
        } else {
            boxLine(line, scratch, d / 2, d / 2 - 1, clamp);
            boxLine(line, scratch, d / 2 - 1, d / 2, clamp);
            boxLine(line, scratch, d / 2, d / 2, clamp);
        }
    }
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

QImage Blur::gaussian(const QImage &image, qreal sigma, Edge edge)
{
    return gaussian(image, sigma, sigma, edge);
}

QImage Blur::gaussian(const QImage &image, qreal sigmaX, qreal sigmaY, Edge edge)
{
    QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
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
    img = gaussian(img, sigma * dpr, Edge::Transparent);
    painter.drawImage(pixel.topLeft(), img);
}
