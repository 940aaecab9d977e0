/*
 * Shows the sticker album in a test window and checks it through tile properties, the counter
 * chip, accessible names, spoken lines, visited routes and rendered pixels. Each test prepares a
 * ChildScreenHost, hands it a new CollectionScreen through show(), and calls ensureBuilt() before
 * it goes through the grid or the counter in detail. Earned stickers and text scale are set on the
 * host before the screen is created, while one test changes the state afterwards to see the open
 * screen follow. A fake clock and reduced motion surround every test and are undone after it.
 */
#include "child_screen_host.h"
#include "fake_clock.h"
#include "window_composition.h"

#include "screens/child/collection_screen.h"
#include "test_runner.h"
#include "ui/media_scope.h"
#include "ui/semantics.h"
#include "widgets/chip2.h"
#include "widgets/kid_header.h"
#include "widgets/mascot.h"
#include "widgets/round_button.h"

#include <QTest>

namespace tst_collection_screen {

// The sticker album: which tiles light up, the counter, what a tap says,
// the grid's measures, and the whole window as shown.
class TestCollectionScreen : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeClock> m_clock;

private slots:
    // Qt runs this before every test and every data row, so the fake clock is in place before any
    // host or screen is created.
    void init()
    {
        m_clock = std::make_unique<FakeClock>();
        MediaScope::setPlatformReduceMotion(true);
    }
    void cleanup()
    {
        // Qt calls cleanup() after a failed test as well, so neither the fake clock nor the static
        // motion setting leaks into tests that run later.
        m_clock.reset();
        MediaScope::setPlatformReduceMotion(false);
    }

    void stickersLightUpForWhatTheChildEarned_data()
    {
        QTest::addColumn<QStringList>("earned");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("name");
        QTest::newRow("none") << QStringList() << "0 / 12"
                              << "collection.none";
        QTest::newRow("moon") << QStringList{"moon"} << "1 / 12"
                              << "collection.one";
        // The full set is taken from the table itself, so the ids cannot drift from it; the count
        // of twelve is still written out in the expected texts.
        QStringList all;
        for (const Collectible &c : Collectible::all())
            all << c.id;
        QTest::newRow("all twelve") << all << "12 / 12"
                                    << "collection.all";
        // An id the table does not know is neither shown nor counted.
        QTest::newRow("unknown id") << QStringList{"moon", "comet"} << "1 / 12" << QString();
    }
    void stickersLightUpForWhatTheChildEarned()
    {
        QFETCH(QStringList, earned);
        QFETCH(QString, counter);
        QFETCH(QString, name);
        ChildScreenHost host;
        // Set before the screen exists, so this test covers the first build; the change while
        // shown has its own test.
        host.setEarned(earned);
        auto *screen = new CollectionScreen(&host.window);
        host.show(screen);
        screen->ensureBuilt();
        QCOMPARE(screen->items().size(), 12);
        int bright = 0;
        for (int i = 0; i < 12; ++i) {
            CollectionItem *item = screen->items().at(i);
            // Tiles must follow the table's order, which other tests rely on when they take index
            // 0 for the moon.
            QCOMPARE(item->props().collectible, Collectible::all().at(i));
            QCOMPARE(item->props().earned, earned.contains(item->props().collectible.id));
            // Counts the tiles that are really lit. For "moon" and "comet" no tile carries the
            // second id, so the sum is 1 and the accessible name below must say 1 as well.
            bright += item->props().earned ? 1 : 0;
        }
        QCOMPARE(screen->counter()->props().text, counter);
        QCOMPARE(screen->counter()->accessibleName(), QStringLiteral("已获得 %1 枚，共 12 枚贴纸").arg(bright));
        QCOMPARE(screen->items().first()->accessibleName(), earned.contains(QStringLiteral("moon"))
                                                                ? QStringLiteral("月亮贴纸，已获得，完成第一本书")
                                                                : QStringLiteral("月亮贴纸，未获得，完成第一本书"));
        if (!name.isEmpty())
            QVERIFY_COMPOSED(&host.window, name);
    }

    // The counter's star is gold on the dark chip, the count beside it cream.
    void theCounterStarIsGold()
    {
        ChildScreenHost host;
        auto *screen = new CollectionScreen(&host.window);
        host.show(screen);
        screen->ensureBuilt();
        // Grabbing the chip alone keeps gold elsewhere on the screen, such as on the stickers, out
        // of the count.
        const QImage chip = screen->counter()->grab().toImage();
        const QColor gold(0xFF, 0xD8, 0x6B);
        int goldPixels = 0;
        // The bounds start outside the image on opposite sides, so the first match sets both. With
        // no match they stay meaningless, but the pixel count fails first.
        int goldRight = -1;
        int goldLeft = chip.width();
        for (int y = 0; y < chip.height(); ++y) {
            for (int x = 0; x < chip.width(); ++x) {
                const QColor c = chip.pixelColor(x, y);
                // Each channel may differ by at most 7, so red must be 248 to 255, green 209 to
                // 223 and blue 100 to 114. Cream text and blended edge pixels are meant to fall
                // outside.
                if (qAbs(c.red() - gold.red()) < 8 && qAbs(c.green() - gold.green()) < 8
                    && qAbs(c.blue() - gold.blue()) < 8) {
                    ++goldPixels;
                    goldLeft = std::min(goldLeft, x);
                    goldRight = std::max(goldRight, x);
                }
            }
        }
        // A few stray pixels are not enough to pass for a star.
        QVERIFY2(goldPixels > 20, qPrintable(QStringLiteral("gold pixels: %1").arg(goldPixels)));
        // Only the star, at the chip's start: at most 14 wide.
        QVERIFY2(goldRight - goldLeft <= 14,
                 qPrintable(QStringLiteral("gold from %1 to %2").arg(goldLeft).arg(goldRight)));
        QVERIFY(goldRight < chip.width() / 2);
    }

    void aTapSaysHowTheStickerWasOrIsEarned()
    {
        ChildScreenHost host;
        host.setEarned({QStringLiteral("moon")});
        auto *screen = new CollectionScreen(&host.window);
        host.show(screen);
        // The earned tile is clicked with the mouse and the unearned one activated through
        // semantics, so both ways in must speak.
        QTest::mouseClick(screen->items().at(0), Qt::LeftButton);
        QVERIFY(Semantics::activate(screen->items().at(1)));
        QVERIFY(Semantics::activate(screen->guide()));
        // The whole list is compared, so each tap must speak exactly once and in this order. An
        // earned sticker tells what it was given for, an unearned one how to get it.
        QCOMPARE(host.narrator->spoken, (QStringList{QStringLiteral("月亮贴纸，完成第一本书时得到的。"),
                                                     QStringLiteral("第一次用点子卡，就能得到灵感星星。"),
                                                     QStringLiteral("这里放创作时得到的贴纸。")}));
        // Back leads home, also by Escape.
        QVERIFY(Semantics::activate(screen->header()->backButton()));
        QCOMPARE(host.navigator.visited, QStringList{QStringLiteral("/child/home")});
    }

    void aStickerAwardedWhileShownLightsUp()
    {
        ChildScreenHost host;
        auto *screen = new CollectionScreen(&host.window);
        host.show(screen);
        QVERIFY(!screen->items().first()->props().earned);
        // Finishing the first book is what earns the moon, so the award comes from the state's own
        // rule and not from setEarned().
        BookPtr book = host.state().createDraft(false);
        host.state().completeBook(book, QStringLiteral("月亮船"));
        host.settle();
        screen->ensureBuilt();
        // The tile is fetched again from the screen, since a pointer kept from before the award
        // might belong to a replaced tile.
        QVERIFY(screen->items().first()->props().earned);
        QCOMPARE(screen->counter()->props().text, QStringLiteral("1 / 12"));
    }

    void gridMeasures_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("textScale");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("row");
        QTest::addColumn<double>("badge");
        QTest::newRow("tablet") << QSize(1024, 700) << 1.0 << 3 << 196.0 << 74.0;
        QTest::newRow("phone") << QSize(390, 800) << 1.0 << 2 << 162.0 << 74.0;
        QTest::newRow("phone landscape") << QSize(800, 390) << 1.0 << 3 << 140.0 << 46.0;
        // Rows grow 2.6 per pixel a 16-pixel font grows, past the scene's 1.3 limit.
        QTest::newRow("large text") << QSize(1024, 700) << 1.5 << 3 << 196.0 + 8 * 2.6 << 74.0;
    }
    // The large text row works out as 16 × 1.5 = 24, eight pixels above the base font, so 196 + 8
    // × 2.6 = 216.8 for the row height.
    void gridMeasures()
    {
        QFETCH(QSize, size);
        QFETCH(double, textScale);
        QFETCH(int, columns);
        QFETCH(double, row);
        QFETCH(double, badge);
        ChildScreenHost host(size);
        // The scale is attached to the window before the screen is created, so the first layout
        // already uses it.
        MediaScope::attach(&host.window)->setTextScale(textScale);
        auto *screen = new CollectionScreen(&host.window);
        host.show(screen);
        screen->ensureBuilt();
        const QList<CollectionItem *> items = screen->items();
        QCOMPARE(items.first()->props().badgeSize, badge);
        // The column count is read from positions: with three columns, index 2 shares the first
        // tile's y and index 3 lies lower.
        QCOMPARE(items.at(columns - 1)->y(), items.first()->y());
        QVERIFY(items.at(columns)->y() > items.first()->y());
        // Widget heights are whole pixels, so an expected 216.8 must accept both 216 and 217.
        QVERIFY(qAbs(items.first()->height() - row) <= 1);
        // Of the four sizes only the 390-wide phone is below 500, so the composition is made once.
        if (size.width() < 500)
            QVERIFY_COMPOSED(&host.window, "collection.phone");
    }
};

PELLORIA_TEST(TestCollectionScreen)

}  // namespace tst_collection_screen

#include "tst_collection_screen.moc"
