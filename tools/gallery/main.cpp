// Developer tool: draws the tokens, the four story themes and the paint helpers
// into PNG files, for checking the look by eye.
//
//   gallery <output folder>
#include "controls_sheet.h"
#include "kid_sheet.h"
#include "kit_sheet.h"
#include "paint/blur.h"
#include "paint/box_decoration.h"
#include "paint/canvas_path.h"
#include "paint/gradient.h"
#include "paint/matrix4.h"
#include "paint/text_painter.h"
#include "theme/app_fonts.h"
#include "theme/story_theme.h"
#include "theme/tokens.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QtMath>

#include <cstdio>

namespace {

// Draws sheets of the app's look in memory and writes each as a PNG into the folder given on the
// command line. Three sheets are drawn here on images from page(), whose pixel ratio lets the code
// work in logical units; the others come from functions that are passed the same scale. Small
// helpers lay out and paint the text, captions and outlined titles. The fonts are registered
// before the first sheet is drawn, and a sheet that cannot be saved does not stop the rest but is
// reported in the exit code.
constexpr qreal kScale = 2.0;  // pictures at twice the logical size

// Takes the logical size: 900 by 760 becomes 1800 by 1520 pixels. The ratio has to be set before a
// painter opens on the image, and the fill is needed because a new QImage holds undefined pixels.
QImage page(int w, int h, const QColor &background)
{
    QImage img(int(w * kScale), int(h * kScale), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(kScale);
    img.fill(background);
    return img;
}

// A width of 0 lays the text out without a wrapping limit; a positive width wraps it and gives the
// alignment a box to work in.
void text(QPainter &p, const QString &s, const TextStyle &style, QPointF at, qreal width = 0, int maxLines = 0,
          Qt::Alignment align = Qt::AlignLeft)
{
    TextPainter tp({.text = s, .style = style, .alignment = align, .maxLines = maxLines});
    if (width > 0)
        tp.layout(width);
    else
        tp.layout();
    tp.paint(p, at);
}

// The default colour suits the dark pages; light pages pass a darker one.
void caption(QPainter &p, const QString &s, QPointF at, const QColor &color = QColor(0xB8, 0xAE, 0xC8))
{
    text(p, s, T::sans(12, {.color = color, .height = 1.2, .weight = 500}), at);
}

// One TextPainter serves all three passes, so the copies share the same line breaks. The order
// matters: the lowered outline goes down first as the shadow, and the fill comes last to cover the
// inner half of the stroke, which would otherwise eat into thin glyphs.
void outlined(QPainter &p, const QString &s, qreal size, QPointF at, qreal width = 0, int maxLines = 0)
{
    // An ink outline copy with its shadow, and the cream fill on top.
    TextPainter tp({.text = s, .style = T::display(size), .maxLines = maxLines});
    width > 0 ? tp.layout(width) : tp.layout();
    // The stroke grows with the text but never drops below 3: size 34 gives 5.44, while size 17
    // would give 2.72 and is raised to 3.
    const qreal stroke = std::max(0.16 * size, 3.0);
    tp.paintOutline(p, at + QPointF(0, 0.08 * size), T::kInk, stroke);
    tp.paintOutline(p, at, T::kInk, stroke);
    tp.paint(p, at);
}

// QImage picks the format from the file suffix, so the name must end in one it can write. It does
// not create folders; main makes the folder first. Written paths go to stdout and failures to
// stderr.
bool save(const QImage &img, const QString &dir, const QString &name)
{
    const QString path = QDir(dir).filePath(name);
    if (!img.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Blocks sit at fixed coordinates on the page, so a block that grows needs the ones below it moved
// by hand.
QImage tokens()
{
    QImage img = page(900, 760, T::kNight);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    caption(p, QStringLiteral("T::display 34 / T::fun 22 / T::sans 18 (bold) / T::sans 14 weight 500"), {24, 16});
    text(p, QStringLiteral("一起来编故事吧！"), T::display(34), {24, 40});
    text(p, QStringLiteral("小兔子找到了会唱歌的蘑菇"), T::fun(22), {24, 92});
    text(p, QStringLiteral("家长中心 · 今日使用 25 分钟"), T::sans(18), {24, 128});
    text(p, QStringLiteral("内容由 AI 生成，请家长陪同阅读。"), T::sans(14, {.weight = 500}), {24, 160});
    outlined(p, QStringLiteral("我的故事书"), 34, {470, 40});
    caption(p, QStringLiteral("display face: ") + AppFonts::displayFamily(), {470, 96});

    caption(p, QStringLiteral("base colours"), {24, 196});
    const QList<std::pair<QString, QColor>> swatches{
        {"cream", T::kCream},         {"ink", T::kInk},   {"tan", T::kTan},
        {"shadow", T::kShadow},       {"plum", T::kPlum}, {"night", T::kNight},
        {"paper base", T::kPaperBase}};
    for (qsizetype i = 0; i < swatches.size(); ++i) {
        // Seven swatches at a step of 120 end at 844, inside the 900 wide page.
        const QRectF r(24 + i * 120, 216, 100, 44);
        T::sticker(swatches.at(i).second, 2, 10, {.borderW = 1.5}).paint(p, r);
        // The hex value is read from the colour itself, so the caption follows the token when it
        // changes. name() leaves out alpha.
        caption(p, swatches.at(i).first + " " + swatches.at(i).second.name(), r.bottomLeft() + QPointF(0, 10));
    }

    caption(p, QStringLiteral("T::sticker: depth 1…7, radius 9…100, gradient, custom ledge"), {24, 300});
    const QColor card(0xFF, 0xFA, 0xEE);
    qreal x = 24;
    for (const auto &[depth, radius] : QList<std::pair<qreal, qreal>>{{1, 9}, {2, 12}, {4, 16}, {6, 22}, {7, 30}}) {
        const QRectF r(x, 330, 140, 90);
        T::sticker(card, depth, radius).paint(p, r);
        text(p, QStringLiteral("深 %1 · 角 %2").arg(depth).arg(radius), T::fun(16, {.color = T::kInk}),
             r.topLeft() + QPointF(14, 30));
        // The card width of 140 plus a gap of 30; the fifth card runs from 704 to 844.
        x += 170;
    }
    // A pill button look: gradient, ledge, drop shadow, gloss.
    const QRectF pill(24, 460, 260, 64);
    BoxDecoration button = T::sticker(Qt::white, 6, 100,
                                      {.gradient = Gradient::vertical(QColor(0xFF, 0xE5, 0x94),
                                                                      QColor(0xFF, 0xB4, 0x43)),
                                       .ledge = QColor(0xC9, 0x77, 0x2D)});
    // Replaces the second shadow and keeps the first. This relies on T::sticker having put at
    // least two shadows in the list. The fields are colour, offset, blur and spread.
    button.shadows[1] = BoxShadow{T::kShadow, QPointF(0, 12), 18, 0};
    button.paint(p, pill);
    // The gloss is 16.64 high, starts 4 below the top edge and is inset 14 on both sides. It goes
    // over the button but under the label, so the text is not washed out.
    p.fillPath(CanvasPath::roundedRect(QRectF(pill.left() + 14, pill.top() + 4, pill.width() - 28, 0.26 * 64), 100),
               QColor(255, 255, 255, int(0.45 * 255)));
    {
        TextPainter label({.text = QStringLiteral("开始讲故事"),
                           .style = T::fun(21.2, {.color = T::kInk, .height = 1.15}),
                           .alignment = Qt::AlignHCenter});
        label.layout(pill.width());
        // height() is only meaningful after layout(), so the vertical centring has to come second.
        label.paint(p, QPointF(pill.left(), pill.center().y() - label.height() / 2));
    }
    // A dark panel: gradient in place of colour, deep ledge.
    const QRectF panel(330, 460, 300, 150);
    // The gradient takes the place of the red, so any red on the sheet means the gradient was not
    // applied.
    T::sticker(Qt::red, 7, 30,
               {.gradient = Gradient::vertical(QColor(0x4A, 0x3A, 0x70), QColor(0x33, 0x27, 0x53)),
                .ledge = QColor(0x1E, 0x15, 0x30)})
        .paint(p, panel);
    text(p, QStringLiteral("选一个故事世界"), T::display(24), panel.topLeft() + QPointF(25, 22));
    // The wrapping width of 250 is the panel's 300 less the 25 inset on either side.
    text(p, QStringLiteral("每个世界都有自己的小伙伴，陪你把故事讲完。"), T::sans(15, {.weight = 500}),
         panel.topLeft() + QPointF(25, 66), 250);
    // A round button.
    const QRectF round(680, 470, 64, 64);
    // A radius of 32 is half the side of 64, which turns the square into a circle.
    BoxDecoration circle = T::sticker(Qt::white, 4, 32,
                                      {.gradient = Gradient::vertical(QColor(0xFF, 0xFA, 0xEE),
                                                                      QColor(0xFF, 0xE9, 0xC4))});
    // Swaps the second shadow as for the pill, with the same need for two entries in the list.
    circle.shadows[1] = BoxShadow{QColor(0x10, 0x07, 0x16, 0x44), QPointF(0, 8), 12, 0};
    circle.paint(p, round);
    {
        QPen pen(T::kInk, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        // Angles start at the right and run clockwise, so a sweep of half a turn from 0 draws the
        // lower half of the ellipse.
        CanvasPath::drawArc(p, QRectF(round.left() + 22, round.top() + 20, 20, 22), 0, M_PI);
        // The pen would otherwise stay set and outline shapes painted later.
        p.setPen(Qt::NoPen);
    }
    caption(p,
            QStringLiteral("pill 260×64 (gradient, ledge #C9772D, gloss) · panel (gradient, ledge #1E1530) · round 64"),
            {24, 640});
    return img;
}

// Draws one column per theme with its texts, role colours, a button and a paper card, all placed
// relative to the column's frame.
QImage storyThemes()
{
    QImage img = page(1000, 460, QColor(0x0E, 0x0C, 0x1C));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<StoryTheme> themes = StoryTheme::values();
    for (qsizetype i = 0; i < themes.size(); ++i) {
        const StoryTheme t = themes.at(i);
        // The page holds four columns: the fourth ends at 984, and a fifth would start at 1000,
        // right at the page edge. Adding a theme means widening the page.
        const QRectF frame(16 + i * 246, 16, 230, 428);
        BoxDecoration bg{.color = t.base(),
                         .borderColor = T::kInk,
                         .borderWidth = 3,
                         .radius = 22,
                         .shadows = {BoxShadow{QColor(0x1E, 0x15, 0x30), QPointF(0, 6), 0, 0}}};
        bg.paint(p, frame);
        text(p, t.title(), T::display(24, {.color = t.accent()}), frame.topLeft() + QPointF(16, 14));
        text(p, t.partner() + QStringLiteral(" · ") + t.tagline(), T::sans(13, {.weight = 500}),
             frame.topLeft() + QPointF(16, 52));
        caption(p, t.toString() + QStringLiteral("  art ") + t.artKey(), frame.topLeft() + QPointF(16, 74));
        const QList<std::pair<QString, QColor>> roles{{"base", t.base()},
                                                      {"accent", t.accent()},
                                                      {"ledge", t.ledge()},
                                                      {"paper", t.paper()},
                                                      {"stickerTop", t.stickerTop()}};
        for (qsizetype k = 0; k < roles.size(); ++k) {
            // The fifth row ends 260 below the frame's top, leaving 30 before the button.
            const QRectF sw(frame.left() + 16, frame.top() + 100 + k * 34, 40, 24);
            T::sticker(roles.at(k).second, 2, 8, {.borderW = 1.5, .ledge = t.ledge()}).paint(p, sw);
            caption(p, roles.at(k).first + "  " + roles.at(k).second.name(), sw.topRight() + QPointF(12, 4),
                    QColor(0xE8, 0xE0, 0xF0));
        }
        // A themed primary button and a paper card.
        const QRectF button(frame.left() + 16, frame.top() + 290, 198, 52);
        // The button's ledge is mixed from the theme's base and accent, unlike the swatches and
        // the card, which use the theme's ledge colour as it is.
        T::sticker(Qt::white, 5, 100,
                   {.gradient = Gradient::vertical(t.stickerTop(), t.accent()),
                    .ledge = T::over(t.base(), 95, t.accent())})
            .paint(p, button);
        TextPainter label({.text = QStringLiteral("讲下一页"),
                           .style = T::fun(20, {.color = T::kInk}),
                           .alignment = Qt::AlignHCenter});
        label.layout(button.width());
        label.paint(p, QPointF(button.left(), button.center().y() - label.height() / 2));
        // Ends 408 below the frame's top, so the card and its ledge of 3 stay inside the 428 high
        // frame.
        const QRectF card(frame.left() + 16, frame.top() + 360, 198, 48);
        T::sticker(t.paper(), 3, 14, {.ledge = t.ledge()}).paint(p, card);
        text(p, QStringLiteral("纸张颜色 paper"), T::sans(14, {.color = T::kInk}), card.topLeft() + QPointF(12, 13));
    }
    return img;
}

// Exercises the paint helpers one by one on a light page: shadows, blur, gradients, arcs and
// paths, perspective and text layout. Positions are fixed, and the order of drawing matters only
// within a block.
QImage helpers()
{
    QImage img = page(1000, 900, QColor(0xF4, 0xEE, 0xE4));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = T::kInk;
    auto label = [&](const QString &s, QPointF at) { caption(p, s, at, QColor(0x55, 0x4A, 0x60)); };

    // Shadows: blur and spread.
    label(QStringLiteral("box shadows: blur 0 / 6 / 14 / 24, spread 0 / 0 / 0 / 6, offset (0, 8)"), {20, 12});
    const QList<BoxShadow> shadows{{QColor(0, 0, 0, 140), {0, 8}, 0, 0},
                                   {QColor(0, 0, 0, 140), {0, 8}, 6, 0},
                                   {QColor(0, 0, 0, 140), {0, 8}, 14, 0},
                                   {QColor(0x10, 0x07, 0x16, 0x55), {0, 8}, 24, 6}};
    for (qsizetype i = 0; i < shadows.size(); ++i) {
        const QRectF r(40 + i * 170, 50, 120, 80);
        // Each box carries a single shadow, so the effect of blur and spread can be compared
        // without a second layer.
        BoxDecoration{.color = Qt::white, .radius = 18, .shadows = {shadows.at(i)}}.paint(p, r);
    }
    // Glow ring (the button glow: spread and blur grow as it fades).
    for (int k = 0; k < 3; ++k) {
        // Three moments of the fade: t is 0.2, 0.55 and 0.9. Alpha falls from 112 to 63 to 14,
        // while blur grows from 10.8 to 27.6 and spread from 2 to 9.
        const qreal t = 0.2 + 0.35 * k;
        const QRectF r(730 + k * 90, 60, 60, 60);
        // The glow is painted before the disc, which then covers its middle and leaves a ring.
        BoxShadow{QColor(0xFF, 0xBF, 0x61, int(255 * 0.55 * (1 - t))), {0, 0}, 24 * t + 6, 10 * t}.paint(p, r, 100);
        BoxDecoration{.color = QColor(0xFF, 0xD8, 0x8A), .borderColor = ink, .borderWidth = 2.5, .radius = 100}.paint(
            p, r);
    }

    // Gaussian blur of a picture.
    label(QStringLiteral("Gaussian blur of a picture: sigma 0 / 3 / 8 / 18 (edges clamped)"), {20, 170});
    // This picture keeps a pixel ratio of 1 and is later drawn at 160 by 110 logical units, so
    // each of its pixels covers 2 by 2 on the page.
    QImage picture(160, 110, QImage::Format_ARGB32_Premultiplied);
    {
        // The painter lives in its own block so that it has finished with the picture before Blur
        // reads it. Its first fill covers the whole image, whose pixels start out undefined.
        QPainter q(&picture);
        q.setRenderHint(QPainter::Antialiasing);
        q.fillRect(picture.rect(),
                   Gradient::linear({QColor(0x28, 0x21, 0x48), QColor(0x5A, 0x48, 0x84)}, {}, {-1, -1}, {1, 1})
                       .brush(QRectF(picture.rect())));
        q.setBrush(QColor(0xFF, 0xD8, 0x8A));
        q.setPen(Qt::NoPen);
        q.drawEllipse(QPointF(110, 35), 18, 18);
        q.setBrush(QColor(0x20, 0x38, 0x2D));
        q.drawRect(0, 80, 160, 30);
        q.setPen(QPen(Qt::white, 3));
        q.drawLine(20, 20, 60, 70);
    }
    // Sigma 0 comes first as the sharp picture to compare the others with.
    const QList<qreal> sigmas{0, 3, 8, 18};
    for (qsizetype i = 0; i < sigmas.size(); ++i)
        p.drawImage(QRectF(40 + i * 190, 200, 160, 110), Blur::gaussian(picture, sigmas.at(i)));
    // Mask blur of a star-ish path.
    {
        QPainterPath blob;
        blob.addEllipse(QPointF(880, 255), 40, 28);
        Blur::paintBlurredPath(p, blob, QColor(0xFF, 0x9B, 0x4A), 8);
    }

    // Gradients.
    label(QStringLiteral("linear gradient with hard stops, repeated (candy stripes) · mirror tiling · radial badge"),
          {20, 330});
    const QRectF candy(40, 360, 360, 22);
    // The rounded clip has to be undone after the bar, or everything drawn later would be cut to
    // it.
    p.save();
    p.setClipPath(CanvasPath::roundedRect(candy, 100));
    // Two stops at 0.5 make the colour jump instead of blend. The brush is built for a box 90
    // wide, not for the whole bar of 360, so the gradient's axis stays short and repeating it
    // fills the bar with narrow slanted stripes.
    p.fillRect(candy, Gradient::linear({QColor(0xFF, 0xB4, 0x43), QColor(0xFF, 0xB4, 0x43), QColor(0xFF, 0xE5, 0x94),
                                        QColor(0xFF, 0xE5, 0x94)},
                                       {0, 0.5, 0.5, 1}, {-1, -0.4}, {-0.7, 0.4}, Gradient::Tile::Repeated)
                          .brush(QRectF(candy.left(), candy.top(), 90, candy.height())));
    p.restore();
    const QRectF mirror(40, 400, 360, 22);
    // The axis covers only a small part of the bar. Mirroring runs each repeat backwards, so the
    // colours swing to and fro without a hard edge.
    p.fillRect(mirror,
               Gradient::linear({Qt::white, QColor(0x59, 0x41, 0x6F)}, {}, {-1, 0}, {-0.8, 0}, Gradient::Tile::Mirror)
                   .brush(mirror));
    for (int i = 0; i < 3; ++i) {
        const QRectF badge(460 + i * 110, 345, 86, 86);
        // Both colour lists are indexed by the loop counter and need an entry for each badge.
        const QList<QColor> light{QColor(0xFF, 0xF4, 0xD6), QColor(0xE8, 0xFF, 0xD0), QColor(0xF4, 0xEA, 0xFF)};
        const QList<QColor> edge{QColor(0xFF, 0xB4, 0x43), QColor(0x7F, 0xCF, 0xB0), QColor(0xB8, 0x9C, 0xE8)};
        // The corner radius of 43 is half the badge's 86, so the shadow is round like the ellipse
        // above it.
        BoxShadow{T::withAlpha(edge.at(i), 41), {0, 3}, 8, 0}.paint(p, badge, 43);
        p.setBrush(Gradient::radial({light.at(i), edge.at(i)}, {}, {-0.25, -0.3}, 0.5).brush(badge));
        p.setPen(QPen(T::withAlpha(edge.at(i), 89), 1.4));
        p.drawEllipse(badge);
    }

    // Arcs and paths, in the kit's icon convention (unit box scaled up).
    label(QStringLiteral("arcs (0 = right, clockwise): mic cradle, repeat, umbrella by arc-to-point, lock shackle · "
                         "path difference"),
          {20, 450});
    // Draws in a unit box at the given origin. Translating before scaling keeps the origin in page
    // units. The pen scales too: 0.085 at size 100 is 8.5 wide. Saving and restoring lets each
    // drawing change pen and brush without affecting the next.
    auto icon = [&](QPointF origin, qreal size, const std::function<void(QPainter &)> &draw) {
        p.save();
        p.translate(origin);
        p.scale(size, size);
        QPen pen(ink, 0.085, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        draw(p);
        p.restore();
    };
    icon({40, 480}, 100, [](QPainter &q) {
        q.setBrush(T::kInk);
        q.drawPath(CanvasPath::roundedRect(QRectF(0.34, 0.08, 0.32, 0.50), 0.16));
        // The fill is for the capsule only; the cradle and stand are strokes.
        q.setBrush(Qt::NoBrush);
        // The lower half of the ellipse reaches its lowest point at 0.22 + 0.52 = 0.74, which is
        // where the stem starts.
        CanvasPath::drawArc(q, QRectF(0.20, 0.22, 0.60, 0.52), 0, M_PI);
        q.drawLine(QPointF(0.5, 0.74), QPointF(0.5, 0.9));
        q.drawLine(QPointF(0.34, 0.9), QPointF(0.66, 0.9));
    });
    icon({170, 480}, 100, [](QPainter &q) {
        // Starts at -63 degrees, near the upper right, and sweeps 297 clockwise to 234, leaving a
        // gap of 63 degrees at the top. The arrowhead sits at the arc's start.
        CanvasPath::drawArc(q, QRectF(0.2, 0.22, 0.6, 0.6), qDegreesToRadians(-63.0), qDegreesToRadians(297.0));
        QPainterPath head;
        head.moveTo(0.66, 0.12);
        head.lineTo(0.78, 0.30);
        head.lineTo(0.56, 0.34);
        head.closeSubpath();
        q.fillPath(head, T::kInk);
    });
    icon({300, 480}, 100, [](QPainter &q) {
        QPainterPath canopy;
        canopy.moveTo(0.14, 0.52);
        // The end points are 0.72 apart, so a radius of 0.36 gives exactly a half circle. The
        // clockwise flag takes it over the top, up to y = 0.16.
        CanvasPath::arcToPoint(canopy, QPointF(0.86, 0.52), QSizeF(0.36, 0.36), 0, false, true);
        canopy.closeSubpath();
        q.fillPath(canopy, QColor(0x7F, 0xCF, 0xB0));
        // The outline uses a thinner copy of the current pen, and it is drawn after the fill so
        // that the fill does not cover its inner half.
        QPen pen = q.pen();
        pen.setWidthF(0.068);
        q.setPen(pen);
        q.drawPath(canopy);
        q.drawLine(QPointF(0.5, 0.14), QPointF(0.5, 0.76));
        // The hook's half circle ends at (0.50, 0.76), the lower end of the shaft.
        CanvasPath::drawArc(q, QRectF(0.50, 0.68, 0.16, 0.16), 0, M_PI);
    });
    icon({430, 480}, 100, [](QPainter &q) {
        // Half a turn from the left over the top to the right. Both ends are at y = 0.36, where
        // the two straight legs take over.
        CanvasPath::drawArc(q, QRectF(0.30, 0.10, 0.40, 0.52), M_PI, M_PI);
        q.drawLine(QPointF(0.30, 0.36), QPointF(0.30, 0.46));
        q.drawLine(QPointF(0.70, 0.36), QPointF(0.70, 0.46));
        q.setBrush(T::kInk);
        q.setPen(Qt::NoPen);
        // Drawn last so that the body, which starts at 0.42, hides the ends of the legs at 0.46.
        q.drawPath(CanvasPath::roundedRect(QRectF(0.16, 0.42, 0.68, 0.48), 0.12));
    });
    {
        QPainterPath moon;
        moon.addEllipse(QPointF(620, 530), 45, 45);
        QPainterPath bite;
        bite.addEllipse(QPointF(645, 512), 40, 40);
        // Cuts the second circle, shifted right and up, out of the first, which leaves a crescent.
        // Filling and stroking the resulting path also outlines the cut edge.
        p.fillPath(CanvasPath::difference(moon, bite), QColor(0xFF, 0xD8, 0x8A));
        p.strokePath(CanvasPath::difference(moon, bite), QPen(ink, 3));
        // Starts at the top and sweeps three quarters of a turn clockwise to the left; the last
        // argument closes the shape through the centre, so the upper left quarter is missing.
        QPainterPath pie = CanvasPath::arc(QRectF(720, 485, 90, 90), -M_PI / 2, M_PI * 1.5, true);
        p.fillPath(pie, QColor(0x7F, 0xCF, 0xB0));
        p.strokePath(pie, QPen(ink, 3));
    }

    // Perspective: the cover turning about its spine.
    label(QStringLiteral("perspective turn about the spine (factor 0.0014): 0°, 30°, 60°, 89°, 120°, 167.4°"),
          {20, 600});
    const QList<qreal> angles{0, 30, 60, 89, 120, 167.4};
    for (qsizetype i = 0; i < angles.size(); ++i) {
        const qreal theta = qDegreesToRadians(angles.at(i));
        const QPointF spine(70 + i * 160, 720);
        // The cover's left edge lies on the spine, so that edge stays in place while the rest
        // turns about it.
        const QRectF cover(spine.x(), spine.y() - 80, 115, 160);
        p.save();
        // The final true combines the turn with the painter's current transform instead of
        // replacing it.
        p.setTransform(Matrix4::perspectiveRotation(Qt::YAxis, -theta, 0.0014, spine), true);
        // The back shows once the cover passes the vertical.
        const bool back = theta > M_PI / 2;
        // No fill is set here; one of the two branches below supplies it, a gradient for the back
        // or a plain colour for the front.
        BoxDecoration face{.borderColor = ink, .borderWidth = 3, .radius = 18};
        if (back)
            face.gradient = Gradient::linear({QColor(0xFF, 0xF2, 0xCF), QColor(0xE0, 0xBC, 0x89)}, {}, {-1, 0}, {1, 0});
        else
            face.color = StoryTheme::clouds.base();
        face.paint(p, cover);
        // Past 90 degrees the transform mirrors what is drawn, so the title is left off the back.
        // Its 95 units plus the inset of 10 fit the cover's 115.
        if (!back)
            outlined(p, QStringLiteral("云朵里的小船"), 17, cover.topLeft() + QPointF(10, 14), 95, 2);
        p.restore();
        // The red line is drawn after the transform is restored, so it marks the untransformed
        // spine. The cover's edge should lie on it at each angle.
        p.setPen(QPen(QColor(0xC0, 0x30, 0x30), 1.5));
        p.drawLine(spine + QPointF(0, -95), spine + QPointF(0, 95));
        p.setPen(Qt::NoPen);
    }

    // Text painter.
    label(QStringLiteral("text painter: 2 lines with an ellipsis, centred; outlined title; scale limited to 1.3"),
          {20, 815});
    const QString story = QStringLiteral(
        "从前有一只小狐狸，它每天晚上都会爬到山顶上，数天上的星星，一颗、两颗、三颗……");
    {
        const QRectF box(40, 835, 260, 56);
        p.fillRect(box, QColor(255, 255, 255, 160));
        // About 14 characters of size 18 fit across 260, so two lines hold fewer than 30 and the
        // longer story has to be cut, which shows the ellipsis.
        TextPainter tp(
            {.text = story, .style = T::sans(18, {.color = ink}), .alignment = Qt::AlignHCenter, .maxLines = 2});
        tp.layout(box.width());
        tp.paint(p, box.topLeft());
    }
    outlined(p, QStringLiteral("小狐狸数星星"), 30, {340, 838});
    {
        // The requested scale of 3 is capped at 1.3, so size 14 comes out at 18.2 instead of 42.
        TextPainter tp({.text = QStringLiteral("文字放大 3 倍 → 1.3"),
                        .style = T::fun(14, {.color = ink}),
                        .textScale = 3.0,
                        .maxTextScale = 1.3});
        tp.layout();
        tp.paint(p, {620, 845});
    }
    return img;
}

}  // namespace

// Returns 2 when the folder argument is missing, 1 when the folder cannot be made or a sheet
// cannot be written, and 0 when all were saved.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);  // the kit sheet renders widgets
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: gallery <output folder>\n");
        return 2;
    }
    const QString dir = args.at(1);
    // mkpath creates missing parents too and succeeds when the folder already exists, so a
    // repeated run writes over the earlier pictures.
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
        return 1;
    }
    // Has to come after the application object and before the first sheet, or text would be laid
    // out in fallback fonts.
    AppFonts::ensureRegistered();
    bool ok = save(tokens(), dir, QStringLiteral("tokens.png"));
    // save() stands on the left of && on purpose: with ok first, one failure would short-circuit
    // and skip writing the remaining sheets.
    ok = save(storyThemes(), dir, QStringLiteral("story_themes.png")) && ok;
    ok = save(helpers(), dir, QStringLiteral("helpers.png")) && ok;
    // These sheets make their own images, so they are passed the scale that page() uses to come
    // out at the same density.
    ok = save(kitSheet(kScale), dir, QStringLiteral("kit.png")) && ok;
    ok = save(kidControlsSheet(kScale), dir, QStringLiteral("kid_controls.png")) && ok;
    ok = save(adultKitSheet(kScale), dir, QStringLiteral("adult_kit.png")) && ok;
    ok = save(kidPanelsSheet(kScale), dir, QStringLiteral("kid_panels.png")) && ok;
    ok = save(kidSceneSheet(kScale), dir, QStringLiteral("kid_scene.png")) && ok;
    ok = save(storyStageSheet(kScale), dir, QStringLiteral("story_stage.png")) && ok;
    return ok ? 0 : 1;
}
