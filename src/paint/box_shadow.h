#pragma once

#include <QColor>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>

class QPainter;

// One shadow of a rounded box: the box moved by offset, grown by spread on
// every side (its corner radius too) and blurred by blurRadius. A blur of 0
// gives a hard edge, which is how the kit draws its sticker ledges.
//
// Blurred shadows are rendered once per size, radius, blur, spread, colour and
// pixel ratio and kept in a process-wide cache, since the same buttons and cards
// repaint with the same shadows on every animation frame. A shadow of one
// frame of a motion stays in a small trial part; one still painted a while
// after it was made is kept.
struct BoxShadow
{
    // The cache's two parts, in kilobytes of pixels.
    static constexpr qsizetype kTrialCacheKiB = 2 * 1024;
    static constexpr qsizetype kKeptCacheKiB = 6 * 1024;
    // A shadow painted again this long after it was made stands still.
    static constexpr int kStandingStillMs = 250;

    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    qreal spread = 0;

    // Paints the shadow of a box at rect with a circular corner radius.
    void paint(QPainter &painter, const QRectF &rect, qreal radius) const;
    // How far the shadow reaches outside the box, per side.
    [[nodiscard]] QMarginsF overflow() const;

    bool operator==(const BoxShadow &other) const = default;

    // Cache bookkeeping for tests and benchmarks.
    [[nodiscard]] static int cachedShadows();
    [[nodiscard]] static int cacheMisses();
    // The pixels held, in kilobytes.
    [[nodiscard]] static qsizetype cachedKiB();
    static void clearCache();
};
