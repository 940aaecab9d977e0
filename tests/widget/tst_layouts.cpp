/*
 * Checks the flow layout, the paged view and the cross-fade against exact positions worked out by
 * hand. The flow tests hand a rectangle straight to the layout and read the items' geometry back,
 * with no window shown and no time passing. The paged view and the cross-fade run on a FakeClock
 * created before their widgets, and a test moves them on by advancing it. Where an animation must
 * have ended, the advance is its length plus one frame, since a tick has to fall after the end.
 */
#include "fake_clock.h"

#include "test_runner.h"
#include "ui/cross_fade.h"
#include "ui/flow_layout.h"
#include "ui/frame_ticker.h"
#include "ui/media_scope.h"
#include "ui/paged_view.h"
#include "ui/tap_handler.h"

#include <QTest>

namespace tst_layouts {

namespace {

// An item of known size: it reports the hint it was given and keeps QWidget's default size policy
// unless a test sets another. It has no minimum width, so a layout may make it narrower than its
// hint.
class Box : public QWidget
{
public:
    Box(QSize hint, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_hint(hint)
    {}
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

}  // namespace

class TestLayouts : public QObject
{
    Q_OBJECT
private slots:
    // The runs break the same way in each row: 80 + 10 + 80 = 170 fits in 200, but a further 10 +
    // 60 would make 240, so the third item starts a new run of 60 + 10 + 120 = 190. That leaves 30
    // px free in the first run and 10 px in the second, and the runs are 30 and 40 high.
    void flowGeometry_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QList<QRect>>("expected");
        // Width 200, items 80, 80, 60, 120 wide, spacing 10, run spacing 6.
        QTest::newRow("left") << int(Qt::AlignLeft | Qt::AlignTop)
                              << QList<QRect>{QRect(0, 0, 80, 30), QRect(90, 0, 80, 20), QRect(0, 36, 60, 40),
                                              QRect(70, 36, 120, 10)};
        // Half of the free space goes in front of each run: 30 / 2 = 15 and 10 / 2 = 5. The
        // spacing between items stays 10.
        QTest::newRow("centre") << int(Qt::AlignHCenter | Qt::AlignTop)
                                << QList<QRect>{QRect(15, 0, 80, 30), QRect(105, 0, 80, 20), QRect(5, 36, 60, 40),
                                                QRect(75, 36, 120, 10)};
        // All the free space goes in front, 30 and 10. Items sit on the bottom of their own run,
        // so the 20 high one drops by 10 and the 10 high one by 30, from 36 to 66.
        QTest::newRow("right, bottom") << int(Qt::AlignRight | Qt::AlignBottom)
                                       << QList<QRect>{QRect(30, 0, 80, 30), QRect(120, 10, 80, 20),
                                                       QRect(10, 36, 60, 40), QRect(80, 66, 120, 10)};
        // The free space widens the gap instead: 10 + 30 = 40 puts the second item at 120, and 10
        // + 10 = 20 puts the fourth at 80. The last run is stretched like the first. Vertically,
        // (30 - 20) / 2 = 5 and 36 + (40 - 10) / 2 = 51.
        QTest::newRow("justify, centre") << int(Qt::AlignJustify | Qt::AlignVCenter)
                                         << QList<QRect>{QRect(0, 0, 80, 30), QRect(120, 5, 80, 20),
                                                         QRect(0, 36, 60, 40), QRect(80, 51, 120, 10)};
    }
    void flowGeometry()
    {
        QFETCH(int, alignment);
        QFETCH(QList<QRect>, expected);
        QWidget host;
        auto *flow = new FlowLayout(&host);
        flow->setSpacing(10);
        flow->setRunSpacing(6);
        flow->setAlignment(Qt::Alignment(alignment));
        const QList<QSize> sizes{{80, 30}, {80, 20}, {60, 40}, {120, 10}};
        QList<Box *> boxes;
        for (QSize s : sizes) {
            boxes << new Box(s);
            flow->addWidget(boxes.last());
        }
        // The tallest item of each run plus the run spacing, 76 in all, whatever the alignment.
        // The next line gives the layout exactly that height.
        QCOMPARE(flow->heightForWidth(200), 30 + 6 + 40);
        flow->setGeometry(QRect(0, 0, 200, 76));
        for (int i = 0; i < boxes.size(); ++i)
            QCOMPARE(boxes[i]->geometry(), expected[i]);
    }

    // Margins of 4 leave 200 of the 208 px for items. The runs start at y 4, then 4 + 20 + 8 = 32,
    // then 32 + 30 + 8 = 70.
    void flowEdgeCases()
    {
        QWidget host;
        auto *flow = new FlowLayout(&host);
        flow->setSpacing(8);
        flow->setRunSpacing(8);
        flow->setContentsMargins(4, 4, 4, 4);
        auto *wide = new Box({500, 20});
        auto *full = new Box({10, 30});
        // The expanding policy is what gives this item a run of its own; by its 10 px hint it
        // would have fitted beside the small one.
        full->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *small = new Box({20, 20});
        flow->addWidget(small);
        flow->addWidget(full);
        flow->addWidget(wide);
        flow->setGeometry(QRect(0, 0, 208, 200));
        QCOMPARE(small->geometry(), QRect(4, 4, 20, 20));
        QCOMPARE(full->geometry(), QRect(4, 32, 200, 30));  // a run of its own, full width
        QCOMPARE(wide->geometry(), QRect(4, 70, 200, 20));  // never wider than the layout
        QCOMPARE(flow->heightForWidth(208), 4 + 20 + 8 + 30 + 8 + 20 + 4);
        // Empty layout.
        QWidget other;
        auto *empty = new FlowLayout(&other);
        QCOMPARE(empty->heightForWidth(100), 0);
    }

    void pagedViewDragSnapsToNearestOrFlings()
    {
        // Whether a drag is slow or a fling depends on the time between mouse events, so the clock
        // must be fake before the view exists.
        FakeClock clock;
        QWidget window;
        window.resize(400, 300);
        auto *view = new PagedView(&window);
        view->setGeometry(window.rect());
        QList<QWidget *> pages;
        for (int i = 0; i < 3; ++i) {
            pages << new QWidget;
            view->addPage(pages.last());
        }
        int taps = 0;
        auto *button = new QWidget(pages[0]);
        button->setGeometry(100, 100, 100, 60);
        new TapHandler(button, [&] { ++taps; });
        window.show();
        QCoreApplication::processEvents();
        // Pages lie side by side, one view width apart, so the second starts at x 400 while the
        // first is showing.
        QCOMPARE(pages[1]->geometry(), QRect(400, 0, 400, 300));

        QList<int> changes;
        connect(view, &PagedView::pageChanged, this, [&](int p) { changes << p; });

        // A slow drag from a control: the control's press is cancelled, the view moves.
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(150, 130));
        clock.advance(100);
        QTest::mouseMove(button, QPoint(120, 130));  // past the slop: drag starts here
        clock.advance(500);
        QTest::mouseMove(button, QPoint(10, 130));  // 110 px left of the start
        QVERIFY(view->isDragging());
        // The distance counts from the point where the drag began (120), not from the press (150),
        // so the page does not jump by the slop.
        QCOMPARE(view->position(), 110.0 / 400.0);
        clock.advance(500);
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 130));
        QCOMPARE(taps, 0);
        clock.advance(PagedView::kSettleMs + FrameTicker::kFrameMs);
        // 110 / 400 = 0.275 is under half a page, and the pause before the release leaves no speed
        // to carry it on.
        QCOMPARE(view->position(), 0.0);  // slow and short: back to the first page
        QCOMPARE(view->currentPage(), 0);

        // A quick fling of the same distance turns the page.
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(300, 130));
        // From here the pointer covers 80 px in 50 ms. That is only 0.2 of a page, so distance
        // alone would bring the view back and it is the speed that turns it.
        QTest::mouseMove(view, QPoint(270, 130));
        clock.advance(50);
        QTest::mouseMove(view, QPoint(190, 130));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(190, 130));
        clock.advance(PagedView::kSettleMs + FrameTicker::kFrameMs);
        QCOMPARE(view->currentPage(), 1);
        QCOMPARE(view->position(), 1.0);
        QCOMPARE(pages[1]->geometry(), QRect(0, 0, 400, 300));
        // One entry for both gestures: the slow drag that fell back to the same page reported no
        // change.
        QCOMPARE(changes, QList<int>{1});

        // A plain tap on the control still works.
        view->jumpToPage(0);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(150, 130));
        QCOMPARE(taps, 1);
    }

    void pagedViewAnimatesAndJumpsUnderReduceMotion()
    {
        FakeClock clock;
        QWidget window;
        window.resize(400, 300);
        auto *view = new PagedView(&window);
        view->setGeometry(window.rect());
        for (int i = 0; i < 3; ++i)
            view->addPage(new QWidget);
        view->animateToPage(2, 300, Curve::linear());
        // Half of the 300 ms. A linear curve over two pages makes the position easy to work out: 2
        // * 144 / 300 = 0.96.
        clock.advance(150);
        // The view moves on frames: the last one before 150 ms fell at 144 ms.
        QCOMPARE(view->position(), 2 * 144.0 / 300.0);
        clock.advance(300);
        QCOMPARE(view->currentPage(), 2);
        MediaScope::attach(&window)->setReduceMotion(true);
        // With reduced motion the view is at its target when the call returns; the clock is not
        // advanced before the check.
        view->animateToPage(0);
        QCOMPARE(view->position(), 0.0);
        // A page past the end is brought back to the last one, index 2 of three.
        view->animateToPage(7);
        QCOMPARE(view->currentPage(), 2);
    }

    void crossFadeSwitchesChildren()
    {
        FakeClock clock;
        QWidget window;
        window.resize(200, 100);
        auto *fade = new CrossFade(100, &window);
        fade->setGeometry(0, 0, 40, 40);
        window.show();
        // The first child has nothing to fade from: it appears at once.
        QPointer<QWidget> first = new QWidget;
        fade->setChild(first);
        QVERIFY(!fade->isFading());
        QVERIFY(first->isVisible());
        QCOMPARE(first->geometry(), QRect(0, 0, 40, 40));

        auto *second = new QWidget;
        fade->setChild(second);
        QVERIFY(first.isNull());  // the old child goes at once; its snapshot fades
        // The new child stays hidden while the old one's snapshot fades, and shows only when the
        // fade has ended.
        QVERIFY(!second->isVisible());
        clock.advance(50);
        QCOMPARE(fade->progress(), 0.5);
        clock.advance(50 + FrameTicker::kFrameMs);
        QVERIFY(second->isVisible());
        // Setting the child that is already there must neither start a fade nor delete it.
        fade->setChild(second);
        QVERIFY(!fade->isFading());

        // With reduced motion the new child is visible as soon as setChild() returns, with no fade
        // in between.
        MediaScope::attach(&window)->setReduceMotion(true);
        auto *third = new QWidget;
        fade->setChild(third);
        QVERIFY(!fade->isFading());
        QVERIFY(third->isVisible());
    }
};

PELLORIA_TEST(TestLayouts)

}  // namespace tst_layouts

#include "tst_layouts.moc"
