#include "fake_clock.h"
#include "test_runner.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace tst_clock {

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
        ClockTimer timer;
        timer = clock.repeating(100, this, [&] {
            at << clock.monotonicMs();
            if (at.size() == 2) {
                timer.cancel();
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
        auto task = [](Clock &c, bool &flag) -> QCoro::Task<> {
            co_await c.delay(5000);
            flag = true;
        }(clock, done);
        clock.advance(4999);
        QVERIFY(!done);
        clock.advance(1);
        QVERIFY(done);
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

} // namespace tst_clock

#include "tst_clock.moc"
