#include "base/early_value.h"
#include "test_runner.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>

namespace tst_early_value {

class TestEarlyValue : public QObject
{
    Q_OBJECT

private slots:
    // A pool that has not reached the work yet: take() makes the value on
    // the spot, and the pool then leaves it alone.
    void takenBeforeThePoolStartsIt()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        QSemaphore gate;
        pool.start([&gate] { gate.acquire(); });  // holds the only thread

        std::atomic<int> makings = 0;
        Qt::HANDLE madeOn = nullptr;
        EarlyValue<int> value(
            [&] {
                ++makings;
                madeOn = QThread::currentThreadId();
                return 42;
            },
            &pool);
        QVERIFY(!value.isEmpty());
        QCOMPARE(value.take(), 42);
        QVERIFY(value.isEmpty());
        QCOMPARE(madeOn, QThread::currentThreadId());

        gate.release();
        pool.waitForDone();
        QCOMPARE(makings.load(), 1);
    }

    // Under way on the pool: take() waits for that making, not a second one.
    void takenWhileThePoolMakesIt()
    {
        QThreadPool pool;
        QSemaphore started;
        QSemaphore finish;
        std::atomic<int> makings = 0;
        Qt::HANDLE madeOn = nullptr;
        EarlyValue<QString> value(
            [&] {
                ++makings;
                madeOn = QThread::currentThreadId();
                started.release();
                finish.acquire();
                return QStringLiteral("made");
            },
            &pool);
        started.acquire();
        finish.release();
        QCOMPARE(value.take(), QStringLiteral("made"));
        QCOMPARE(makings.load(), 1);
        QVERIFY(madeOn != QThread::currentThreadId());
        pool.waitForDone();
    }

    // Dropped untaken before the pool reached it (a widget rebuilt for
    // another size, say): the pool skips the work.
    void droppedBeforeThePoolStartsIt()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        QSemaphore gate;
        pool.start([&gate] { gate.acquire(); });  // holds the only thread
        std::atomic<int> makings = 0;
        {
            EarlyValue<int> value([&] { return ++makings; }, &pool);
            EarlyValue<int> replaced([&] { return ++makings; }, &pool);
            replaced = EarlyValue<int>();  // what a new making put in its place drops
        }
        gate.release();
        pool.waitForDone();
        QCOMPARE(makings.load(), 0);
    }

    // Dropped untaken while the pool makes it: the making finishes with no
    // one to take it.
    void droppedWhileThePoolMakesIt()
    {
        QThreadPool pool;
        QSemaphore started;
        QSemaphore finish;
        std::atomic<int> makings = 0;
        {
            EarlyValue<int> value(
                [&] {
                    started.release();
                    finish.acquire();
                    return ++makings;
                },
                &pool);
            started.acquire();
        }
        finish.release();
        pool.waitForDone();
        QCOMPARE(makings.load(), 1);
    }
};

PELLORIA_GUILESS_TEST(TestEarlyValue)

}  // namespace tst_early_value

#include "tst_early_value.moc"
