#include "box_decoration.h"

#include "canvas_path.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

void BoxDecoration::paint(QPainter &painter, const QRectF &rect) const
{
    paintShadows(painter, rect);
    paintBody(painter, rect);
}

void BoxDecoration::paintShadows(QPainter &painter, const QRectF &rect) const
{
    for (const BoxShadow &s : shadows)
        s.paint(painter, rect, radius);
}

void BoxDecoration::paintBody(QPainter &painter, const QRectF &rect) const
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outer = shape(rect);
    if (gradient && gradient->isValid())
        CanvasPath::fill(painter, outer, gradient->brush(rect));
    else if (color.isValid() && color.alpha() > 0)
        CanvasPath::fill(painter, outer, color);
    if (borderWidth > 0 && borderColor.isValid() && borderColor.alpha() > 0) {
        // A ring between the outer and the inner outline: exact at any width,
        // unlike a stroke, whose outer half would spill over the box's edge.
        // The inner outline lies wholly inside the outer one, so the two
        // under the odd-even rule are the ring, without a path subtraction
        // (which flattens both outlines and costs milliseconds a box).
        QPainterPath ring = outer;
        ring.addPath(innerShape(rect));
        ring.setFillRule(Qt::OddEvenFill);
        CanvasPath::fill(painter, ring, borderColor);
    }
    painter.restore();
}

QPainterPath BoxDecoration::shape(const QRectF &rect) const
{
    return CanvasPath::roundedRect(rect, radius);
}

QPainterPath BoxDecoration::innerShape(const QRectF &rect) const
{
    const qreal w = std::max<qreal>(0, borderWidth);
    const QRectF inner = rect.adjusted(w, w, -w, -w);
    if (inner.width() <= 0 || inner.height() <= 0)
        return {};
    const qreal outerRadius = std::clamp<qreal>(radius, 0, std::min(rect.width(), rect.height()) / 2.0);
    return CanvasPath::roundedRect(inner, std::max<qreal>(0, outerRadius - w));
}

QMarginsF BoxDecoration::overflow() const
{
    QMarginsF m;
    for (const BoxShadow &s : shadows) {
        const QMarginsF o = s.overflow();
        m = QMarginsF(std::max(m.left(), o.left()), std::max(m.top(), o.top()), std::max(m.right(), o.right()),
                      std::max(m.bottom(), o.bottom()));
    }
    return m;
}

QMargins BoxDecoration::overflowPixels() const
{
    const QMarginsF m = overflow();
    return {int(std::ceil(m.left())), int(std::ceil(m.top())), int(std::ceil(m.right())), int(std::ceil(m.bottom()))};
}
