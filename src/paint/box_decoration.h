#pragma once

#include "box_shadow.h"
#include "gradient.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QMarginsF>
#include <QPainterPath>
#include <QRectF>

#include <optional>

class QPainter;

// The look of a raised box: shadows (painted first, in list order, under the
// whole box), then the fill (a gradient when given, else the colour), then a
// border of one width on all four sides, drawn inside the box's edge. The corner
// radius is circular and clamped to half the shorter side.
//
// A decoration paints outside its box where its shadows reach: overflow() says
// how far, so the widget can leave that much room around the box.
struct BoxDecoration
{
    QColor color;  // invalid or transparent: no fill
    std::optional<Gradient> gradient;
    QColor borderColor;
    qreal borderWidth = 0;
    qreal radius = 0;
    QList<BoxShadow> shadows;

    void paint(QPainter &painter, const QRectF &rect) const;
    // Only the shadows, or only the body (fill and border): for widgets that
    // move the body over a still shadow, or clip content between the two.
    void paintShadows(QPainter &painter, const QRectF &rect) const;
    void paintBody(QPainter &painter, const QRectF &rect) const;

    // The box's outline, for clipping content to it.
    [[nodiscard]] QPainterPath shape(const QRectF &rect) const;
    // The box's outline inside the border (content clip).
    [[nodiscard]] QPainterPath innerShape(const QRectF &rect) const;
    // How far the shadows reach beyond the box on each side.
    [[nodiscard]] QMarginsF overflow() const;
    // The same, rounded up to whole pixels (for Widget::setOverflow).
    [[nodiscard]] QMargins overflowPixels() const;

    bool operator==(const BoxDecoration &other) const = default;
};
