#include "test_runner.h"

#include <QObject>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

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
};

PELLORIA_GUILESS_TEST(TestSanitizerHandoffs)

}  // namespace tst_sanitizer_handoffs

#include "tst_sanitizer_handoffs.moc"
