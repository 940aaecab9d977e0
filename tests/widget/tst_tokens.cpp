// The design tokens: text style defaults, the bundled display face and the
// sticker look rendered into an image.
#include "paint/box_shadow.h"
#include "theme/app_fonts.h"
#include "theme/story_theme.h"
#include "theme/tokens.h"

#include "test_runner.h"

#include <QFontInfo>
#include <QPainter>
#include <QTest>

namespace tst_tokens {

namespace {

QImage canvas(int w, int h, const QColor &fill)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

QString rgbAt(const QImage &img, int x, int y)
{
    return img.pixelColor(x, y).name();
}

int luma(const QImage &img, int x, int y)
{
    return qGray(img.pixel(x, y));
}

}  // namespace

class TestTokens : public QObject
{
    Q_OBJECT
private slots:
    void sansDefaults()
    {
        const TextStyle s = T::sans(16);
        QCOMPARE(s.family(), QStringLiteral("PingFang SC"));
        QCOMPARE(s.size, 16.0);
        QCOMPARE(s.color.name(), QStringLiteral("#fff0d7"));
        QCOMPARE(s.height.value_or(0), 1.3);
        QCOMPARE(s.weight, 700);
        QCOMPARE(s.letterSpacing, 0.0);
        QCOMPARE(s.families, T::fontFallback());
        QCOMPARE(T::fontFallback(), (QStringList{"PingFang SC", "Noto Sans CJK SC", "Noto Sans SC", "Microsoft YaHei",
                                                 "Apple Symbols", "Noto Sans Symbols 2", "DejaVu Sans"}));

        const TextStyle named = T::sans(13, {.color = QColor(0x65, 0x59, 0x70), .height = 1.1, .weight = 500});
        QCOMPARE(named.color.name(), QStringLiteral("#655970"));
        QCOMPARE(named.height.value_or(0), 1.1);
        QCOMPARE(named.weight, 500);
    }

    void funAndDisplay()
    {
        const TextStyle fun = T::fun(20);
        QCOMPARE(fun.family(), QStringLiteral("KuaiLe"));
        QCOMPARE(fun.families.mid(1), T::fontFallback());
        QCOMPARE(fun.weight, 400);
        QCOMPARE(fun.letterSpacing, 0.8);
        QCOMPARE(fun.height.value_or(0), 1.2);
        QCOMPARE(fun.color.name(), QStringLiteral("#fff0d7"));
        QCOMPARE(T::fun(15, {.color = Qt::black, .height = 1.1}).height.value_or(0), 1.1);

        const TextStyle display = T::display(30, {.color = T::kInk});
        QCOMPARE(display.family(), QStringLiteral("KuaiLe"));
        QCOMPARE(display.letterSpacing, 0.9);
        QCOMPARE(display.height.value_or(0), 1.2);
        QCOMPARE(display.weight, 400);
        QCOMPARE(display.color.name(), QStringLiteral("#2a1b38"));
    }

    // "KuaiLe" is the bundled face whatever its file calls itself, both through
    // text styles and through a plain QFont.
    void displayFaceIsBundled()
    {
        AppFonts::registerInBackground();  // as the host starts it; finished below
        QVERIFY(AppFonts::ensureRegistered());
        QVERIFY(AppFonts::ensureRegistered());
        const QString family = AppFonts::displayFamily();
        QVERIFY(!family.isEmpty());
        QCOMPARE(QFontInfo(T::display(24).font()).family(), family);
        QCOMPARE(QFontInfo(QFont(QStringLiteral("KuaiLe"))).family(), family);
        QCOMPARE(T::display(24).font().families().first(), family);
        // The fallback list stays behind it.
        QCOMPARE(T::display(24).font().families().at(1), QStringLiteral("PingFang SC"));
        QVERIFY(QFile::exists(QString::fromLatin1(AppFonts::kDisplayFontResource)));
        // The licence is kept beside the font in the repository, not in the resource.
        QVERIFY(!QFile::exists(QStringLiteral(":/assets/fonts/OFL.txt")));
    }

    void stickerFields()
    {
        const BoxDecoration d = T::sticker(QColor(0xFF, 0xFA, 0xEE), 4, 16);
        QCOMPARE(d.color.name(), QStringLiteral("#fffaee"));
        QVERIFY(!d.gradient);
        QCOMPARE(d.borderColor.name(), QStringLiteral("#2a1b38"));
        QCOMPARE(d.borderWidth, 2.5);
        QCOMPARE(d.radius, 16.0);
        QCOMPARE(d.shadows.size(), 2);
        QCOMPARE(d.shadows.at(0), (BoxShadow{QColor(0xD5, 0xB1, 0x83), QPointF(0, 4), 0, 0}));
        QCOMPARE(d.shadows.at(1), (BoxShadow{QColor(0x10, 0x07, 0x16, 0x55), QPointF(0, 10), 14, 0}));

        const Gradient g = Gradient::vertical(QColor(0x4A, 0x3A, 0x70), QColor(0x33, 0x27, 0x53));
        const BoxDecoration panel = T::sticker(
            Qt::red, 7, 30, {.border = Qt::blue, .borderW = 3, .gradient = g, .ledge = QColor(0x1E, 0x15, 0x30)});
        QVERIFY(!panel.color.isValid());
        QCOMPARE(panel.gradient, std::optional<Gradient>(g));
        QCOMPARE(panel.borderColor, QColor(Qt::blue));
        QCOMPARE(panel.borderWidth, 3.0);
        QCOMPARE(panel.shadows.at(0).color.name(), QStringLiteral("#1e1530"));
        QCOMPARE(panel.shadows.at(1).offset, QPointF(0, 13));

        const BoxDecoration flat = T::sticker(Qt::white, 0, 9);
        QCOMPARE(flat.shadows.at(0).offset, QPointF(0, 0));
        QCOMPARE(flat.shadows.at(1).offset, QPointF(0, 6));
    }

    // The ledge is a hard band `depth` high right under the box; the soft shadow
    // reaches further down and fades.
    void stickerRendersLedgeAndShadow_data()
    {
        QTest::addColumn<qreal>("depth");
        QTest::newRow("depth 6") << 6.0;
        QTest::newRow("depth 3") << 3.0;
    }

    void stickerRendersLedgeAndShadow()
    {
        QFETCH(qreal, depth);
        BoxShadow::clearCache();
        const QColor paper(0xFF, 0xFF, 0xFF);
        QImage img = canvas(240, 200, paper);
        const QRectF box(40, 40, 160, 80);
        {
            QPainter p(&img);
            T::sticker(QColor(0x30, 0xA0, 0x60), depth, 16).paint(p, box);
        }
        const int cx = 120;
        QCOMPARE(rgbAt(img, cx, 80), QStringLiteral("#30a060"));  // fill
        QCOMPARE(rgbAt(img, cx, 41), QStringLiteral("#2a1b38"));  // ink border inside the top edge
        QCOMPARE(rgbAt(img, 41, 80), QStringLiteral("#2a1b38"));
        QCOMPARE(rgbAt(img, cx, 118), QStringLiteral("#2a1b38"));
        // Ledge: tan, directly under the box, as deep as depth, with the soft
        // shadow (painted after it) lying over it.
        const int ledgeY = 120 + int(depth) / 2;
        const BoxDecoration sticker = T::sticker(Qt::white, depth, 16);
        QImage softOnly = canvas(240, 200, Qt::transparent);
        {
            QPainter p(&softOnly);
            sticker.shadows.at(1).paint(p, box, 16);
        }
        const int softAlpha = qAlpha(softOnly.pixel(cx, ledgeY));
        QVERIFY(softAlpha > 0);
        const QColor expected = T::over(QColor(0x10, 0x07, 0x16), softAlpha, QColor(0xD5, 0xB1, 0x83));
        const QColor ledge = img.pixelColor(cx, ledgeY);
        QVERIFY2(std::abs(ledge.red() - expected.red()) <= 2 && std::abs(ledge.green() - expected.green()) <= 2
                     && std::abs(ledge.blue() - expected.blue()) <= 2,
                 qPrintable(ledge.name() + " vs " + expected.name()));
        QCOMPARE(rgbAt(img, cx, 120 + int(depth) + 1) == ledge.name(), false);
        // Below the ledge: the drop shadow darkens the page and fades out.
        const int below = 120 + int(depth) + 2;
        QVERIFY2(luma(img, cx, below) < 235, qPrintable(rgbAt(img, cx, below)));
        QVERIFY(luma(img, cx, below) < luma(img, cx, below + 8));
        QVERIFY(luma(img, cx, below + 8) < luma(img, cx, below + 16));
        QCOMPARE(rgbAt(img, cx, 120 + int(depth) + 6 + 40), paper.name());
        // The shadow sits below: above the box it is at most a faint haze.
        QVERIFY(luma(img, cx, 37) > 240);
        QCOMPARE(rgbAt(img, cx, 10), paper.name());
        // Outside the sides the shadow shows only faintly (it is offset down).
        QVERIFY(luma(img, 37, 80) > luma(img, cx, below));
    }

    void stickerOfDepthZeroHidesTheLedge()
    {
        QImage img = canvas(200, 160, Qt::white);
        {
            QPainter p(&img);
            T::sticker(QColor(0x30, 0xA0, 0x60), 0, 12).paint(p, QRectF(40, 40, 120, 60));
        }
        // Right under the box: shadow only, no tan band.
        QVERIFY(rgbAt(img, 100, 101) != QStringLiteral("#d5b183"));
        QVERIFY(luma(img, 100, 102) < 240);
        QVERIFY(qRed(img.pixel(100, 101)) <= qGreen(img.pixel(100, 101)) + 8);  // grey, not tan
    }

    void stickerWithGradientPaintsTheGradientOnly()
    {
        QImage img = canvas(200, 200, Qt::white);
        {
            QPainter p(&img);
            T::sticker(Qt::red, 4, 20, {.gradient = Gradient::vertical(Qt::black, Qt::blue)})
                .paint(p, QRectF(40, 40, 120, 100));
        }
        const QColor top = img.pixelColor(100, 46), bottom = img.pixelColor(100, 134);
        QCOMPARE(top.red(), 0);
        QCOMPARE(bottom.red(), 0);
        QVERIFY(bottom.blue() > top.blue() + 150);
    }

    void themeHasPlumPrimaryAndNightPage()
    {
        const AppTheme t = T::theme();
        QCOMPARE(t.primary.name(), QStringLiteral("#59416f"));
        QCOMPARE(t.seed.name(), QStringLiteral("#59416f"));
        QCOMPARE(t.scaffoldBackground.name(), QStringLiteral("#171731"));
        QCOMPARE(t.palette.color(QPalette::Window).name(), QStringLiteral("#171731"));
        QCOMPARE(t.palette.color(QPalette::Highlight).name(), QStringLiteral("#59416f"));
        QCOMPARE(t.font.families().first(), QStringLiteral("PingFang SC"));
        // A light scheme: text darker than its surfaces.
        QVERIFY(t.onSurface.lightness() < 60 && t.surface.lightness() > 240);
    }
};

PELLORIA_TEST(TestTokens)

}  // namespace tst_tokens

#include "tst_tokens.moc"
