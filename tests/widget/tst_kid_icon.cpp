/*
 * Renders the icons onto transparent images and reads single pixels, bounds and ink coverage to
 * check shape, stroke width and colour, then uses the icon widget itself for size, repaint and
 * accessibility behaviour. Positions are given as fractions of the icon's box, whose height is
 * 1.15 times the nominal size, so a sample point does not depend on the size drawn. The tests
 * share no state, and each builds its own image or widget.
 */
#include "ui/media_scope.h"
#include "ui/semantics.h"
#include "widgets/icon_painter.h"
#include "widgets/kid_icon.h"

#include "test_runner.h"

#include <QPainter>
#include <QTest>

namespace tst_kid_icon {

namespace {

// Empty space around the box, so that ink straying outside lands on the image and is noticed, not
// clipped away.
constexpr int kMargin = 12;

// The icon painted with its box at (kMargin, kMargin) on a transparent image.
QImage renderIcon(KI icon, qreal size, const QColor &color)
{
    const QSizeF box = KidIcon::boxSize(icon, size);
    // The box may be fractional and is rounded up: size 24 gives 27.6, so 28 pixels plus two
    // margins make 52.
    QImage img(qCeil(box.width()) + 2 * kMargin, qCeil(box.height()) + 2 * kMargin,
               QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the bounds and coverage helpers rely on untouched
    // ones having alpha 0.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    KidIcon::paintIcon(p, icon, size, color, QPointF(kMargin, kMargin));
    return img;
}

// Bounds of the pixels with any coverage.
QRect opaqueBounds(const QImage &img)
{
    // Starts as a null rectangle, which uniting ignores. An image without ink therefore returns an
    // empty one, and callers test for that.
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0)
                r |= QRect(x, y, 1, 1);
    return r;
}

// Takes fractions of the box side. With a side of 55.2, the point 0.50, 0.55 becomes pixel 39, 42
// after adding the margin and dropping the fraction.
int alphaAt(const QImage &img, qreal side, qreal fx, qreal fy)
{
    return qAlpha(img.pixel(int(kMargin + fx * side), int(kMargin + fy * side)));
}

// The ink in column x, in tenths of a pixel (coverage summed down the column).
int coveredRun(const QImage &img, int x)
{
    // Partly covered edge pixels add their share, so a bar of 3.588 pixels gives about 36 wherever
    // its edges fall on the pixel grid.
    qreal sum = 0;
    for (int y = 0; y < img.height(); ++y)
        sum += qAlpha(img.pixel(x, y)) / 255.0;
    return qRound(sum * 10);
}

}  // namespace

class TestKidIcon : public QObject
{
    Q_OBJECT
private slots:
    void everyIconDrawsInsideItsBoxInItsColour_data()
    {
        QTest::addColumn<int>("icon");
        QTest::addColumn<qreal>("size");
        // Casting the index to KI relies on the icons being numbered from 0 without gaps; each is
        // then tested at three sizes.
        for (int i = 0; i < kKiCount; ++i) {
            for (const qreal size : {10.0, 24.0, 48.0})
                QTest::addRow("%s@%g", qPrintable(kiText(KI(i))), size) << i << size;
        }
    }
    void everyIconDrawsInsideItsBoxInItsColour()
    {
        QFETCH(int, icon);
        QFETCH(qreal, size);
        const QColor color(0x3E, 0x7C, 0xB1);
        const QImage img = renderIcon(KI(icon), size, color);
        const QSizeF box = KidIcon::boxSize(KI(icon), size);
        const QRect bounds = opaqueBounds(img);
        // Checked first, because an empty rectangle would make the containment check below
        // meaningless.
        QVERIFY2(!bounds.isEmpty(), "nothing drawn");
        // One pixel of anti-aliasing slack around the fractional box.
        const QRectF allowed = QRectF(QPointF(kMargin, kMargin), box).adjusted(-1, -1, 1, 1);
        QVERIFY2(allowed.contains(QRectF(bounds)), qPrintable(QStringLiteral("bounds %1,%2 %3x%4 outside box %5")
                                                                  .arg(bounds.x())
                                                                  .arg(bounds.y())
                                                                  .arg(bounds.width())
                                                                  .arg(bounds.height())
                                                                  .arg(box.width())));
        // Every fully covered pixel is the icon's colour.
        int solid = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb px = img.pixel(x, y);
                // Partly transparent pixels are left out: converting them back from premultiplied
                // storage loses precision, so their colour cannot be compared this closely.
                if (qAlpha(px) == 255) {
                    ++solid;
                    // Overlapping anti-aliased edges may round a channel by one.
                    QVERIFY(std::abs(qRed(px) - color.red()) <= 1 && std::abs(qGreen(px) - color.green()) <= 1
                            && std::abs(qBlue(px) - color.blue()) <= 1);
                }
            }
        // The strokes of the text icon at size 10 may be too thin to cover any pixel fully, so
        // only there is a solid pixel not required.
        if (KI(icon) != KI::text || size >= 24)
            QVERIFY(solid > 0);
    }

    void strokeWidthFollowsTheBoxWithAFloor_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("expected");
        // 0.13 of the 11.5 box would be about 1.5, so the floor of 1.8 applies.
        QTest::newRow("size 10: floor 1.8") << 10.0 << 1.8;
        QTest::newRow("size 24: 0.13 x 27.6") << 24.0 << 3.588;
        QTest::newRow("size 64") << 64.0 << 0.13 * 1.15 * 64;
    }
    void strokeWidthFollowsTheBoxWithAFloor()
    {
        QFETCH(qreal, size);
        QFETCH(qreal, expected);
        // The horizontal bar of `plus`, measured at a quarter of the box where
        // only that bar crosses the column.
        const QImage img = renderIcon(KI::plus, size, Qt::black);
        const qreal side = 1.15 * size;
        // At size 24 this is 12 + 8.28, so column 20, clear of the vertical bar in the middle. The
        // result is in tenths and is divided by 10 for the comparison.
        const int ink = coveredRun(img, int(kMargin + 0.3 * side));
        QVERIFY2(std::abs(ink / 10.0 - expected) < 0.35,
                 qPrintable(QStringLiteral("ink %1 expected %2").arg(ink / 10.0).arg(expected)));
    }

    void heartOutlineAndFilledHeart()
    {
        const qreal side = 1.15 * 48;
        const QImage outline = renderIcon(KI::heart, 48, Qt::red);
        const QImage filled = renderIcon(KI::heartFilled, 48, Qt::red);
        // The same point inside the heart tells the two apart: bare in the outline, solid in the
        // filled one.
        QCOMPARE(alphaAt(outline, side, 0.50, 0.55), 0);
        QCOMPARE(alphaAt(filled, side, 0.50, 0.55), 255);
        // Same outline: the top of each lobe is inked in both.
        QCOMPARE(alphaAt(outline, side, 0.32, 0.20), 255);
        QCOMPARE(alphaAt(filled, side, 0.32, 0.20), 255);
    }

    void moonIsACrescent()
    {
        const qreal side = 1.15 * 48;
        const QImage img = renderIcon(KI::moon, 48, Qt::white);
        QCOMPARE(alphaAt(img, side, 0.66, 0.40), 0);    // the cut-out shows the background
        QCOMPARE(alphaAt(img, side, 0.25, 0.62), 255);  // the crescent
        QCOMPARE(alphaAt(img, side, 0.82, 0.20), 255);  // the dot
    }

    void starPointsUpAndAlternates()
    {
        const QPainterPath path = IconPainter::star(QPointF(50, 50), 20, 8);
        QCOMPARE(path.elementCount(), 11);  // ten points and the closing line
        QCOMPARE(QPointF(path.elementAt(0)), QPointF(50, 30));
        const QPointF p1 = path.elementAt(1);
        // Odd elements are inner points, at radius 8; even ones lie at radius 20, as the first
        // does straight above the centre.
        QVERIFY(std::abs(QLineF(QPointF(50, 50), p1).length() - 8) < 1e-9);
        QVERIFY(p1.x() > 50);  // clockwise: the second point lies to the right
        // Ten points are 36 degrees apart, so the fifth step is a half turn. Being odd it is an
        // inner point: 50 + 8 = 58.
        const QPointF p5 = path.elementAt(5);
        QVERIFY(std::abs(p5.y() - 58) < 1e-9);  // the inner point straight down
    }

    void textIconIsWiderAndIgnoresTextScale()
    {
        QWidget host;
        // Doubles the text size around the icon. Were it applied, the glyphs would outgrow the box
        // checked below.
        MediaScope::attach(&host)->setTextScale(2.0);
        KidIcon icon({.icon = KI::text, .size = 20, .color = Qt::black}, &host);
        icon.ensureBuilt();
        // The height is 20 x 1.15 = 23 and the text icon is 1.25 times as wide, 28.75, which the
        // widget rounds up to 29.
        QCOMPARE(KidIcon::boxSize(KI::text, 20), QSizeF(28.75, 23));
        QCOMPARE(icon.size(), QSize(29, 23));
        const QRect scaled = opaqueBounds(icon.renderPainted());
        QVERIFY(!scaled.isEmpty());
        QVERIFY(scaled.width() > scaled.height() / 2);
        QVERIFY(QRect(QPoint(0, 0), icon.size()).contains(scaled));
    }

    void repaintsOnlyWhenIconOrColourChange()
    {
        KidIcon icon({.icon = KI::star, .size = 24, .color = Qt::red});
        QCOMPARE(icon.size(), QSize(28, 28));
        icon.setProps({.icon = KI::star, .size = 24, .color = Qt::red});
        // Setting equal properties must cost nothing; the counter then rises by one for a new
        // colour and by one for a new icon.
        QCOMPARE(icon.repaintRequests(), 0);
        icon.setProps({.icon = KI::star, .size = 24, .color = Qt::blue});
        QCOMPARE(icon.repaintRequests(), 1);
        icon.setProps({.icon = KI::moon, .size = 24, .color = Qt::blue});
        QCOMPARE(icon.repaintRequests(), 2);
        // A new size resizes the widget: 32 x 1.15 = 36.8, rounded up to 37.
        icon.setProps({.icon = KI::moon, .size = 32, .color = Qt::blue});
        QCOMPARE(icon.size(), QSize(37, 37));
    }

    void hiddenFromAssistiveTechnologies()
    {
        KidIcon icon({.icon = KI::mic, .size = 24, .color = Qt::black});
        const Semantics::Props *node = Semantics::of(&icon);
        // The icon does have a semantics node, marked as hidden; a missing node would not satisfy
        // this test.
        QVERIFY(node);
        QVERIFY(node->hidden);
        QCOMPARE(kiText(KI::heartFilled), QStringLiteral("KI.heartFilled"));
        QCOMPARE(kiText(KI::sparkles), QStringLiteral("KI.sparkles"));
    }
};

PELLORIA_TEST(TestKidIcon)

}  // namespace tst_kid_icon

#include "tst_kid_icon.moc"
