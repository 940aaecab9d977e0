/*
 * Supplies pictures by asset path, from the resource file when it loads and otherwise painted in
 * code. drawn() reduces the path to a base name and picks a painter by it: a partner or the
 * lantern for mascots, a night backdrop for scenes. Characters are drawn in fractions of a square
 * side, so they scale to any size, and share paintFace() for their expressions, except the robot.
 * Backdrops fill the whole image and take their star pattern from a fixed seed.
 */
#include "widgets/drawn_pictures.h"

#include "theme/story_theme.h"
#include "theme/tokens.h"
#include "ui/paint/gradient.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QtMath>

namespace {

// Expressions that paintFace() can draw; faceOf() chooses one from a mood word.
enum class Face { smile, open, closed, wow, hmm, grin, oops };

// Eyes, cheeks and mouth of a character whose face centre is c and scale u.
void paintFace(QPainter &p, QPointF c, qreal u, Face face, const QColor &cheek)
{
    const QColor ink = T::kInk;
    // The cheeks go first, without an outline, so that eyes and mouth lie on top where they meet.
    p.setPen(Qt::NoPen);
    p.setBrush(cheek);
    p.drawEllipse(c + QPointF(-0.30 * u, 0.10 * u), 0.08 * u, 0.05 * u);
    p.drawEllipse(c + QPointF(0.30 * u, 0.10 * u), 0.08 * u, 0.05 * u);

    QPen line(ink, 0.045 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QPointF le = c + QPointF(-0.18 * u, -0.06 * u);
    const QPointF re = c + QPointF(0.18 * u, -0.06 * u);
    // These two faces have curved lines for eyes instead of dots. y grows downwards, so the
    // positive control point makes a closed lid sag and the negative one makes a grinning eye
    // arch. The curve reaches half the control offset: 0.06u gives a dip of 0.03u.
    if (face == Face::closed || face == Face::grin) {
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        for (const QPointF e : {le, re}) {
            QPainterPath arc;
            const bool down = face == Face::closed;
            arc.moveTo(e + QPointF(-0.06 * u, 0));
            arc.quadTo(e + QPointF(0, down ? 0.06 * u : -0.07 * u), e + QPointF(0.06 * u, 0));
            p.drawPath(arc);
        }
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Surprised eyes are 1.3 times the usual radius, and all dot eyes are slightly taller than
        // wide.
        const qreal r = face == Face::wow ? 0.065 * u : 0.05 * u;
        // Moves the eyes up and to the right for a thinking look. The white highlights add the
        // same offset, so they stay in place on the eyes.
        const QPointF look = face == Face::hmm ? QPointF(0.02 * u, -0.03 * u) : QPointF();
        p.drawEllipse(le + look, r, r * 1.15);
        p.drawEllipse(re + look, r, r * 1.15);
        p.setBrush(Qt::white);
        p.drawEllipse(le + look + QPointF(0.018 * u, -0.02 * u), 0.016 * u, 0.016 * u);
        p.drawEllipse(re + look + QPointF(0.018 * u, -0.02 * u), 0.016 * u, 0.016 * u);
    }

    const QPointF m = c + QPointF(0, 0.14 * u);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    QPainterPath mouth;
    switch (face) {
    // This mouth is a filled ellipse, not a path, so it returns before the shared drawPath()
    // below.
    case Face::wow:
        p.setBrush(ink);
        p.drawEllipse(m + QPointF(0, 0.02 * u), 0.05 * u, 0.065 * u);
        return;
    case Face::open:
    case Face::grin:
        // Closing the path adds the straight upper lip, and the brush set here fills the mouth.
        // The other path mouths keep NoBrush and stay simple lines.
        mouth.moveTo(m + QPointF(-0.10 * u, -0.01 * u));
        mouth.quadTo(m + QPointF(0, 0.16 * u), m + QPointF(0.10 * u, -0.01 * u));
        mouth.closeSubpath();
        p.setBrush(QColor(0xE0, 0x5A, 0x6E));
        break;
    case Face::hmm:
        mouth.moveTo(m + QPointF(-0.06 * u, 0.02 * u));
        mouth.lineTo(m + QPointF(0.06 * u, 0));
        break;
    case Face::oops:
        mouth.moveTo(m + QPointF(-0.07 * u, 0.04 * u));
        // The control point lies above both ends, which turns the corners of the mouth down.
        mouth.quadTo(m + QPointF(0, -0.03 * u), m + QPointF(0.07 * u, 0.04 * u));
        break;
    case Face::smile:
    case Face::closed:
        mouth.moveTo(m + QPointF(-0.08 * u, 0));
        mouth.quadTo(m + QPointF(0, 0.08 * u), m + QPointF(0.08 * u, 0));
        break;
    }
    p.drawPath(mouth);
}

// Moods without a face of their own, "wave" among them, get the smile. Matching is case-sensitive.
Face faceOf(const QString &mood)
{
    if (mood == QLatin1String("listen") || mood == QLatin1String("rest"))
        return Face::closed;
    if (mood == QLatin1String("surprise"))
        return Face::wow;
    if (mood == QLatin1String("think"))
        return Face::hmm;
    if (mood == QLatin1String("cheer"))
        return Face::grin;
    if (mood == QLatin1String("retry"))
        return Face::oops;
    if (mood == QLatin1String("ask"))
        return Face::open;
    return Face::smile;
}

// 灯灯, the bedtime guide: a little lantern with a warm glow.
void paintLantern(QPainter &p, qreal s, const QString &mood)
{
    const QPointF c(0.5 * s, 0.56 * s);
    const qreal u = s;
    // The glow fades from alpha 120 at the centre to 0 at the rim, so the circle drawn with it
    // shows no edge.
    QRadialGradient glow(c, 0.5 * s);
    glow.setColorAt(0, QColor(0xFF, 0xD8, 0x8A, 120));
    glow.setColorAt(1, QColor(0xFF, 0xD8, 0x8A, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, 0.5 * s, 0.5 * s);

    QPen ink(T::kInk, 0.03 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Handle and cap.
    p.setPen(ink);
    p.setBrush(Qt::NoBrush);
    // Qt measures arc angles in sixteenths of a degree, so 180 * 16 from 0 is the upper half of
    // the ellipse.
    p.drawArc(QRectF(0.40 * s, 0.08 * s, 0.20 * s, 0.18 * s), 0, 180 * 16);
    p.setBrush(QColor(0x8A, 0x5A, 0x9E));
    p.drawRoundedRect(QRectF(0.33 * s, 0.16 * s, 0.34 * s, 0.09 * s), 0.04 * s, 0.04 * s);
    // Body.
    const QRectF body(0.22 * s, 0.23 * s, 0.56 * s, 0.62 * s);
    // Painted after the cap and before the base, because the body overlaps both: it starts at
    // 0.23s, above the cap's lower edge at 0.25s, and ends at 0.85s, below the base's top at
    // 0.82s.
    p.setBrush(Gradient::vertical(QColor(0xFF, 0xF1, 0xC4), QColor(0xFF, 0xC8, 0x62)).brush(body));
    p.drawRoundedRect(body, 0.24 * s, 0.24 * s);
    // Base.
    p.setBrush(QColor(0x8A, 0x5A, 0x9E));
    p.drawRoundedRect(QRectF(0.32 * s, 0.82 * s, 0.36 * s, 0.08 * s), 0.04 * s, 0.04 * s);
    // Arms: up for wave and cheer, folded otherwise.
    p.setPen(ink);
    const bool up = mood == QLatin1String("wave") || mood == QLatin1String("cheer");
    // Arms start at 0.58s; ending at 0.40s raises them and at 0.66s lowers them.
    p.drawLine(QPointF(0.23 * s, 0.58 * s), QPointF(0.12 * s, up ? 0.40 * s : 0.66 * s));
    p.drawLine(QPointF(0.77 * s, 0.58 * s), QPointF(0.88 * s, mood == QLatin1String("wave") || up ? 0.40 * s : 0.66 * s));
    paintFace(p, c, 0.7 * u, faceOf(mood), QColor(0xFF, 0x9B, 0x8A, 160));
    if (mood == QLatin1String("rest")) {
        p.setPen(QPen(QColor(0xFF, 0xF0, 0xD7), 0.02 * s));
        // The font follows the picture: with s at 200 the letter is 18 points.
        p.setFont(QFont(T::families(QString::fromLatin1(T::kSansFamily)).value(0), int(0.09 * s)));
        p.drawText(QPointF(0.74 * s, 0.22 * s), QStringLiteral("z"));
    }
}

// A round partner with its theme's colour and a feature of its world.
void paintPartner(QPainter &p, qreal s, StoryTheme theme)
{
    const QColor accent = theme.accent();
    QPen ink(T::kInk, 0.03 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(ink);
    const QPointF c(0.5 * s, 0.56 * s);
    if (theme == StoryTheme::fireflies) {
        // Wings and antennae of a firefly.
        p.setBrush(QColor(255, 255, 255, 170));
        // Wings and antennae come before the body, which then covers their inner ends.
        p.drawEllipse(QRectF(0.08 * s, 0.30 * s, 0.30 * s, 0.22 * s));
        p.drawEllipse(QRectF(0.62 * s, 0.30 * s, 0.30 * s, 0.22 * s));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(0.42 * s, 0.28 * s), QPointF(0.36 * s, 0.12 * s));
        p.drawLine(QPointF(0.58 * s, 0.28 * s), QPointF(0.64 * s, 0.12 * s));
        p.setBrush(accent);
        p.drawEllipse(QPointF(0.36 * s, 0.11 * s), 0.035 * s, 0.035 * s);
        p.drawEllipse(QPointF(0.64 * s, 0.11 * s), 0.035 * s, 0.035 * s);
        const QRectF body(0.24 * s, 0.26 * s, 0.52 * s, 0.62 * s);
        p.setBrush(Gradient::vertical(theme.stickerTop(), accent).brush(body));
        p.drawEllipse(body);
    } else if (theme == StoryTheme::clouds) {
        QPainterPath cloud;
        cloud.addEllipse(QRectF(0.14 * s, 0.40 * s, 0.34 * s, 0.34 * s));
        cloud.addEllipse(QRectF(0.52 * s, 0.40 * s, 0.34 * s, 0.34 * s));
        cloud.addEllipse(QRectF(0.26 * s, 0.22 * s, 0.48 * s, 0.48 * s));
        cloud.addRoundedRect(QRectF(0.20 * s, 0.52 * s, 0.60 * s, 0.32 * s), 0.14 * s, 0.14 * s);
        // Merges the overlapping shapes into one outline. Without this the pen would trace every
        // inner edge, and the default odd-even fill would leave gaps where two shapes overlap.
        cloud = cloud.simplified();
        p.setBrush(Gradient::vertical(Qt::white, accent).brush(cloud.boundingRect()));
        p.drawPath(cloud);
    } else {
        // A small round robot with an antenna and a visor.
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(0.5 * s, 0.22 * s), QPointF(0.5 * s, 0.10 * s));
        p.setBrush(QColor(0xFF, 0x8A, 0x5B));
        p.drawEllipse(QPointF(0.5 * s, 0.09 * s), 0.04 * s, 0.04 * s);
        const QRectF body(0.20 * s, 0.22 * s, 0.60 * s, 0.64 * s);
        p.setBrush(Gradient::vertical(theme.stickerTop(), accent).brush(body));
        p.drawRoundedRect(body, 0.16 * s, 0.16 * s);
        p.setBrush(QColor(0x20, 0x39, 0x50));
        p.drawRoundedRect(QRectF(0.28 * s, 0.38 * s, 0.44 * s, 0.30 * s), 0.12 * s, 0.12 * s);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x9F, 0xE6, 0xFF));
        p.drawEllipse(QPointF(0.40 * s, 0.52 * s), 0.045 * s, 0.055 * s);
        p.drawEllipse(QPointF(0.60 * s, 0.52 * s), 0.045 * s, 0.055 * s);
        // The robot has its own eyes on the visor, so it leaves before the shared face is painted.
        // This branch also serves any theme other than the two tested above.
        return;
    }
    paintFace(p, c, 0.62 * s, Face::smile, QColor(0xFF, 0x9B, 0x8A, 150));
}

// A night backdrop: the world's dark sky with soft hills and a few stars.
void paintBackdrop(QPainter &p, QSize size, const QColor &top, const QColor &bottom, const QColor &glow, quint32 seed)
{
    const QRectF r(QPointF(0, 0), QSizeF(size));
    p.fillRect(r, Gradient::vertical(top, bottom).brush(r));
    // A fixed seed gives the same stars each time a backdrop is painted at the same size. Adding
    // or removing a random call in the loop shifts every star after it.
    QRandomGenerator random(seed);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        // Stars stay in the upper two thirds: a height of 300 gives y from 0 to 199.
        const QPointF at(random.bounded(size.width()), random.bounded(size.height() * 2 / 3));
        // Radii run from 0.6 to just under 2.2, and the alpha below from 90 to 229.
        const qreal radius = 0.6 + random.bounded(1.6);
        QColor star = glow;
        star.setAlpha(90 + random.bounded(140));
        p.setBrush(star);
        p.drawEllipse(at, radius, radius);
    }
    QColor hill = bottom.darker(130);
    p.setBrush(hill);
    QPainterPath hills;
    // The ridge runs from 78% of the height at the left edge to 70% at the right, then closes
    // through the bottom corners to fill the ground.
    hills.moveTo(0, size.height() * 0.78);
    hills.cubicTo(size.width() * 0.25, size.height() * 0.66, size.width() * 0.45, size.height() * 0.86,
                  size.width() * 0.7, size.height() * 0.74);
    hills.cubicTo(size.width() * 0.85, size.height() * 0.68, size.width() * 0.95, size.height() * 0.72,
                  size.width(), size.height() * 0.70);
    hills.lineTo(size.width(), size.height());
    hills.lineTo(0, size.height());
    hills.closeSubpath();
    p.drawPath(hills);
}

}  // namespace

QImage DrawnPictures::picture(const QString &assetPath, QSize size)
{
    // ":/" addresses Qt's compiled-in resources. A picture found there is returned at its own
    // dimensions; size applies only to the drawn fallback.
    const QImage file(QStringLiteral(":/") + assetPath);
    if (!file.isNull())
        return file;
    return drawn(assetPath, size);
}

QImage DrawnPictures::drawn(const QString &assetPath, QSize size)
{
    // Drops the folders and the last extension: "art/mascot-lulu.png" becomes "mascot-lulu".
    const QString name = QFileInfo(assetPath).completeBaseName();
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and mascots leave much of the canvas untouched, so it
    // must be cleared first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Mascots use the largest centred square: 300x200 gives s = 200 and a shift of 50 to the
    // right.
    const qreal s = std::min(size.width(), size.height());
    p.translate((size.width() - s) / 2, (size.height() - s) / 2);
    if (name.startsWith(QLatin1String("mascot-"))) {
        // Skips the 7 characters of "mascot-". Three names select partners; any other remainder
        // goes to the lantern as its mood, so "mascot-cheer" gives a cheering lantern and an
        // unfamiliar word a smiling one.
        const QString who = name.mid(7);
        if (who == QLatin1String("lulu"))
            paintPartner(p, s, StoryTheme::fireflies);
        else if (who == QLatin1String("duoduo"))
            paintPartner(p, s, StoryTheme::clouds);
        else if (who == QLatin1String("kaka"))
            paintPartner(p, s, StoryTheme::hangar);
        else
            paintLantern(p, s, who);
        return image;
    }
    // Backdrops cover the full image, so the mascot's centring shift has to be undone; otherwise a
    // 300x200 scene would start at x 50. A name that matches no scene returns a null image, which
    // callers can test with isNull().
    p.resetTransform();
    if (name == QLatin1String("nook"))
        paintBackdrop(p, size, QColor(0x2B, 0x22, 0x4A), QColor(0x4A, 0x30, 0x4E), QColor(0xFF, 0xE2, 0xA8), 7);
    else if (name == QLatin1String("night-wash"))
        paintBackdrop(p, size, QColor(0x1A, 0x1A, 0x3A), QColor(0x2C, 0x24, 0x52), QColor(0xE8, 0xE0, 0xFF), 11);
    else if (name == QLatin1String("theme-fireflies"))
        paintBackdrop(p, size, QColor(0x0E, 0x2A, 0x26), QColor(0x1F, 0x4A, 0x30), StoryTheme::fireflies.accent(), 13);
    else if (name == QLatin1String("theme-clouds"))
        paintBackdrop(p, size, QColor(0x2C, 0x28, 0x5A), QColor(0x6A, 0x55, 0x96), StoryTheme::clouds.accent(), 17);
    else if (name == QLatin1String("theme-hangar"))
        paintBackdrop(p, size, QColor(0x10, 0x24, 0x3A), QColor(0x2A, 0x44, 0x5E), StoryTheme::hangar.accent(), 19);
    else
        return {};
    return image;
}
