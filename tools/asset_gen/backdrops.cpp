/*
 * Paints five full-scene backdrops with QPainter in a fixed 1200 by 800 coordinate space. A scene
 * starts with a gradient call over the whole area and then works back to front, since later shapes
 * cover earlier ones, so the order of calls is what gives depth. The scenes share no state with
 * each other: what passes between the steps is the caller's painter and a local Rng built from a
 * constant seed. Clips and translations are wrapped in save and restore, while some pen and brush
 * changes are left on the painter when a scene returns.
 */
#include "backdrops.h"

#include "paint_kit.h"

#include <QtMath>

namespace {

// Many positions below are literals chosen for this 1200 by 800 space, such as trees at x = 1140
// or a floor starting at y = 560. Changing W or H alone stretches the gradients and floors but
// does not move those shapes.
constexpr double W = 1200;
constexpr double H = 800;

// Builds three overlapping tiers and a trunk into one united path, so the tree is filled as a
// single silhouette in one colour with no inner edges. base is the ground line and h the height
// above it. With h = 100 the tiers run from 100 to 52, 78 to 32 and 56 to 12 units above base, and
// their half widths grow from 23.1 to 33.6 to 44.1.
void pine(QPainter &p, double x, double base, double h, const QColor &fill)
{
    QPainterPath path;
    const double w = h * 0.42;
    for (int i = 0; i < 3; ++i) {
        const double top = base - h + i * h * 0.22;
        const double bottom = base - h * 0.12 - (2 - i) * h * 0.2;
        const double half = w * (0.55 + i * 0.25);
        QPainterPath tier;
        tier.moveTo(x, top);
        tier.quadTo(x + half * 0.3, top + (bottom - top) * 0.4, x + half, bottom);
        tier.quadTo(x, bottom + h * 0.05, x - half, bottom);
        tier.quadTo(x - half * 0.3, top + (bottom - top) * 0.4, x, top);
        path = path.united(tier);
    }
    QPainterPath trunk;
    // The trunk starts at 0.16 h above base, inside the lowest tier, so the union leaves no gap.
    // It ends 0.02 h below base, which lets the tree sink slightly into whatever ground is painted
    // there.
    trunk.addRoundedRect(QRectF(x - h * 0.04, base - h * 0.16, h * 0.08, h * 0.18), 4, 4);
    path = path.united(trunk);
    fillOutlined(p, path, fill, 0);
}

// Draws the stem first so that the crown hides its upper end. The stem reaches 0.5 h above base,
// while the three crown ellipses overlap around and above that height.
void roundTree(QPainter &p, double x, double base, double h, const QColor &crown, const QColor &trunk)
{
    QPainterPath stem;
    stem.addRoundedRect(QRectF(x - h * 0.06, base - h * 0.5, h * 0.12, h * 0.52), h * 0.05, h * 0.05);
    fillOutlined(p, stem, trunk, 0);
    QPainterPath top;
    // With the default odd-even rule the areas where two ellipses overlap would count as holes.
    // Winding fill keeps them solid, and simplified() then merges the three into one outline
    // without inner edges.
    top.setFillRule(Qt::WindingFill);
    top.addEllipse(QPointF(x, base - h * 0.72), h * 0.32, h * 0.3);
    top.addEllipse(QPointF(x - h * 0.2, base - h * 0.56), h * 0.22, h * 0.2);
    top.addEllipse(QPointF(x + h * 0.2, base - h * 0.58), h * 0.22, h * 0.2);
    fillOutlined(p, top.simplified(), crown, 0);
}

// The glow goes down first and the solid dot on top of it. The glow is given five times the dot's
// radius, so r = 4 passes 20. Save and restore keep the missing pen and the brush colour from
// reaching the caller.
void firefly(QPainter &p, QPointF c, double r, const QColor &color)
{
    softGlow(p, c, r * 5, withAlpha(color, 120));
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(c, r, r);
    p.restore();
}

// Hangs a wire from a to b as a quadratic curve and places bulbs along it. The control point is
// lowered by sag, but the curve only drops half as far: from (0, 60) to (620, 70) with sag 60 the
// control point is at y = 125 and the wire's middle at y = 95, 30 below the straight line.
void fairyLights(QPainter &p, QPointF a, QPointF b, double sag, int count, const QColor &warm)
{
    QPainterPath wire;
    const QPointF mid((a.x() + b.x()) / 2, (a.y() + b.y()) / 2 + sag);
    wire.moveTo(a);
    wire.quadTo(mid, b);
    p.save();
    p.setPen(QPen(QColor(0x14, 0x10, 0x24, 200), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wire);
    p.restore();
    // Runs from 1 to count - 1, so both ends stay free and count = 9 gives 8 bulbs. Two wires that
    // meet at a point therefore do not put two bulbs there. A count of 1 or less draws only the
    // wire.
    for (int i = 1; i < count; ++i) {
        // The fraction follows the curve's parameter rather than its length, so the bulbs are not
        // spaced exactly evenly along the wire. The added 8 lets each bulb hang just under it.
        const QPointF c = wire.pointAtPercent(double(i) / count) + QPointF(0, 8);
        softGlow(p, c, 30, withAlpha(warm, 110));
        ellipseOutlined(p, c, 7, 9, warm, 0);
    }
}

}  // namespace

// Paints the wall, then the window and its view, then the curtains, lights and furniture in front.
// The floor comes after the bookshelf and curtains, so the rug, cushion and lamp table have to
// follow it.
void drawNook(QPainter &p)
{
    const QColor wall(0x34, 0x2A, 0x52);
    const QColor warm(0xFF, 0xD8, 0x8A);
    vertical(p, {0, 0, W, H}, QColor(0x3A, 0x2F, 0x5C), QColor(0x2A, 0x23, 0x44));
    // Soft wallpaper dots.
    Rng rng(11);
    p.setPen(Qt::NoPen);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 14; ++x) {
            // Odd rows shift by 44, half the column step of 88, which staggers the dots. The last
            // dot of an odd row is centred at x = 1228 and falls outside the canvas.
            p.setBrush(QColor(0x45, 0x39, 0x6B, 120));
            p.drawEllipse(QPointF(40 + x * 88 + (y % 2) * 44, 40 + y * 78), 5, 5);
        }
    // Arched window with the night outside.
    QPainterPath window;
    // A corner radius of 165 is half the width of 330, which turns the top into a half circle. It
    // rounds the bottom as well, so the rectangle united below squares that off. It starts at y =
    // 300, under the end of the arch at 285, where the sides are already straight.
    window.addRoundedRect(QRectF(110, 120, 330, 400), 165, 165);
    QPainterPath lower;
    lower.addRect(QRectF(110, 300, 330, 220));
    window = window.united(lower);
    QPainterPath frame;
    // The same arch grown by 18 on each side, with its radius again half the width. A change to
    // the window's size or position has to be carried over here to keep the frame even.
    frame.addRoundedRect(QRectF(92, 102, 366, 436), 183, 183);
    QPainterPath frameLower;
    frameLower.addRect(QRectF(92, 300, 366, 238));
    fillOutlined(p, frame.united(frameLower), QColor(0x5B, 0x46, 0x7A), 0);
    p.save();
    // Sky, stars, moon and hills are drawn wider or looser than the opening and cut to it by this
    // clip. The restore afterwards ends the clip; without it the rest of the room would show only
    // inside the window.
    p.setClipPath(window);
    vertical(p, {110, 120, 330, 400}, QColor(0x1A, 0x1F, 0x4A), QColor(0x2E, 0x2A, 0x66));
    starField(p, {110, 120, 330, 400}, 40, rng, QColor(0xFF, 0xF1, 0xC8), 9);
    softGlow(p, {330, 220}, 110, QColor(0xFF, 0xE6, 0xA8, 90));
    moon(p, {330, 220}, 50, QColor(0xFF, 0xE6, 0xA8), 0.5);
    hills(p, W, 520, 470, 16, 0.6, QColor(0x25, 0x22, 0x4E));
    p.restore();
    // Window cross bars and sill.
    p.setPen(QPen(QColor(0x5B, 0x46, 0x7A), 12, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(275, 130), QPointF(275, 516));
    // The round caps of the 12-wide pen add 6 at both ends, so the bar reaches from 110 to 440,
    // exactly the width of the opening.
    p.drawLine(QPointF(116, 340), QPointF(434, 340));
    QPainterPath sill;
    sill.addRoundedRect(QRectF(70, 526, 410, 30), 14, 14);
    fillOutlined(p, sill, QColor(0x6E, 0x56, 0x90), 0);
    // Curtains.
    for (const double side : {-1.0, 1.0}) {
        // One formula draws both curtains: subtracting side * n moves towards the window and
        // adding it moves outwards. The top edge runs from 70 to 140 on the left and from 480 to
        // 410 on the right.
        const double x = side < 0 ? 70 : 480;
        QPainterPath curtain;
        curtain.moveTo(x, 80);
        curtain.lineTo(x - side * 70, 80);
        curtain.cubicTo(x - side * 60, 300, x - side * 110, 420, x - side * 40, 600);
        curtain.lineTo(x + side * 10, 600);
        curtain.cubicTo(x + side * 10, 420, x, 300, x, 80);
        fillOutlined(p, curtain, QColor(0x7A, 0x4F, 0x84), 0);
    }
    fairyLights(p, {0, 60}, {620, 70}, 60, 9, warm);
    fairyLights(p, {620, 70}, {1200, 50}, 70, 9, warm);
    // Bookshelf on the right.
    QPainterPath shelf;
    shelf.addRoundedRect(QRectF(880, 210, 270, 420), 22, 22);
    fillOutlined(p, shelf, QColor(0x5A, 0x3E, 0x5E), 0);
    const QColor spines[] = {QColor(0xFF, 0xB3, 0xC9), QColor(0xA9, 0xD2, 0xFF), QColor(0xFF, 0xD8, 0x6B),
                             QColor(0x9B, 0xE3, 0xC8), QColor(0xCD, 0xB3, 0xF7), QColor(0xFF, 0x9F, 0x7A)};
    for (int row = 0; row < 3; ++row) {
        const double bottom = 330 + row * 130;
        QPainterPath board;
        board.addRoundedRect(QRectF(892, bottom, 246, 14), 6, 6);
        fillOutlined(p, board, QColor(0x7A, 0x58, 0x7A), 0);
        double x = 906;
        // Starting two colours further on in each row gives the shelves different first books:
        // spines 0, 2 and 4.
        int k = row * 2;
        while (x < 1110) {
            // Width and height are drawn in separate statements, which fixes their order. At
            // next() = 0.5 a book is 27 wide and 85 tall, and the following one starts 32 further
            // right. Even at next() = 1 the height of 100 stays under the 116 free between two
            // boards.
            const double w = 20 + 14 * rng.next();
            const double h = 70 + 30 * rng.next();
            // A book that would pass x = 1126 is dropped rather than narrowed, which keeps the row
            // inside the board's right end at 1138.
            if (x + w > 1126)
                break;
            QPainterPath book;
            book.addRoundedRect(QRectF(x, bottom - h, w, h), 6, 6);
            fillOutlined(p, book, mix(spines[k % 6], wall, 0.25), 0);
            x += w + 5;
            ++k;
        }
    }
    // Floor, rug and a cushion.
    QPainterPath floor;
    // The floor's top at 630 is also the bookshelf's lower edge (210 + 420), so the shelf stands
    // on it. Move both together.
    floor.addRect(QRectF(0, 630, W, 170));
    fillOutlined(p, floor, QColor(0x2B, 0x21, 0x3E), 0);
    ellipseOutlined(p, {620, 720}, 420, 70, QColor(0x4A, 0x37, 0x66), 0);
    ellipseOutlined(p, {620, 720}, 350, 52, QColor(0x5B, 0x44, 0x7A), 0);
    ellipseOutlined(p, {250, 690}, 130, 50, QColor(0x8C, 0x5E, 0x8E), 0);
    ellipseOutlined(p, {250, 676}, 112, 34, QColor(0xA8, 0x74, 0xA6), 0);
    // Bedside lamp glowing on a small table.
    softGlow(p, {760, 430}, 260, QColor(0xFF, 0xD8, 0x8A, 120));
    QPainterPath table;
    table.addRoundedRect(QRectF(690, 560, 150, 80), 18, 18);
    fillOutlined(p, table, QColor(0x6A, 0x4B, 0x6E), 0);
    QPainterPath stand;
    stand.addRoundedRect(QRectF(752, 470, 16, 92), 8, 8);
    fillOutlined(p, stand, QColor(0xC9, 0x9A, 0x6A), 0);
    QPainterPath shade;
    shade.moveTo(712, 480);
    shade.quadTo(760, 486, 808, 480);
    shade.lineTo(786, 400);
    shade.quadTo(760, 394, 734, 400);
    shade.closeSubpath();
    fillOutlined(p, shade, warm, 0);
    twinkle(p, {600, 200}, 14, withAlpha(warm, 180));
    twinkle(p, {1060, 150}, 12, withAlpha(warm, 160));
}

// A plain night sky with no foreground objects. The wide glow lies under the stars, while the
// smaller glow and the moon are painted over them. The three hill layers follow from back to front
// at 590, 660 and 730, so each later one overlaps the one before.
void drawNightWash(QPainter &p)
{
    vertical(p, {0, 0, W, H}, QColor(0x2C, 0x27, 0x5A), QColor(0x1E, 0x1B, 0x3C));
    Rng rng(23);
    softGlow(p, {940, 170}, 300, QColor(0x8E, 0x7C, 0xD6, 70));
    starField(p, {0, 0, W, 520}, 90, rng, QColor(0xFF, 0xF1, 0xC8), 10);
    softGlow(p, {940, 170}, 120, QColor(0xFF, 0xE6, 0xA8, 110));
    moon(p, {940, 170}, 64, QColor(0xFF, 0xE9, 0xB4), 0.48);
    cloud(p, {230, 230}, 300, 90, QColor(0x3B, 0x35, 0x73, 170));
    cloud(p, {700, 330}, 260, 76, QColor(0x3B, 0x35, 0x73, 140));
    hills(p, W, H, 590, 30, 0.4, QColor(0x34, 0x2E, 0x66));
    hills(p, W, H, 660, 26, 2.2, QColor(0x2A, 0x25, 0x52));
    hills(p, W, H, 730, 18, 4.0, QColor(0x21, 0x1D, 0x42));
    for (int i = 0; i < 5; ++i)
        twinkle(p, {140.0 + i * 230 + 40 * rng.next(), 600 + 40 * rng.next()}, 6, QColor(0xFF, 0xD8, 0x8A, 150));
}

// Alternates trees and hills to build depth: far pines, a hill layer, near trees, another hill
// layer, then mushrooms, grass and fireflies. Moving a hill call ahead of its trees would leave
// the tree bases uncovered in front of it.
void drawFirefliesForest(QPainter &p)
{
    const QColor lime(0xDD, 0xF5, 0x8B);
    vertical(p, {0, 0, W, H}, QColor(0x1B, 0x45, 0x3A), QColor(0x10, 0x25, 0x1F));
    Rng rng(37);
    starField(p, {0, 0, W, 300}, 40, rng, QColor(0xF4, 0xFF, 0xD8, 200), 8);
    softGlow(p, {600, 150}, 150, QColor(0xF4, 0xFF, 0xD8, 80));
    moon(p, {600, 150}, 52, QColor(0xF4, 0xFF, 0xD8), 0);
    // Far trees.
    for (int i = 0; i < 12; ++i)
        pine(p, 40 + i * 105 + 20 * rng.next(), 560, 260 + 80 * rng.next(), QColor(0x1E, 0x4A, 0x3C));
    hills(p, W, H, 560, 20, 1.0, QColor(0x1A, 0x3E, 0x32));
    // Near trees frame the sides.
    for (const double x : {60.0, 190.0, 1010.0, 1140.0})
        pine(p, x, 700, 420 + 60 * rng.next(), QColor(0x16, 0x36, 0x2B));
    roundTree(p, 300, 690, 300, QColor(0x22, 0x52, 0x40), QColor(0x3A, 0x2C, 0x26));
    roundTree(p, 900, 690, 320, QColor(0x22, 0x52, 0x40), QColor(0x3A, 0x2C, 0x26));
    hills(p, W, H, 680, 18, 2.6, QColor(0x20, 0x38, 0x2D));
    // Mushrooms.
    for (const QPointF m : {QPointF(420, 700), QPointF(790, 712), QPointF(840, 700)}) {
        QPainterPath stem;
        stem.addRoundedRect(QRectF(m.x() - 8, m.y() - 30, 16, 32), 6, 6);
        fillOutlined(p, stem, QColor(0xF2, 0xE6, 0xCE), 0);
        QPainterPath cap;
        cap.moveTo(m.x() - 30, m.y() - 26);
        // The control points lie 34 above the cap's flat edge, and the curve rises three quarters
        // of that, 25.5. For the mushroom at (420, 700) the cap spans y = 648.5 to 674 and covers
        // the top of the stem, which starts at 670.
        cap.cubicTo(m.x() - 28, m.y() - 60, m.x() + 28, m.y() - 60, m.x() + 30, m.y() - 26);
        cap.closeSubpath();
        fillOutlined(p, cap, QColor(0xE8, 0x7A, 0x6A), 0);
        ellipseOutlined(p, {m.x() - 8, m.y() - 42}, 5, 4, QColor(0xFF, 0xF3, 0xE0), 0);
    }
    // Grass tufts.
    p.setPen(QPen(QColor(0x2E, 0x5A, 0x44), 6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 30; ++i) {
        const double x = 20 + i * 40 + 10 * rng.next();
        const double y = 740 + 30 * rng.next();
        // The two blades start 6 apart and lean away from each other, to x - 8 and x + 10, so each
        // pair forms a small open tuft.
        p.drawLine(QPointF(x, y), QPointF(x - 8, y - 22));
        p.drawLine(QPointF(x + 6, y), QPointF(x + 10, y - 26));
    }
    // Fireflies.
    for (int i = 0; i < 34; ++i) {
        const QPointF c(30 + rng.next() * 1140, 240 + rng.next() * 520);
        firefly(p, c, 3 + 3 * rng.next(), lime);
    }
}

// The sky and back clouds come first, then the balloon, the island with its house, and last the
// cloud steps and front clouds, which may overlap the island's lower part.
void drawCloudStation(QPainter &p)
{
    const QColor lilac(0xE5, 0xCB, 0xFF);
    vertical(p, {0, 0, W, H}, QColor(0x33, 0x2C, 0x62), QColor(0x25, 0x21, 0x46));
    Rng rng(53);
    starField(p, {0, 0, W, 420}, 70, rng, QColor(0xF6, 0xEC, 0xFF), 9);
    softGlow(p, {200, 150}, 120, QColor(0xFF, 0xE6, 0xA8, 90));
    moon(p, {200, 150}, 46, QColor(0xFF, 0xEC, 0xC4), 0.5);
    // Back clouds.
    cloud(p, {1000, 250}, 360, 120, QColor(0x4A, 0x41, 0x80));
    cloud(p, {420, 330}, 300, 100, QColor(0x42, 0x3A, 0x76));
    // A small balloon drifting.
    ellipseOutlined(p, {930, 130}, 46, 54, QColor(0xFF, 0xB3, 0xC9), 0);
    p.save();
    // Repeating the same ellipse in another colour under a clip from x = 900 to 930 gives a
    // vertical stripe whose ends follow the balloon's curve. The clip must be restored before the
    // ropes and basket, which reach beyond the strip.
    p.setClipRect(QRectF(900, 60, 30, 140));
    ellipseOutlined(p, {930, 130}, 46, 54, QColor(0xFF, 0xD8, 0x6B), 0);
    p.restore();
    p.setPen(QPen(QColor(0xCD, 0xB3, 0xF7), 3));
    p.drawLine(QPointF(906, 174), QPointF(920, 206));
    p.drawLine(QPointF(954, 174), QPointF(940, 206));
    QPainterPath basket;
    basket.addRoundedRect(QRectF(916, 204, 28, 20), 5, 5);
    fillOutlined(p, basket, QColor(0xC9, 0x9A, 0x6A), 0);
    // The station: a floating cloud island with a little round house.
    cloud(p, {860, 560}, 520, 170, QColor(0x6E, 0x62, 0xB0));
    cloud(p, {860, 570}, 470, 130, QColor(0x8A, 0x7C, 0xC8));
    QPainterPath house;
    house.addRoundedRect(QRectF(780, 380, 170, 150), 40, 40);
    fillOutlined(p, house, QColor(0xF6, 0xEC, 0xFF), 0);
    QPainterPath roof;
    roof.moveTo(760, 400);
    // The roof's top lies at y = 325, three quarters of the way from 400 to the control points at
    // 300, and at x = 865. The ball below is centred at (865, 320) to sit on that peak, so the two
    // belong together.
    roof.cubicTo(790, 300, 940, 300, 970, 400);
    roof.closeSubpath();
    fillOutlined(p, roof, QColor(0xB0, 0x8C, 0xD8), 0);
    ellipseOutlined(p, {865, 320}, 12, 12, QColor(0xFF, 0xD8, 0x6B), 0);
    for (const QPointF w : {QPointF(830, 450), QPointF(900, 450)}) {
        softGlow(p, w, 50, QColor(0xFF, 0xD8, 0x8A, 120));
        ellipseOutlined(p, w, 22, 22, QColor(0xFF, 0xE2, 0x9E), 0);
    }
    // Ladder of cloud steps and front clouds.
    for (int i = 0; i < 4; ++i)
        cloud(p, {660.0 - i * 110, 640.0 + i * 30}, 140, 50, mix(lilac, QColor(0x6E, 0x62, 0xB0), 0.35));
    cloud(p, {160, 720}, 520, 180, QColor(0x5A, 0x50, 0x98));
    cloud(p, {1080, 760}, 520, 170, QColor(0x5A, 0x50, 0x98));
    cloud(p, {600, 800}, 700, 160, QColor(0x4C, 0x43, 0x86));
    for (int i = 0; i < 8; ++i)
        twinkle(p, {60 + rng.next() * 1080, 360 + rng.next() * 280}, 6 + 6 * rng.next(), withAlpha(lilac, 200));
}

// Paints the wall and porthole first, then the lamps, the floor over the lower wall, and finally
// the rocket, crates and tool board standing in front.
void drawStarHangar(QPainter &p)
{
    const QColor amber(0xFF, 0xCD, 0x83);
    const QColor wall(0x1B, 0x33, 0x4B);
    vertical(p, {0, 0, W, H}, QColor(0x1F, 0x3A, 0x55), QColor(0x14, 0x27, 0x3A));
    // Wall panels.
    for (int i = 0; i < 7; ++i) {
        QPainterPath panel;
        // Panels are 156 wide at a step of 172, leaving gaps of 16. The seventh ends at x = 1208,
        // just past the canvas, and all of them stop at 560 where the floor begins.
        panel.addRoundedRect(QRectF(20 + i * 172, 40, 156, 520), 24, 24);
        fillOutlined(p, panel, wall, 0);
        ellipseOutlined(p, {40.0 + i * 172, 60}, 5, 5, QColor(0x2E, 0x4C, 0x6A), 0);
        ellipseOutlined(p, {156.0 + i * 172, 60}, 5, 5, QColor(0x2E, 0x4C, 0x6A), 0);
    }
    // A big round porthole onto space.
    ellipseOutlined(p, {600, 260}, 210, 210, QColor(0x3A, 0x5C, 0x7E), 0);
    QPainterPath glass;
    glass.addEllipse(QPointF(600, 260), 180, 180);
    p.save();
    // Keeps the space view inside the glass of radius 180, so the 30-wide rim of the 210 ellipse
    // stays visible around it.
    p.setClipPath(glass);
    vertical(p, {420, 80, 360, 360}, QColor(0x0C, 0x14, 0x30), QColor(0x1A, 0x22, 0x4A));
    Rng rng(71);
    starField(p, {420, 80, 360, 360}, 50, rng, QColor(0xFF, 0xF4, 0xDC), 10);
    ellipseOutlined(p, {680, 200}, 56, 56, QColor(0xFF, 0x9F, 0x7A), 0);
    ellipseOutlined(p, {664, 186}, 18, 14, QColor(0xFF, 0xC2, 0xA0), 0);
    p.setPen(QPen(QColor(0xFF, 0xD8, 0x8A), 8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This arc
    // starts at 200 degrees and spans 140 to end at 340, so only the lower, front part of the ring
    // crosses the planet.
    p.drawArc(QRectF(604, 176, 152, 48), 200 * 16, 140 * 16);
    ellipseOutlined(p, {520, 330}, 20, 20, QColor(0xA9, 0xD2, 0xFF), 0);
    p.restore();
    p.setPen(QPen(QColor(0x2E, 0x4C, 0x6A), 5));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        // Eight bolts sit 45 degrees apart at radius 196, close to the middle of the rim between
        // 180 and 210. For i = 2 the bolt lands at (600, 456).
        ellipseOutlined(p, {600 + 196 * std::cos(a), 260 + 196 * std::sin(a)}, 6, 6, QColor(0x5A, 0x7C, 0x9E), 0);
    }
    // Hanging lamps.
    for (const double x : {160.0, 1040.0}) {
        // Set again on each pass, so the second cable does not depend on the pen left by the lamp
        // calls. The cable ends at y = 110, where the curved lamp top peaks at about 109.5.
        p.setPen(QPen(QColor(0x2E, 0x4C, 0x6A), 5));
        p.drawLine(QPointF(x, 0), QPointF(x, 110));
        softGlow(p, {x, 150}, 200, withAlpha(amber, 90));
        QPainterPath lamp;
        lamp.moveTo(x - 50, 150);
        lamp.cubicTo(x - 46, 96, x + 46, 96, x + 50, 150);
        lamp.closeSubpath();
        fillOutlined(p, lamp, QColor(0x3A, 0x5C, 0x7E), 0);
        ellipseOutlined(p, {x, 152}, 24, 10, amber, 0);
    }
    // Floor with soft stripes.
    QPainterPath floor;
    floor.addRect(QRectF(0, 560, W, 240));
    fillOutlined(p, floor, QColor(0x20, 0x39, 0x50), 0);
    p.setPen(QPen(QColor(0x2A, 0x47, 0x62), 6));
    for (int i = 0; i < 6; ++i)
        p.drawLine(QPointF(600 + (i - 2.5) * 60, 560), QPointF(600 + (i - 2.5) * 300, 800));
    ellipseOutlined(p, {600, 690}, 330, 60, QColor(0x27, 0x44, 0x5E), 0);
    p.setPen(QPen(withAlpha(amber, 150), 6, Qt::DashLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(600, 690), 300, 50);
    // A small rocket parked on the right.
    p.save();
    // The rocket is described around its own origin near the ground, with negative y going up, so
    // the tip at (0, -330) lands at (960, 310). Changing this one line moves the whole rocket, and
    // the restore at the end keeps the crates from shifting with it.
    p.translate(960, 640);
    QPainterPath fins;
    fins.moveTo(-70, -10);
    fins.lineTo(-40, -100);
    fins.lineTo(40, -100);
    fins.lineTo(70, -10);
    fins.closeSubpath();
    fillOutlined(p, fins, QColor(0xFF, 0x9F, 0x4A), 0);
    QPainterPath hull;
    hull.moveTo(0, -330);
    hull.cubicTo(70, -270, 70, -120, 48, -40);
    hull.lineTo(-48, -40);
    hull.cubicTo(-70, -120, -70, -270, 0, -330);
    fillOutlined(p, hull, QColor(0xE8, 0xEE, 0xF6), 0);
    QPainterPath nose;
    nose.moveTo(0, -330);
    nose.cubicTo(30, -305, 44, -290, 52, -260);
    nose.quadTo(0, -250, -52, -260);
    nose.cubicTo(-44, -290, -30, -305, 0, -330);
    fillOutlined(p, nose, QColor(0xFF, 0x9F, 0x4A), 0);
    ellipseOutlined(p, {0, -190}, 30, 30, QColor(0x3A, 0x5C, 0x7E), 0);
    ellipseOutlined(p, {0, -190}, 20, 20, QColor(0xA9, 0xD2, 0xFF), 0);
    QPainterPath base;
    base.addRoundedRect(QRectF(-34, -44, 68, 24), 8, 8);
    fillOutlined(p, base, QColor(0x8A, 0xA6, 0xC2), 0);
    p.restore();
    // Crates and a tool board on the left.
    for (const QRectF r : {QRectF(70, 580, 130, 110), QRectF(210, 620, 100, 70), QRectF(110, 500, 90, 80)}) {
        QPainterPath crate;
        crate.addRoundedRect(r, 14, 14);
        fillOutlined(p, crate, QColor(0x3A, 0x5C, 0x7E), 0);
        p.setPen(QPen(withAlpha(amber, 170), 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(r.topLeft() + QPointF(18, 18), r.bottomRight() - QPointF(18, 18));
    }
    QPainterPath board;
    board.addRoundedRect(QRectF(250, 300, 130, 180), 18, 18);
    fillOutlined(p, board, QColor(0x2A, 0x47, 0x62), 0);
    capsule(p, {280, 330}, {280, 440}, 12, QColor(0x9F, 0xBE, 0xDC), 0);
    capsule(p, {315, 330}, {315, 420}, 10, amber, 0);
    capsule(p, {350, 340}, {350, 450}, 14, QColor(0x9F, 0xBE, 0xDC), 0);
    twinkle(p, {860, 120}, 12, withAlpha(amber, 200));
    twinkle(p, {360, 140}, 10, withAlpha(amber, 200));
}
