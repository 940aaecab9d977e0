/*
 * Paints each character as layers of flat shapes from back to front, so the order of calls decides
 * which joints, stems and edges stay hidden. The face helpers eyePair, mouth and cheeks, and arm
 * for a limb with its hand, serve the figures laid out in fixed 512 x 512 coordinates. The guide
 * takes its hands, face, lean and glow from poseOf, and its loose props from guideExtras once the
 * lean is undone. The animals instead draw round a local origin that translate and scale put in
 * place, so their outlines grow with them. In both systems y runs downwards, so a negative offset
 * lies higher.
 */
#include "characters.h"

#include "paint_kit.h"

#include <QtMath>

namespace {

// The alpha of 170 lets the body colour show through, so one pink suits different skins.
const QColor kCheek(0xFF, 0x9E, 0xB0, 170);
const QColor kWhite(0xFF, 0xFF, 0xFF);

enum class Eyes { open, happy, closed, wide, up, sleepy };
enum class Mouth { smile, open, o, small, flat, grin };

// Draws the same eye at both centres, without mirroring, so the highlights sit on the same side of
// each pupil. Every offset and pen width is multiplied by s, and the save and restore pair keeps
// the pens and brushes from reaching the caller.
void eyePair(QPainter &p, QPointF l, QPointF r, double s, Eyes style)
{
    p.save();
    for (const QPointF c : {l, r}) {
        switch (style) {
        case Eyes::open:
        case Eyes::up: {
            p.setPen(Qt::NoPen);
            p.setBrush(kInk);
            p.drawEllipse(c, 11 * s, 14 * s);
            p.setBrush(kWhite);
            // The gaze is carried by the highlight alone: the pupil stays put while the white dot
            // moves from (3.5, -5) to (-2, -8), which reads as looking up.
            const QPointF shine = style == Eyes::up ? QPointF(-2 * s, -8 * s) : QPointF(3.5 * s, -5 * s);
            p.drawEllipse(c + shine, 4.2 * s, 4.2 * s);
            break;
        }
        // The white goes down first and the pupil sits 2 * s below its centre, with white left all
        // round it.
        case Eyes::wide:
            ellipseOutlined(p, c, 17 * s, 19 * s, kWhite, 4 * s);
            p.setPen(Qt::NoPen);
            p.setBrush(kInk);
            p.drawEllipse(c + QPointF(0, 2 * s), 9 * s, 10 * s);
            p.setBrush(kWhite);
            p.drawEllipse(c + QPointF(3 * s, -2 * s), 3 * s, 3 * s);
            break;
        case Eyes::happy: {
            QPainterPath arc;
            arc.moveTo(c + QPointF(-12 * s, 4 * s));
            // A quadratic curve reaches only halfway to its control point: with the ends at 4 and
            // the control at -14, the top of the arc is at -5 * s. The lid of a happy eye
            // therefore bends upwards.
            arc.quadTo(c + QPointF(0, -14 * s), c + QPointF(12 * s, 4 * s));
            p.setPen(QPen(kInk, 6 * s, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawPath(arc);
            break;
        }
        // Both styles draw the same lowered lid, whose deepest point is 3.5 * s below the centre.
        // Giving one of them its own look means splitting this case.
        case Eyes::closed:
        case Eyes::sleepy: {
            QPainterPath arc;
            arc.moveTo(c + QPointF(-12 * s, -3 * s));
            arc.quadTo(c + QPointF(0, 10 * s), c + QPointF(12 * s, -3 * s));
            p.setPen(QPen(kInk, 6 * s, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawPath(arc);
            break;
        }
        }
    }
    p.restore();
}

// Draws the mouth round c, which lies near the lip line and not in the middle of the shape: an
// open mouth runs from 6 * s above c to 22 * s below it. The line mouths set a pen but no brush,
// so the brush in force at the call also applies to them.
void mouth(QPainter &p, QPointF c, double s, Mouth style)
{
    p.save();
    QPainterPath path;
    switch (style) {
    case Mouth::smile:
        path.moveTo(c + QPointF(-14 * s, -3 * s));
        path.quadTo(c + QPointF(0, 12 * s), c + QPointF(14 * s, -3 * s));
        p.setPen(QPen(kInk, 6 * s, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(path);
        break;
    case Mouth::small:
        path.moveTo(c + QPointF(-8 * s, -1 * s));
        path.quadTo(c + QPointF(0, 6 * s), c + QPointF(8 * s, -1 * s));
        p.setPen(QPen(kInk, 5 * s, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(path);
        break;
    case Mouth::flat:
        path.moveTo(c + QPointF(-10 * s, 0));
        // The two control points lie on opposite sides of the line, which gives a slight wave
        // instead of a straight stroke.
        path.cubicTo(c + QPointF(-4 * s, -4 * s), c + QPointF(4 * s, 4 * s), c + QPointF(10 * s, 0));
        p.setPen(QPen(kInk, 5 * s, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(path);
        break;
    case Mouth::open:
    case Mouth::grin: {
        // Half the width of the mouth: a grin spans 48 * s from corner to corner, an open mouth 34
        // * s. The depth is the same for both.
        const double w = style == Mouth::grin ? 24 : 17;
        path.moveTo(c + QPointF(-w * s, -6 * s));
        path.quadTo(c + QPointF(0, -2 * s), c + QPointF(w * s, -6 * s));
        path.quadTo(c + QPointF(w * 0.8 * s, 22 * s), c + QPointF(0, 22 * s));
        path.quadTo(c + QPointF(-w * 0.8 * s, 22 * s), c + QPointF(-w * s, -6 * s));
        fillOutlined(p, path, QColor(0x8E, 0x2F, 0x4A), 5 * s);
        QPainterPath tongue;
        tongue.addEllipse(c + QPointF(0, 15 * s), w * 0.45 * s, 6 * s);
        // The clip keeps the tongue inside the lips whichever width was chosen. It must come after
        // the mouth itself is filled, and the restore at the end lifts it again.
        p.setClipPath(path);
        fillOutlined(p, tongue, QColor(0xFF, 0x8F, 0xA3), 0);
        break;
    }
    case Mouth::o:
        ellipseOutlined(p, c + QPointF(0, 6 * s), 10 * s, 13 * s, QColor(0x8E, 0x2F, 0x4A), 5 * s);
        break;
    }
    p.restore();
}

void cheeks(QPainter &p, QPointF l, QPointF r, double s)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(kCheek);
    p.drawEllipse(l, 16 * s, 10 * s);
    p.drawEllipse(r, 16 * s, 10 * s);
    p.restore();
}

// The hand is drawn after the arm so that it covers the arm's end. The sizes are fixed for the 512
// canvas; the animals, which are scaled, build their limbs from capsule directly.
void arm(QPainter &p, QPointF shoulder, QPointF hand, const QColor &fill)
{
    capsule(p, shoulder, hand, 26, fill, 5);
    ellipseOutlined(p, hand, 17, 17, fill, 5);
}

// ---- the bedtime guide: a small round lantern with a warm light inside ----

struct GuidePose
{
    // Left and right are as seen on the canvas. Both hands are given in canvas coordinates before
    // the lean is applied. poseOf fills this struct by position, so the order of the fields
    // matters.
    QPointF leftHand;
    QPointF rightHand;
    Eyes eyes;
    Mouth mouth;
    double tilt;  // radians, about the feet
    // Alpha of the halo behind the guide, from 0 to 255; the moods use 60 for rest up to 150 for
    // cheer.
    int glowAlpha;
};

// Table of the moods. The switch has no default, so a compiler that checks enum switches can point
// out a new mood without a row here.
GuidePose poseOf(GuideMood mood)
{
    switch (mood) {
    case GuideMood::wave:
        return {{118, 352}, {410, 190}, Eyes::open, Mouth::open, 0, 110};
    case GuideMood::ask:
        return {{118, 356}, {404, 318}, Eyes::up, Mouth::small, -0.08, 100};
    case GuideMood::listen:
        return {{118, 356}, {372, 232}, Eyes::closed, Mouth::smile, 0.05, 100};
    case GuideMood::think:
        return {{222, 368}, {396, 352}, Eyes::up, Mouth::flat, 0.04, 90};
    case GuideMood::surprise:
        return {{104, 222}, {408, 222}, Eyes::wide, Mouth::o, 0, 130};
    case GuideMood::cheer:
        return {{150, 146}, {362, 146}, Eyes::happy, Mouth::grin, 0, 150};
    case GuideMood::retry:
        return {{118, 356}, {392, 240}, Eyes::open, Mouth::smile, -0.05, 110};
    case GuideMood::rest:
        return {{150, 382}, {362, 382}, Eyes::sleepy, Mouth::small, 0.07, 60};
    }
    // Reached only by a value outside the enum. It gives zeroed fields: both hands at (0, 0), open
    // eyes, a smile, no lean and no glow.
    return {};
}

// Adds the props of a mood in plain canvas coordinates. Pen and brush are left changed, which is
// harmless to drawGuide because this is its last step; code added after the call must set its own.
void guideExtras(QPainter &p, GuideMood mood)
{
    const QColor gold(0xFF, 0xD8, 0x6B);
    switch (mood) {
    case GuideMood::wave: {
        p.setPen(QPen(withAlpha(kInk, 150), 6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This
        // one starts at 20 degrees and runs to 80, so it curves round the upper right of the
        // raised hand.
        p.drawArc(QRectF(392, 140, 70, 70), 20 * 16, 60 * 16);
        p.drawArc(QRectF(380, 126, 100, 100), 20 * 16, 60 * 16);
        break;
    }
    case GuideMood::ask: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(356, 52, 128, 86), 40, 40);
        QPainterPath tail;
        tail.moveTo(380, 126);
        tail.lineTo(360, 166);
        tail.lineTo(410, 132);
        // Uniting the tail with the bubble gives a single outline. Drawn one after the other, they
        // would show a line where the tail joins. The tail's two upper corners lie inside the
        // bubble so that the shapes overlap.
        fillOutlined(p, bubble.united(tail), QColor(0xFF, 0xFA, 0xEE), 6);
        // The dots stand at x = 392, 420 and 448, centred on the bubble, whose middle is 356 + 64
        // = 420.
        for (int i = 0; i < 3; ++i)
            ellipseOutlined(p, {392.0 + i * 28, 95}, 8, 8, QColor(0x59, 0x41, 0x6F), 0);
        break;
    }
    case GuideMood::listen: {
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(QColor(0xFF, 0xB3, 0xC9), 9, Qt::SolidLine, Qt::RoundCap));
            // Three ripples with radii 34, 60 and 86 share the centre (392, 226), beside the
            // lifted hand. Each covers 40 degrees above and below the horizontal, opening to the
            // right.
            const double r = 34 + i * 26;
            p.drawArc(QRectF(392 - r, 226 - r, 2 * r, 2 * r), -40 * 16, 80 * 16);
        }
        break;
    }
    case GuideMood::think: {
        const QColor sky(0xA9, 0xD2, 0xFF);
        // The trail grows from radius 12 to 18 on its way up to the cloud, so it leads the eye
        // from the head to the thought.
        ellipseOutlined(p, {120, 178}, 12, 12, sky, 5);
        ellipseOutlined(p, {92, 132}, 18, 18, sky, 5);
        fillOutlined(p, cloudPath({96, 66}, 130, 84), sky, 6);
        twinkle(p, {98, 64}, 22, kWhite);
        break;
    }
    case GuideMood::surprise: {
        p.setPen(QPen(kInk, 7, Qt::SolidLine, Qt::RoundCap));
        for (int i = -2; i <= 2; ++i) {
            // -M_PI / 2 points straight up because y runs downwards. Steps of 0.38 radians, about
            // 22 degrees, spread five rays to roughly 44 degrees on either side. They start 170
            // from (256, 250), so the middle one begins at y = 80, just above the ring handle.
            const double a = -M_PI / 2 + i * 0.38;
            p.drawLine(QPointF(256 + 170 * std::cos(a), 250 + 170 * std::sin(a)),
                       QPointF(256 + 205 * std::cos(a), 250 + 205 * std::sin(a)));
        }
        twinkle(p, {70, 120}, 26, gold);
        twinkle(p, {448, 110}, 20, gold);
        break;
    }
    case GuideMood::cheer: {
        roundStar(p, {80, 92}, 30, gold, 5);
        roundStar(p, {440, 84}, 26, QColor(0xFF, 0xB3, 0xC9), 5);
        roundStar(p, {460, 250}, 18, QColor(0xA9, 0xD2, 0xFF), 4);
        roundStar(p, {52, 262}, 18, QColor(0x9B, 0xE3, 0xC8), 4);
        twinkle(p, {256, 40}, 22, gold);
        break;
    }
    case GuideMood::retry: {
        const QColor lilac(0xCD, 0xB3, 0xF7);
        p.setBrush(Qt::NoBrush);
        const QRectF ring(392, 56, 96, 96);
        // The arc is stroked twice along the same path: 13 of colour over 24 of ink leaves a rim
        // of 5.5 on each side. It runs from 110 degrees through 270 to 20, leaving the gap at the
        // upper right.
        p.setPen(QPen(kInk, 24, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ring, 110 * 16, 270 * 16);
        p.setPen(QPen(lilac, 13, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ring, 110 * 16, 270 * 16);
        QPainterPath head;
        head.moveTo(462, 48);
        head.lineTo(500, 70);
        head.lineTo(462, 94);
        head.closeSubpath();
        p.save();
        p.setPen(QPen(kInk, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(lilac);
        // Shifts the arrow head towards the ring, which brings its tip from (500, 70) to (490,
        // 80). The surrounding save and restore limit the shift to the head.
        p.translate(-10, 10);
        p.drawPath(head);
        p.restore();
        break;
    }
    case GuideMood::rest: {
        moon(p, {420, 96}, 44, QColor(0xFF, 0xE6, 0xA8), 0.55);
        twinkle(p, {360, 56}, 14, QColor(0xFF, 0xE6, 0xA8));
        twinkle(p, {470, 176}, 11, QColor(0xFF, 0xE6, 0xA8));
        ellipseOutlined(p, {284, 334}, 10, 10, withAlpha(QColor(0xBF, 0xE4, 0xFF), 200), 3, withAlpha(kInk, 120));
        break;
    }
    }
}

}  // namespace

// Draws the guide in three stages: the leaning figure from the halo to the face, then the mood's
// own touches on the face, then the upright props. All moods share one body, so a change to its
// shape must still fit every hand position in poseOf.
void drawGuide(QPainter &p, GuideMood mood)
{
    const GuidePose pose = poseOf(mood);
    const QColor body(0xFF, 0xD8, 0x8A);
    const QColor bodyLight(0xFF, 0xEA, 0xB8);
    const QColor plum(0x59, 0x41, 0x6F);

    p.save();
    // Moving the origin to (256, 440), turning and moving back makes the guide lean about the
    // ground under its feet. QPainter turns clockwise for positive degrees, so the -0.08 of ask,
    // about -4.6 degrees, carries the ring handle some 26 pixels to the left while the feet stay
    // almost in place.
    p.translate(256, 440);
    p.rotate(qRadiansToDegrees(pose.tilt));
    p.translate(-256, -440);

    softGlow(p, {256, 290}, 236, QColor(0xFF, 0xD8, 0x8A, pose.glowAlpha));

    // Arms behind the body so that shoulders tuck in.
    const bool handOnFace = mood == GuideMood::think;
    arm(p, {176, 312}, pose.leftHand, body);
    arm(p, {336, 312}, pose.rightHand, body);

    // Feet and base.
    ellipseOutlined(p, {212, 420}, 34, 20, plum, 6);
    ellipseOutlined(p, {300, 420}, 34, 20, plum, 6);

    // Body: a soft lantern.
    QPainterPath shell;
    shell.addRoundedRect(QRectF(150, 172, 212, 236), 96, 96);
    fillOutlined(p, shell, body, 8);
    p.save();
    // The inner glow has a radius of 110 while the shell is only 106 wide on each side of its
    // middle, so without the clip light would spill past the edge. The clip has to end before the
    // cap is drawn, since that reaches above the shell.
    p.setClipPath(shell);
    ellipseOutlined(p, {256, 330}, 84, 74, bodyLight, 0);
    softGlow(p, {256, 300}, 110, QColor(0xFF, 0xF6, 0xDA, 150));
    // Lantern ribs.
    p.setPen(QPen(withAlpha(QColor(0xE0, 0xA8, 0x4E), 170), 6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(118, 180, 120, 240), 100 * 16, 40 * 16);
    p.drawArc(QRectF(274, 180, 120, 240), 40 * 16, 40 * 16);
    p.restore();

    // Cap with a ring handle.
    p.setBrush(Qt::NoBrush);
    // Two strokes on one circle make an outlined ring: 20 of ink, then 9 of lilac, leaving 5.5 of
    // ink inside and outside. The cap comes later and hides the foot of the ring.
    p.setPen(QPen(kInk, 20, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QPointF(256, 118), 24, 24);
    p.setPen(QPen(QColor(0xCD, 0xB3, 0xF7), 9, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QPointF(256, 118), 24, 24);
    QPainterPath cap;
    cap.moveTo(170, 188);
    cap.cubicTo(176, 122, 336, 122, 342, 188);
    cap.quadTo(256, 206, 170, 188);
    fillOutlined(p, cap, plum, 7);
    ellipseOutlined(p, {256, 140}, 14, 10, QColor(0xCD, 0xB3, 0xF7), 5);

    // Face.
    eyePair(p, {218, 282}, {294, 282}, 1.0, pose.eyes);
    cheeks(p, {192, 314}, {320, 314}, 1.0);
    mouth(p, {256, 320}, 1.0, pose.mouth);
    // When thinking, the left hand rests at (222, 368), inside the shell, so the body has already
    // painted over it. It is drawn again on top with the same size and outline that arm uses; the
    // arm itself stays hidden.
    if (handOnFace)
        ellipseOutlined(p, pose.leftHand, 17, 17, body, 5);
    // This mood shares its open eyes and smile with others, and the brows set it apart. They sit
    // above the eyes, with their inner ends 4 pixels higher than the outer ones.
    if (mood == GuideMood::retry) {
        // Encouraging brows.
        p.setPen(QPen(kInk, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(204, 252), QPointF(228, 248));
        p.drawLine(QPointF(284, 248), QPointF(308, 252));
    }
    p.restore();

    // Called after the restore so that bubbles, stars and the moon stay upright and in place while
    // the figure leans.
    guideExtras(p, mood);
}

// Builds the figure from wings and tail forward to the face. The head goes on after the antennae
// and the body after the wings, so that the roots of both are covered.
void drawLulu(QPainter &p)
{
    const QColor lime(0xDD, 0xF5, 0x8B);
    const QColor mint(0x9C, 0xDB, 0xAE);
    const QColor mintLight(0xC9, 0xEE, 0xCF);
    const QColor brown(0xB0, 0x7A, 0x50);

    softGlow(p, {352, 392}, 170, withAlpha(lime, 170));
    // Wings.
    p.save();
    p.translate(300, 250);
    p.rotate(-25);
    ellipseOutlined(p, {40, -40}, 70, 42, QColor(0xF2, 0xFF, 0xF6, 200), 5);
    // Turns add up within one save: the first wing is at -25 degrees and this one at -25 + 40 =
    // 15. Changing the first angle moves both wings.
    p.rotate(40);
    ellipseOutlined(p, {60, -10}, 58, 34, QColor(0xF2, 0xFF, 0xF6, 200), 5);
    p.restore();
    // Glowing tail.
    ellipseOutlined(p, {352, 392}, 76, 66, lime, 7);
    ellipseOutlined(p, {340, 376}, 34, 26, QColor(0xF8, 0xFF, 0xDA), 0);
    // Body.
    ellipseOutlined(p, {262, 356}, 84, 76, mint, 7);
    p.setPen(QPen(withAlpha(QColor(0x4E, 0x9A, 0x6C), 200), 8, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(214, 300, 110, 120), -60 * 16, 120 * 16);
    // Feet.
    ellipseOutlined(p, {226, 436}, 26, 16, QColor(0x4E, 0x9A, 0x6C), 6);
    ellipseOutlined(p, {290, 440}, 26, 16, QColor(0x4E, 0x9A, 0x6C), 6);
    // Arm holding the magnifying glass.
    capsule(p, {140, 346}, {174, 404}, 16, brown, 5);
    ellipseOutlined(p, {112, 300}, 50, 50, QColor(0xD8, 0xF0, 0xFF, 190), 9);
    p.setPen(QPen(kWhite, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(82, 270, 60, 60), 100 * 16, 60 * 16);
    arm(p, {206, 352}, {168, 388}, mint);
    arm(p, {320, 340}, {372, 300}, mint);
    // Antennae.
    p.setBrush(Qt::NoBrush);
    QPainterPath ant1;
    ant1.moveTo(196, 150);
    ant1.cubicTo(180, 110, 150, 90, 140, 66);
    QPainterPath ant2;
    ant2.moveTo(276, 146);
    ant2.cubicTo(292, 104, 326, 86, 340, 60);
    p.setPen(QPen(kInk, 8, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(ant1);
    p.drawPath(ant2);
    softGlow(p, {140, 62}, 40, withAlpha(lime, 200));
    softGlow(p, {340, 56}, 40, withAlpha(lime, 200));
    ellipseOutlined(p, {140, 62}, 15, 15, lime, 5);
    ellipseOutlined(p, {340, 56}, 15, 15, lime, 5);
    // Head.
    ellipseOutlined(p, {236, 232}, 104, 94, mintLight, 8);
    // Detective cap with a brim.
    QPainterPath cap;
    cap.moveTo(150, 196);
    cap.cubicTo(160, 112, 312, 104, 326, 186);
    cap.quadTo(240, 170, 150, 196);
    fillOutlined(p, cap, brown, 7);
    QPainterPath brim;
    brim.moveTo(146, 196);
    brim.quadTo(110, 196, 104, 214);
    brim.quadTo(150, 214, 196, 190);
    brim.closeSubpath();
    fillOutlined(p, brim, QColor(0x8C, 0x5C, 0x3C), 6);
    p.setPen(QPen(QColor(0xE8, 0xC0, 0x88), 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(178, 166), QPointF(300, 160));
    // Face.
    eyePair(p, {200, 246}, {272, 246}, 1.05, Eyes::open);
    cheeks(p, {172, 278}, {300, 278}, 0.9);
    mouth(p, {236, 284}, 0.95, Mouth::smile);
}

// The cloud body is painted over the arms and hides the shoulders, while the feet and face come
// after it and stay whole.
void drawDuoduo(QPainter &p)
{
    const QColor lilac(0xE5, 0xCB, 0xFF);
    const QColor puff(0xF7, 0xF0, 0xFF);
    const QColor gold(0xFF, 0xD8, 0x6B);

    softGlow(p, {256, 300}, 240, QColor(0xE5, 0xCB, 0xFF, 110));
    // Little arms.
    arm(p, {120, 320}, {78, 286}, puff);
    // The wand goes under the hand: both meet at (414, 232), so the hand drawn next covers its
    // lower end. The star at (444, 92) is drawn later still and covers the tip.
    capsule(p, {414, 232}, {440, 110}, 14, QColor(0xB0, 0x8C, 0xD8), 5);
    arm(p, {392, 320}, {414, 232}, puff);
    softGlow(p, {444, 92}, 60, withAlpha(gold, 180));
    roundStar(p, {444, 92}, 34, gold, 6);
    // Cloud body.
    const QPainterPath body = cloudPath({256, 300}, 372, 262);
    fillOutlined(p, body, puff, 8);
    p.save();
    // The lilac ellipse is far larger than the part that is meant to show. Clipped to the cloud,
    // only its upper curve remains, as a shadow along the bottom. The clip is lifted before the
    // feet, which would otherwise be cut off.
    p.setClipPath(body);
    ellipseOutlined(p, {256, 470}, 230, 110, lilac, 0);
    p.restore();
    // Feet peeking out.
    ellipseOutlined(p, {212, 440}, 28, 16, lilac, 6);
    ellipseOutlined(p, {300, 440}, 28, 16, lilac, 6);
    // Face.
    eyePair(p, {214, 292}, {298, 292}, 1.1, Eyes::open);
    cheeks(p, {184, 326}, {328, 326}, 1.0);
    mouth(p, {256, 330}, 1.0, Mouth::open);
    twinkle(p, {96, 150}, 20, lilac);
    twinkle(p, {150, 96}, 12, kWhite);
    twinkle(p, {470, 300}, 14, lilac);
}

// Draws the limbs and the antenna first, then the body, then the head over the body's top edge,
// where the two overlap by 10 pixels. The face is drawn here in amber to glow on the navy visor,
// without the ink-coloured face helpers.
void drawKaka(QPainter &p)
{
    const QColor steel(0xCF, 0xE3, 0xF5);
    const QColor steelDark(0x9F, 0xBE, 0xDC);
    const QColor navy(0x20, 0x39, 0x50);
    const QColor amber(0xFF, 0xCD, 0x83);
    const QColor orange(0xFF, 0x9F, 0x4A);

    softGlow(p, {256, 280}, 230, QColor(0xFF, 0xCD, 0x83, 90));
    // Antenna.
    capsule(p, {256, 116}, {256, 64}, 8, steelDark, 5);
    softGlow(p, {256, 56}, 46, withAlpha(amber, 220));
    ellipseOutlined(p, {256, 56}, 17, 17, amber, 6);
    // Arms: one waves a wrench.
    arm(p, {190, 350}, {118, 402}, steelDark);
    arm(p, {322, 340}, {402, 272}, steelDark);
    p.save();
    // The wrench is laid out upright round its own origin, then turned 28 degrees clockwise. The
    // lower end of its handle, (0, 20), lands near (401, 268), within the hand at (402, 272).
    p.translate(410, 250);
    p.rotate(28);
    capsule(p, {0, 20}, {0, -70}, 18, QColor(0xD9, 0xDE, 0xE6), 5);
    QPainterPath jaw;
    jaw.addEllipse(QPointF(0, -88), 28, 28);
    QPainterPath notch;
    notch.addRect(QRectF(-9, -124, 18, 32));
    // The notch is cut out of the shape before drawing, so the outline follows the opening. The
    // disc reaches up to -116 and the notch from -124 to -92, which makes the opening 24 deep.
    fillOutlined(p, jaw.subtracted(notch), QColor(0xD9, 0xDE, 0xE6), 6);
    p.restore();
    // The hand is drawn a second time so that it closes over the handle. Its radius of 18 just
    // covers the 17 that arm used.
    ellipseOutlined(p, {402, 272}, 18, 18, steelDark, 5);
    // Jet feet.
    QPainterPath flame;
    flame.moveTo(200, 448);
    flame.quadTo(214, 492, 228, 448);
    // A second moveTo starts a new flame in the same path. The flat tops at y = 448 are left open
    // and are covered by the feet drawn next.
    flame.moveTo(284, 448);
    flame.quadTo(298, 492, 312, 448);
    fillOutlined(p, flame, orange, 5);
    ellipseOutlined(p, {214, 440}, 32, 18, navy, 6);
    ellipseOutlined(p, {298, 440}, 32, 18, navy, 6);
    // Body.
    QPainterPath body;
    body.addRoundedRect(QRectF(172, 290, 168, 148), 52, 52);
    fillOutlined(p, body, steelDark, 8);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(210, 322, 92, 70), 22, 22);
    fillOutlined(p, panel, steel, 6);
    roundStar(p, {256, 357}, 22, amber, 5);
    // Head.
    ellipseOutlined(p, {136, 206}, 24, 30, amber, 6);
    ellipseOutlined(p, {376, 206}, 24, 30, amber, 6);
    QPainterPath head;
    head.addRoundedRect(QRectF(140, 110, 232, 190), 76, 76);
    fillOutlined(p, head, steel, 8);
    QPainterPath visor;
    visor.addRoundedRect(QRectF(170, 150, 172, 112), 50, 50);
    fillOutlined(p, visor, navy, 6);
    // Glowing eyes and smile on the visor.
    for (const QPointF c : {QPointF(218, 200), QPointF(294, 200)}) {
        softGlow(p, c, 32, withAlpha(amber, 160));
        ellipseOutlined(p, c, 14, 17, amber, 0);
        ellipseOutlined(p, c + QPointF(4, -6), 4.5, 4.5, kWhite, 0);
    }
    p.setPen(QPen(amber, 7, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // A negative span runs clockwise: from -20 degrees through the bottom to -160, which gives a
    // smile.
    p.drawArc(QRectF(234, 210, 44, 30), -20 * 16, -140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0x9E, 0xB0, 150));
    p.drawEllipse(QPointF(186, 236), 12, 7);
    p.drawEllipse(QPointF(326, 236), 12, 7);
    // Captain's stripe.
    capsule(p, {188, 128}, {240, 120}, 10, orange, 0);
}

// Draws the rabbit round a local origin at its feet, so every part above the ground has a negative
// y. The pose changes the arms, body and feet; lookUp changes only the head, so the two combine
// freely.
void drawRabbit(QPainter &p, QPointF feet, double scale, RabbitPose pose, bool lookUp)
{
    const QColor fur(0xFF, 0xF7, 0xEE);
    const QColor pink(0xFF, 0xB3, 0xC9);
    p.save();
    p.translate(feet);
    p.scale(scale, scale);
    // The outline width is in local units and passes through the scale: at scale 2 the rim is 9
    // pixels wide.
    const double rim = 4.5;
    const double headTilt = lookUp ? -14 : 0;

    // Arms behind or raised.
    QPointF leftHand(-44, -60), rightHand(44, -60);
    if (pose == RabbitPose::climb) {
        leftHand = {-34, -140};
        rightHand = {36, -128};
    } else if (pose == RabbitPose::dance) {
        leftHand = {-66, -120};
        rightHand = {60, -40};
    }
    capsule(p, {-22, -82}, leftHand, 16, fur, rim);
    capsule(p, {22, -82}, rightHand, 16, fur, rim);

    // Body and feet.
    if (pose == RabbitPose::sit) {
        ellipseOutlined(p, {0, -42}, 46, 44, fur, rim);
        ellipseOutlined(p, {-26, -6}, 26, 12, fur, rim);
        ellipseOutlined(p, {26, -6}, 26, 12, fur, rim);
    } else {
        ellipseOutlined(p, {0, -56}, 38, 48, fur, rim);
        // Lifts the right foot by 14 for the dance, from -6 to -20.
        const double kick = pose == RabbitPose::dance ? -14 : 0;
        ellipseOutlined(p, {-20, -6}, 22, 11, fur, rim);
        ellipseOutlined(p, {22, -6 + kick}, 22, 11, fur, rim);
    }
    ellipseOutlined(p, {38, -40}, 13, 13, kWhite, rim);
    ellipseOutlined(p, leftHand, 11, 11, fur, rim);
    ellipseOutlined(p, rightHand, 11, 11, fur, rim);

    // Head with long ears.
    p.save();
    // Puts the origin at the middle of the head, so the tilt turns ears, eyes and nose together
    // about that point. A negative angle leans the head to the left.
    p.translate(0, -124);
    p.rotate(headTilt);
    for (const double side : {-1.0, 1.0}) {
        p.save();
        p.translate(side * 16, -34);
        // Multiplying by side turns the left ear by -12 degrees and the right by 12, so they
        // spread apart. Each ear needs its own save, or the second would start from the first
        // one's place. The head is drawn after them and covers their roots.
        p.rotate(side * 12);
        ellipseOutlined(p, {0, -40}, 14, 44, fur, rim);
        ellipseOutlined(p, {0, -38}, 6, 32, pink, 0);
        p.restore();
    }
    ellipseOutlined(p, {0, 0}, 42, 38, fur, rim);
    const double eyeY = lookUp ? -8 : -4;
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(-15, eyeY), 5, 6.5);
    p.drawEllipse(QPointF(15, eyeY), 5, 6.5);
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(-13.5, eyeY - 2.5), 1.8, 1.8);
    p.drawEllipse(QPointF(16.5, eyeY - 2.5), 1.8, 1.8);
    p.setBrush(withAlpha(pink, 190));
    p.drawEllipse(QPointF(-26, 10), 8, 5);
    p.drawEllipse(QPointF(26, 10), 8, 5);
    p.setBrush(pink);
    p.drawEllipse(QPointF(0, 6), 5, 3.5);
    p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Two half circles side by side, each the lower half of its box, meet under the nose and form
    // the muzzle line.
    p.drawArc(QRectF(-8, 4, 8, 8), 180 * 16, 180 * 16);
    p.drawArc(QRectF(0, 4, 8, 8), 180 * 16, 180 * 16);
    p.restore();
    p.restore();
}

// Uses the same feet origin and scaled rim as the rabbit, with one flag instead of a pose: dancing
// raises the left hand and the right foot.
void drawBear(QPainter &p, QPointF feet, double scale, bool dance)
{
    const QColor fur(0xC8, 0x8A, 0x5A);
    const QColor muzzle(0xF2, 0xD2, 0xAE);
    p.save();
    p.translate(feet);
    p.scale(scale, scale);
    const double rim = 4.5;
    const QPointF leftHand = dance ? QPointF(-76, -128) : QPointF(-52, -60);
    const QPointF rightHand = dance ? QPointF(70, -50) : QPointF(52, -60);
    capsule(p, {-30, -90}, leftHand, 22, fur, rim);
    capsule(p, {30, -90}, rightHand, 22, fur, rim);
    ellipseOutlined(p, {0, -62}, 50, 58, fur, rim);
    ellipseOutlined(p, {0, -56}, 30, 34, muzzle, 0);
    ellipseOutlined(p, {-26, -6}, 26, 13, fur, rim);
    // Written as doubles because an int that is not a constant may not be narrowed to qreal inside
    // braces.
    ellipseOutlined(p, {26, dance ? -20.0 : -6.0}, 26, 13, fur, rim);
    ellipseOutlined(p, leftHand, 14, 14, fur, rim);
    ellipseOutlined(p, rightHand, 14, 14, fur, rim);
    // Moves the origin to the middle of the head for everything that follows. It has no save of
    // its own, so body parts must be drawn before this line; the last restore undoes it.
    p.translate(0, -144);
    ellipseOutlined(p, {-34, -32}, 17, 17, fur, rim);
    ellipseOutlined(p, {34, -32}, 17, 17, fur, rim);
    ellipseOutlined(p, {-34, -32}, 8, 8, muzzle, 0);
    ellipseOutlined(p, {34, -32}, 8, 8, muzzle, 0);
    ellipseOutlined(p, {0, 0}, 48, 44, fur, rim);
    ellipseOutlined(p, {0, 14}, 22, 16, muzzle, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(-17, -6), 5, 6.5);
    p.drawEllipse(QPointF(17, -6), 5, 6.5);
    p.drawEllipse(QPointF(0, 8), 7, 5);
    p.setBrush(QColor(0xFF, 0x9E, 0xB0, 150));
    p.drawEllipse(QPointF(-30, 12), 8, 5);
    p.drawEllipse(QPointF(30, 12), 8, 5);
    p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(-9, 10, 18, 12), 200 * 16, 140 * 16);
    p.restore();
}

// Places the bird by the middle of its body and not by its feet, which end 42 units lower. The
// tail comes first so that the body covers its root.
void drawBird(QPainter &p, QPointF centre, double scale, const QColor &feathers, bool facingLeft)
{
    p.save();
    p.translate(centre);
    // The bird is laid out facing right, and a negative x scale mirrors it about its centre. The
    // beak tip at x = 52 then lies at -52 times the scale, and no shape needs a second version.
    p.scale(facingLeft ? -scale : scale, scale);
    const double rim = 4;
    QPainterPath tail;
    tail.moveTo(-30, -4);
    tail.lineTo(-62, -22);
    tail.lineTo(-58, 10);
    tail.closeSubpath();
    // Tail and wing take darker shades of the given colour, so they stand out from the body
    // whichever feathers are passed in.
    fillOutlined(p, tail, feathers.darker(115), rim);
    ellipseOutlined(p, {0, 0}, 38, 32, feathers, rim);
    ellipseOutlined(p, {6, 10}, 24, 16, QColor(0xFF, 0xF3, 0xD6), 0);
    QPainterPath wing;
    wing.moveTo(-18, -6);
    wing.quadTo(-4, -28, 12, -4);
    wing.quadTo(-2, 12, -18, -6);
    fillOutlined(p, wing, feathers.darker(112), rim);
    QPainterPath beak;
    beak.moveTo(34, -10);
    beak.lineTo(52, -4);
    beak.lineTo(34, 2);
    beak.closeSubpath();
    fillOutlined(p, beak, QColor(0xFF, 0xB4, 0x43), 3);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(18, -10), 4.5, 5.5);
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(19.5, -12), 1.6, 1.6);
    p.setBrush(QColor(0xFF, 0x9E, 0xB0, 160));
    p.drawEllipse(QPointF(22, 4), 6, 4);
    p.setPen(QPen(kInk, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-6, 30), QPointF(-8, 42));
    p.drawLine(QPointF(8, 30), QPointF(8, 42));
    p.restore();
}

// The whale faces left, with its eye at x = -70 and the tail fin reaching x = 196, so it extends
// further to the right of `centre` than to the left.
void drawWhale(QPainter &p, QPointF centre, double scale)
{
    const QColor blue(0x6F, 0xA8, 0xDC);
    const QColor belly(0xD6, 0xEC, 0xFA);
    p.save();
    p.translate(centre);
    p.scale(scale, scale);
    // Spout.
    const QColor spray(0xD6, 0xF0, 0xFF);
    // The spout starts at y = -64, a little below the top of the back, and is drawn before the
    // body so that the body hides its foot.
    capsule(p, {-40, -64}, {-40, -104}, 12, spray, 0);
    for (const QPointF d :
         {QPointF(-40, -118), QPointF(-66, -128), QPointF(-14, -128), QPointF(-80, -104), QPointF(0, -104)})
        ellipseOutlined(p, d, 10, 10, spray, 0);
    QPainterPath tail;
    tail.moveTo(110, -10);
    tail.quadTo(150, -40, 176, -70);
    tail.quadTo(170, -30, 196, -20);
    tail.quadTo(160, -6, 120, 20);
    tail.closeSubpath();
    fillOutlined(p, tail, blue, 5);
    QPainterPath body;
    body.moveTo(-130, 10);
    body.cubicTo(-130, -90, 60, -100, 124, 0);
    body.cubicTo(80, 50, -130, 70, -130, 10);
    fillOutlined(p, body, blue, 5);
    // No clip holds the belly inside the body; its lower curve merely follows the body's own.
    // Halfway along, they lie at y = 45.25 and 46.25, so a change to one needs the same change to
    // the other.
    QPainterPath bellyPath;
    bellyPath.moveTo(-124, 20);
    bellyPath.cubicTo(-80, 40, 40, 40, 96, 18);
    bellyPath.cubicTo(40, 52, -110, 56, -124, 20);
    fillOutlined(p, bellyPath, belly, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(-70, -14), 7, 8);
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(-68, -17), 2.5, 2.5);
    p.setBrush(QColor(0xFF, 0x9E, 0xB0, 160));
    p.drawEllipse(QPointF(-80, 6), 11, 6);
    p.setPen(QPen(kInk, 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(-116, -4, 30, 18), 200 * 16, 120 * 16);
    p.restore();
}

void drawCat(QPainter &p, QPointF feet, double scale)
{
    const QColor fur(0xFF, 0xC0, 0x7A);
    const QColor stripe(0xE8, 0x96, 0x4C);
    p.save();
    p.translate(feet);
    p.scale(scale, scale);
    const double rim = 4.5;
    QPainterPath tail;
    tail.moveTo(30, -20);
    tail.cubicTo(80, -20, 90, -90, 60, -100);
    // The tail is a bare curve with no area to fill, so its outline comes from two strokes: 18 + 2
    // * 4.5 = 27 of ink, then 18 of fur, leaving 4.5 on each side. The body drawn next covers the
    // root.
    p.setPen(QPen(kInk, 18 + 2 * rim, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tail);
    p.setPen(QPen(fur, 18, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(tail);
    ellipseOutlined(p, {0, -48}, 40, 46, fur, rim);
    ellipseOutlined(p, {-20, -6}, 20, 11, fur, rim);
    ellipseOutlined(p, {20, -6}, 20, 11, fur, rim);
    p.translate(0, -112);
    // Both ears share one path as two open triangles. Their lower corners lie inside the head,
    // which is drawn over them and hides the open side.
    QPainterPath ears;
    ears.moveTo(-40, -10);
    ears.lineTo(-34, -56);
    ears.lineTo(-6, -34);
    ears.moveTo(40, -10);
    ears.lineTo(34, -56);
    ears.lineTo(6, -34);
    fillOutlined(p, ears, fur, rim);
    ellipseOutlined(p, {0, 0}, 44, 38, fur, rim);
    p.setPen(QPen(stripe, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-8, -34), QPointF(-6, -22));
    p.drawLine(QPointF(8, -34), QPointF(6, -22));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(-16, -2), 5, 6.5);
    p.drawEllipse(QPointF(16, -2), 5, 6.5);
    p.setBrush(QColor(0xFF, 0x8F, 0xA3));
    p.drawEllipse(QPointF(0, 8), 5, 3.5);
    p.setBrush(QColor(0xFF, 0x9E, 0xB0, 150));
    p.drawEllipse(QPointF(-28, 12), 8, 5);
    p.drawEllipse(QPointF(28, 12), 8, 5);
    p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(-8, 8, 8, 8), 180 * 16, 180 * 16);
    p.drawArc(QRectF(0, 8, 8, 8), 180 * 16, 180 * 16);
    p.restore();
}
