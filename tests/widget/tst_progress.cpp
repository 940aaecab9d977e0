/*
 * Checks the gliding progress bar and the microphone-style wave bars by their geometry, painted
 * pixels and semantics, against figures worked out by hand. Tests of movement create the FakeClock
 * before the widget, advance it by known steps and read segmentRect() or barRect() after each one.
 * Changes to props or to reduced motion are followed by ensureBuilt() before anything is read.
 * Positions are compared through near(), with a wider tolerance in the middle of an animation, and
 * colours by exact pixel.
 */
#include "fake_clock.h"

#include "test_runner.h"
#include "ui/media_scope.h"
#include "ui/semantics.h"
#include "widgets/indeterminate.h"
#include "widgets/wave_bars.h"

#include <QTest>

namespace tst_progress {

namespace {

// The tolerance itself is excluded. The tiny default suits values that are plain arithmetic;
// animated ones are given 0.01 or 0.5 by the caller.
bool near(qreal a, qreal b, qreal eps = 1e-6)
{
    return std::abs(a - b) < eps;
}

QColor colorAt(const QImage &img, int x, int y)
{
    return QColor::fromRgba(img.pixel(x, y));
}

}  // namespace

class TestProgress : public QObject
{
    Q_OBJECT
private slots:
    void indeterminateGlidesBackAndForth()
    {
        FakeClock clock;
        QWidget host;
        Indeterminate bar({.label = QStringLiteral("正在出图"), .width = 185}, &host);
        bar.ensureBuilt();
        QCOMPARE(bar.size(), QSize(185, 16));
        QVERIFY(bar.isGliding());
        // A border of 2 on each side leaves 181 of the 185 inside. The segment takes 34 % of that,
        // 61.54, and so has 66 %, 119.46, to travel.
        const qreal travel = 0.66 * 181;
        QVERIFY(near(bar.segmentRect().left(), 2));
        QVERIFY(near(bar.segmentRect().width(), 0.34 * 181));
        QVERIFY(near(bar.segmentRect().height(), 12));
        clock.advance(425);  // a quarter of the way in time, less in distance (ease in-out)
        const qreal quarter = bar.segmentRect().left() - 2;
        QVERIFY(quarter > 0 && quarter < travel / 4);
        clock.advance(425);
        // After 850 of the 1700 ms of one crossing, the symmetric easing is exactly half-way: 2 +
        // 59.73 = 61.73.
        QVERIFY(near(bar.segmentRect().left(), 2 + travel / 2, 0.01));
        clock.advance(850);
        QVERIFY(near(bar.segmentRect().left(), 2 + travel, 0.01));
        clock.advance(850);  // and back
        QVERIFY(near(bar.segmentRect().left(), 2 + travel / 2, 0.01));
        clock.advance(850);
        QVERIFY(near(bar.segmentRect().left(), 2, 0.01));
        // The clock is now 850 ms into the third crossing, which shows that the movement starts
        // over after a full round.
        clock.advance(850);
        QVERIFY(near(bar.segmentRect().left(), 2 + travel / 2, 0.01));
    }

    void indeterminateStandsStillUnderReduceMotion()
    {
        FakeClock clock;
        QWidget host;
        MediaScope *scope = MediaScope::attach(&host);
        Indeterminate bar({.label = QStringLiteral("正在听"), .width = 185}, &host);
        bar.ensureBuilt();
        clock.advance(600);
        // The segment must have left its start first, so that finding it at 2 again below really
        // shows a reset.
        QVERIFY(bar.segmentRect().left() > 10);

        scope->setReduceMotion(true);
        bar.ensureBuilt();
        QVERIFY(!bar.isGliding());
        QVERIFY(near(bar.segmentRect().left(), 2));
        clock.advance(1000);
        QVERIFY(near(bar.segmentRect().left(), 2));

        scope->setReduceMotion(false);
        bar.ensureBuilt();
        QVERIFY(bar.isGliding());
        const qreal before = bar.segmentRect().left();
        clock.advance(300);
        QVERIFY(bar.segmentRect().left() != before);
    }

    void indeterminateLooksAndReads()
    {
        FakeClock clock;
        QWidget host;
        MediaScope::attach(&host)->setReduceMotion(true);
        Indeterminate bar({.label = QStringLiteral("正在整理故事"), .width = 185}, &host);
        bar.ensureBuilt();
        const QImage img = bar.renderPainted();
        QCOMPARE(colorAt(img, 92, 0), QColor(0x2A, 0x1B, 0x38));   // border
        QCOMPARE(colorAt(img, 150, 8), QColor(0xF3, 0xE1, 0xC6));  // empty track
        // The segment at the left end shows both stripe colours.
        bool amber = false;
        bool pale = false;
        // The segment reaches from 2 to 63.54, so the columns 10 to 59 lie inside it and clear of
        // its ends. The colours are compared exactly, so each stripe needs at least one unblended
        // pixel.
        for (int x = 10; x < 60; ++x) {
            const QColor c = colorAt(img, x, 8);
            amber = amber || c == QColor(0xFF, 0xB4, 0x43);
            pale = pale || c == QColor(0xFF, 0xE5, 0x94);
        }
        QVERIFY(amber && pale);
        QCOMPARE(colorAt(img, 70, 8), QColor(0xF3, 0xE1, 0xC6));  // right of the segment
        const Semantics::Props *node = Semantics::of(&bar);
        QVERIFY(node);
        QCOMPARE(node->label, QStringLiteral("正在整理故事"));
        QVERIFY(!node->hidden);
    }

    void barHeightsFollowLevels_data()
    {
        QTest::addColumn<QList<qreal>>("levels");
        QTest::addColumn<int>("bar");
        QTest::addColumn<qreal>("expected");
        // The height is (0.08 + 0.88 × level) × 50 with the level held between 0 and 1: silence
        // gives 4, a half 26 and a full level 48. A bar without a level counts as silent.
        QTest::newRow("empty list: silent") << QList<qreal>{} << 0 << 0.08 * 50;
        QTest::newRow("beyond the list: silent") << QList<qreal>{1, 1} << 2 << 0.08 * 50;
        QTest::newRow("full") << QList<qreal>{1.0} << 0 << 0.96 * 50;
        QTest::newRow("above 1 clamps") << QList<qreal>{1.5} << 0 << 0.96 * 50;
        QTest::newRow("negative clamps") << QList<qreal>{-0.4} << 0 << 0.08 * 50;
        QTest::newRow("half") << QList<qreal>{0, 0.5} << 1 << (0.5 * 0.88 + 0.08) * 50;
        // There are 25 bars, so of these 30 levels the entry at 24 feeds the last bar and the ones
        // after it go unused.
        QList<qreal> longList(30, 0.0);
        longList[24] = 1;
        longList[25] = 1;
        QTest::newRow("25th of a longer list") << longList << 24 << 0.96 * 50;
    }
    void barHeightsFollowLevels()
    {
        QFETCH(QList<qreal>, levels);
        QFETCH(int, bar);
        QFETCH(qreal, expected);
        WaveBars bars({.levels = levels, .height = 50});
        // Asks first for the computed height and then for the laid-out rectangle, so a fault in
        // either can be told from the other. The bar is centred in the height of 50.
        QVERIFY(near(bars.barHeight(bar, false), expected));
        bars.ensureBuilt();
        QVERIFY(near(bars.barRect(bar).height(), expected));
        QVERIFY(near(bars.barRect(bar).center().y(), 25));
    }

    void silhouetteUnderReduceMotion()
    {
        WaveBars bars({.levels = QList<qreal>(25, 0.0), .height = 50});
        // All levels are 0 here, yet the bars differ: with reduced motion the heights come from a
        // fixed outline, such as 18 % for bar 0 and 9 % for bar 24.
        QVERIFY(near(bars.barHeight(10, true), 50));
        QVERIFY(near(bars.barHeight(0, true), 9));
        QVERIFY(near(bars.barHeight(24, true), 4.5));
        qreal tallest = 0;
        for (int i = 0; i < WaveBars::kBars; ++i)
            tallest = std::max(tallest, bars.barHeight(i, true));
        QCOMPARE(tallest, 50.0);

        QWidget host;
        MediaScope::attach(&host)->setReduceMotion(true);
        WaveBars still({.levels = QList<qreal>(25, 1.0), .height = 50}, &host);
        still.ensureBuilt();
        // Bar 7 stands at 88 % of 50. Following its full level it would be 48, so 44 shows that
        // the outline is used.
        QVERIFY(near(still.barRect(7).height(), 44));
    }

    void barsSpreadAcrossTheRow_data()
    {
        QTest::addColumn<int>("rowWidth");
        QTest::addColumn<qreal>("barWidth");
        // At 200 the 25 bars take up 128 together, 64 % of the row. The same share of 430 would be
        // 11.008 per bar, just over the limit of 11.
        QTest::newRow("narrow") << 200 << 5.12;
        QTest::newRow("wide") << 430 << 11.0;
        QTest::newRow("wider: only gaps grow") << 800 << 11.0;
    }
    void barsSpreadAcrossTheRow()
    {
        QFETCH(int, rowWidth);
        QFETCH(qreal, barWidth);
        QWidget host;
        WaveBars bars({.levels = QList<qreal>(25, 1.0), .height = 40}, &host);
        bars.resize(rowWidth, 40);
        bars.ensureBuilt();
        QVERIFY(near(WaveBars::barWidth(rowWidth), barWidth));
        QVERIFY(near(bars.barRect(0).left(), 0));
        QVERIFY(near(bars.barRect(24).right(), rowWidth));
        QVERIFY(near(bars.barRect(3).width(), barWidth));
        // The first bar starts at the left edge and the last ends at the right one, so 24 equal
        // steps share the rest: (200 - 5.12) / 24 = 8.12.
        QVERIFY(near(bars.barRect(2).left() - bars.barRect(1).left(), (rowWidth - barWidth) / 24));
        // Bar 1 is pink; bar 6 repeats it.
        const QImage img = bars.renderPainted();
        const QPointF mid = bars.barRect(6).center();
        QCOMPARE(QColor::fromRgba(img.pixel(int(mid.x()), int(mid.y()))), QColor(0xFF, 0x8F, 0xB1));
        QVERIFY(Semantics::of(&bars) && Semantics::of(&bars)->hidden);
    }

    void heightsStepLinearly()
    {
        FakeClock clock;
        QWidget host;
        WaveBars bars({.levels = {0.0}, .height = 100}, &host);
        bars.resize(300, 100);
        bars.ensureBuilt();
        QVERIFY(near(bars.barRect(0).height(), 8));
        bars.setProps({.levels = {1.0}, .height = 100});
        bars.ensureBuilt();
        clock.advance(60);
        // The change takes 120 ms from 8 to 96, so after 60 ms a linear step stands at 52.
        QVERIFY(near(bars.barRect(0).height(), 52, 0.5));
        clock.advance(60);
        QVERIFY(near(bars.barRect(0).height(), 96));
    }
};

PELLORIA_TEST(TestProgress)

}  // namespace tst_progress

#include "tst_progress.moc"
