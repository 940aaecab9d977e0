#include "test_runner.h"

#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <vector>

#ifdef PELLORIA_HAS_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#endif

namespace tst_sanitizer_handoffs {

namespace {
struct Parcel : QObject
{
    int value = 0;
    std::atomic<int> seen{0};
};
}  // namespace

// What the ThreadSanitizer build is told about the ways work crosses threads
// (host/tsan_qt_handoffs.cpp): an ordered hand-off must not be reported. In
// the other builds these pass as plain tests.
class TestSanitizerHandoffs : public QObject
{
    Q_OBJECT
private slots:
    // Qt starts a child process sharing the parent's memory until it runs the
    // program; what the starting thread wrote before it is handed over after.
    void aQueuedCallAfterAChildProcessStarted()
    {
        QThread thread;
        thread.start();
        auto parcel = std::make_unique<Parcel>();
        parcel->value = 42;
        QCOMPARE(QProcess::execute(QStringLiteral("true"), {}), 0);
        parcel->moveToThread(&thread);
        Parcel *target = parcel.get();
        QMetaObject::invokeMethod(
            target, [target] { target->seen = target->value; }, Qt::QueuedConnection);
        QTRY_COMPARE(target->seen.load(), 42);
        thread.quit();
        QVERIFY(thread.wait());
    }

    // The child process's start, as this build makes it, still tells the
    // parent what became of it.
    void aChildProcessThatCannotStartSaysSo()
    {
        QProcess process;
        process.start(QStringLiteral("/nonexistent/pelloria-no-such-program"), {});
        QVERIFY(!process.waitForStarted());
        QCOMPARE(process.error(), QProcess::FailedToStart);
        QCOMPARE(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}), 3);
    }

    // What a thread wrote is read after wait() saw it end.
    void whatAThreadWroteAfterItsEnd()
    {
        auto written = std::make_unique<int>(0);
        int *target = written.get();
        std::unique_ptr<QThread> thread(QThread::create([target] { *target = 7; }));
        thread->start();
        QVERIFY(thread->wait());
        QCOMPARE(*written, 7);
    }

    // A function another thread hands to this one and waits for: the event
    // lets go of it here after the call, and the caller's thread destroys it
    // (its captures read by the call) as it returns.
    void aFunctionHandedHereGoesAfterItsCall()
    {
        Parcel here;
        std::unique_ptr<QThread> thread(QThread::create([&here] {
            const std::vector<int> payload(16, 5);
            QMetaObject::invokeMethod(
                &here, [&here, payload] { here.value = payload.back(); }, Qt::BlockingQueuedConnection);
        }));
        thread->start();
        QTRY_VERIFY(thread->isFinished());
        QVERIFY(thread->wait());
        QCOMPARE(here.value, 5);
    }

    // A wait of ours lets go of the mutex it locked, which the other thread
    // takes before it wakes it.
    void aWaitConditionOfOurs()
    {
        QMutex mutex;
        QWaitCondition woken;
        int value = 0;
        const QMutexLocker locker(&mutex);
        std::unique_ptr<QThread> thread(QThread::create([&] {
            const QMutexLocker inner(&mutex);
            value = 9;
            woken.wakeAll();
        }));
        thread->start();
        while (value == 0)
            woken.wait(&mutex);
        QCOMPARE(value, 9);
        QVERIFY(thread->wait());
    }

#ifdef PELLORIA_HAS_DBUS
    // A bus call from a thread of ours waits inside QtDBus, on a lock QtDBus
    // took itself.
    void aBusCallFromAnotherThread()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
        QString id;
        std::unique_ptr<QThread> thread(QThread::create([&id] {
            const QDBusMessage reply = QDBusConnection::sessionBus().call(
                QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                               QStringLiteral("/org/freedesktop/DBus"),
                                               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
            id = reply.arguments().value(0).toString();
        }));
        thread->start();
        QVERIFY(thread->wait());
        QVERIFY(!id.isEmpty());
    }
#endif
};

PELLORIA_GUILESS_TEST(TestSanitizerHandoffs)

}  // namespace tst_sanitizer_handoffs

#include "tst_sanitizer_handoffs.moc"
