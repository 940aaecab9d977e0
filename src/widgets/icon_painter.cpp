/*
 * Draws each icon from lines, arcs and filled shapes whose coordinates are fractions of the box
 * side. Grid turns the fractions into painter coordinates, and IconPainter::paint() picks the
 * shapes in one switch over the icon, drawing them through small helpers that share one pen and
 * one brush. The pen is changed in place, so the order of calls within a case matters: a new width
 * affects the strokes after it, not those before. Later shapes are painted over earlier ones, in
 * the same colour.
 */
#include "widgets/icon_painter.h"

#include "paint/canvas_path.h"

#include <QPainter>
#include <QPen>
#include <QtMath>

#include <initializer_list>

namespace {

// Base stroke width as a fraction of the box side, and the floor that keeps
// small icons legible.
constexpr qreal kStrokeFraction = 0.13;
constexpr qreal kMinStroke = 1.8;

// Builds paths from coordinates given as fractions of the box side.
class Grid
{
public:
    // The side is the only state: all results scale with it, and pen widths are handled apart in
    // IconPainter::paint().
    explicit Grid(qreal side)
        : m_s(side)
    {}

    [[nodiscard]] QPointF p(qreal x, qreal y) const { return {x * m_s, y * m_s}; }
    [[nodiscard]] qreal len(qreal f) const { return f * m_s; }
    // Takes the four edges, not a width and height: (0.20, 0.10, 0.80, 0.90) is 0.60 wide and 0.80
    // high.
    [[nodiscard]] QRectF rect(qreal l, qreal t, qreal r, qreal b) const { return {p(l, t), p(r, b)}; }

    // Moves to the first point and draws lines to the others, closed on request.
    [[nodiscard]] QPainterPath poly(std::initializer_list<QPointF> points, bool close = false) const
    {
        // An empty list gives an empty path. Closing adds the edge back to the first point and
        // joins the corner there; an open path ends in two round caps.
        QPainterPath path;
        bool first = true;
        for (const QPointF &pt : points) {
            if (first)
                path.moveTo(p(pt.x(), pt.y()));
            else
                path.lineTo(p(pt.x(), pt.y()));
            first = false;
        }
        if (close)
            path.closeSubpath();
        return path;
    }
    [[nodiscard]] QPainterPath line(qreal x1, qreal y1, qreal x2, qreal y2) const { return poly({{x1, y1}, {x2, y2}}); }
    [[nodiscard]] QPainterPath circle(qreal cx, qreal cy, qreal r) const
    {
        QPainterPath path;
        path.addEllipse(p(cx, cy), len(r), len(r));
        return path;
    }
    [[nodiscard]] QPainterPath ellipse(qreal cx, qreal cy, qreal w, qreal h) const
    {
        QPainterPath path;
        // w and h are full extents, unlike the radius that circle() takes: the pad of the paw,
        // 0.44 wide about 0.50, spans x 0.28 to 0.72.
        path.addEllipse(p(cx, cy), len(w / 2), len(h / 2));
        return path;
    }
    [[nodiscard]] QPainterPath roundRect(qreal l, qreal t, qreal r, qreal b, qreal radius) const
    {
        return CanvasPath::roundedRect(rect(l, t, r, b), len(radius));
    }
    // Arc of the circle about (cx, cy), angles in degrees, clockwise from +x.
    [[nodiscard]] QPainterPath arc(qreal cx, qreal cy, qreal r, qreal startDeg, qreal sweepDeg) const
    {
        return ovalArc(cx - r, cy - r, cx + r, cy + r, startDeg, sweepDeg);
    }
    // Arc of the ellipse inscribed in the rectangle (l, t)–(r, b).
    [[nodiscard]] QPainterPath ovalArc(qreal l, qreal t, qreal r, qreal b, qreal startDeg, qreal sweepDeg) const
    {
        // Since y grows downwards, 0 to 180 degrees is the lower half of the oval and 180 to 360
        // the upper half. The angles are turned into radians only here; callers stay in degrees.
        return CanvasPath::arc(rect(l, t, r, b), qDegreesToRadians(startDeg), qDegreesToRadians(sweepDeg));
    }

private:
    qreal m_s;
};

}  // namespace

IconPainter::IconPainter(KI icon, QColor color)
    : m_icon(icon)
    , m_color(std::move(color))
{}

bool IconPainter::shouldRepaint(const IconPainter &old) const
{
    return old.m_icon != m_icon || old.m_color != m_color;
}

QPainterPath IconPainter::star(QPointF center, qreal outer, qreal inner)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        // Steps of 36 degrees from -90, which is straight up as y grows downwards: point 0 lies at
        // -90 on the outer radius, point 1 at -54 on the inner, point 2 at -18 on the outer again.
        const qreal angle = qDegreesToRadians(i * 36.0 - 90.0);
        const qreal r = i % 2 == 0 ? outer : inner;
        const QPointF pt(center.x() + r * std::cos(angle), center.y() + r * std::sin(angle));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

void IconPainter::paint(QPainter &painter, qreal side) const
{
    const Grid g(side);
    // The floor takes over below a side of about 13.8. At a side of 11.5 the fraction gives 1.495,
    // so 1.8 is used.
    const qreal w = std::max(kStrokeFraction * side, kMinStroke);
    QPen pen(m_color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QBrush brush(m_color);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Captures the pen by reference, so every stroke uses the width set last.
    const auto stroke = [&](const QPainterPath &path) { painter.strokePath(path, pen); };
    const auto fill = [&](const QPainterPath &path) { painter.fillPath(path, brush); };
    // A width given once holds for the rest of the icon.
    const auto width = [&](qreal factor) { pen.setWidthF(w * factor); };
    const auto starAt = [&](qreal cx, qreal cy, qreal outer, qreal inner) {
        fill(star(g.p(cx, cy), g.len(outer), g.len(inner)));
    };
    const auto heart = [&] {
        QPainterPath path;
        // Runs from the bottom tip over the left lobe to the notch at (0.50, 0.34) and back over
        // the right lobe. The right half mirrors the left about x = 0.50 (0.08 and 0.92, 0.32 and
        // 0.68), so move control points in pairs.
        path.moveTo(g.p(0.50, 0.84));
        path.cubicTo(g.p(0.08, 0.56), g.p(0.10, 0.20), g.p(0.32, 0.20));
        path.cubicTo(g.p(0.42, 0.20), g.p(0.48, 0.26), g.p(0.50, 0.34));
        path.cubicTo(g.p(0.52, 0.26), g.p(0.58, 0.20), g.p(0.68, 0.20));
        path.cubicTo(g.p(0.90, 0.20), g.p(0.92, 0.56), g.p(0.50, 0.84));
        path.closeSubpath();
        return path;
    };

    // There is no default case: an icon without a case of its own paints nothing, and a compiler
    // that checks enum switches can point it out.
    switch (m_icon) {
    case KI::device:
        stroke(g.roundRect(0.20, 0.10, 0.80, 0.90, 0.12));
        fill(g.circle(0.50, 0.76, 0.05));
        break;
    case KI::speaker: {
        const QPainterPath body =
            g.poly({{0.10, 0.38}, {0.26, 0.38}, {0.46, 0.20}, {0.46, 0.80}, {0.26, 0.62}, {0.10, 0.62}}, true);
        fill(body);
        // Stroking the filled body rounds its corners and grows it by half the pen width, about
        // 0.045 of the side here. Several other filled shapes below do the same.
        width(0.7);
        stroke(body);
        width(0.85);
        // Both waves share a centre at the mouth of the speaker and run from -56.25 to +56.25
        // degrees, evenly above and below the horizontal.
        stroke(g.arc(0.46, 0.50, 0.18, -56.25, 112.5));
        stroke(g.arc(0.46, 0.50, 0.34, -56.25, 112.5));
        break;
    }
    case KI::arrow:
        stroke(g.line(0.16, 0.50, 0.80, 0.50));
        stroke(g.poly({{0.56, 0.26}, {0.82, 0.50}, {0.56, 0.74}}));
        break;
    case KI::back:
        width(1.15);
        // The mirror image of KI::chevron about x = 0.50: 0.62 and 0.34 here are 0.38 and 0.66
        // there.
        stroke(g.poly({{0.62, 0.20}, {0.34, 0.50}, {0.62, 0.80}}));
        break;
    case KI::chevron:
        width(1.15);
        stroke(g.poly({{0.38, 0.20}, {0.66, 0.50}, {0.38, 0.80}}));
        break;
    case KI::tick:
        width(1.2);
        stroke(g.poly({{0.18, 0.52}, {0.42, 0.75}, {0.84, 0.26}}));
        break;
    case KI::brush:
        // Drawn upright about the box centre, then leaned 45° clockwise.
        painter.save();
        // With the origin at the centre, the fractions below run on both sides of zero.
        // Translating before rotating makes the shape turn about the centre of the box; its tip at
        // (0, 0.42) lands near (0.20, 0.80).
        painter.translate(g.p(0.50, 0.50));
        painter.rotate(45);
        stroke(g.roundRect(-0.13, -0.42, 0.13, 0.20, 0.06));
        fill(g.poly({{-0.13, 0.20}, {0, 0.42}, {0.13, 0.20}}, true));
        stroke(g.line(-0.13, -0.26, 0.13, -0.26));
        painter.restore();
        break;
    case KI::repeat:
        // The sweep ends at 234 degrees, leaving a gap of 63 before the start. The arrowhead
        // covers the start of the arc, near (0.64, 0.25).
        stroke(g.arc(0.50, 0.52, 0.30, -63, 297));
        fill(g.poly({{0.66, 0.12}, {0.78, 0.30}, {0.56, 0.34}}, true));
        break;
    case KI::book: {
        QPainterPath left;
        left.moveTo(g.p(0.50, 0.30));
        left.quadTo(g.p(0.32, 0.20), g.p(0.12, 0.24));
        left.lineTo(g.p(0.12, 0.78));
        left.quadTo(g.p(0.32, 0.74), g.p(0.50, 0.84));
        // The page is left open along the spine, which is drawn once below for both pages.
        stroke(left);
        QPainterPath right;
        right.moveTo(g.p(0.50, 0.30));
        right.quadTo(g.p(0.68, 0.20), g.p(0.88, 0.24));
        right.lineTo(g.p(0.88, 0.78));
        right.quadTo(g.p(0.68, 0.74), g.p(0.50, 0.84));
        stroke(right);
        stroke(g.line(0.50, 0.30, 0.50, 0.82));
        break;
    }
    case KI::star:
        // The centre lies below the middle because a star reaches its full 0.44 upwards but only
        // about 0.36 downwards, so it spans y 0.09 to 0.89.
        starAt(0.50, 0.53, 0.44, 0.20);
        break;
    case KI::moon:
        // A true crescent: the smaller circle is cut out, not painted over.
        fill(CanvasPath::difference(g.circle(0.48, 0.52, 0.36), g.circle(0.66, 0.40, 0.30)));
        fill(g.circle(0.82, 0.20, 0.05));
        break;
    case KI::play: {
        const QPainterPath tri = g.poly({{0.30, 0.16}, {0.84, 0.50}, {0.30, 0.84}}, true);
        fill(tri);
        width(0.9);
        stroke(tri);
        break;
    }
    case KI::pause:
        fill(g.roundRect(0.22, 0.18, 0.42, 0.82, 0.08));
        fill(g.roundRect(0.58, 0.18, 0.78, 0.82, 0.08));
        break;
    case KI::heart:
        stroke(heart());
        break;
    case KI::heartFilled: {
        const QPainterPath path = heart();
        fill(path);
        // With the same pen as KI::heart, the outer edge is the same too, so switching between the
        // two icons does not change their size.
        stroke(path);
        break;
    }
    case KI::photo:
        stroke(g.roundRect(0.14, 0.20, 0.86, 0.80, 0.10));
        fill(g.poly({{0.24, 0.72}, {0.44, 0.48}, {0.58, 0.62}, {0.66, 0.54}, {0.78, 0.72}}, true));
        fill(g.circle(0.66, 0.36, 0.07));
        break;
    case KI::sound: {
        const qreal lengths[] = {0.30, 0.60, 0.44, 0.70, 0.36};
        for (int i = 0; i < 5; ++i) {
            // Bars stand at 0.16, 0.33, 0.50, 0.67 and 0.84, with equal margins left and right; a
            // change of count or step must keep that balance.
            const qreal x = 0.16 + 0.17 * i;
            stroke(g.line(x, 0.50 - lengths[i] / 2, x, 0.50 + lengths[i] / 2));
        }
        break;
    }
    case KI::time:
        stroke(g.circle(0.50, 0.50, 0.36));
        stroke(g.poly({{0.50, 0.30}, {0.50, 0.52}, {0.64, 0.60}}));
        break;
    case KI::text:
        // Shown as letters by the widget, not drawn.
        break;
    case KI::flag: {
        stroke(g.line(0.24, 0.14, 0.24, 0.88));
        QPainterPath cloth;
        cloth.moveTo(g.p(0.26, 0.18));
        cloth.quadTo(g.p(0.50, 0.08), g.p(0.82, 0.22));
        cloth.lineTo(g.p(0.82, 0.54));
        cloth.quadTo(g.p(0.50, 0.42), g.p(0.26, 0.52));
        cloth.closeSubpath();
        fill(cloth);
        break;
    }
    case KI::close:
        stroke(g.line(0.24, 0.24, 0.76, 0.76));
        stroke(g.line(0.76, 0.24, 0.24, 0.76));
        break;
    case KI::plus:
        stroke(g.line(0.50, 0.20, 0.50, 0.80));
        stroke(g.line(0.20, 0.50, 0.80, 0.50));
        break;
    case KI::menu:
        for (const qreal y : {0.26, 0.50, 0.74})
            stroke(g.line(0.18, y, 0.82, y));
        break;
    case KI::wifi:
        for (const qreal r : {0.18, 0.34, 0.50})
            stroke(g.arc(0.50, 0.84, r, -140.4, 100.8));
        fill(g.circle(0.50, 0.82, 0.06));
        break;
    case KI::person: {
        fill(g.circle(0.50, 0.34, 0.17));
        QPainterPath body;
        body.moveTo(g.p(0.18, 0.86));
        body.quadTo(g.p(0.20, 0.56), g.p(0.50, 0.56));
        body.quadTo(g.p(0.80, 0.56), g.p(0.82, 0.86));
        body.closeSubpath();
        fill(body);
        break;
    }
    case KI::mic:
        fill(g.roundRect(0.34, 0.08, 0.66, 0.58, 0.16));
        // The lower half of the oval, whose bottom at y = 0.74 is where the stand begins.
        stroke(g.ovalArc(0.20, 0.22, 0.80, 0.74, 0, 180));
        stroke(g.line(0.50, 0.74, 0.50, 0.90));
        stroke(g.line(0.34, 0.90, 0.66, 0.90));
        break;
    case KI::lock:
        // The upper half of an oval centred at y = 0.36. The two lines carry its ends down to
        // 0.46, past the top of the body at 0.42, so no gap shows.
        stroke(g.ovalArc(0.30, 0.10, 0.70, 0.62, 180, 180));
        stroke(g.line(0.30, 0.36, 0.30, 0.46));
        stroke(g.line(0.70, 0.36, 0.70, 0.46));
        fill(g.roundRect(0.16, 0.42, 0.84, 0.90, 0.12));
        break;
    case KI::stop:
        fill(g.roundRect(0.22, 0.22, 0.78, 0.78, 0.14));
        break;
    case KI::leaf: {
        QPainterPath leaf;
        leaf.moveTo(g.p(0.22, 0.78));
        leaf.quadTo(g.p(0.20, 0.24), g.p(0.78, 0.18));
        leaf.quadTo(g.p(0.76, 0.74), g.p(0.22, 0.78));
        leaf.closeSubpath();
        fill(leaf);
        width(0.7);
        stroke(leaf);
        width(0.9);
        // In an opaque colour this line merges with the leaf, and only the piece beyond its base
        // shows, as a stalk.
        stroke(g.line(0.16, 0.84, 0.66, 0.34));
        break;
    }
    case KI::boat: {
        fill(g.poly({{0.50, 0.14}, {0.78, 0.56}, {0.50, 0.56}}, true));
        // Stroked before width(0.8), so this outlined sail has the full pen width while the hull
        // gets the thinner one.
        stroke(g.poly({{0.46, 0.24}, {0.24, 0.56}, {0.46, 0.56}}, true));
        const QPainterPath hull = g.poly({{0.14, 0.64}, {0.86, 0.64}, {0.74, 0.84}, {0.26, 0.84}}, true);
        fill(hull);
        width(0.8);
        stroke(hull);
        break;
    }
    case KI::paw:
        fill(g.ellipse(0.50, 0.66, 0.44, 0.32));
        fill(g.circle(0.24, 0.44, 0.095));
        fill(g.circle(0.40, 0.30, 0.095));
        fill(g.circle(0.60, 0.30, 0.095));
        fill(g.circle(0.76, 0.44, 0.095));
        break;
    case KI::umbrella: {
        // The dome: the shorter clockwise arc from the left end of the chord to the right.
        QPainterPath canopy;
        canopy.moveTo(g.p(0.14, 0.52));
        // The chord is 0.72 long, twice the radius, so the arc is a half circle with its top at y
        // = 0.16.
        CanvasPath::arcToPoint(canopy, g.p(0.86, 0.52), QSizeF(g.len(0.36), g.len(0.36)), 0, false, true);
        canopy.closeSubpath();
        fill(canopy);
        width(0.8);
        stroke(canopy);
        stroke(g.line(0.50, 0.14, 0.50, 0.76));
        // Starts at x = 0.66 and passes below to x = 0.50, where it meets the lower end of the
        // shaft.
        stroke(g.arc(0.58, 0.76, 0.08, 0, 180));
        break;
    }
    case KI::wand:
        width(1.2);
        stroke(g.line(0.18, 0.82, 0.58, 0.42));
        starAt(0.68, 0.32, 0.22, 0.10);
        fill(g.circle(0.34, 0.26, 0.055));
        fill(g.circle(0.82, 0.60, 0.05));
        break;
    case KI::crown: {
        const QPainterPath crown = g.poly(
            {{0.14, 0.76}, {0.14, 0.34}, {0.34, 0.52}, {0.50, 0.24}, {0.66, 0.52}, {0.86, 0.34}, {0.86, 0.76}}, true);
        fill(crown);
        width(0.8);
        stroke(crown);
        break;
    }
    case KI::sparkles:
        // The inner radius is 0.375 of the outer, against about 0.45 in KI::star, which gives
        // slimmer points.
        starAt(0.46, 0.52, 0.32, 0.12);
        starAt(0.78, 0.26, 0.14, 0.06);
        starAt(0.22, 0.26, 0.12, 0.05);
        break;
    }
    painter.restore();
}
