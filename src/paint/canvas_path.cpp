/*
 * Builds arcs, rounded boxes and SVG-style elliptical arcs as QPainterPaths, and paints arcs and
 * fills. Angles take two routes: pointOnOval uses them directly, because sine already grows
 * downwards in a y-down frame, while appendArc converts them for Qt. The two must agree, since the
 * arc functions put the current point at the start with pointOnOval and let appendArc carry on
 * from there; a mismatch would show as a stray joining line. No state is kept between calls.
 */
#include "canvas_path.h"

#include <QPainter>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// Degrees counter-clockwise, as QPainterPath wants them.
inline qreal toQt(qreal radiansClockwise)
{
    // The sign flips as well as the unit: π/2, straight down on screen, becomes -90, which Qt also
    // places at the bottom.
    return -qRadiansToDegrees(radiansClockwise);
}

// Qt normalises sweeps of 360° or more; a full ellipse is drawn as two halves so
// that the start point stays where the caller put it.
void appendArc(QPainterPath &path, const QRectF &oval, qreal start, qreal sweep)
{
    // Only the sign of such a sweep is used, so 3π still draws a single turn and ends where it
    // began.
    if (std::abs(sweep) >= 2 * M_PI) {
        const qreal half = sweep > 0 ? M_PI : -M_PI;
        path.arcTo(oval, toQt(start), toQt(half));
        path.arcTo(oval, toQt(start + half), toQt(half));
        return;
    }
    path.arcTo(oval, toQt(start), toQt(sweep));
}

}  // namespace

QPainterPath CanvasPath::roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    // With a negative width or height the upper bound of the clamp below would fall under 0, which
    // std::clamp does not allow. A 100 by 40 box limits the radius to 20.
    const QRectF r = rect.normalized();
    const qreal rr = std::clamp<qreal>(radius, 0.0, std::min(r.width(), r.height()) / 2.0);
    if (rr <= 0)
        path.addRect(r);
    else
        path.addRoundedRect(r, rr, rr);
    return path;
}

QPointF CanvasPath::pointOnOval(const QRectF &oval, qreal angle)
{
    // On an oval that is not a circle, angle is the ellipse's parameter and not the direction seen
    // from the centre: at π/4 on a 200 by 100 oval the point is (70.7, 35.4) from the centre,
    // about 27° below the x axis.
    return {oval.center().x() + oval.width() / 2.0 * std::cos(angle),
            oval.center().y() + oval.height() / 2.0 * std::sin(angle)};
}

void CanvasPath::addArc(QPainterPath &path, const QRectF &oval, qreal startAngle, qreal sweepAngle)
{
    path.moveTo(pointOnOval(oval, startAngle));
    appendArc(path, oval, startAngle, sweepAngle);
}

void CanvasPath::arcTo(QPainterPath &path, const QRectF &oval, qreal startAngle, qreal sweepAngle, bool forceMoveTo)
{
    const QPointF start = pointOnOval(oval, startAngle);
    // On an empty path lineTo would draw from (0, 0), so the first arc has to move instead.
    if (forceMoveTo || path.elementCount() == 0)
        path.moveTo(start);
    else
        path.lineTo(start);
    appendArc(path, oval, startAngle, sweepAngle);
}

void CanvasPath::arcToPoint(QPainterPath &path, QPointF end, QSizeF radius, qreal rotation, bool largeArc,
                            bool clockwise)
{
    if (path.elementCount() == 0)
        path.moveTo(0, 0);
    const QPointF start = path.currentPosition();
    qreal rx = std::abs(radius.width());
    qreal ry = std::abs(radius.height());
    // Without a chord the ellipse's centre is undetermined, so equal ends add nothing, even with
    // largeArc.
    if (start == end)
        return;
    if (rx == 0 || ry == 0) {
        path.lineTo(end);
        return;
    }
    // Endpoint to centre parametrisation (SVG implementation notes, F.6.5).
    const qreal cosPhi = std::cos(rotation);
    const qreal sinPhi = std::sin(rotation);
    const QPointF mid = (start - end) / 2.0;
    // Half the chord, turned into the ellipse's own axes so that the rest can treat it as
    // unrotated.
    const qreal x1 = cosPhi * mid.x() + sinPhi * mid.y();
    const qreal y1 = -sinPhi * mid.x() + cosPhi * mid.y();
    const qreal lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Above 1 the ellipse cannot span the chord. Going from (0, 0) to (10, 0) with radii of 3
    // gives lambda 25/9, so both radii grow by 5/3 to 5 and the arc is a half circle.
    if (lambda > 1) {
        const qreal s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    const qreal num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const qreal den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After scaling, num should be 0 but rounding can leave it slightly negative; the max keeps
    // the square root from returning NaN.
    qreal coef = den > 0 ? std::sqrt(std::max<qreal>(0, num / den)) : 0;
    // In a y-down frame a positive sweep turns clockwise on screen.
    if (largeArc == clockwise)
        coef = -coef;
    // From (0, 0) to (10, 0) with radii of 10, clockwise and small, coef is 1.73 and the centre
    // comes out at (5, 8.66), below the chord.
    const qreal cx1 = coef * rx * y1 / ry;
    const qreal cy1 = -coef * ry * x1 / rx;
    const QPointF centre(cosPhi * cx1 - sinPhi * cy1 + (start.x() + end.x()) / 2.0,
                         sinPhi * cx1 + cosPhi * cy1 + (start.y() + end.y()) / 2.0);
    auto angleOf = [](qreal ux, qreal uy) { return std::atan2(uy, ux); };
    const qreal theta1 = angleOf((x1 - cx1) / rx, (y1 - cy1) / ry);
    // The difference of two atan2 results can have either sign; the full turn added or taken off
    // below makes it match clockwise.
    qreal delta = angleOf((-x1 - cx1) / rx, (-y1 - cy1) / ry) - theta1;
    if (clockwise && delta < 0)
        delta += 2 * M_PI;
    else if (!clockwise && delta > 0)
        delta -= 2 * M_PI;

    // Build the arc on the unrotated ellipse about the origin, then turn and
    // move it into place.
    QPainterPath arcPath;
    const QRectF oval(-rx, -ry, 2 * rx, 2 * ry);
    arcPath.moveTo(pointOnOval(oval, theta1));
    appendArc(arcPath, oval, theta1, delta);
    QTransform t;
    // QTransform applies the latest call first, so points are rotated about the origin and then
    // moved to the centre.
    t.translate(centre.x(), centre.y());
    t.rotateRadians(rotation);
    arcPath = t.map(arcPath);
    // connectPath joins with a line from the current point to the arc's start,
    // which coincides with it; the arc's last point is snapped to end exactly.
    path.connectPath(arcPath);
    // The last element is the end point of the final curve, so its control points stay as they
    // are.
    const int last = path.elementCount() - 1;
    path.setElementPositionAt(last, end.x(), end.y());
}

QPainterPath CanvasPath::arc(const QRectF &oval, qreal startAngle, qreal sweepAngle, bool useCenter)
{
    QPainterPath path;
    if (useCenter) {
        path.moveTo(oval.center());
        path.lineTo(pointOnOval(oval, startAngle));
        appendArc(path, oval, startAngle, sweepAngle);
        // Draws the second radius back to the centre and joins the corner there instead of leaving
        // two line caps.
        path.closeSubpath();
    } else {
        addArc(path, oval, startAngle, sweepAngle);
    }
    return path;
}

void CanvasPath::drawArc(QPainter &painter, const QRectF &oval, qreal startAngle, qreal sweepAngle, bool useCenter)
{
    const QPainterPath path = arc(oval, startAngle, sweepAngle, useCenter);
    if (useCenter) {
        painter.drawPath(path);
    } else {
        painter.save();
        // drawPath fills an open path as if it were closed, so a set brush would colour the area
        // between arc and chord.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.restore();
    }
}

void CanvasPath::fill(QPainter &painter, const QPainterPath &path, const QBrush &brush)
{
    const QTransform t = painter.transform();
    if (t.type() != QTransform::TxProject) {
        painter.fillPath(path, brush);
        return;
    }
    QPainterPath mapped = t.map(path);
    mapped.setFillRule(path.fillRule());
    QBrush deviceBrush = brush;
    // The painter's transform is reset below, so the brush must carry it: its own transform
    // applies first, then t.
    deviceBrush.setTransform(brush.transform() * t);
    painter.save();
    painter.resetTransform();
    painter.fillPath(mapped, deviceBrush);
    painter.restore();
}

QPainterPath CanvasPath::difference(const QPainterPath &a, const QPainterPath &b)
{
    return a.subtracted(b);
}
