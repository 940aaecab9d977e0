#include "base/early_value.h"
#include "test_runner.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <thread>

namespace tst_early_value {

// A pool whose only thread is held by other work until let go: what is
// started on it meanwhile has not begun.
struct BusyPool
{
    QSemaphore gate;  // outlives the pool, which waits for the held thread
    QThreadPool pool;
    bool held = true;

    BusyPool()
    {
        pool.setMaxThreadCount(1);
        pool.start([this] { gate.acquire(); });
    }
    ~BusyPool()
    {
        if (held)
            gate.release();  // a test that failed before letting go
    }
    void letGo()
    {
        held = false;
        gate.release();
        pool.waitForDone();
    }
};

// A making that counts itself, says when it has begun and ends only when
// let finish.
struct HeldMaking
{
    QSemaphore started;
    QSemaphore finish;
    std::atomic<int> makings = 0;
    std::atomic<Qt::HANDLE> madeOn = nullptr;

    template<typename T>
    std::function<T()> of(T value)
    {
        return [this, value] {
            ++makings;
            madeOn = QThread::currentThreadId();
            started.release();
            finish.acquire();
            return value;
        };
    }
};

class TestEarlyValue : public QObject
{
    Q_OBJECT

private slots:
    // A pool that has not reached the work yet: take() makes the value on
    // the spot, and the pool then leaves it alone.
    void takenBeforeThePoolStartsIt()
    {
        BusyPool busy;
        std::atomic<int> makings = 0;
        Qt::HANDLE madeOn = nullptr;
        EarlyValue<int> value(
            [&] {
                ++makings;
                madeOn = QThread::currentThreadId();
                return 42;
            },
            &busy.pool);
        QVERIFY(!value.isEmpty());
        QCOMPARE(value.take(), 42);
        QVERIFY(value.isEmpty());
        QCOMPARE(madeOn, QThread::currentThreadId());

        busy.letGo();
        QCOMPARE(makings.load(), 1);
    }

    // Under way on the pool: take() waits for that making, not a second one.
    void takenWhileThePoolMakesIt()
    {
        QThreadPool pool;
        HeldMaking held;
        EarlyValue<QString> value(held.of(QStringLiteral("made")), &pool);
        held.started.acquire();
        held.finish.release();
        QCOMPARE(value.take(), QStringLiteral("made"));
        QCOMPARE(held.makings.load(), 1);
        QVERIFY(held.madeOn != QThread::currentThreadId());
        pool.waitForDone();
    }

    // take() on the UI thread while the pool's making ends, round after
    // round, so that most rounds wait for it: the wait is one a thread
    // sanitizer follows, and every round has its own value.
    void takeWaitsWhileTheMakingEnds()
    {
        QThreadPool pool;
        for (int round = 0; round < 50; ++round) {
            HeldMaking held;
            EarlyValue<int> value(held.of(round), &pool);
            held.started.acquire();
            std::thread letGo([&held] { held.finish.release(); });
            const int taken = value.take();
            letGo.join();
            QCOMPARE(taken, round);
            QCOMPARE(held.makings.load(), 1);
        }
        pool.waitForDone();
    }

    // Dropped untaken before the pool reached it (a widget built again for
    // another size, say): the pool skips the work.
    void droppedBeforeThePoolStartsIt()
    {
        BusyPool busy;
        std::atomic<int> makings = 0;
        {
            EarlyValue<int> value([&] { return ++makings; }, &busy.pool);
            EarlyValue<int> replaced([&] { return ++makings; }, &busy.pool);
            replaced = EarlyValue<int>();  // as a new making put in its place
        }
        busy.letGo();
        QCOMPARE(makings.load(), 0);
    }

    // Dropped untaken while the pool makes it: the making finishes with no
    // one to take it.
    void droppedWhileThePoolMakesIt()
    {
        QThreadPool pool;
        HeldMaking held;
        {
            EarlyValue<int> value(held.of(7), &pool);
            held.started.acquire();
        }
        held.finish.release();
        pool.waitForDone();
        QCOMPARE(held.makings.load(), 1);
    }
};

PELLORIA_GUILESS_TEST(TestEarlyValue)

}  // namespace tst_early_value

#include "tst_early_value.moc"
