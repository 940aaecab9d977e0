#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

class QPainter;
class QBrush;
class QPen;

// Path building in the drawing convention the kit's pictures are written in:
// angles in radians, 0 pointing right (+x), positive angles turning clockwise
// on screen (the y axis points down). QPainterPath itself counts degrees
// counter-clockwise; everything here converts.
class CanvasPath
{
public:
    // A rounded rectangle whose circular corner radius is clamped to half the
    // shorter side, so a large radius gives a pill or a circle (Qt's own
    // addRoundedRect clamps each axis separately and gives elliptical corners).
    [[nodiscard]] static QPainterPath roundedRect(const QRectF &rect, qreal radius);

    // Starts a new sub-path with the arc of the ellipse inscribed in oval, from
    // startAngle sweeping sweepAngle.
    static void addArc(QPainterPath &path, const QRectF &oval, qreal startAngle, qreal sweepAngle);
    // Continues the current sub-path with that arc: a straight line joins the
    // current point to the arc's start unless forceMoveTo (or the path is empty).
    static void arcTo(QPainterPath &path, const QRectF &oval, qreal startAngle, qreal sweepAngle,
                      bool forceMoveTo = false);
    // An elliptical arc from the current point to end, as SVG's "A" command:
    // radii, the ellipse's rotation (radians, clockwise), which of the two arcs
    // (largeArc) and which way round (clockwise on screen). Radii too small to
    // reach are scaled up; zero radii give a straight line.
    static void arcToPoint(QPainterPath &path, QPointF end, QSizeF radius, qreal rotation = 0, bool largeArc = false,
                           bool clockwise = true);
    // The arc (or, with useCenter, the pie wedge) as a closed or open path.
    [[nodiscard]] static QPainterPath arc(const QRectF &oval, qreal startAngle, qreal sweepAngle,
                                          bool useCenter = false);
    // Strokes (pen) the arc; an arc never joins its centre unless useCenter.
    static void drawArc(QPainter &painter, const QRectF &oval, qreal startAngle, qreal sweepAngle,
                        bool useCenter = false);

    // painter.fillPath that keeps the path's fill rule under a perspective
    // transform (Qt's projective path mapping drops it, so a ring or a cut-out
    // would fill solid).
    static void fill(QPainter &painter, const QPainterPath &path, const QBrush &brush);

    // The area of a not covered by b.
    [[nodiscard]] static QPainterPath difference(const QPainterPath &a, const QPainterPath &b);

    // The point at angle on the ellipse inscribed in oval.
    [[nodiscard]] static QPointF pointOnOval(const QRectF &oval, qreal angle);
};
