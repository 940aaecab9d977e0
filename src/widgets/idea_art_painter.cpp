/*
 * Draws one small flat picture for an idea key by walking an if/else chain in which a matching
 * branch issues its fills and strokes. Branches give positions as fractions of the box side and
 * the local Canvas multiplies them into pixels, so the shapes grow with the side. Canvas carries a
 * single pen, and a width or colour set on it stays in force for later strokes, which makes the
 * order of calls inside a branch matter. Later shapes also cover earlier ones, and several
 * pictures rely on that to hide seams. Key and colours are fixed at construction; the painter's
 * own state is put back afterwards.
 */
#include "widgets/idea_art_painter.h"

#include "paint/canvas_path.h"
#include "theme/idea_art_palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QtMath>

#include <initializer_list>

namespace {

// The stroke width a picture starts with, as a fraction of the side: at side 64 it gives 0.065 ×
// 64 = 4.16 pixels.
constexpr qreal kLine = 0.065;

// Coordinates as fractions of the side; corner radii in pixels where stated.
class Canvas
{
public:
    // Keeps a reference to the painter, so a Canvas must not outlive it. The pen starts in the
    // main colour with round ends, which reach half a line width past the end points of a stroke.
    Canvas(QPainter &painter, qreal side, QColor main)
        : m_p(painter)
        , m_s(side)
        , m_pen(main, kLine * side, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
    {}

    [[nodiscard]] QPointF pt(qreal x, qreal y) const { return {x * m_s, y * m_s}; }
    [[nodiscard]] qreal len(qreal f) const { return f * m_s; }
    // Holds for the strokes that follow, until it is set again; strokes already painted keep their
    // width.
    void lineWidth(qreal f) { m_pen.setWidthF(f * m_s); }

    // Takes a radius, while ellipse takes full width and height and halves them again: r = 0.09
    // becomes w = 0.18 and a half axis of 0.09 × side.
    void circle(qreal cx, qreal cy, qreal r, const QColor &c) { ellipse(cx, cy, 2 * r, 2 * r, c); }
    void ellipse(qreal cx, qreal cy, qreal w, qreal h, const QColor &c)
    {
        QPainterPath path;
        path.addEllipse(pt(cx, cy), len(w / 2), len(h / 2));
        m_p.fillPath(path, c);
    }
    // The points are fractions of the side, listed in order round the outline; the closing edge
    // back to the first point is added here.
    void poly(std::initializer_list<QPointF> points, const QColor &c)
    {
        QPainterPath path;
        bool first = true;
        for (const QPointF &p : points) {
            first ? path.moveTo(pt(p.x(), p.y())) : path.lineTo(pt(p.x(), p.y()));
            first = false;
        }
        path.closeSubpath();
        m_p.fillPath(path, c);
    }
    void rect(qreal l, qreal t, qreal r, qreal b, const QColor &c) { m_p.fillRect(QRectF(pt(l, t), pt(r, b)), c); }
    void roundRect(qreal l, qreal t, qreal r, qreal b, qreal radiusPx, const QColor &c)
    {
        m_p.fillPath(CanvasPath::roundedRect(QRectF(pt(l, t), pt(r, b)), radiusPx), c);
    }
    // Same shape as roundRect, given by centre and size: the lantern's 0.50, 0.52, 0.36, 0.42
    // becomes the edges 0.32, 0.31, 0.68, 0.73.
    void roundRectAt(qreal cx, qreal cy, qreal w, qreal h, qreal radiusPx, const QColor &c)
    {
        roundRect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, radiusPx, c);
    }
    void line(qreal x1, qreal y1, qreal x2, qreal y2)
    {
        QPainterPath path;
        path.moveTo(pt(x1, y1));
        path.lineTo(pt(x2, y2));
        m_p.strokePath(path, m_pen);
    }
    // Arc of the ellipse inscribed in (l, t)–(r, b), degrees clockwise from +x.
    void ovalArc(qreal l, qreal t, qreal r, qreal b, qreal startDeg, qreal sweepDeg)
    {
        // CanvasPath::arc takes radians, so the degrees are converted here. With y growing
        // downwards, a start of 180 and a sweep of 180 run from the left end over the top to the
        // right end.
        m_p.strokePath(CanvasPath::arc(QRectF(pt(l, t), pt(r, b)), qDegreesToRadians(startDeg),
                                       qDegreesToRadians(sweepDeg)),
                       m_pen);
    }
    void arc(qreal cx, qreal cy, qreal r, qreal startDeg, qreal sweepDeg)
    {
        ovalArc(cx - r, cy - r, cx + r, cy + r, startDeg, sweepDeg);
    }
    void strokeColor(const QColor &c) { m_pen.setColor(c); }
    // The upper half of an ellipse closed through its centre.
    void upperHalfDisc(qreal cx, qreal cy, qreal w, qreal h, const QColor &c)
    {
        // The box is that of the whole ellipse, so cy is the flat lower edge and the visible
        // height is h / 2. The mushroom cap with cy 0.52 and h 0.48 spans 0.28 to 0.52.
        const QRectF oval(pt(cx - w / 2, cy - h / 2), pt(cx + w / 2, cy + h / 2));
        m_p.fillPath(CanvasPath::arc(oval, M_PI, M_PI, true), c);
    }
    void star(qreal cx, qreal cy, qreal outer, qreal inner, const QColor &c)
    {
        // drawStar works in the painter's own units, so the centre and both radii are scaled
        // before the call.
        IdeaArtPainter::drawStar(m_p, pt(cx, cy), c, len(outer), len(inner));
    }

private:
    QPainter &m_p;
    qreal m_s;
    QPen m_pen;
};

}  // namespace

IdeaArtPainter::IdeaArtPainter(QString key, QColor main, QColor accent)
    : m_key(std::move(key))
    , m_main(std::move(main))
    , m_accent(std::move(accent))
{}

bool IdeaArtPainter::shouldRepaint(const IdeaArtPainter &old) const
{
    return old.m_key != m_key || old.m_main != m_main;
}

void IdeaArtPainter::drawStar(QPainter &painter, QPointF center, const QColor &paint, qreal outer, qreal inner)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        // Ten corners lie 36° apart, and the −90° turns the first one upwards because y grows
        // downwards. Even corners use the outer radius and odd ones the inner: −90° outer, −54°
        // inner, −18° outer, which makes five tips.
        const qreal angle = qDegreesToRadians(i * 36.0 - 90.0);
        const qreal r = i % 2 == 0 ? outer : inner;
        const QPointF p(center.x() + r * std::cos(angle), center.y() + r * std::sin(angle));
        i == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    path.closeSubpath();
    painter.fillPath(path, paint);
}

void IdeaArtPainter::paint(QPainter &painter, qreal side) const
{
    // Paired with the restore at the end, so the antialiasing hint does not stay on the caller's
    // painter. A branch must therefore not return early.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Made afresh for each call, so a pen width or colour changed by one picture does not carry
    // over into the next.
    Canvas c(painter, side, m_main);
    const QColor &main = m_main;
    const QColor &accent = m_accent;
    const QString &k = m_key;

    if (k == u"rocket") {
        // Built by hand because Canvas::poly has straight edges only. The control points at x 0.68
        // and 0.32 mirror each other about 0.50 and bulge the two sides alike.
        QPainterPath body;
        body.moveTo(c.pt(0.50, 0.18));
        body.quadTo(c.pt(0.68, 0.36), c.pt(0.62, 0.68));
        body.lineTo(c.pt(0.38, 0.68));
        body.quadTo(c.pt(0.32, 0.36), c.pt(0.50, 0.18));
        body.closeSubpath();
        painter.fillPath(body, main);
        c.circle(0.50, 0.45, 0.09, IdeaArtPalette::kHighlight);
        // Smaller than the disc below it, so a highlight rim of 0.09 − 0.055 = 0.035 stays
        // visible.
        c.circle(0.50, 0.45, 0.055, accent);
        c.poly({{0.42, 0.70}, {0.50, 0.85}, {0.58, 0.70}}, IdeaArtPalette::kFlame);
    } else if (k == u"whale") {
        c.ellipse(0.47, 0.56, 0.52, 0.34, main);
        c.poly({{0.68, 0.54}, {0.82, 0.40}, {0.80, 0.60}}, main);
        c.circle(0.34, 0.52, 0.032, IdeaArtPalette::kHighlight);
        c.lineWidth(0.045);
        // Starts at the left (0.38, 0.30), passes over the top and stops at 324°, near (0.52,
        // 0.25), which leaves the spout open on the right.
        c.arc(0.46, 0.30, 0.08, 180, 144);
    } else if (k == u"balloon") {
        c.ellipse(0.50, 0.40, 0.42, 0.46, main);
        // A copy, because the accent itself is a const reference; the lowered alpha lets the main
        // colour shine through the stripe.
        QColor stripe = accent;
        stripe.setAlphaF(0.7);
        c.ellipse(0.50, 0.40, 0.18, 0.44, stripe);
        c.roundRectAt(0.50, 0.75, 0.18, 0.12, 3, IdeaArtPalette::kBasket);
        c.lineWidth(0.035);
        // The ropes run from the balloon's lowest level, 0.40 + 0.46 / 2 = 0.63, to the basket's
        // top, 0.75 − 0.12 / 2 = 0.69. Moving either shape means moving these ends too.
        c.line(0.43, 0.63, 0.45, 0.69);
        c.line(0.57, 0.63, 0.55, 0.69);
    } else if (k == u"rainbow") {
        c.lineWidth(0.055);
        for (int i = 0; i < 4; ++i) {
            c.strokeColor(IdeaArtPalette::kRainbow[i]);
            // The radii shrink by exactly the line width, 0.34, 0.285, 0.23, 0.175, so
            // neighbouring bands touch without a gap.
            c.arc(0.50, 0.68, 0.34 - 0.055 * i, 180, 180);
        }
    } else if (k == u"castle") {
        c.roundRect(0.28, 0.44, 0.72, 0.78, 4, main);
        // Three roofs, each 0.16 wide, with the middle apex higher. Their base at 0.45 lies just
        // below the wall's top edge at 0.44, which hides the seam.
        for (const auto &[x, apex] : {std::pair{0.26, 0.30}, std::pair{0.74, 0.30}, std::pair{0.50, 0.22}})
            c.poly({{x - 0.08, 0.45}, {x + 0.08, 0.45}, {x, apex}}, accent);
        c.roundRect(0.43, 0.58, 0.57, 0.78, 7, IdeaArtPalette::kHighlight);
    } else if (k == u"rabbit") {
        c.ellipse(0.40, 0.30, 0.14, 0.30, IdeaArtPalette::kHighlight);
        c.ellipse(0.60, 0.30, 0.14, 0.30, IdeaArtPalette::kHighlight);
        c.ellipse(0.40, 0.31, 0.06, 0.18, accent);
        c.ellipse(0.60, 0.31, 0.06, 0.18, accent);
        // Painted after the ears: they reach down to 0.45 while the head starts at 0.36, so the
        // head covers their lower ends.
        c.circle(0.50, 0.58, 0.22, IdeaArtPalette::kHighlight);
        c.circle(0.43, 0.55, 0.028, main);
        c.circle(0.57, 0.55, 0.028, main);
        c.circle(0.50, 0.61, 0.03, accent);
    } else if (k == u"bear") {
        c.circle(0.32, 0.34, 0.10, main);
        c.circle(0.68, 0.34, 0.10, main);
        c.circle(0.50, 0.54, 0.24, main);
        c.ellipse(0.50, 0.60, 0.22, 0.16, IdeaArtPalette::kHighlight);
        c.circle(0.42, 0.48, 0.03, IdeaArtPalette::kHighlight);
        c.circle(0.58, 0.48, 0.03, IdeaArtPalette::kHighlight);
        c.circle(0.50, 0.57, 0.035, main);
    } else if (k == u"cat") {
        c.poly({{0.28, 0.46}, {0.32, 0.24}, {0.46, 0.38}}, main);
        c.poly({{0.72, 0.46}, {0.68, 0.24}, {0.54, 0.38}}, main);
        c.circle(0.50, 0.56, 0.23, main);
        c.circle(0.42, 0.53, 0.032, IdeaArtPalette::kHighlight);
        c.circle(0.58, 0.53, 0.032, IdeaArtPalette::kHighlight);
        c.circle(0.50, 0.60, 0.03, accent);
    } else if (k == u"boat") {
        c.poly({{0.50, 0.20}, {0.72, 0.56}, {0.50, 0.56}}, IdeaArtPalette::kHighlight);
        c.poly({{0.47, 0.28}, {0.30, 0.56}, {0.47, 0.56}}, accent);
        c.poly({{0.22, 0.60}, {0.78, 0.60}, {0.68, 0.76}, {0.32, 0.76}}, main);
    } else if (k == u"star" || k == u"wand") {
        c.star(0.50, 0.50, 0.28, 0.13, main);
        c.circle(0.72, 0.28, 0.045, accent);
    } else if (k == u"moon") {
        c.circle(0.50, 0.50, 0.26, main);
        // The crescent comes from painting over the disc, not from clearing pixels. This second
        // disc reaches x = 0.84, past the moon's edge at 0.76, so its colour also lands outside
        // the moon.
        c.circle(0.62, 0.44, 0.22, IdeaArtPalette::kMoonCut);
    } else if (k == u"sun") {
        c.circle(0.50, 0.50, 0.18, main);
        c.lineWidth(0.055);
        for (int i = 0; i < 8; ++i) {
            const qreal a = qDegreesToRadians(45.0 * i);
            // Rays run outwards from radius 0.24 to 0.33. The disc ends at 0.18 and the round ends
            // add 0.0275, so a small gap to the disc remains.
            c.line(0.50 + 0.24 * std::cos(a), 0.50 + 0.24 * std::sin(a), 0.50 + 0.33 * std::cos(a),
                   0.50 + 0.33 * std::sin(a));
        }
    } else if (k == u"cloud") {
        c.circle(0.36, 0.56, 0.14, IdeaArtPalette::kHighlight);
        c.circle(0.52, 0.46, 0.18, IdeaArtPalette::kHighlight);
        c.circle(0.66, 0.57, 0.13, IdeaArtPalette::kHighlight);
        // Levels the underside: its lower edge at 0.70 is also the lowest point of the left (0.56
        // + 0.14) and right (0.57 + 0.13) discs.
        c.roundRect(0.28, 0.54, 0.72, 0.70, 8, IdeaArtPalette::kHighlight);
    } else if (k == u"forest") {
        c.poly({{0.50, 0.18}, {0.74, 0.64}, {0.26, 0.64}}, main);
        c.roundRect(0.44, 0.62, 0.56, 0.80, 3, accent);
    } else if (k == u"flower") {
        for (int i = 0; i < 5; ++i) {
            const qreal a = qDegreesToRadians(-90.0 + 72.0 * i);
            c.circle(0.50 + 0.16 * std::cos(a), 0.50 + 0.16 * std::sin(a), 0.12, main);
        }
        // Comes last to close the middle: the petals stop 0.16 − 0.12 = 0.04 short of the centre.
        c.circle(0.50, 0.50, 0.10, accent);
    } else if (k == u"mushroom") {
        c.upperHalfDisc(0.50, 0.52, 0.56, 0.48, accent);
        c.roundRect(0.41, 0.52, 0.59, 0.76, 5, IdeaArtPalette::kHighlight);
        c.circle(0.42, 0.39, 0.04, IdeaArtPalette::kHighlight);
        c.circle(0.58, 0.42, 0.035, IdeaArtPalette::kHighlight);
    } else if (k == u"umbrella") {
        c.upperHalfDisc(0.50, 0.50, 0.56, 0.44, main);
        c.lineWidth(0.055);
        c.line(0.50, 0.50, 0.50, 0.74);
        // The lower half of a small oval, from its right end through the bottom to (0.50, 0.73),
        // where it meets the shaft and forms the hook.
        c.ovalArc(0.50, 0.68, 0.61, 0.78, 0, 180);
    } else if (k == u"lantern") {
        c.lineWidth(0.05);
        c.line(0.50, 0.16, 0.50, 0.28);
        c.roundRectAt(0.50, 0.52, 0.36, 0.42, 14, main);
        c.circle(0.50, 0.52, 0.10, IdeaArtPalette::kHighlight);
    } else if (k == u"house" || k == u"tent") {
        c.poly({{0.50, 0.22}, {0.78, 0.52}, {0.22, 0.52}}, accent);
        c.roundRect(0.30, 0.50, 0.70, 0.78, 4, main);
        c.roundRect(0.44, 0.58, 0.56, 0.78, 6, IdeaArtPalette::kHighlight);
    } else if (k == u"treasure" || k == u"cake") {
        c.roundRect(0.25, 0.42, 0.75, 0.76, 6, main);
        c.rect(0.45, 0.42, 0.55, 0.76, accent);
        c.rect(0.25, 0.53, 0.75, 0.61, accent);
        c.circle(0.43, 0.35, 0.07, accent);
        c.circle(0.57, 0.35, 0.07, accent);
    } else if (k == u"crown") {
        c.poly({{0.22, 0.68}, {0.26, 0.36}, {0.40, 0.50}, {0.50, 0.28}, {0.60, 0.50}, {0.74, 0.36}, {0.78, 0.68}},
               main);
    } else if (k == u"music") {
        c.circle(0.36, 0.66, 0.09, main);
        c.circle(0.64, 0.60, 0.09, main);
        c.line(0.44, 0.66, 0.44, 0.30);
        c.line(0.72, 0.60, 0.72, 0.24);
        // Widened after the stems are drawn, so they keep the starting width and the beam alone is
        // thick.
        c.lineWidth(0.08);
        c.line(0.44, 0.30, 0.72, 0.24);
    } else if (k == u"paw") {
        c.ellipse(0.50, 0.60, 0.34, 0.26, main);
        c.circle(0.32, 0.40, 0.068, main);
        c.circle(0.45, 0.33, 0.068, main);
        c.circle(0.58, 0.33, 0.068, main);
        c.circle(0.70, 0.42, 0.068, main);
    } else if (k == u"butterfly") {
        c.ellipse(0.35, 0.44, 0.26, 0.24, main);
        c.ellipse(0.65, 0.44, 0.26, 0.24, main);
        c.circle(0.38, 0.63, 0.09, accent);
        c.circle(0.62, 0.63, 0.09, accent);
        // Drawn over the wings, whose inner edges at 0.48 and 0.52 lie within the body's 0.46 to
        // 0.54.
        c.roundRectAt(0.50, 0.54, 0.08, 0.36, 4, IdeaArtPalette::kButterflyBody);
    } else if (k == u"robot") {
        c.lineWidth(0.05);
        c.line(0.50, 0.20, 0.50, 0.32);
        c.circle(0.50, 0.19, 0.05, accent);
        c.roundRectAt(0.50, 0.54, 0.50, 0.40, 10, main);
        c.circle(0.40, 0.50, 0.055, IdeaArtPalette::kHighlight);
        c.circle(0.60, 0.50, 0.055, IdeaArtPalette::kHighlight);
        c.roundRectAt(0.50, 0.63, 0.20, 0.05, 3, accent);
    } else {
        // bird, fish, train, plane and anything else
        c.star(0.50, 0.50, 0.25, 0.12, main);
        c.circle(0.50, 0.50, 0.08, IdeaArtPalette::kHighlight);
    }
    painter.restore();
}
