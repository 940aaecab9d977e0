/*
 * Drives a PageStack inside a real 400 x 300 window and checks how pages fade, when they are
 * hidden or destroyed, and when taps reach them again. Time moves only when a test advances its
 * FakeClock, so each test can stop at an exact point within a fade. A test first builds the window
 * and the stack, shows the window, then pushes, pops or replaces pages and looks at the state
 * before and after advancing the clock. Nothing is shared between tests.
 */
#include "fake_clock.h"

#include "test_runner.h"
#include "ui/frame_ticker.h"
#include "ui/hero.h"
#include "ui/input_settle.h"
#include "ui/media_scope.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "ui/tap_handler.h"

#include <QTest>
#include <QWindow>

namespace tst_page_stack {

class TestPageStack : public QObject
{
    Q_OBJECT
private slots:
    void pushFadesInPopFadesOut()
    {
        FakeClock clock;
        QWidget window;
        window.resize(400, 300);
        auto *stack = new PageStack(&window);
        stack->setGeometry(window.rect());
        window.show();
        auto *home = new QWidget;
        stack->push(home);
        QVERIFY(!stack->isTransitioning());  // the first page needs no fade
        // A QPointer turns null when its widget is destroyed, which lets the checks below tell a
        // deleted page from a hidden one.
        QPointer<QWidget> about = new QWidget;
        QList<QWidget *> finished;
        connect(stack, &PageStack::transitionFinished, this, [&](QWidget *top) { finished << top; });
        stack->push(about);
        QVERIFY(stack->isTransitioning());
        QCOMPARE(about->geometry(), QRect(0, 0, 400, 300));
        clock.advance(110);
        // The expected progress is 96 of 220 ms, not 110, because the fade moves in frame steps:
        // 96 = 6 x 16 is the last 16 ms step within 110.
        QCOMPARE(stack->transitionOpacity(), Curve::easeOut().transform(96.0 / 220.0));
        // The two advances of 110 reach the 220 ms length exactly; the extra frame makes sure a
        // tick falls at or after the end, since only a tick can finish the fade.
        clock.advance(110 + FrameTicker::kFrameMs);
        QVERIFY(!stack->isTransitioning());
        QCOMPARE(finished, QList<QWidget *>{about});
        QVERIFY(!home->isVisible());  // kept below, hidden
        QCOMPARE(stack->depth(), 2);

        QVERIFY(stack->pop());
        QVERIFY(home->isVisible());
        // One millisecond before the end the popped page must still exist, as it is still fading
        // out; a frame later the stack has deleted it.
        clock.advance(PageStack::kReverseFadeMs - 1);
        QVERIFY(about);
        clock.advance(FrameTicker::kFrameMs);
        QVERIFY(!about);
        QCOMPARE(stack->top(), home);
        // The last page can't be popped: pop() returns false.
        QVERIFY(!stack->pop());
    }

    void replaceAllDropsTheOldPagesAndHeroesFly()
    {
        FakeClock clock;
        QWidget window;
        window.resize(400, 300);
        auto *stack = new PageStack(&window);
        stack->setGeometry(window.rect());
        window.show();
        QPointer<QWidget> shelf = new QWidget;
        auto *tile = new QWidget(shelf);
        tile->setGeometry(10, 10, 50, 70);
        Hero::setTag(tile, QStringLiteral("story-book-cover-1"));
        stack->push(shelf);
        auto *reader = new QWidget;
        auto *cover = new QWidget(reader);
        cover->setGeometry(100, 50, 150, 208);
        Hero::setTag(cover, QStringLiteral("story-book-cover-1"));
        stack->replaceAll(reader);
        // Checked before the clock moves, because the flight starts with the page change. One pair
        // of equal tags, one on each page, gives one flight.
        QCOMPARE(OverlayHost::of(stack)->entriesOf<HeroFlight>().size(), 1);
        clock.advance(PageStack::kDefaultFadeMs + FrameTicker::kFrameMs);
        QVERIFY(!shelf);
        QCOMPARE(stack->pages(), QList<QWidget *>{reader});
    }

    void reduceMotionChangesPagesAtOnce()
    {
        FakeClock clock;
        QWidget window;
        window.resize(400, 300);
        MediaScope::attach(&window)->setReduceMotion(true);
        auto *stack = new PageStack(&window);
        stack->setGeometry(window.rect());
        window.show();
        auto *a = new QWidget;
        auto *b = new QWidget;
        // The tags match on purpose: without a pair there would be no flight anyway, and the count
        // of 0 below would prove nothing about reduced motion.
        Hero::setTag(a, QStringLiteral("t"));
        Hero::setTag(b, QStringLiteral("t"));
        stack->push(a);
        stack->push(b);
        QVERIFY(!stack->isTransitioning());
        QVERIFY(!a->isVisible());
        QCOMPARE(OverlayHost::of(stack)->entriesOf<HeroFlight>().size(), 0);
        QVERIFY(stack->pop());
        QCOMPARE(stack->pages(), QList<QWidget *>{a});
    }

    void aNewTransitionFinishesTheRunningOne()
    {
        FakeClock clock;
        QWidget window;
        window.resize(400, 300);
        auto *stack = new PageStack(&window);
        stack->setGeometry(window.rect());
        window.show();
        QPointer<QWidget> a = new QWidget;
        stack->push(a);
        auto *b = new QWidget;
        stack->push(b);
        // 50 ms is well inside the push's fade, so replaceAll() meets a transition that is still
        // running.
        clock.advance(50);
        auto *c = new QWidget;
        stack->replaceAll(c);
        // The interrupted push has been brought to its end state at once: the page below is hidden
        // and the fade's effect is off the upper one, without the clock moving.
        QVERIFY(!a->isVisible());
        QVERIFY(!b->graphicsEffect());
        clock.advance(300);
        QVERIFY(!a);
        QCOMPARE(stack->pages(), QList<QWidget *>{c});
    }

    void tapsWaitForThePagesToSettle_data()
    {
        QTest::addColumn<bool>("pop");
        QTest::addColumn<bool>("still");
        QTest::addColumn<QList<int>>("tapsAtMs");
        QTest::addColumn<QList<bool>>("taken");
        // The earliest moment a tap is expected to count after a push: the whole fade, then the
        // whole settling time.
        const int settled = PageStack::kDefaultFadeMs + InputSettle::kSettleMs;
        QTest::newRow("push, during the fade") << false << false << QList<int>{100} << QList<bool>{false};
        QTest::newRow("push, just after the fade")
            << false << false << QList<int>{PageStack::kDefaultFadeMs + 50} << QList<bool>{false};
        QTest::newRow("push, settled") << false << false << QList<int>{settled} << QList<bool>{true};
        // The final tap comes one settling time after the refused tap at 700, not after the end of
        // the fade.
        QTest::newRow("push, a run of taps, a pause, a tap")
            << false << false << QList<int>{100, 250, 400, 550, 700, 700 + InputSettle::kSettleMs}
            << QList<bool>{false, false, false, false, false, true};
        QTest::newRow("pop, during the fade") << true << false << QList<int>{250} << QList<bool>{false};
        QTest::newRow("pop, settled") << true << false << QList<int>{PageStack::kReverseFadeMs + InputSettle::kSettleMs}
                                      << QList<bool>{true};
        // With no fade, the wait runs from the page change itself, so a tap at 100 ms is still
        // refused.
        QTest::newRow("reduce motion, at once") << false << true << QList<int>{100} << QList<bool>{false};
        QTest::newRow("reduce motion, settled")
            << false << true << QList<int>{InputSettle::kSettleMs} << QList<bool>{true};
    }

    // Taps at the middle of the window after a page change, each at its
    // time since the change, land on whatever page is on top then.
    void tapsWaitForThePagesToSettle()
    {
        QFETCH(bool, pop);
        QFETCH(bool, still);
        QFETCH(QList<int>, tapsAtMs);
        QFETCH(QList<bool>, taken);
        FakeClock clock;
        QWidget window;
        window.resize(400, 300);
        MediaScope::attach(&window)->setReduceMotion(still);
        auto *stack = new PageStack(&window);
        stack->setGeometry(window.rect());
        window.show();
        int taps = 0;
        // Every page counts into the same variable, so the test sees whether a tap was taken, not
        // by which page.
        const auto page = [&] {
            auto *p = new QWidget;
            new TapHandler(p, [&] { ++taps; });
            return p;
        };
        stack->push(page());
        if (pop) {
            stack->push(page());
            // Lets the push settle completely, so that the times in the row measure only the pop.
            clock.advance(PageStack::kDefaultFadeMs + InputSettle::kSettleMs);
            QVERIFY(stack->pop());
        } else {
            stack->push(page());
        }
        int now = 0;
        QList<bool> took;
        for (const int at : tapsAtMs) {
            // The row's times count from the page change, while the clock takes steps: 100 then
            // 250 advances by 100, then by 150.
            clock.advance(at - now);
            now = at;
            const int before = taps;
            // The click goes to the native window rather than to a page, so Qt itself finds the
            // widget under the point, as with a real tap.
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
            took << (taps > before);
        }
        QCOMPARE(took, taken);
    }
};

PELLORIA_TEST(TestPageStack)

}  // namespace tst_page_stack

#include "tst_page_stack.moc"
