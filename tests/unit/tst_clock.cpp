/*
 * Runs a hand-driven clock through one-shot timers, repeating timers, cancelling, coroutine delays
 * and a wait with a time limit, then checks that the real clock fires under the Qt event loop.
 * With the fake clock, callbacks and resumed coroutines run inside advance(), so a test can
 * compare results as soon as that call returns. Tests build their own clock on the stack, and
 * callbacks write into locals captured by reference, so those locals must outlive the timers that
 * use them.
 */
#include "fake_clock.h"
#include "log_capture.h"
#include "test_runner.h"

#include "base/deadline.h"
#include "base/one_shot.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <optional>
#include <stdexcept>

namespace tst_clock {

namespace {

// Ends when `gate` completes; throws instead when asked to.
QCoro::Task<> clockTestAwait(Completion gate, bool fail)
{
    // The gate comes in by value, yet completing the caller's handle resumes this coroutine, so
    // copies of a Completion have to share one state.
    co_await gate;
    if (fail)
        throw std::runtime_error("the disk said no");
}

}  // namespace

class TestClock : public QObject
{
    Q_OBJECT
private slots:
    void timersFireInTimeThenInsertionOrder()
    {
        FakeClock clock;
        QStringList fired;
        clock.singleShot(200, this, [&] { fired << "b200"; });
        clock.singleShot(100, this, [&] { fired << "a100"; });
        // b200 is registered before a100 but must run after it, as due time comes first. Insertion
        // order only settles the tie between b200 and c200. The second step ends exactly at 200,
        // so a timer due at the end of a step belongs to that step.
        clock.singleShot(200, this, [&] { fired << "c200"; });
        clock.advance(150);
        QCOMPARE(fired, QStringList{"a100"});
        clock.advance(50);
        QCOMPARE(fired, (QStringList{"a100", "b200", "c200"}));
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void timerSeesTheTimeItWasDueAt()
    {
        FakeClock clock;
        const QDateTime start = clock.now();
        qint64 seenMs = -1;
        // One jump of 1000 passes the due time of 300. The clock has to stand at 300 while the
        // callback runs and move on to 1000 afterwards.
        clock.singleShot(300, this, [&] { seenMs = start.msecsTo(clock.now()); });
        clock.advance(1000);
        QCOMPARE(seenMs, 300);
        QCOMPARE(start.msecsTo(clock.now()), 1000);
    }

    void contextDestroyedCancels()
    {
        FakeClock clock;
        bool fired = false;
        auto *context = new QObject;
        ClockTimer timer = clock.singleShot(10, context, [&] { fired = true; });
        QVERIFY(timer.isActive());
        delete context;
        QVERIFY(!timer.isActive());
        clock.advance(100);
        QVERIFY(!fired);
    }

    void cancelStopsRepeatingTimer()
    {
        FakeClock clock;
        int ticks = 0;
        ClockTimer timer = clock.repeating(1000, this, [&] { ++ticks; });
        // Ticks fall at 1000, 2000 and 3000. The next would be at 4000, well inside the later
        // advance of 5000, so a count still at 3 proves the cancel.
        clock.advance(3500);
        QCOMPARE(ticks, 3);
        timer.cancel();
        clock.advance(5000);
        QCOMPARE(ticks, 3);
    }

    void timerMayCancelItselfAndStartAnother()
    {
        FakeClock clock;
        QList<qint64> at;
        // Declared before it is assigned so that the callback can capture it by reference and
        // cancel through the handle stored later.
        ClockTimer timer;
        timer = clock.repeating(100, this, [&] {
            at << clock.monotonicMs();
            if (at.size() == 2) {
                timer.cancel();
                // The callback still uses its captures after cancel(), so cancelling must not
                // destroy the running callable. The new timer starts at 200 and is due at 250,
                // within the advance already under way.
                clock.singleShot(50, this, [&] { at << clock.monotonicMs(); });
            }
        });
        clock.advance(1000);
        QCOMPARE(at, (QList<qint64>{100, 200, 250}));
    }

    void awaitableDelayResumesOnAdvance()
    {
        FakeClock clock;
        bool done = false;
        // Clock and flag are parameters, not captures: the lambda object dies at the end of this
        // statement while the coroutine is still suspended, and captures would dangle.
        auto task = [](Clock &c, bool &flag) -> QCoro::Task<> {
            co_await c.delay(5000);
            flag = true;
        }(clock, done);
        clock.advance(4999);
        QVERIFY(!done);
        clock.advance(1);
        QVERIFY(done);
    }

    // A deadline only stops the waiting: the task runs to its end either way,
    // and its failure is logged, not thrown at the one who waited.
    void waitAtMostEndsAtTheTaskOrTheTime_data()
    {
        QTest::addColumn<int>("endsAfterMs");  // -1: never
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("inTime");
        QTest::addColumn<int>("wokenAfterMs");
        QTest::newRow("ended already") << 0 << false << true << 0;
        QTest::newRow("ends in time") << 300 << false << true << 300;
        QTest::newRow("fails in time") << 300 << true << true << 300;
        QTest::newRow("ends late") << 1500 << false << false << 1000;
        QTest::newRow("never ends") << -1 << false << false << 1000;
    }
    void waitAtMostEndsAtTheTaskOrTheTime()
    {
        QFETCH(int, endsAfterMs);
        QFETCH(bool, fails);
        QFETCH(bool, inTime);
        QFETCH(int, wokenAfterMs);
        FakeClock clock;
        LogCapture log;
        Completion gate;
        // Zero completes the gate before the wait begins, so the waiter must be woken with no time
        // passed. A negative value starts no timer at all.
        if (endsAfterMs == 0)
            gate.complete();
        else if (endsAfterMs > 0)
            clock.singleShot(endsAfterMs, this, [gate]() mutable { gate.complete(); });

        const qint64 start = clock.monotonicMs();
        std::optional<bool> result;
        std::optional<qint64> wokenAt;
        QCoro::connect(waitAtMost(clockTestAwait(gate, fails), 1000, "the test's work"), this, [&](bool ended) {
            result = ended;
            wokenAt = clock.monotonicMs();
        });
        // Small steps stop as soon as the waiter is woken. The bound of 2000 lies beyond the limit
        // of 1000, so a wait that never returns fails the next check instead of hanging.
        for (int ms = 0; ms < 2000 && !result; ms += 100)
            clock.advance(100);
        QVERIFY(result);
        QCOMPARE(*result, inTime);
        QCOMPARE(*wokenAt - start, qint64(wokenAfterMs));
        // For the task ending at 1500, the loop stopped at 1000; this step reaches 2000 and lets
        // the gate complete.
        clock.advance(1000);  // a late task still ends
        QCOMPARE(gate.isComplete(), endsAfterMs >= 0);
        QCOMPARE(LogCapture::text().contains(QStringLiteral("the test's work failed: the disk said no")), fails);
        // Work that never ends keeps its frames until it does: end it here.
        gate.complete();
    }

    void systemClockFiresOnEventLoop()
    {
        SystemClock clock;
        bool fired = false;
        clock.singleShot(0, this, [&] { fired = true; });
        QTRY_VERIFY_WITH_TIMEOUT(fired, 5000);
    }
};

PELLORIA_GUILESS_TEST(TestClock)

}  // namespace tst_clock

#include "tst_clock.moc"
