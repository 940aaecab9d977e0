/*
 * Paints complete pictures from back to front: sky, distant shapes, ground, then figures and
 * details. Nothing is sorted by depth, so the order of calls alone decides what covers what. The
 * local helpers build recurring scenery from the paint kit, and the characters come from their own
 * header. Scattered items use generators with constant seeds. Several pictures set pen and brush
 * directly on the painter and leave them set, so code added later in a picture should choose its
 * own.
 */
#include "story_pictures.h"

#include "characters.h"
#include "paint_kit.h"

#include <QtMath>

namespace {

// Sky, hills and waves stretch with these sizes, but nearly everything else is placed by absolute
// coordinates, so changing a size means moving those shapes as well.
constexpr double SW = 720;
constexpr double SH = 490;
constexpr double DW = 1024;
constexpr double DH = 768;

const QColor kSun(0xFF, 0xD8, 0x6B);
const QColor kCream(0xFF, 0xF7, 0xE8);

void sun(QPainter &p, QPointF c, double r)
{
    // The opaque disc hides the middle of the glow. Its edge lies at 1 / 2.2 = 0.45 of the glow
    // radius, where alpha has already dropped from 140 to about 46, so the visible halo is faint.
    softGlow(p, c, r * 2.2, QColor(0xFF, 0xE6, 0x9A, 140));
    ellipseOutlined(p, c, r, r, kSun, 0);
}

void waves(QPainter &p, double width, double y, double amplitude, const QColor &fill, double height, double phase = 0)
{
    QPainterPath path;
    path.moveTo(0, height + 2);
    path.lineTo(0, y);
    const int n = 8;
    for (int i = 0; i < n; ++i) {
        const double x0 = width * i / n;
        const double x1 = width * (i + 1) / n;
        // Crests alternate between full and 0.6 height, and phase varies them further, while the
        // troughs stay at y. A quadratic curve climbs only half way to its control point: with
        // amplitude 14, the even crests rise 7 units, give or take 2.1.
        const double lift = amplitude * (i % 2 == 0 ? 1 : 0.6);
        path.quadTo((x0 + x1) / 2, y - lift + amplitude * 0.3 * std::sin(phase + i), x1, y);
    }
    path.lineTo(width, height + 2);
    path.closeSubpath();
    fillOutlined(p, path, fill, 0);
}

// The hull's top edge lies at local y = 0, so c is a point on the deck. Scaling affects outlines
// too: at s = 1.6 the 5-unit ink becomes 8 units wide and the hull 368 units long.
void sailboat(QPainter &p, QPointF c, double s, const QColor &sail, const QColor &hullColor)
{
    p.save();
    p.translate(c);
    p.scale(s, s);
    capsule(p, {0, 10}, {0, -170}, 8, QColor(0x8C, 0x5C, 0x3C), 4);
    QPainterPath big;
    big.moveTo(6, -166);
    big.quadTo(80, -90, 96, -10);
    big.lineTo(6, -10);
    big.closeSubpath();
    fillOutlined(p, big, sail, 5);
    QPainterPath small;
    small.moveTo(-6, -130);
    small.quadTo(-50, -70, -62, -10);
    small.lineTo(-6, -10);
    small.closeSubpath();
    fillOutlined(p, small, kCream, 5);
    // The path stays open on purpose of its shape: filling closes it implicitly, but no ink is
    // drawn along the mast side.
    QPainterPath flag;
    flag.moveTo(0, -170);
    flag.lineTo(-30, -160);
    flag.lineTo(0, -150);
    fillOutlined(p, flag, QColor(0xFF, 0xB3, 0xC9), 4);
    // Painted after the mast so that it covers the mast's rounded foot, which reaches 18 units
    // below the deck line.
    QPainterPath hull;
    hull.moveTo(-110, 0);
    hull.lineTo(120, 0);
    hull.quadTo(100, 50, 70, 54);
    hull.lineTo(-70, 54);
    hull.quadTo(-100, 50, -110, 0);
    fillOutlined(p, hull, hullColor, 5);
    p.setPen(QPen(kCream, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-90, 18), QPointF(100, 18));
    p.restore();
}

// Petal centres sit r away from c and are 0.75 r in radius, so the flower reaches 1.75 r: 21 units
// for r = 12. Neighbouring petals overlap, and the yellow centre goes on last to cover their inner
// edges.
void flower(QPainter &p, QPointF c, double r, const QColor &petals)
{
    for (int i = 0; i < 5; ++i) {
        const double a = i * 2 * M_PI / 5;
        ellipseOutlined(p, c + QPointF(r * std::cos(a), r * std::sin(a)), r * 0.75, r * 0.75, petals, 0);
    }
    ellipseOutlined(p, c, r * 0.6, r * 0.6, kSun, 0);
}

// The second band starts 60 units lower and covers the lower part of the first, which gives the
// field its depth.
void grassField(QPainter &p, double width, double height, double y, const QColor &a, const QColor &b)
{
    hills(p, width, height, y, 18, 0.8, a);
    hills(p, width, height, y + 60, 14, 2.4, b);
}

void ladder(QPainter &p, QPointF bottom, QPointF top, double width, const QColor &wood)
{
    const QPointF dir = top - bottom;
    const double len = std::hypot(dir.x(), dir.y());
    // The unit vector at right angles to the ladder, scaled to half its width; adding and
    // subtracting it gives the two rails. bottom and top must be different points, because their
    // distance is the divisor.
    const QPointF n(-dir.y() / len * width / 2, dir.x() / len * width / 2);
    // This counts gaps, and the loop places a rung between neighbouring gaps. A ladder from (300,
    // 720) to (740, 230) is about 658.6 long, which gives 14 gaps of 47 units and 13 rungs.
    const int rungs = int(len / 46);
    for (int i = 1; i < rungs; ++i) {
        const QPointF m = bottom + dir * (double(i) / rungs);
        capsule(p, m - n, m + n, 9, wood, 3.5);
    }
    // The rails come after the rungs to hide their round ends.
    capsule(p, bottom - n, top - n, 12, wood, 3.5);
    capsule(p, bottom + n, top + n, 12, wood, 3.5);
}

// starsBottom limits the star centres, not the sky, which fills the whole canvas. Of the 70 stars,
// every fifth is a glowing twinkle, so 14 in all.
void nightSky(QPainter &p, double width, double height, std::uint32_t seed, double starsBottom)
{
    vertical(p, {0, 0, width, height}, QColor(0x2C, 0x2E, 0x6A), QColor(0x4A, 0x3F, 0x86));
    Rng rng(seed);
    starField(p, {0, 0, width, starsBottom}, 70, rng, QColor(0xFF, 0xF1, 0xC8), 12);
}

}  // namespace

// ---- story seeds ----

void drawSeedAdventure(QPainter &p)
{
    vertical(p, {0, 0, SW, SH}, QColor(0xBF, 0xE6, 0xFF), QColor(0xFF, 0xF0, 0xD6));
    sun(p, {590, 90}, 46);
    cloud(p, {160, 90}, 180, 60, kCream);
    cloud(p, {420, 60}, 120, 40, kCream);
    // Both seas fill down to the bottom edge, so the nearer one must come second. Its different
    // phase keeps the crest heights from repeating those behind it.
    waves(p, SW, 250, 14, QColor(0x7E, 0xC4, 0xE8), SH);
    waves(p, SW, 290, 10, QColor(0x5E, 0xA8, 0xD8), SH, 1.2);
    // Sandy shore in the front.
    QPainterPath sand;
    sand.moveTo(0, SH);
    sand.lineTo(0, 380);
    sand.cubicTo(200, 340, 460, 400, SW, 370);
    sand.lineTo(SW, SH);
    sand.closeSubpath();
    fillOutlined(p, sand, QColor(0xF6, 0xD9, 0xA6), 0);
    ellipseOutlined(p, {120, 430}, 14, 9, QColor(0xFF, 0xB3, 0xC9), 0);
    ellipseOutlined(p, {560, 440}, 12, 8, QColor(0xFF, 0xF7, 0xE8), 0);
    roundStar(p, {640, 420}, 16, QColor(0xFF, 0x9F, 0x7A));
    // Drawn after the sand because the hull dips over the shoreline: its lowest point is 330 + 54
    // * 0.95 = 381.3, while the sand begins near y = 371 there.
    sailboat(p, {360, 330}, 0.95, QColor(0xFF, 0xD8, 0x6B), QColor(0xE8, 0x7A, 0x6A));
    // Two gulls.
    p.setPen(QPen(kInk, 5, Qt::SolidLine, Qt::RoundCap));
    // drawPath also fills open paths, so without this a leftover brush could close and colour the
    // space under the wings.
    p.setBrush(Qt::NoBrush);
    for (const QPointF g : {QPointF(240, 150), QPointF(290, 120)}) {
        QPainterPath gull;
        gull.moveTo(g + QPointF(-20, 0));
        gull.quadTo(g + QPointF(-10, -12), g);
        gull.quadTo(g + QPointF(10, -12), g + QPointF(20, 0));
        p.drawPath(gull);
    }
}

// Hill and door are painted before the grass, which hides their feet: the door ends at y = 300,
// while the grass rises to about 274 in front of it. Footprints and magnifying glass follow, since
// they lie on the grass.
void drawSeedMystery(QPainter &p)
{
    vertical(p, {0, 0, SW, SH}, QColor(0xD9, 0xEF, 0xD2), QColor(0xFF, 0xF3, 0xD9));
    // A little round door in a grassy hill.
    QPainterPath hill;
    hill.moveTo(300, 280);
    hill.cubicTo(380, 60, 700, 40, 760, 260);
    hill.lineTo(760, 300);
    hill.lineTo(300, 300);
    hill.closeSubpath();
    fillOutlined(p, hill, QColor(0x9C, 0xD4, 0x8E), 0);
    QPainterPath door;
    // A corner radius of 55 is half the door's width of 110, which turns the top into a
    // semicircle.
    door.addRoundedRect(QRectF(500, 160, 110, 140), 55, 55);
    fillOutlined(p, door, QColor(0xC8, 0x8A, 0x5A), 5);
    ellipseOutlined(p, {590, 236}, 8, 8, kSun, 3);
    p.setPen(QPen(withAlpha(kInk, 90), 4));
    p.drawLine(QPointF(555, 166), QPointF(555, 296));
    grassField(p, SW, SH, 290, QColor(0xB4, 0xE0, 0x9C), QColor(0xA2, 0xD6, 0x8C));
    // Round footprints winding to the door.
    const QPointF steps[] = {{90, 450},  {150, 420}, {230, 418}, {290, 388},
                             {370, 380}, {420, 350}, {490, 342}, {530, 314}};
    // The bound must match the number of entries in steps. Prints shrink by 7 percent of the first
    // one's size each time, from 1.0 down to 0.51 at the door, to suggest distance.
    for (int i = 0; i < 8; ++i) {
        const QPointF c = steps[i];
        const double s = 1.0 - i * 0.07;
        const QColor paw(0x8E, 0x62, 0x46, 200);
        ellipseOutlined(p, c, 15 * s, 13 * s, paw, 0);
        for (int t = -1; t <= 1; ++t)
            ellipseOutlined(p, c + QPointF(t * 12 * s, -17 * s), 5.5 * s, 5.5 * s, paw, 0);
    }
    // A magnifying glass lying in the grass.
    p.save();
    // The origin becomes the centre of the lens. A negative angle turns counter-clockwise on
    // screen, so the handle, drawn straight down, ends up pointing down and to the right, near
    // (200, 354).
    p.translate(140, 250);
    p.rotate(-30);
    capsule(p, {0, 50}, {0, 120}, 16, QColor(0xB0, 0x7A, 0x50), 4);
    // Comes after the handle, whose upper end starts inside the lens radius of 52, so that the rim
    // covers the joint.
    ellipseOutlined(p, {0, 0}, 52, 52, QColor(0xE6, 0xF6, 0xFF, 220), 9);
    p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 7, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // highlight spans 100 to 160 degrees, the upper left of the lens before the tilt.
    p.drawArc(QRectF(-32, -32, 64, 64), 100 * 16, 60 * 16);
    p.restore();
    flower(p, {660, 420}, 12, QColor(0xFF, 0xB3, 0xC9));
    flower(p, {40, 330}, 10, QColor(0xCD, 0xB3, 0xF7));
}

void drawSeedFunny(QPainter &p)
{
    vertical(p, {0, 0, SW, SH}, QColor(0xCF, 0xE4, 0xFF), QColor(0xFF, 0xF0, 0xE0));
    cloud(p, {130, 80}, 200, 70, QColor(0xFF, 0xFF, 0xFF));
    cloud(p, {600, 100}, 170, 60, QColor(0xFF, 0xFF, 0xFF));
    // Rain drops.
    Rng rng(5);
    // Drop centres fall within x 30 to 690 and y 140 to 260. The umbrella is painted later and
    // hides the drops behind it.
    for (int i = 0; i < 14; ++i) {
        const QPointF c(30 + rng.next() * 660, 140 + rng.next() * 120);
        QPainterPath drop;
        drop.moveTo(c + QPointF(0, -12));
        drop.quadTo(c + QPointF(9, 2), c + QPointF(0, 7));
        drop.quadTo(c + QPointF(-9, 2), c + QPointF(0, -12));
        fillOutlined(p, drop, QColor(0x8C, 0xC4, 0xF0), 0);
    }
    hills(p, SW, SH, 410, 12, 1.3, QColor(0xB4, 0xE0, 0x9C));
    // The umbrella, mid-sneeze.
    p.save();
    p.translate(360, 250);
    p.rotate(-10);
    QPainterPath canopy;
    canopy.moveTo(-170, 30);
    canopy.cubicTo(-160, -140, 160, -140, 170, 30);
    // Runs from right to left to continue where the dome ended. Four scallops of 85 units cover
    // the 340-unit width: i = 4 goes from x = 170 to 85, and i = 1 ends at -170, the starting
    // point.
    for (int i = 4; i > 0; --i) {
        const double x0 = -170 + 85.0 * i;
        canopy.quadTo(x0 - 42.5, 6, x0 - 85, 30);
    }
    canopy.closeSubpath();
    p.save();
    fillOutlined(p, canopy, QColor(0xFF, 0x8F, 0x8F), 6);
    // The clip trims the tall stripe ellipses to the canopy. The inner save and restore lift the
    // clip again while keeping the tilt and the origin.
    p.setClipPath(canopy);
    for (const double x : {-85.0, 85.0})
        ellipseOutlined(p, {x, -20}, 30, 160, QColor(0xFF, 0xD8, 0x6B), 0);
    p.restore();
    p.setPen(QPen(kInk, 6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The stripes covered the inner half of the first outline, so the ink is drawn again without a
    // fill.
    p.drawPath(canopy);
    ellipseOutlined(p, {0, -112}, 10, 10, QColor(0xFF, 0x8F, 0x8F), 5);
    capsule(p, {0, 30}, {0, 180}, 12, QColor(0x8C, 0x5C, 0x3C), 4);
    QPainterPath hook;
    hook.moveTo(0, 180);
    hook.quadTo(0, 214, 26, 210);
    // Ink first, then wood, as capsule does for straight lines. The widths continue the handle
    // above: 12 units of wood plus 4 of rim on both sides make 20. The brush is still NoBrush, so
    // the curve is not filled.
    p.setPen(QPen(kInk, 20, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(hook);
    p.setPen(QPen(QColor(0x8C, 0x5C, 0x3C), 12, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(hook);
    // Face: squeezed eyes and a big "ah-choo" mouth.
    p.setPen(QPen(kInk, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-56, -44), QPointF(-34, -34));
    p.drawLine(QPointF(-56, -24), QPointF(-34, -34));
    p.drawLine(QPointF(56, -44), QPointF(34, -34));
    p.drawLine(QPointF(56, -24), QPointF(34, -34));
    ellipseOutlined(p, {0, -6}, 16, 14, QColor(0x8E, 0x2F, 0x4A), 5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xD0, 0xDA, 200));
    p.drawEllipse(QPointF(-74, -10), 14, 8);
    p.drawEllipse(QPointF(74, -10), 14, 8);
    p.restore();
    // The sneeze puff.
    fillOutlined(p, cloudPath({560, 300}, 160, 90), QColor(0xFF, 0xFF, 0xFF), 5);
    for (const QPointF d : {QPointF(620, 250), QPointF(650, 330), QPointF(520, 240)})
        ellipseOutlined(p, d, 8, 8, QColor(0xBF, 0xE4, 0xFF), 3);
    twinkle(p, {660, 210}, 14, kSun);
    // A bear peeks from the side, giggling.
    p.save();
    // The bear is placed at y = 520, below the canvas edge at 490; the clip keeps its drawing
    // within the picture.
    p.setClipRect(QRectF(0, 0, SW, SH));
    drawBear(p, {90, 520}, 0.9);
    p.restore();
}

void drawSeedTransform(QPainter &p)
{
    vertical(p, {0, 0, SW, SH}, QColor(0xE9, 0xDD, 0xFF), QColor(0xFF, 0xF1, 0xDE));
    softGlow(p, {360, 240}, 260, QColor(0xFF, 0xE6, 0x9A, 170));
    // Swirl of sparkles around the leaf.
    p.setPen(QPen(QColor(0xCD, 0xB3, 0xF7), 10, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Both arcs belong to ellipses centred on (360, 240), like the glow. One covers 20 to 160
    // degrees and the other 200 to 330, which leaves gaps at the left and right.
    p.drawArc(QRectF(150, 70, 420, 340), 20 * 16, 140 * 16);
    p.drawArc(QRectF(170, 90, 380, 300), 200 * 16, 130 * 16);
    // The leaf.
    p.save();
    // Moving the origin to the leaf's centre before turning makes it tilt about its own middle.
    // Veins, stalk and face are drawn before the matching restore and therefore lean with it.
    p.translate(360, 250);
    p.rotate(-30);
    QPainterPath leaf;
    leaf.moveTo(-150, 0);
    leaf.cubicTo(-80, -110, 80, -110, 150, 0);
    leaf.cubicTo(80, 110, -80, 110, -150, 0);
    fillOutlined(p, leaf, QColor(0x8C, 0xD6, 0x7E), 7);
    p.save();
    // Without the clip the light patch would stick out past the tip: it reaches x = 180, but the
    // leaf ends at 150.
    p.setClipPath(leaf);
    ellipseOutlined(p, {60, -30}, 120, 60, QColor(0xB6, 0xEA, 0x9C), 0);
    p.restore();
    p.setPen(QPen(QColor(0x4E, 0x9A, 0x5C), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-150, 0), QPointF(130, 0));
    // Five pairs of veins, 45 units apart from -90 to 90, slant towards the tip by 30 units.
    for (int i = -2; i <= 2; ++i) {
        p.drawLine(QPointF(i * 45, 0), QPointF(i * 45 + 30, -40));
        p.drawLine(QPointF(i * 45, 0), QPointF(i * 45 + 30, 40));
    }
    capsule(p, {-150, 0}, {-200, 20}, 10, QColor(0x6C, 0xB0, 0x62), 4);
    // Face: it is delighted about its change.
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(-40, -26), 7, 9);
    p.drawEllipse(QPointF(20, -26), 7, 9);
    p.setBrush(QColor(0xFF, 0x9E, 0xB0, 170));
    p.drawEllipse(QPointF(-60, 0), 12, 7);
    p.drawEllipse(QPointF(40, 0), 12, 7);
    p.restore();
    // Little hints of what it may become: a paper boat and a kite.
    QPainterPath boat;
    boat.moveTo(540, 380);
    boat.lineTo(660, 380);
    boat.lineTo(630, 420);
    boat.lineTo(570, 420);
    boat.closeSubpath();
    // The sail is a second subpath of the same path. It only touches the hull at (600, 380), so
    // the default odd-even rule cuts no hole into either.
    boat.moveTo(600, 380);
    boat.lineTo(600, 320);
    boat.lineTo(640, 376);
    boat.closeSubpath();
    fillOutlined(p, boat, QColor(0xA9, 0xD2, 0xFF), 5);
    QPainterPath kite;
    kite.moveTo(130, 60);
    kite.lineTo(180, 110);
    kite.lineTo(130, 180);
    kite.lineTo(80, 110);
    kite.closeSubpath();
    fillOutlined(p, kite, QColor(0xFF, 0xB3, 0xC9), 5);
    p.setPen(QPen(kInk, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath string;
    string.moveTo(130, 180);
    string.cubicTo(110, 230, 160, 260, 120, 310);
    p.drawPath(string);
    // Nine twinkles, 40 degrees apart, on an ellipse wider than the arcs. Their radii cycle
    // through 10, 15 and 20.
    for (int i = 0; i < 9; ++i) {
        const double a = i * 2 * M_PI / 9;
        twinkle(p, {360 + 250 * std::cos(a), 250 + 190 * std::sin(a)}, 10 + (i % 3) * 5, QColor(0xFF, 0xD8, 0x6B));
    }
}

void drawSeedKindness(QPainter &p)
{
    vertical(p, {0, 0, SW, SH}, QColor(0xFF, 0xE6, 0xD2), QColor(0xFF, 0xF6, 0xE6));
    sun(p, {110, 90}, 40);
    hills(p, SW, SH, 420, 14, 0.3, QColor(0xB4, 0xE0, 0x9C));
    // A tree trunk with a branch across the picture.
    QPainterPath trunk;
    // The trunk runs 4 units past the top and bottom of the canvas, so neither end shows.
    trunk.moveTo(560, SH + 4);
    trunk.cubicTo(560, 300, 580, 160, 600, -4);
    trunk.lineTo(720, -4);
    trunk.lineTo(720, SH + 4);
    trunk.closeSubpath();
    fillOutlined(p, trunk, QColor(0xB0, 0x7A, 0x50), 0);
    // Without a rim and in the trunk's colour, the branch merges with the trunk and shows no seam.
    capsule(p, {600, 250}, {200, 290}, 26, QColor(0xB0, 0x7A, 0x50), 0);
    capsule(p, {390, 274}, {372, 214}, 12, QColor(0xB0, 0x7A, 0x50), 0);
    for (const QPointF l :
         {QPointF(372, 206), QPointF(220, 282), QPointF(640, 120), QPointF(670, 200), QPointF(620, 60)}) {
        QPainterPath leaf;
        leaf.addEllipse(l, 30, 18);
        fillOutlined(p, leaf, QColor(0x8C, 0xD6, 0x7E), 0);
    }
    // The new nest, ready and warm.
    QPainterPath nest;
    // The nest's flat top rests on the middle of the branch: at x = 480 the branch has dropped
    // from 250 to 262. The bowl is 39 units deep, half the distance to its control point.
    nest.moveTo(420, 262);
    nest.quadTo(480, 340, 540, 262);
    nest.closeSubpath();
    fillOutlined(p, nest, QColor(0xD8, 0xA0, 0x6A), 5);
    p.setPen(QPen(QColor(0x9C, 0x6A, 0x40), 4, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(428 + i * 26, 270 + (i % 2) * 8), QPointF(450 + i * 26, 290 - (i % 2) * 6));
    // Covers the straight top edge of the nest with an oval opening of the same width, 120 units.
    ellipseOutlined(p, {480, 258}, 60, 10, QColor(0xFF, 0xF0, 0xD0), 4);
    // The little bird looks at it; a friend brings one more twig.
    drawBird(p, {300, 238}, 1.1, QColor(0x8C, 0xC4, 0xF0));
    drawBird(p, {180, 140}, 0.8, QColor(0xFF, 0xC0, 0x7A));
    capsule(p, {226, 138}, {262, 130}, 5, QColor(0x9C, 0x6A, 0x40), 2);
    for (const QPointF h : {QPointF(400, 170), QPointF(440, 130)}) {
        QPainterPath heart;
        // Two mirrored curves run from the lower tip to the notch, 10 units above h, and back to
        // the tip.
        heart.moveTo(h + QPointF(0, 14));
        heart.cubicTo(h + QPointF(-26, -4), h + QPointF(-12, -24), h + QPointF(0, -10));
        heart.cubicTo(h + QPointF(12, -24), h + QPointF(26, -4), h + QPointF(0, 14));
        fillOutlined(p, heart, QColor(0xFF, 0x8F, 0xA3), 3);
    }
}

// ---- the demonstration story ----

void drawRabbitLadder(QPainter &p)
{
    nightSky(p, DW, DH, 101, 600);
    softGlow(p, {800, 150}, 260, QColor(0xFF, 0xE6, 0xA8, 110));
    // A cut of 0 gives a full disc, over which the darker spots are laid. The wide glow has to
    // come first or it would tint the moon.
    moon(p, {800, 150}, 110, QColor(0xFF, 0xEC, 0xB8), 0);
    for (const QPointF c : {QPointF(760, 120), QPointF(846, 180), QPointF(790, 200)})
        ellipseOutlined(p, c, 16, 12, QColor(0xF2, 0xD8, 0x9C), 0);
    cloud(p, {220, 200}, 260, 80, QColor(0x5A, 0x4E, 0x9A));
    hills(p, DW, DH, 650, 24, 0.9, QColor(0x3E, 0x6E, 0x5A));
    hills(p, DW, DH, 710, 16, 2.7, QColor(0x35, 0x5E, 0x4E));
    // The upper end lies 100 units from the moon's centre, inside its radius of 110, so the ladder
    // seems to lean on the moon. Move one and the other has to follow.
    ladder(p, {300, 720}, {740, 230}, 80, QColor(0xD8, 0xA0, 0x6A));
    // The rabbit halfway up, among twinkling stars.
    drawRabbit(p, {500, 520}, 0.95, RabbitPose::climb, true);
    for (const QPointF s : {QPointF(600, 360), QPointF(380, 400), QPointF(660, 470)})
        roundStar(p, s, 16, QColor(0xFF, 0xD8, 0x6B), 3);
}

void drawRabbitMeadow(QPainter &p)
{
    nightSky(p, DW, DH, 103, 520);
    softGlow(p, {760, 160}, 220, QColor(0xFF, 0xE6, 0xA8, 110));
    // The bite is removed from the shape rather than painted over, so sky and glow show through
    // the crescent's hollow.
    moon(p, {760, 160}, 80, QColor(0xFF, 0xEC, 0xB8), 0.45);
    hills(p, DW, DH, 520, 30, 0.5, QColor(0x4E, 0x86, 0x66));
    hills(p, DW, DH, 610, 20, 2.0, QColor(0x5E, 0x9A, 0x72));
    // One generator serves the flowers and then the glows. The 22 flowers use three values each,
    // 66 in total, so changing their number also moves every glow.
    Rng rng(7);
    const QColor petals[] = {QColor(0xFF, 0xB3, 0xC9), QColor(0xCD, 0xB3, 0xF7), QColor(0xFF, 0xF3, 0xD6)};
    for (int i = 0; i < 22; ++i)
        flower(p, {20 + rng.next() * 984, 620 + rng.next() * 130}, 7 + 5 * rng.next(), petals[i % 3]);
    drawRabbit(p, {470, 650}, 1.3, RabbitPose::sit, true);
    // These come after the rabbit, so a glow that falls on it appears in front.
    for (int i = 0; i < 6; ++i)
        softGlow(p, {80 + rng.next() * 880, 480 + rng.next() * 200}, 16, QColor(0xDD, 0xF5, 0x8B, 200));
}

void drawForest(QPainter &p)
{
    vertical(p, {0, 0, DW, DH}, QColor(0xCF, 0xEC, 0xD8), QColor(0xFF, 0xF3, 0xD9));
    sun(p, {512, 110}, 56);
    // Trees around a clearing.
    const QColor crown(0x6C, 0xB8, 0x7A);
    const QColor crownDark(0x4E, 0x9A, 0x66);
    const QColor trunk(0x9C, 0x6A, 0x40);
    // All sizes scale with h, measured from the ground line base. The crown tops out at 1.02 h:
    // for base 520 and h 360 that is y = 152.8. The stem reaches up to 0.5 h, and the crown,
    // painted afterwards, hides its upper end.
    auto tree = [&](double x, double base, double h, const QColor &c) {
        QPainterPath stem;
        stem.addRoundedRect(QRectF(x - h * 0.06, base - h * 0.5, h * 0.12, h * 0.52), 8, 8);
        fillOutlined(p, stem, trunk, 0);
        QPainterPath top;
        top.setFillRule(Qt::WindingFill);
        top.addEllipse(QPointF(x, base - h * 0.72), h * 0.32, h * 0.3);
        top.addEllipse(QPointF(x - h * 0.2, base - h * 0.56), h * 0.22, h * 0.2);
        top.addEllipse(QPointF(x + h * 0.2, base - h * 0.58), h * 0.22, h * 0.2);
        fillOutlined(p, top.simplified(), c, 0);
    };
    // The far trees precede the hill so that it can cover their feet; the taller, lighter pair is
    // painted after it and stands in front.
    for (const double x : {60.0, 220.0, 800.0, 960.0})
        tree(x, 520, 360, crownDark);
    hills(p, DW, DH, 520, 14, 1.1, QColor(0xA6, 0xD8, 0x8E));
    for (const double x : {120.0, 900.0})
        tree(x, 640, 420, crown);
    // Rabbit and bear dance in the clearing.
    drawRabbit(p, {420, 650}, 1.1, RabbitPose::dance);
    drawBear(p, {620, 660}, 1.0, true);
    drawBird(p, {520, 300}, 0.8, QColor(0xFF, 0xC0, 0x7A));
    // Floating music notes.
    const QColor notes[] = {QColor(0xFF, 0x8F, 0xA3), QColor(0x8C, 0xC4, 0xF0), QColor(0xB0, 0x8C, 0xD8)};
    const QPointF at[] = {{330, 360}, {700, 330}, {560, 220}};
    // Colours and positions are paired by index, so both arrays need an entry for each pass. The
    // stem starts 12 units right of the centre, just inside the head's radius of 14.
    for (int i = 0; i < 3; ++i) {
        const QPointF c = at[i];
        ellipseOutlined(p, c, 14, 11, notes[i], 3);
        capsule(p, c + QPointF(12, 0), c + QPointF(12, -50), 5, notes[i], 2);
        capsule(p, c + QPointF(12, -50), c + QPointF(30, -38), 5, notes[i], 2);
    }
    flower(p, {300, 720}, 12, QColor(0xFF, 0xB3, 0xC9));
    flower(p, {760, 730}, 12, QColor(0xCD, 0xB3, 0xF7));
    flower(p, {540, 740}, 10, QColor(0xFF, 0xF3, 0xD6));
}

void drawSailboat(QPainter &p)
{
    vertical(p, {0, 0, DW, DH}, QColor(0xFF, 0xD6, 0xB8), QColor(0xFF, 0xEE, 0xD6));
    sun(p, {900, 200}, 64);
    cloud(p, {220, 140}, 260, 80, kCream);
    cloud(p, {620, 110}, 180, 60, kCream);
    // Each sea fills down to the bottom of the canvas and hides the lower part of whatever came
    // before. The whale therefore sits between the first two, and the boat between the second and
    // third.
    waves(p, DW, 380, 16, QColor(0x8C, 0xC4, 0xE8), DH);
    drawWhale(p, {720, 470}, 1.0);
    waves(p, DW, 520, 18, QColor(0x6E, 0xB0, 0xDC), DH, 0.7);
    sailboat(p, {380, 540}, 1.6, QColor(0xFF, 0xF7, 0xE8), QColor(0xE8, 0x7A, 0x6A));
    waves(p, DW, 640, 20, QColor(0x58, 0x9C, 0xD0), DH, 1.9);
    // The rabbit rides along, waving from the bow.
    p.save();
    // The rabbit must be painted after the boat to appear in front of the small sail, yet its
    // lower part belongs behind the hull. Cutting it off at y = 548, just below the deck at 540,
    // gives that effect. If the boat moves, this limit must move too.
    p.setClipRect(QRectF(0, 0, DW, 548));
    drawRabbit(p, {310, 560}, 0.55, RabbitPose::dance);
    p.restore();
}
