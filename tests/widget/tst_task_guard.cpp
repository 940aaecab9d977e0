/*
 * Checks what TaskGuard does with a failing background task: which text reaches the user and in
 * which toast style, what is only logged, and when the busy callback runs. The failures come from
 * coroutines that wait on the project clock and then throw, so each test sets up a FakeClock
 * before it makes one and moves that clock to let the failure out. The presenters are static
 * state, so init() sets them afresh before each test function and data row. Results are read back
 * from the window's overlay host or snack bar queue. The last test follows a BusyFlag through
 * success, failure and a dropped task.
 */
#include "fake_clock.h"

#include "data/api_error.h"
#include "test_runner.h"
#include "ui/busy_flag.h"
#include "ui/kid_toast.h"
#include "ui/overlay_host.h"
#include "ui/snack_bar.h"
#include "ui/task_guard.h"

#include <QTest>

#include <stdexcept>

namespace tst_task_guard {

namespace {

// Stands in for the backend's error type.
struct FakeServerError
{
    int status;
    QString message;
};

// The exception comes as a pointer so that one helper can throw different types: rethrow_exception
// brings back the type the presenters are matched on. A null pointer makes the task end normally
// after the wait.
QCoro::Task<> failAfter(int ms, std::exception_ptr error)
{
    co_await Clock::instance().delay(ms);
    if (error)
        std::rethrow_exception(error);
}

// The flag is a reference, so the caller's bool has to outlive the task. BusyFlag is a local of
// the coroutine: it is set before the first wait and cleared when the locals unwind, by a normal
// end or by the throw.
QCoro::Task<> markedWork(QObject *owner, bool &flag, int ms, bool fail)
{
    BusyFlag busy(owner, flag);
    co_await Clock::instance().delay(ms);
    if (fail)
        throw std::runtime_error("boom");
}

}  // namespace

class TestTaskGuard : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        TaskGuard::clearPresenters();
        // Status 0 stands for no connection here and gets a fixed text; with any other status the
        // error's own message is shown.
        TaskGuard::presentErrors<FakeServerError>([](const FakeServerError &e) {
            return e.status == 0 ? QStringLiteral("网络不太好，稍后再试") : e.message;
        });
    }

    // Every row throws the same message, so the offline row expects a text that the error does not
    // carry. The style travels as an int and is cast back in the test.
    void knownErrorBecomesToastInItsStyle_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("kid, message") << int(ToastStyle::kid) << 409 << QStringLiteral("名字已被占用");
        QTest::newRow("kid, offline") << int(ToastStyle::kid) << 0 << QStringLiteral("网络不太好，稍后再试");
        QTest::newRow("adult") << int(ToastStyle::adult) << 500 << QStringLiteral("名字已被占用");
    }
    void knownErrorBecomesToastInItsStyle()
    {
        QFETCH(int, style);
        QFETCH(int, status);
        QFETCH(QString, expected);
        FakeClock clock;
        QWidget window;
        window.resize(400, 300);
        QList<bool> busy;
        TaskGuard::launch(&window,
                          failAfter(100,
                                    std::make_exception_ptr(FakeServerError{status, QStringLiteral("名字已被占用")})),
                          {.toast = ToastStyle(style), .busy = [&](bool b) { busy << b; }});
        // The busy callback has already run with true when launch() returns, before the clock
        // moves; the false follows only once the task has failed.
        QCOMPARE(busy, QList<bool>{true});
        clock.advance(100);
        QCOMPARE(busy, (QList<bool>{true, false}));
        OverlayHost *host = OverlayHost::of(&window);
        if (ToastStyle(style) == ToastStyle::kid) {
            QCOMPARE(host->entriesOf<KidToast>().size(), 1);
            QCOMPARE(host->entriesOf<KidToast>().at(0)->text(), expected);
        } else {
            // Adult messages go through the snack bar queue, not through a KidToast entry, so each
            // style is read from its own place.
            QCOMPARE(SnackBarQueue::of(&window)->current()->props().text, expected);
        }
    }

    void apiErrorIsKnownWithoutAPresenter_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("offlineHint");
        QTest::addColumn<QString>("expected");
        QTest::newRow("server message") << 409 << true << QStringLiteral("这个名字已经有了");
        QTest::newRow("offline, plain") << 0 << false << QStringLiteral("网络不可用");
        QTest::newRow("offline, hint") << 0 << true << QStringLiteral("网络不太好，稍后再试");
    }
    // With the presenters cleared, the text can only come from TaskGuard's own handling of
    // ApiError. The 409 row sets the offline hint too and must still show the server's message;
    // the hint replaces the text only for status 0.
    void apiErrorIsKnownWithoutAPresenter()
    {
        QFETCH(int, status);
        QFETCH(bool, offlineHint);
        QFETCH(QString, expected);
        TaskGuard::clearPresenters();
        FakeClock clock;
        QWidget window;
        const ApiError error = status == 0 ? ApiError::networkUnavailable()
                                           : ApiError(status, QStringLiteral("这个名字已经有了"));
        TaskGuardOptions options{.toast = ToastStyle::adult};
        if (offlineHint)
            options.whenOffline = QStringLiteral("网络不太好，稍后再试");
        TaskGuard::launch(&window, failAfter(0, std::make_exception_ptr(error)), options);
        clock.flush();
        QCOMPARE(SnackBarQueue::of(&window)->current()->props().text, expected);
    }

    void otherFailuresAreLoggedAndDropped()
    {
        FakeClock clock;
        QWidget window;
        bool ok = true;
        // The expected warning has to be announced before the clock moves, because the failure is
        // logged during advance(). Qt Test also fails the test if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, "Dropped a failure of a background task: boom");
        auto task = TaskGuard::run(&window, failAfter(10, std::make_exception_ptr(std::runtime_error("boom"))));
        clock.advance(10);
        ok = QCoro::waitFor(task);
        QVERIFY(!ok);
        QCOMPARE(OverlayHost::of(&window)->entries().size(), 0);
    }

    // The presenter from init() would show "x" for this error, so the other text proves that the
    // per-call message is asked first.
    void perCallMessageWins()
    {
        FakeClock clock;
        QWidget window;
        TaskGuard::launch(&window, failAfter(0, std::make_exception_ptr(FakeServerError{500, QStringLiteral("x")})),
                          {.message = [](std::exception_ptr) -> std::optional<QString> {
                              return QStringLiteral("保存失败");
                          }});
        clock.flush();
        QCOMPARE(OverlayHost::of(&window)->entriesOf<KidToast>().at(0)->text(), QStringLiteral("保存失败"));
    }

    void goneContextGetsNoToastAndNoBusyCall()
    {
        FakeClock clock;
        auto *window = new QWidget;
        QList<bool> busy;
        TaskGuard::launch(window, failAfter(50, std::make_exception_ptr(FakeServerError{400, QStringLiteral("x")})),
                          {.busy = [&](bool b) { busy << b; }});
        // The window goes while the task is still waiting, so the failure at 50 ms finds no
        // context. The list then keeps only the true from the launch.
        delete window;
        clock.advance(50);  // must not crash or toast
        QCOMPARE(busy, QList<bool>{true});
    }

    // The owner and the flag are declared before the tasks and outlive them, since even the
    // dropped task writes the flag when its 1000 ms are over.
    void busyFlagClearsOnEveryPath()
    {
        FakeClock clock;
        QObject owner;
        bool saving = false;
        auto ok = markedWork(&owner, saving, 20, false);
        QVERIFY(saving);
        clock.advance(20);
        QVERIFY(!saving);

        auto failing = TaskGuard::run(nullptr, markedWork(&owner, saving, 20, true));
        QVERIFY(saving);
        QTest::ignoreMessage(QtWarningMsg, "Dropped a failure of a background task: boom");
        clock.advance(20);
        QVERIFY(!saving);

        // A suspended task that is destroyed clears it too.
        {
            auto dropped = markedWork(&owner, saving, 1000, false);
            QVERIFY(saving);
        }
        QVERIFY(saving);  // the dropped task still runs to its end
        clock.advance(1000);
        QVERIFY(!saving);
    }
};

PELLORIA_TEST(TestTaskGuard)

}  // namespace tst_task_guard

#include "tst_task_guard.moc"
