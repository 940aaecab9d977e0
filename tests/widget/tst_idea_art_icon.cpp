/*
 * Checks how an idea's emoji and title choose a drawing key, how a key chooses a colour palette,
 * what the finished badge paints, and when its painter asks for a repaint. The matching and
 * palette tests call static functions and need no widget. The painting tests create a badge, call
 * ensureBuilt, render it to an image with renderPainted and sample single pixels, shifting each
 * position by the badge's overflow margins.
 */
#include "widgets/idea_art_icon.h"
#include "widgets/idea_art_painter.h"

#include "test_runner.h"

#include <QPainter>
#include <QTest>

namespace tst_idea_art_icon {

// A table column of this type needs no declaration of its own: Qt knows it.
using Key = std::optional<QString>;

namespace {

// Coordinates are cut to whole pixels, so 37.5 reads column 37. Alpha is kept, so comparing with a
// plain RGB colour also requires the pixel to be fully opaque.
QColor pixel(const QImage &img, QPointF at)
{
    return QColor::fromRgba(img.pixel(int(at.x()), int(at.y())));
}

}  // namespace

class TestIdeaArtIcon : public QObject
{
    Q_OBJECT
private slots:
    void keyComesFromTheFirstMatchingRow_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Key>("key");
        QTest::newRow("whale emoji and title")
            << QStringLiteral("\U0001F433") << QStringLiteral("鲸鱼") << Key(QStringLiteral("whale"));
        // The title holds both a bird and a forest, so the result depends on row order, not on
        // which word is longer or comes later.
        QTest::newRow("bird row before forest")
            << QString() << QStringLiteral("小鸟飞到森林") << Key(QStringLiteral("bird"));
        // 飞 alone already selects the bird row, so 飞机 gives bird and not plane. 飞船 in the next
        // case gives rocket, so that row has to be tried before the bird row.
        QTest::newRow("fly before aeroplane")
            << QString() << QStringLiteral("坐飞机去旅行") << Key(QStringLiteral("bird"));
        QTest::newRow("spaceship before fly") << QString() << QStringLiteral("飞船") << Key(QStringLiteral("rocket"));
        QTest::newRow("home") << QString() << QStringLiteral("我的家") << Key(QStringLiteral("house"));
        QTest::newRow("plane with selector")
            << QStringLiteral("\u2708\uFE0F") << QStringLiteral("去旅行") << Key(QStringLiteral("plane"));
        // The bare U+2708 matches nothing: the variation selector U+FE0F is part of the keyword.
        // It also shows that 去旅行 has no key of its own, so the case above matched by its emoji.
        QTest::newRow("plane without selector") << QStringLiteral("\u2708") << QStringLiteral("去旅行") << Key();
        QTest::newRow("sun with selector") << QStringLiteral("\u2600\uFE0F") << QString() << Key(QStringLiteral("sun"));
        QTest::newRow("no keyword") << QString() << QStringLiteral("今天吃什么") << Key();
        // Joined directly, the two halves would read 星星. The space keeps a keyword from forming
        // across the boundary, and a single 星 is not enough to match.
        QTest::newRow("emoji and title join with a space") << QStringLiteral("星") << QStringLiteral("星") << Key();
        QTest::newRow("robot last row") << QStringLiteral("\U0001F916") << QString() << Key(QStringLiteral("robot"));
    }
    void keyComesFromTheFirstMatchingRow()
    {
        QFETCH(QString, emoji);
        QFETCH(QString, text);
        QFETCH(Key, key);
        QCOMPARE(IdeaArtIcon::matchKey(emoji, text), key);
    }

    void palettesByFamily()
    {
        QCOMPARE(IdeaArtIcon::paletteOf(QStringLiteral("whale")).main, QColor(0x3E, 0x7C, 0xB1));
        QCOMPARE(IdeaArtIcon::paletteOf(QStringLiteral("bird")).main, QColor(0x9C, 0x66, 0x44));
        QCOMPARE(IdeaArtIcon::paletteOf(QStringLiteral("house")).main, QColor(0x3F, 0x87, 0x56));
        QCOMPARE(IdeaArtIcon::paletteOf(QStringLiteral("cake")).main, QColor(0xD6, 0x5D, 0x88));
        QCOMPARE(IdeaArtIcon::paletteOf(QStringLiteral("treasure")).main, QColor(0xC9, 0x87, 0x23));
        const IdeaPalette fallback{QColor(0xFF, 0xF6, 0xE8), QColor(0xF5, 0xE3, 0xC6), QColor(0xC9, 0x97, 0x46),
                                   QColor(0x6B, 0x53, 0x99)};
        // A missing key and an unknown one both end in the same default palette, compared here as
        // a whole and not just by its main colour.
        QVERIFY(IdeaArtIcon::paletteOf(std::nullopt) == fallback);
        QVERIFY(IdeaArtIcon::paletteOf(QStringLiteral("dragon")) == fallback);
    }

    void badgeIsARoundLitCircleWithItsDrawing()
    {
        // At size 100 the sample positions below read as percentages of the badge.
        IdeaArtIcon badge({.emoji = QStringLiteral("\U0001F433"), .text = QStringLiteral("鲸鱼"), .size = 100});
        badge.ensureBuilt();
        QCOMPARE(badge.key(), Key(QStringLiteral("whale")));
        QCOMPARE(badge.size(), QSize(100, 100));
        const QImage img = badge.renderPainted();
        // The image includes the overflow margins around the badge, so the badge's own top left
        // corner lies at this offset.
        const QPoint o(badge.overflow().left(), badge.overflow().top());
        // The whale's body in the blue family's main colour.
        QCOMPARE(pixel(img, o + QPointF(47, 62)), QColor(0x3E, 0x7C, 0xB1));
        // The light spot up and to the left is the light colour; the rim is near the edge colour.
        QCOMPARE(pixel(img, o + QPointF(37.5, 35)), QColor(0xE6, 0xF4, 0xFA));
        // This point is about 39 from the centre, inside the radius of 50, where the shading has
        // not fully reached the edge colour; hence the tolerance of 7 per channel.
        const QColor rim = pixel(img, o + QPointF(80, 75));
        QVERIFY(std::abs(rim.red() - 0xC4) < 8 && std::abs(rim.green() - 0xE4) < 8);
        // Round: the box's corner shows no badge body.
        QVERIFY(qAlpha(img.pixel(o + QPoint(2, 2))) < 40);
        // The shadow reaches below the badge.
        QVERIFY(badge.overflow().bottom() > 0);
        // The badge's last row is 99, so any alpha at row 101 comes from outside its box.
        QVERIFY(qAlpha(img.pixel(o + QPoint(50, 101))) > 0);
    }

    void sameDrawingDifferentFamilies()
    {
        // cake and treasure draw the same box; only the family colours differ.
        const auto box = [](const QString &text) {
            IdeaArtIcon badge({.emoji = QString(), .text = text, .size = 100});
            badge.ensureBuilt();
            const QImage img = badge.renderPainted();
            return pixel(img, QPointF(badge.overflow().left() + 30, badge.overflow().top() + 70));
        };
        QCOMPARE(box(QStringLiteral("蛋糕")), QColor(0xD6, 0x5D, 0x88));
        QCOMPARE(box(QStringLiteral("宝藏")), QColor(0xC9, 0x87, 0x23));
    }

    void unmatchedIdeaShowsItsEmoji()
    {
        IdeaArtIcon none({.emoji = QString(), .text = QStringLiteral("今天吃什么"), .size = 100});
        none.ensureBuilt();
        QCOMPARE(none.key(), Key());
        const QImage img = none.renderPainted();
        const QPoint o(none.overflow().left(), none.overflow().top());
        // The default palette's light spot and something drawn over the centre (the sparkles glyph).
        QCOMPARE(pixel(img, o + QPointF(37.5, 35)), QColor(0xFF, 0xF6, 0xE8));
        // The default palette's two pale colours have lightness of about 243 and 221, so a pixel
        // below 200 must belong to something drawn on top of them.
        int inked = 0;
        for (int y = 30; y < 70; ++y)
            for (int x = 30; x < 70; ++x) {
                const QColor c = pixel(img, o + QPointF(x, y));
                if (c.lightness() < 200)
                    ++inked;
            }
        QVERIFY(inked > 0);
    }

    void painterRepaintsOnKeyOrMainColour()
    {
        const IdeaArtPainter a(QStringLiteral("moon"), Qt::red, Qt::blue);
        // The new painter is asked about the old one. A change in the third argument alone, blue
        // to green, does not cause a repaint.
        QVERIFY(!IdeaArtPainter(QStringLiteral("moon"), Qt::red, Qt::green).shouldRepaint(a));
        QVERIFY(IdeaArtPainter(QStringLiteral("moon"), Qt::black, Qt::blue).shouldRepaint(a));
        QVERIFY(IdeaArtPainter(QStringLiteral("sun"), Qt::red, Qt::blue).shouldRepaint(a));
    }
};

PELLORIA_TEST(TestIdeaArtIcon)

}  // namespace tst_idea_art_icon

#include "tst_idea_art_icon.moc"
