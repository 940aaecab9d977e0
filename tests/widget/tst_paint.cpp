// Render tests of the paint helpers: each draws into an offscreen image and
// reads pixels at chosen points.
#include "paint/blur.h"
#include "paint/box_decoration.h"
#include "paint/box_shadow.h"
#include "paint/canvas_path.h"
#include "paint/gradient.h"
#include "paint/matrix4.h"
#include "paint/text_painter.h"
#include "paint/upright_projection.h"

#include "fake_clock.h"
#include "test_runner.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace tst_paint {

namespace {

QImage canvas(int w, int h, const QColor &fill = Qt::transparent)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

int alphaAt(const QImage &img, int x, int y)
{
    return qAlpha(img.pixel(x, y));
}

QString rgbAt(const QImage &img, int x, int y)
{
    return img.pixelColor(x, y).name();
}

bool near(QPointF a, QPointF b, qreal tolerance = 1e-6)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// A picture with fine detail in both directions: stripes, a checker and a
// gradient, opaque.
QImage paintDetailedPicture(QSize size, qreal dpr)
{
    QImage picture((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    QPainter p(&picture);
    QLinearGradient ramp(0, 0, size.width(), size.height());
    ramp.setColorAt(0, QColor(0x30, 0x90, 0xe0));
    ramp.setColorAt(1, QColor(0xf0, 0xc0, 0x40));
    p.fillRect(QRectF(QPointF(), size), ramp);
    for (int x = 0; x < size.width(); x += 12)
        p.fillRect(QRectF(x, 0, 3, size.height()), QColor(0x20, 0x20, 0x40));
    for (int y = 0; y < size.height(); y += 16)
        for (int x = (y / 16) % 2 * 8; x < size.width(); x += 16)
            p.fillRect(QRectF(x, y, 8, 8), QColor(0xff, 0xff, 0xff, 0xc0));
    return picture;
}

// What the painter draws for a turned, shaded picture over `under`.
QImage paintTurnedByPainter(const QImage &picture, const QTransform &turn, qreal shade, const QImage &under)
{
    QImage out = under.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage layer(out.size(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(out.devicePixelRatio());
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setTransform(turn);
        p.drawImage(QPointF(), picture);
        const QRectF box(QPointF(), picture.deviceIndependentSize());
        QLinearGradient gradient(box.topLeft(), box.topRight());
        gradient.setColorAt(0, QColor(0x21, 0x18, 0x31, 0));
        gradient.setColorAt(1, QColor(0x21, 0x18, 0x31, int(shade * 255)));
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.fillRect(box, gradient);
    }
    QPainter(&out).drawImage(QPointF(), layer);
    return out;
}

// How far two images of one size lie apart: the mean difference per
// channel, and the share of pixels off by more than an antialiased edge's
// rounding (24 in a channel).
struct ImageDistance
{
    double mean = 0;
    double farShare = 0;
};

ImageDistance imageDistance(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    int far = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            const int d[] = {qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)),
                             qAbs(qAlpha(p) - qAlpha(q))};
            sum += d[0] + d[1] + d[2] + d[3];
            if (*std::max_element(std::begin(d), std::end(d)) > 24)
                ++far;
        }
    }
    const double pixels = double(x.width()) * x.height();
    return {sum / (4 * pixels), far / pixels};
}

}  // namespace

class TestPaint : public QObject
{
    Q_OBJECT
private slots:
    void init() { BoxShadow::clearCache(); }

    // Two hard-edged bands, 20 px each, repeated along x: the indeterminate bar's
    // candy stripes.
    void hardStopRepeatingGradient()
    {
        const QColor amber(0xFF, 0xB4, 0x43), pale(0xFF, 0xE5, 0x94);
        const Gradient g = Gradient::linear({amber, amber, pale, pale}, {0, 0.5, 0.5, 1}, QPointF(-1, 0),
                                            QPointF(-0.8, 0), Gradient::Tile::Repeated);
        QImage img = canvas(200, 10);
        {
            QPainter p(&img);
            p.fillRect(QRectF(0, 0, 200, 10), g.brush(QRectF(0, 0, 200, 10)));
        }
        for (int band = 0; band < 10; ++band) {
            const int x0 = band * 20;
            const QString inFirst = rgbAt(img, x0 + 2, 5);
            const QString lastOfFirst = rgbAt(img, x0 + 8, 5);
            const QString firstOfSecond = rgbAt(img, x0 + 11, 5);
            const QString inSecond = rgbAt(img, x0 + 17, 5);
            QVERIFY2(inFirst == amber.name() && lastOfFirst == amber.name(),
                     qPrintable(QStringLiteral("band %1 first half: %2 %3").arg(band).arg(inFirst, lastOfFirst)));
            QVERIFY2(firstOfSecond == pale.name() && inSecond == pale.name(),
                     qPrintable(QStringLiteral("band %1 second half: %2 %3").arg(band).arg(firstOfSecond, inSecond)));
        }
    }

    void hardStopsBecomeIncreasingQtStops()
    {
        const Gradient g = Gradient::linear({Qt::red, Qt::green, Qt::blue, Qt::black}, {0, 0.5, 0.5, 1});
        const QGradientStops stops = g.qtStops();
        QCOMPARE(stops.size(), 4);
        QCOMPARE(stops.at(1).first, 0.5);
        QVERIFY(stops.at(2).first > 0.5 && stops.at(2).first < 0.5 + 1e-9);
        QCOMPARE(stops.at(2).second, QColor(Qt::blue));

        // Two colours at the very end: the last keeps 1.0.
        const QGradientStops end = Gradient::linear({Qt::red, Qt::green, Qt::blue}, {0, 1, 1}).qtStops();
        QCOMPARE(end.last().first, 1.0);
        QCOMPARE(end.last().second, QColor(Qt::blue));
        QVERIFY(end.at(1).first < 1.0 && end.at(1).first > 1.0 - 1e-9);

        // No stops: spread evenly.
        const QGradientStops even = Gradient::linear({Qt::red, Qt::green, Qt::blue}).qtStops();
        QCOMPARE(even.at(1).first, 0.5);
    }

    void radialGradientCentreAndEdge()
    {
        // Light spot up and to the left, edge colour at half the box's size.
        const Gradient g = Gradient::radial({Qt::white, Qt::black}, {}, QPointF(-0.25, -0.3), 0.5);
        QImage img = canvas(100, 100);
        {
            QPainter p(&img);
            p.fillRect(img.rect(), g.brush(QRectF(0, 0, 100, 100)));
        }
        // Centre at (37.5, 35).
        QVERIFY(qRed(img.pixel(37, 35)) > 245);
        QCOMPARE(rgbAt(img, 99, 99), QStringLiteral("#000000"));
        const int left = qRed(img.pixel(37 - 20, 35));
        const int right = qRed(img.pixel(37 + 20, 35));
        QVERIFY(std::abs(left - right) <= 8);
        QVERIFY(left > 100 && left < 160);  // 0.4 of the way out
    }

    // A centred shadow without offset is the same on all four sides and fades
    // steadily from the box's edge outwards.
    void shadowIsSymmetricAndFallsOff()
    {
        QImage img = canvas(200, 200);
        const QRectF box(60, 70, 80, 60);
        {
            QPainter p(&img);
            BoxShadow{QColor(0, 0, 0), QPointF(0, 0), 14, 0}.paint(p, box, 12);
        }
        const int cx = 100, cy = 100;
        for (int d = 0; d <= 24; d += 4) {
            const int l = alphaAt(img, 60 - 1 - d, cy), r = alphaAt(img, 140 + d, cy);
            const int t = alphaAt(img, cx, 70 - 1 - d), b = alphaAt(img, cx, 130 + d);
            QVERIFY2(
                std::abs(l - r) <= 1 && std::abs(t - b) <= 1,
                qPrintable(
                    QStringLiteral("at %1 out: left %2 right %3 top %4 bottom %5").arg(d).arg(l).arg(r).arg(t).arg(b)));
        }
        int previous = 256;
        for (int x = 140; x < 190; ++x) {
            const int a = alphaAt(img, x, cy);
            QVERIFY2(a <= previous,
                     qPrintable(QStringLiteral("alpha rises at x=%1: %2 after %3").arg(x).arg(a).arg(previous)));
            previous = a;
        }
        // About half at the edge, full well inside, nothing far away.
        QVERIFY(alphaAt(img, 140, cy) > 90 && alphaAt(img, 140, cy) < 165);
        QCOMPARE(alphaAt(img, cx, cy), 255);
        QCOMPARE(alphaAt(img, 195, cy), 0);
        // The corner rounds off: less shadow diagonally than straight out.
        QVERIFY(alphaAt(img, 143, 133) < alphaAt(img, 143, cy));
    }

    void shadowOffsetAndSpread()
    {
        QImage img = canvas(200, 200);
        {
            QPainter p(&img);
            BoxShadow{QColor(0, 0, 0), QPointF(0, 10), 0, 5}.paint(p, QRectF(50, 50, 100, 50), 0);
        }
        // Hard shadow: box moved down 10, grown by 5.
        QCOMPARE(alphaAt(img, 46, 100), 255);
        QCOMPARE(alphaAt(img, 44, 100), 0);
        QCOMPARE(alphaAt(img, 100, 56), 255);
        QCOMPARE(alphaAt(img, 100, 54), 0);
        QCOMPARE(alphaAt(img, 100, 114), 255);
        QCOMPARE(alphaAt(img, 100, 116), 0);
        const QMarginsF o = BoxShadow{Qt::black, QPointF(0, 10), 0, 5}.overflow();
        QCOMPARE(o, QMarginsF(5, 0, 5, 15));
    }

    // However long the box, its shadow is what blurring the whole box gives:
    // the long sides are blurred once and repeated.
    void longShadowsMatchTheWholeBlur_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("blur");
        QTest::newRow("wide card") << 1.0 << QRectF(40, 30, 520, 90) << 24.0 << 14.0;
        QTest::newRow("tall, square corners") << 1.0 << QRectF(30, 20, 60, 300) << 0.0 << 10.0;
        QTest::newRow("both ways, twice the pixels") << 2.0 << QRectF(30, 30, 240, 180) << 16.0 << 14.0;
        QTest::newRow("fractional place and ratio") << 1.5 << QRectF(30.4, 20.7, 300.3, 70.2) << 12.0 << 6.0;
        QTest::newRow("small blur") << 1.0 << QRectF(20, 20, 300, 40) << 8.0 << 2.0;
        QTest::newRow("too small to cut") << 1.0 << QRectF(40, 40, 50, 40) << 20.0 << 14.0;
    }

    void longShadowsMatchTheWholeBlur()
    {
        QFETCH(qreal, dpr);
        QFETCH(QRectF, box);
        QFETCH(qreal, radius);
        QFETCH(qreal, blur);
        const QColor color(0x10, 0x07, 0x16, 0x90);
        const QSize size(qCeil((box.right() + 60) * dpr), qCeil((box.bottom() + 60) * dpr));
        QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(dpr);
        drawn.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            BoxShadow{color, QPointF(0, 0), blur, 0}.paint(p, box, radius);
        }
        // The whole box drawn and blurred at once, placed as the shadow places it.
        const qreal sigma = Blur::sigmaForRadius(blur);
        const int margin = Blur::extent(sigma);
        const QPointF origin(std::floor(box.left()) - margin, std::floor(box.top()) - margin);
        const QSizeF logical(box.right() - origin.x() + margin, box.bottom() - origin.y() + margin);
        QImage mask(QSize(qCeil(logical.width() * dpr), qCeil(logical.height() * dpr)), QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            p.fillPath(CanvasPath::roundedRect(box.translated(-origin), radius), Qt::black);
        }
        QImage whole = Blur::tinted(Blur::gaussian(std::move(mask), sigma * dpr, Blur::Edge::Transparent), color);
        whole.setDevicePixelRatio(dpr);
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(dpr);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            p.drawImage(origin, whole);
        }
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                if (drawn.pixel(x, y) != expected.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("differs at %1,%2: %3 against %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(drawn.pixel(x, y), 8, 16)
                                         .arg(expected.pixel(x, y), 8, 16)));
            }
        }
        QVERIFY(qAlpha(drawn.pixel(qRound(box.center().x() * dpr), qRound(box.center().y() * dpr))) > 0);
    }

    // Under a scale the long shadow is widened into one image first; it
    // looks the same as the pieces drawn one by one.
    void longShadowUnderAScale()
    {
        const BoxShadow shadow{QColor(0x10, 0x07, 0x16, 0x90), QPointF(0, 6), 14, 0};
        QImage pieces = canvas(620, 200);
        QImage whole = pieces;
        {
            QPainter p(&pieces);
            shadow.paint(p, QRectF(40, 40, 520, 90), 24);
        }
        {
            QPainter p(&whole);
            p.scale(1.0 + 1e-9, 1.0);
            shadow.paint(p, QRectF(40, 40, 520, 90), 24);
        }
        int worst = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 620; ++x)
                worst = std::max(worst, std::abs(qAlpha(pieces.pixel(x, y)) - qAlpha(whole.pixel(x, y))));
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
        QVERIFY(qAlpha(whole.pixel(300, 140)) > 20);
    }

    void shadowsAreCached()
    {
        QImage img = canvas(100, 100);
        QPainter p(&img);
        const BoxShadow s{QColor(0x10, 0x07, 0x16, 0x55), QPointF(0, 8), 14, 0};
        s.paint(p, QRectF(20, 20, 50, 40), 10);
        s.paint(p, QRectF(30, 10, 50, 40), 10);  // moved by whole pixels: same image
        QCOMPARE(BoxShadow::cacheMisses(), 1);
        s.paint(p, QRectF(30, 10, 51, 40), 10);
        QCOMPARE(BoxShadow::cacheMisses(), 2);
        QCOMPARE(BoxShadow::cachedShadows(), 2);
    }

    // A button's glow spreading and a card growing paint a new shadow on
    // every frame, never the same one a frame later (though twice within a
    // frame, by the widget and by the layer it paints past its box with):
    // the cache stays within its size, and the shadows of a screen that
    // stands still are not pushed out by them.
    void shadowsOfAMotionStayWithinTheCache()
    {
        FakeClock clock;
        QImage img = canvas(400, 300);
        QPainter p(&img);
        const BoxShadow still{QColor(0x10, 0x07, 0x16, 0x55), QPointF(0, 8), 14, 0};
        const QList<QRectF> steady{QRectF(20, 20, 120, 48), QRectF(20, 90, 200, 60), QRectF(160, 20, 56, 56)};
        for (int frame = 0; frame < 20; ++frame) {
            for (const QRectF &box : steady)
                still.paint(p, box, 24);
            clock.advance(16);
        }
        QCOMPARE(BoxShadow::cacheMisses(), 3);
        for (int frame = 0; frame < 600; ++frame) {
            const qreal t = frame / 600.0;
            for (int layer = 0; layer < 2; ++layer) {
                BoxShadow{QColor(0xFF, 0xC8, 0x3D, 140), QPointF(), 6 + 24 * t, 10 * t}.paint(p,
                                                                                              QRectF(40, 40, 180, 56),
                                                                                              28);
                still.paint(p, QRectF(30, 150, 100 + 200 * t, 80 + 60 * t), 24);
            }
            QVERIFY2(BoxShadow::cachedKiB() <= BoxShadow::kTrialCacheKiB + BoxShadow::kKeptCacheKiB,
                     qPrintable(QString::number(BoxShadow::cachedKiB())));
            clock.advance(16);
        }
        // Back on the screen that stood still: its shadows are all there.
        const int misses = BoxShadow::cacheMisses();
        for (const QRectF &box : steady)
            still.paint(p, box, 24);
        QCOMPARE(BoxShadow::cacheMisses(), misses);
    }

    void blurSpreadsEvenlyAndKeepsFlatImages()
    {
        QImage dot = canvas(41, 41, Qt::black);
        dot.setPixelColor(20, 20, Qt::white);
        dot.setPixelColor(19, 20, Qt::white);
        dot.setPixelColor(21, 20, Qt::white);
        dot.setPixelColor(20, 19, Qt::white);
        dot.setPixelColor(20, 21, Qt::white);
        for (qreal sigma : {1.5, 4.0, 5.3}) {
            const QImage out = Blur::gaussian(dot, sigma);
            for (int d = 1; d < 12; ++d) {
                const int l = qRed(out.pixel(20 - d, 20)), r = qRed(out.pixel(20 + d, 20));
                const int u = qRed(out.pixel(20, 20 - d)), b = qRed(out.pixel(20, 20 + d));
                QVERIFY2(
                    l == r && u == b && std::abs(l - u) <= 1,  // passes round in turn
                    qPrintable(
                        QStringLiteral("sigma %1 at %2: %3 %4 %5 %6").arg(sigma).arg(d).arg(l).arg(r).arg(u).arg(b)));
            }
            QVERIFY(qRed(out.pixel(20, 20)) < 255);
            QVERIFY(qRed(out.pixel(20, 20)) > qRed(out.pixel(24, 20)));
        }
        // Clamped edges keep a flat picture flat.
        const QImage flat = Blur::gaussian(canvas(30, 20, QColor(0x40, 0x80, 0xC0)), 6);
        QCOMPARE(rgbAt(flat, 0, 0), QStringLiteral("#4080c0"));
        QCOMPARE(rgbAt(flat, 29, 19), QStringLiteral("#4080c0"));
        // Transparent edges let colour bleed out.
        const QImage faded = Blur::gaussian(canvas(30, 20, QColor(0x40, 0x80, 0xC0)), 6, Blur::Edge::Transparent);
        QVERIFY(alphaAt(faded, 0, 0) < 200);
        QCOMPARE(Blur::sigmaForRadius(0), 0.0);
        QVERIFY(std::abs(Blur::sigmaForRadius(14) - 8.5829) < 1e-3);
    }

    // A mask blurs exactly as the alpha of a picture in one colour, and tints
    // to that colour premultiplied.
    void maskBlurMatchesColourBlur()
    {
        QImage mask(40, 30, QImage::Format_Alpha8);
        mask.fill(0);
        QImage colour = canvas(40, 30);
        for (QPaintDevice *device : {static_cast<QPaintDevice *>(&mask), static_cast<QPaintDevice *>(&colour)}) {
            QPainter p(device);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(0x10, 0x07, 0x16));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(8.5, 6, 20, 15));
        }
        for (qreal sigma : {1.5, 4.0}) {
            const QImage blurredMask = Blur::gaussian(mask, sigma, Blur::Edge::Transparent);
            const QImage blurred = Blur::gaussian(colour, sigma, Blur::Edge::Transparent);
            QCOMPARE(blurredMask.format(), QImage::Format_Alpha8);
            for (int y = 0; y < 30; ++y) {
                for (int x = 0; x < 40; ++x)
                    QCOMPARE(int(blurredMask.constScanLine(y)[x]), alphaAt(blurred, x, y));
            }
        }
        QImage half(1, 1, QImage::Format_Alpha8);
        half.fill(128);
        const QImage tinted = Blur::tinted(half, QColor(200, 100, 0, 255));
        QCOMPARE(tinted.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(tinted.pixel(0, 0), qRgba(100, 50, 0, 128));
    }

    // A blurred shape of one colour looks as the blur of the coloured shape
    // itself (within rounding); other brushes still blur as they are.
    void blurredPathOfOneColour()
    {
        QPainterPath shape;
        shape.addEllipse(QPointF(40, 30), 14, 9);
        const QColor soft(0xE8, 0x90, 0x30, 70);
        QImage drawn = canvas(80, 60);
        {
            QPainter p(&drawn);
            Blur::paintBlurredPath(p, shape, soft, 5);
        }
        // The same by hand: the coloured shape blurred in all four channels.
        const int margin = Blur::extent(5);
        const QRect pixel = shape.boundingRect().adjusted(-margin, -margin, margin, margin).toAlignedRect();
        QImage colour = canvas(pixel.width(), pixel.height());
        {
            QPainter p(&colour);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(-pixel.topLeft());
            p.fillPath(shape, soft);
        }
        QImage expected = canvas(80, 60);
        {
            QPainter p(&expected);
            p.drawImage(pixel.topLeft(), Blur::gaussian(colour, 5, Blur::Edge::Transparent));
        }
        int worst = 0;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 80; ++x) {
                const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        }
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
        QVERIFY(alphaAt(drawn, 40, 30) > 30);

        QImage gradient = canvas(80, 60);
        {
            QPainter p(&gradient);
            QLinearGradient g(0, 0, 80, 0);
            g.setColorAt(0, Qt::red);
            g.setColorAt(1, Qt::blue);
            Blur::paintBlurredPath(p, shape, g, 5);
        }
        QVERIFY(qRed(gradient.pixel(30, 30)) > qBlue(gradient.pixel(30, 30)));
        QVERIFY(qBlue(gradient.pixel(50, 30)) > qRed(gradient.pixel(50, 30)));
    }

    void decorationPaintsShadowsFillThenBorderInside()
    {
        BoxDecoration d;
        d.color = Qt::white;
        d.borderColor = Qt::black;
        d.borderWidth = 4;
        d.radius = 0;
        d.shadows = {BoxShadow{Qt::red, QPointF(0, 6), 0, 0}};
        QImage img = canvas(100, 100);
        {
            QPainter p(&img);
            d.paint(p, QRectF(20, 20, 60, 40));
        }
        QCOMPARE(rgbAt(img, 50, 21), QStringLiteral("#000000"));  // border, inside the box
        QCOMPARE(rgbAt(img, 50, 23), QStringLiteral("#000000"));
        QCOMPARE(rgbAt(img, 50, 25), QStringLiteral("#ffffff"));  // fill
        QCOMPARE(alphaAt(img, 50, 19), 0);                        // nothing outside the top
        QCOMPARE(rgbAt(img, 50, 62), QStringLiteral("#ff0000"));  // ledge below
        QCOMPARE(alphaAt(img, 50, 67), 0);
        QCOMPARE(d.overflowPixels(), QMargins(0, 0, 0, 6));
    }

    // A radius larger than half the height gives round ends (a pill), not the
    // flattened elliptical corners of QPainterPath::addRoundedRect.
    void roundedRectClampsToAPill()
    {
        const QPainterPath pill = CanvasPath::roundedRect(QRectF(0, 0, 200, 64), 100);
        QVERIFY(pill.contains(QPointF(1, 32)));
        QVERIFY(pill.contains(QPointF(32, 1)));
        QVERIFY(!pill.contains(QPointF(6, 10)));  // outside the end circle
        QVERIFY(pill.contains(QPointF(100, 1)));
        QVERIFY(!pill.contains(QPointF(198, 2)));
    }

    // 0 points right; positive angles turn clockwise on screen.
    void arcsTurnClockwiseFromTheRight()
    {
        const QRectF oval(0, 0, 100, 100);
        QPainterPath quarter = CanvasPath::arc(oval, 0, M_PI / 2);
        QVERIFY(near(quarter.pointAtPercent(0), QPointF(100, 50), 1e-3));
        QVERIFY(near(quarter.currentPosition(), QPointF(50, 100), 1e-3));
        QVERIFY(near(quarter.pointAtPercent(0.5), QPointF(50 + 50 * M_SQRT1_2, 50 + 50 * M_SQRT1_2), 0.5));

        // The microphone's cradle: from 0 sweeping π, the lower half.
        QPainterPath lower = CanvasPath::arc(QRectF(20, 22, 60, 52), 0, M_PI);
        QVERIFY(lower.pointAtPercent(0.5).y() > 72);

        // Negative start: the repeat icon's arc from −63°.
        QPainterPath repeat = CanvasPath::arc(oval, qDegreesToRadians(-63.0), qDegreesToRadians(297.0));
        QVERIFY(
            near(repeat.pointAtPercent(0),
                 QPointF(50 + 50 * std::cos(qDegreesToRadians(-63.0)), 50 + 50 * std::sin(qDegreesToRadians(-63.0))),
                 1e-3));
        QVERIFY(repeat.pointAtPercent(0).y() < 50);  // above the centre

        // A full turn keeps its start point.
        QPainterPath full = CanvasPath::arc(oval, M_PI / 2, 2 * M_PI);
        QVERIFY(near(full.pointAtPercent(0), QPointF(50, 100), 1e-3));
        QVERIFY(near(full.currentPosition(), QPointF(50, 100), 1e-3));

        // Pie wedge closes through the centre.
        QPainterPath pie = CanvasPath::arc(oval, 0, M_PI / 2, true);
        QVERIFY(pie.contains(QPointF(70, 70)));
        QVERIFY(!pie.contains(QPointF(30, 70)));
    }

    void arcToPointPicksTheArc_data()
    {
        QTest::addColumn<bool>("largeArc");
        QTest::addColumn<bool>("clockwise");
        QTest::addColumn<bool>("bulgesUp");
        QTest::addColumn<qreal>("reach");  // how far the middle lies from the chord
        const qreal r = 36, half = 36;     // chord as long as the diameter: a half circle
        Q_UNUSED(half)
        QTest::newRow("small clockwise: dome above") << false << true << true << r;
        QTest::newRow("small anticlockwise: bowl below") << false << false << false << r;
    }

    void arcToPointPicksTheArc()
    {
        QFETCH(bool, largeArc);
        QFETCH(bool, clockwise);
        QFETCH(bool, bulgesUp);
        QFETCH(qreal, reach);
        // The umbrella canopy: from (14, 52) to (86, 52) along a circle of radius 36.
        QPainterPath path;
        path.moveTo(14, 52);
        CanvasPath::arcToPoint(path, QPointF(86, 52), QSizeF(36, 36), 0, largeArc, clockwise);
        QVERIFY(near(path.currentPosition(), QPointF(86, 52)));
        const QPointF mid = path.pointAtPercent(0.5);
        QVERIFY2(std::abs(std::abs(mid.y() - 52) - reach) < 0.5, qPrintable(QString::number(mid.y())));
        QCOMPARE(mid.y() < 52, bulgesUp);
    }

    void arcToPointWithALargerRadius()
    {
        // Radius 50 over a chord of 60: the small arc rises 10, the large one 90.
        QPainterPath small;
        small.moveTo(20, 100);
        CanvasPath::arcToPoint(small, QPointF(80, 100), QSizeF(50, 50), 0, false, true);
        QVERIFY(std::abs(small.pointAtPercent(0.5).y() - 90) < 0.5);
        QPainterPath large;
        large.moveTo(20, 100);
        CanvasPath::arcToPoint(large, QPointF(80, 100), QSizeF(50, 50), 0, true, true);
        QVERIFY(std::abs(large.pointAtPercent(0.5).y() - 10) < 0.5);
        // Too small a radius is scaled up to a half circle.
        QPainterPath tiny;
        tiny.moveTo(20, 100);
        CanvasPath::arcToPoint(tiny, QPointF(80, 100), QSizeF(5, 5), 0, false, true);
        QVERIFY(std::abs(tiny.pointAtPercent(0.5).y() - 70) < 0.5);
    }

    void pathDifference()
    {
        QPainterPath square;
        square.addRect(0, 0, 100, 100);
        QPainterPath hole;
        hole.addEllipse(QPointF(50, 50), 30, 30);
        const QPainterPath ring = CanvasPath::difference(square, hole);
        QVERIFY(!ring.contains(QPointF(50, 50)));
        QVERIFY(ring.contains(QPointF(5, 5)));
        QVERIFY(ring.contains(QPointF(50, 10)));
        QImage img = canvas(100, 100);
        {
            QPainter p(&img);
            p.fillPath(ring, Qt::black);
        }
        QCOMPARE(alphaAt(img, 50, 50), 0);
        QCOMPARE(alphaAt(img, 3, 3), 255);
    }

    // The book cover's turn: perspective factor 0.0014 in entry (3, 2), then a
    // turn about the vertical axis by −θ, about the spine.
    void perspectiveRotationMapsPointsByTheFormula_data()
    {
        QTest::addColumn<qreal>("theta");
        QTest::newRow("0") << 0.0;
        QTest::newRow("30deg") << M_PI / 6;
        QTest::newRow("90deg") << M_PI / 2;
        QTest::newRow("167.4deg") << M_PI * 0.93;
    }

    void perspectiveRotationMapsPointsByTheFormula()
    {
        QFETCH(qreal, theta);
        const qreal f = 0.0014;
        const QPointF spine(10, 150);
        const QTransform t = Matrix4::perspectiveRotation(Qt::YAxis, -theta, f, spine);
        for (const QPointF local : {QPointF(0, 0), QPointF(200, 0), QPointF(200, -150), QPointF(120, 140)}) {
            // z after the turn is x·sin θ; w = 1 + f·z.
            const qreal w = 1 + f * local.x() * std::sin(theta);
            const QPointF expected = spine + QPointF(local.x() * std::cos(theta) / w, local.y() / w);
            const QPointF got = t.map(spine + local);
            QVERIFY2(near(got, expected, 1e-6), qPrintable(QStringLiteral("(%1,%2) -> (%3,%4), expected (%5,%6)")
                                                               .arg(local.x())
                                                               .arg(local.y())
                                                               .arg(got.x())
                                                               .arg(got.y())
                                                               .arg(expected.x())
                                                               .arg(expected.y())));
        }
        // The spine stays put.
        QVERIFY(near(t.map(spine), spine));
    }

    void matrixConventions()
    {
        // About z a positive angle turns clockwise on screen.
        QVERIFY(near(Matrix4::rotationZ(M_PI / 2).map(QPointF(1, 0)), QPointF(0, 1), 1e-12));
        // Without perspective a turn about y only narrows.
        QVERIFY(near(Matrix4::rotationY(M_PI / 3).map(QPointF(10, 7)), QPointF(5, 7), 1e-12));
        // Perspective grows what comes towards the viewer (z > 0).
        Matrix4 m = Matrix4::perspective(0.01);
        m.rotateX(-M_PI / 6);  // top edge (y < 0) tips towards the viewer
        const QPointF top = m.map(QPointF(50, -50));
        const QPointF bottom = m.map(QPointF(50, 50));
        QVERIFY(std::abs(top.x()) < std::abs(bottom.x()));
        // Chained steps apply right to left, like a canvas.
        Matrix4 chain;
        chain.translate(100, 0).rotateZ(M_PI / 2);
        QVERIFY(near(chain.map(QPointF(1, 0)), QPointF(100, 1), 1e-12));
    }

    void perspectiveRendersWhereItMaps()
    {
        QImage img = canvas(300, 200);
        const QRectF cover(100, 40, 120, 120);
        const QTransform t = Matrix4::perspectiveRotation(Qt::YAxis, -M_PI / 4, 0.0014, QPointF(100, 100));
        {
            QPainter p(&img);
            p.setTransform(t);
            p.fillRect(cover, Qt::black);
        }
        const QPointF farTop = t.map(cover.topRight());
        const QPointF farBottom = t.map(cover.bottomRight());
        // The free edge moved in and shrank towards the spine's height.
        QVERIFY(farTop.x() < 200 && farTop.y() > 40);
        QCOMPARE(alphaAt(img, int(farTop.x()) - 3, int((farTop.y() + farBottom.y()) / 2)), 255);
        QCOMPARE(alphaAt(img, int(farTop.x()) + 3, 100), 0);
        QCOMPARE(alphaAt(img, int(farTop.x()) - 3, int(farTop.y()) - 3), 0);
        QCOMPARE(alphaAt(img, 102, 42), 255);
    }

    // A bordered box keeps its hole under a perspective transform (Qt's
    // projective path mapping drops the fill rule of a ring).
    void borderedBoxUnderPerspective()
    {
        QImage img = canvas(300, 200);
        const BoxDecoration d{.color = Qt::green, .borderColor = Qt::black, .borderWidth = 3, .radius = 18};
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(Matrix4::perspectiveRotation(Qt::YAxis, -0.5, 0.0014, QPointF(50, 100)));
            d.paint(p, QRectF(50, 20, 120, 160));
        }
        QCOMPARE(rgbAt(img, 100, 100), QStringLiteral("#00ff00"));
        QCOMPARE(rgbAt(img, 51, 100), QStringLiteral("#000000"));

        QPainterPath ring = CanvasPath::difference(CanvasPath::roundedRect(QRectF(0, 0, 100, 100), 0),
                                                   CanvasPath::roundedRect(QRectF(20, 20, 60, 60), 0));
        QImage cut = canvas(200, 200);
        {
            QPainter p(&cut);
            p.setTransform(Matrix4::perspectiveRotation(Qt::XAxis, 0.3, 0.002, QPointF(50, 50)));
            CanvasPath::fill(p, ring, QBrush(Qt::black));
        }
        QCOMPARE(alphaAt(cut, 50, 50), 0);
        QCOMPARE(alphaAt(cut, 50, 5), 255);
    }

    // The page turn's own drawing of a turned picture gives what the
    // painter's perspective fill and shade give, at every stage of a turn,
    // either way round and at a higher pixel density; at the start it is the
    // picture itself.
    void uprightProjectionDrawsAsThePainterDoes_data()
    {
        QTest::addColumn<qreal>("angle");
        QTest::addColumn<bool>("hingeLeft");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<qreal>("shade");
        QTest::newRow("flat") << 0.0 << true << 1.0 << 0.0;
        QTest::newRow("early") << 0.2 << true << 1.0 << 0.07;
        QTest::newRow("half-way") << 0.785 << true << 1.0 << 0.27;
        QTest::newRow("late") << 1.35 << true << 1.0 << 0.48;
        QTest::newRow("back half-way") << 0.785 << false << 1.0 << 0.27;
        QTest::newRow("half-way at 2x") << 0.785 << true << 2.0 << 0.27;
    }

    void uprightProjectionDrawsAsThePainterDoes()
    {
        QFETCH(qreal, angle);
        QFETCH(bool, hingeLeft);
        QFETCH(qreal, dpr);
        QFETCH(qreal, shade);
        const QSize size(240, 150);
        const QRectF area(QPointF(), size);
        const QImage picture = paintDetailedPicture(size, dpr);
        const QTransform turn = Matrix4::perspectiveRotation(Qt::YAxis, hingeLeft ? -angle : angle, 0.0007 * 4,
                                                             QPointF(hingeLeft ? 0 : size.width(), 75));
        QVERIFY(UprightProjection::keepsColumnsUpright(turn));
        const QColor shadeColor(0x21, 0x18, 0x31);
        const UprightProjection::Shade shading{.color = shadeColor,
                                               .leftAlpha = hingeLeft ? 0.0 : shade,
                                               .rightAlpha = hingeLeft ? shade : 0.0};
        QImage under(picture.size(), QImage::Format_RGB32);
        under.setDevicePixelRatio(dpr);
        under.fill(QColor(0x40, 0xa0, 0x60));
        const QImage wanted = [&] {
            if (hingeLeft)
                return paintTurnedByPainter(picture, turn, shade, under);
            // The reference shades from the left edge: mirror the picture there and back.
            const QTransform mirror = QTransform::fromScale(-1, 1) * QTransform::fromTranslate(size.width(), 0);
            const QImage flipped = picture.mirrored(true, false);
            return paintTurnedByPainter(flipped, mirror * turn, shade, under);
        }();

        UprightProjection projection;
        // Blended onto what the painter holds, and composed over `under` into one opaque copy.
        QImage blended = under.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&blended);
            projection.draw(p, picture, turn, shading, area);
        }
        QImage composed = under.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&composed);
            projection.draw(p, picture, turn, shading, area, under);
        }
        for (const QImage &got : {blended, composed}) {
            const ImageDistance d = imageDistance(got, wanted);
            QVERIFY2(d.mean < 0.8 && d.farShare < 0.004,
                     qPrintable(QStringLiteral("mean %1, far %2").arg(d.mean).arg(d.farShare)));
            if (angle == 0)
                QCOMPARE(got.convertToFormat(QImage::Format_RGB32), picture.convertToFormat(QImage::Format_RGB32));
        }
        // Only what the turned picture covers is drawn.
        const QRect covered = UprightProjection::coveredRect(area.size(), turn, area);
        QVERIFY(area.toRect().contains(covered));
        if (angle > 0.5)
            QVERIFY(covered.width() < size.width() * 0.8);
    }
};

PELLORIA_TEST(TestPaint)

}  // namespace tst_paint

#include "tst_paint.moc"
