/*
 * Checks the easing curves against the Bézier formula and known values, then the animation
 * controller, the tween and the shared frame ticker against exact times. The timing tests create a
 * FakeClock before the animated objects, start a run, advance the clock by chosen milliseconds and
 * compare the value reached. Reaching the end value and reporting the end are two things: the
 * report comes with a frame, so several tests advance one frame more. The ticker is one instance
 * for the whole program, so a run left going would show in other tests; some of them check that it
 * has stopped.
 */
#include "fake_clock.h"

#include "test_runner.h"
#include "ui/animation_controller.h"
#include "ui/curve.h"
#include "ui/frame_ticker.h"
#include "ui/media_scope.h"
#include "ui/tweened.h"

#include <QList>
#include <QTest>

namespace tst_motion {

using Status = AnimationController::Status;
using End = AnimationController::End;

namespace {

// The Bézier's own parametric form, independent of the solver: for parameter
// s the curve passes through (x(s), y(s)).
QPointF bezierPoint(double x1, double y1, double x2, double y2, double s)
{
    // The end points are fixed at (0, 0) and (1, 1). For ease-out (0, 0, 0.58, 1) at s = 0.5, x is
    // 3 * 0.58 * 0.125 + 0.125 = 0.3425 and y is 3 * 0.125 + 0.125 = 0.5, so the curve must give
    // 0.5 at 0.3425.
    const double r = 1 - s;
    return {3 * x1 * r * r * s + 3 * x2 * r * s * s + s * s * s, 3 * y1 * r * r * s + 3 * y2 * r * s * s + s * s * s};
}

}  // namespace

class TestMotion : public QObject
{
    Q_OBJECT
private slots:
    void curvesFollowTheirBezier_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QList<double>>("points");
        QTest::newRow("ease-out") << 0 << QList<double>{0, 0, 0.58, 1};
        QTest::newRow("ease-out cubic") << 1 << QList<double>{0.215, 0.61, 0.355, 1};
        QTest::newRow("ease-in-out cubic") << 2 << QList<double>{0.645, 0.045, 0.355, 1};
        QTest::newRow("ease-out-back") << 3 << QList<double>{0.175, 0.885, 0.32, 1.275};
        QTest::newRow("ease-in-out") << 4 << QList<double>{0.42, 0, 0.58, 1};
        QTest::newRow("ease") << 5 << QList<double>{0.25, 0.1, 0.25, 1};
    }
    void curvesFollowTheirBezier()
    {
        QFETCH(int, which);
        QFETCH(QList<double>, points);
        // The number in each row is an index into this array, so the order here must match the
        // rows of the _data slot.
        const Curve curves[] = {Curve::easeOut(),     Curve::easeOutCubic(), Curve::easeInOutCubic(),
                                Curve::easeOutBack(), Curve::easeInOut(),    Curve::ease()};
        const Curve &curve = curves[which];
        QCOMPARE(curve.transform(0), 0.0);
        QCOMPARE(curve.transform(1), 1.0);
        // The loop walks the parameter s and not x. transform() is given only x and has to find
        // its way back to the right y, which is what the comparison tests.
        for (double s = 0.05; s < 1; s += 0.05) {
            const QPointF p = bezierPoint(points[0], points[1], points[2], points[3], s);
            const double got = curve.transform(p.x());
            QVERIFY2(std::abs(got - p.y()) < 1e-6,
                     qPrintable(QStringLiteral("x=%1 expected %2 got %3").arg(p.x()).arg(p.y()).arg(got)));
        }
    }

    void knownCurveValues()
    {
        // Reference values of the CSS curves at x = 0.5.
        QVERIFY(std::abs(Curve::easeInOut().transform(0.5) - 0.5) < 1e-9);
        QVERIFY(std::abs(Curve::easeOut().transform(0.5) - 0.684643) < 1e-5);
        QVERIFY(std::abs(Curve::easeOutCubic().transform(0.5) - 0.875094) < 1e-5);
        // Read at x = 0.25, unlike the others: it lies in the slow first part of the curve, where
        // the value is still far below x.
        QVERIFY(std::abs(Curve::easeInOutCubic().transform(0.25) - 0.087230) < 1e-5);
        // Ease-out-back overshoots 1 before settling.
        double peak = 0;
        // The second control point has y = 1.275, which carries the curve above 1. Steps of 0.01
        // are fine enough to meet the overshoot, and no exact peak is asked for.
        for (double x = 0; x <= 1; x += 0.01)
            peak = std::max(peak, Curve::easeOutBack().transform(x));
        QVERIFY(peak > 1.05);
    }

    void intervalMapsSubRange()
    {
        const Curve c = Curve::interval(0.12, 0.84);
        QCOMPARE(c.transform(0.0), 0.0);
        QCOMPARE(c.transform(0.12), 0.0);
        // (0.48 - 0.12) / (0.84 - 0.12) = 0.5. Before the start the result stays 0 and after the
        // end 1. An inner curve is applied to the mapped position, so 0.8 in 0.6 to 1.0 gives
        // ease-out at 0.5.
        QVERIFY(std::abs(c.transform(0.48) - 0.5) < 1e-9);
        QCOMPARE(c.transform(0.84), 1.0);
        QCOMPARE(c.transform(0.9), 1.0);
        const Curve eased = Curve::interval(0.6, 1.0, Curve::easeOut());
        QVERIFY(std::abs(eased.transform(0.8) - Curve::easeOut().transform(0.5)) < 1e-9);
    }

    void valueAtChosenTimes_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("linear") << 0;
        QTest::newRow("ease-out") << 1;
        QTest::newRow("ease-out cubic") << 2;
        QTest::newRow("ease-in-out cubic") << 3;
        QTest::newRow("ease-out-back") << 4;
    }
    void valueAtChosenTimes()
    {
        QFETCH(int, which);
        // This array starts with the linear curve, so its numbering differs from the one in
        // curvesFollowTheirBezier().
        const Curve curves[] = {Curve::linear(), Curve::easeOut(), Curve::easeOutCubic(), Curve::easeInOutCubic(),
                                Curve::easeOutBack()};
        FakeClock clock;
        QObject owner;
        AnimationController c(&owner, 400);
        c.forward();
        QCOMPARE(c.status(), Status::forward);
        for (int t : {50, 100, 130, 250, 399}) {
            // The list holds times since the start, so each step is the difference from the
            // clock's present reading. This relies on the fake clock starting at 0.
            clock.advance(t - clock.monotonicMs());
            QCOMPARE(c.value(), t / 400.0);
            QVERIFY(std::abs(c.curved(curves[which]) - curves[which].transform(t / 400.0)) < 1e-12);
        }
        clock.advance(1);
        QCOMPARE(c.value(), 1.0);
        // At 400 ms the value is already 1, but the status changes only when a frame is handled.
        // After that the ticker has nothing left to run.
        clock.advance(FrameTicker::kFrameMs);
        QCOMPARE(c.status(), Status::completed);
        QVERIFY(!FrameTicker::instance().isActive());
    }

    void completedVersusCancelled()
    {
        FakeClock clock;
        QObject owner;
        AnimationController c(&owner, 200);
        QList<End> ends;
        QList<Status> statuses;
        connect(&c, &AnimationController::ended, this, [&](End e) { ends << e; });
        connect(&c, &AnimationController::statusChanged, this, [&](Status s) { statuses << s; });

        c.forward();
        clock.advance(500);
        QCOMPARE(ends, QList<End>{End::completed});
        QCOMPARE(statuses, (QList<Status>{Status::forward, Status::completed}));

        c.reverse();
        // 50 of 200 ms back from 1 gives 0.75. stop() reports a cancelled end and leaves the value
        // there, however much time passes afterwards.
        clock.advance(50);
        c.stop();
        QCOMPARE(ends, (QList<End>{End::completed, End::cancelled}));
        QCOMPARE(c.value(), 0.75);
        clock.advance(500);
        QCOMPARE(c.value(), 0.75);

        // A new run interrupts the old one: cancelled, then the new one completes.
        c.forward();
        clock.advance(10);
        // Turning round in mid-run first ends the forward run as cancelled. The way back then ends
        // as completed although its status is dismissed: End tells whether a run got to its goal,
        // Status at which side it rests.
        c.reverse();
        clock.advance(1000);
        QCOMPARE(ends, (QList<End>{End::completed, End::cancelled, End::cancelled, End::completed}));
        QCOMPARE(c.status(), Status::dismissed);
        QCOMPARE(c.value(), 0.0);
    }

    void partialRunTakesPartOfTheDuration()
    {
        FakeClock clock;
        QObject owner;
        AnimationController c(&owner, 400);
        c.setValue(0.5);
        bool done = false;
        connect(&c, &AnimationController::ended, this, [&] { done = true; });
        c.forward();
        // Half the way is left, so the run takes 0.5 * 400 = 200 ms. At 199 it must not have
        // ended, and a frame later it must.
        clock.advance(199);
        QVERIFY(!done);
        clock.advance(FrameTicker::kFrameMs);
        QVERIFY(done);
    }

    void repeatWithReverse()
    {
        FakeClock clock;
        QObject owner;
        AnimationController c(&owner, 1700);
        c.repeat(true);
        clock.advance(850);
        QCOMPARE(c.value(), 0.5);
        clock.advance(850);
        QCOMPARE(c.value(), 1.0);
        // One way takes 1700 ms, a full round 3400. At 2125 the run is 425 ms into the way back: 1
        // - 425 / 1700 = 0.75. At 3400 it is back at 0, and 170 ms later at 0.1 and rising again.
        clock.advance(425);
        QCOMPARE(c.value(), 0.75);
        clock.advance(1275);
        QCOMPARE(c.value(), 0.0);
        clock.advance(170);
        QCOMPARE(c.value(), 0.1);
        QVERIFY(c.isAnimating());
        QCOMPARE(c.status(), Status::forward);
        bool cancelled = false;
        connect(&c, &AnimationController::ended, this, [&](End e) { cancelled = e == End::cancelled; });
        c.stop();
        QVERIFY(cancelled);
        QVERIFY(!FrameTicker::instance().isActive());
    }

    void repeatWithoutReverseWraps()
    {
        FakeClock clock;
        QObject owner;
        AnimationController c(&owner, 1000);
        c.repeat();
        clock.advance(1250);
        // Without the way back the value starts over at 0 after each 1000 ms, so 1250 ms gives
        // 0.25.
        QCOMPARE(c.value(), 0.25);
    }

    void reduceMotionJumpsUnlessAlwaysRun()
    {
        FakeClock clock;
        QWidget root;
        MediaScope::attach(&root)->setReduceMotion(true);
        QWidget child(&root);

        int repaints = 0;
        // Reduced motion is set on the root and read through the child. The new target is there at
        // once, and the callback runs once for the jump, so the owner still repaints.
        Tweened<double> jumpy(&child, 0.0, 0, Curve::easeOut(), [&] { ++repaints; });
        jumpy.setTarget(10.0);
        QCOMPARE(jumpy.value(), 10.0);
        QVERIFY(!jumpy.isAnimating());
        QCOMPARE(repaints, 1);

        Tweened<double> reduced(&child, 0.0, 70, Curve::easeOut());
        reduced.setTarget(10.0);
        QCOMPARE(reduced.value(), 10.0);

        Tweened<QColor> press(&child, QColor(Qt::black), 70, Curve::linear());
        press.setAlwaysRun(true);
        press.setTarget(QColor(Qt::white));
        QVERIFY(press.isAnimating());
        clock.advance(35);
        // At 35 of 70 ms each channel is halfway between 0 and 255, which is 127.5 and rounds to
        // 128. The run happens despite reduced motion because of setAlwaysRun().
        QCOMPARE(press.value(), QColor(128, 128, 128));
        clock.advance(35 + FrameTicker::kFrameMs);
        QCOMPARE(press.value(), QColor(Qt::white));
        QVERIFY(!press.isAnimating());

        AnimationController repeating(&child, 500);
        repeating.repeat(true);
        QVERIFY(!repeating.isAnimating());
    }

    void tweenRetargetsFromCurrentValue()
    {
        FakeClock clock;
        QObject owner;
        Tweened<double> t(&owner, 0.0, 100);
        t.setTarget(100.0);
        clock.advance(50);
        QCOMPARE(t.value(), 50.0);
        // A new target starts from the value shown, 50, and takes the full 100 ms again: after 50
        // ms it is halfway from 50 to 0, at 25. A further 60 ms passes the end.
        t.setTarget(0.0);
        clock.advance(50);
        QCOMPARE(t.value(), 25.0);
        clock.advance(60);
        QCOMPARE(t.value(), 0.0);
    }

    void reverseCurveKeptForTheWholeRun()
    {
        FakeClock clock;
        QObject owner;
        AnimationController c(&owner, 480, 260);
        c.forward();
        clock.advance(240);
        QCOMPARE(c.curved(Curve::easeOutBack(), Curve::easeOutCubic()), Curve::easeOutBack().transform(0.5));
        // 240 + 300 is past the 480 ms of the forward run, so it has completed before turning
        // back. The way back has its own 260 ms, so 130 ms is its middle, where the second curve
        // must be in use instead of the first.
        clock.advance(300);
        c.reverse();
        clock.advance(130);
        QCOMPARE(c.curved(Curve::easeOutBack(), Curve::easeOutCubic()), Curve::easeOutCubic().transform(0.5));
    }

    void tickerStopsWhenIdle()
    {
        FakeClock clock;
        QObject owner;
        QVERIFY(!FrameTicker::instance().isActive());
        {
            // The controller is destroyed in mid-run by the end of this block. It has to leave the
            // ticker then, or the ticker would keep a timer and a pointer to an object that is
            // gone.
            AnimationController c(&owner, 100);
            c.forward();
            QVERIFY(FrameTicker::instance().isActive());
        }
        QVERIFY(!FrameTicker::instance().isActive());
        QCOMPARE(clock.pendingTimers(), 0);
    }

    // Slow motions that ask for fewer frames step together on their own
    // grid, and the ticker slows down while only they run.
    void slowMotionsShareFewerFrames()
    {
        FakeClock clock;
        QObject owner;
        AnimationController a(&owner, 2600);
        AnimationController b(&owner, 2600);
        a.setFrameInterval(66);
        b.setFrameInterval(66);
        QList<qint64> stepsA;
        QList<qint64> stepsB;
        connect(&a, &AnimationController::valueChanged, &owner, [&] { stepsA << clock.monotonicMs(); });
        connect(&b, &AnimationController::valueChanged, &owner, [&] { stepsB << clock.monotonicMs(); });
        a.repeat(true);
        clock.advance(20);
        b.repeat(true);
        QCOMPARE(FrameTicker::instance().intervalMs(), 66);
        clock.advance(660);
        // b starts 20 ms after a but must step at the same moments, so its times equal the tail of
        // a's. 660 / 66 = 10 steps are expected, give or take one for where the grid falls.
        QCOMPARE(stepsB, stepsA.mid(stepsA.size() - stepsB.size()));
        QVERIFY2(stepsA.size() >= 9 && stepsA.size() <= 11, qPrintable(QString::number(stepsA.size())));

        // A press runs on every frame meanwhile; the slow ones keep their pace.
        AnimationController press(&owner, 70);
        press.forward();
        // The ticker runs as fast as its most demanding motion. 66 * 3 ms is time for about three
        // slow steps and for the whole 70 ms press; once the press has ended the interval must go
        // back to 66.
        QCOMPARE(FrameTicker::instance().intervalMs(), FrameTicker::kFrameMs);
        const qsizetype before = stepsA.size();
        clock.advance(66 * 3);
        QVERIFY(press.isCompleted());
        QVERIFY2(stepsA.size() - before >= 2 && stepsA.size() - before <= 4,
                 qPrintable(QString::number(stepsA.size() - before)));
        QCOMPARE(FrameTicker::instance().intervalMs(), 66);
    }
};

PELLORIA_TEST(TestMotion)

}  // namespace tst_motion

#include "tst_motion.moc"
