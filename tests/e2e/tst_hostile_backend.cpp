// The application in its window against a backend that misbehaves: a PIN
// status the reply does not plainly give leaves a signed-in family on its
// home and the gate asking for the PIN it has (never the page that sets a
// new one), and a window closed while the server holds its answers leaves
// nothing behind.
#include "app_fixture.h"
#include "task_outcome.h"
#include "toast_log.h"

#include "app/app_state_binding.h"
#include "app/router.h"
#include "app/vellowen_app.h"
#include "data/sync_channel.h"
#include "main.h"
#include "screens/gate/gate_screen.h"
#include "test_runner.h"
#include "ui/media_scope.h"
#include "ui/routes.h"
#include "widgets/kid_button.h"
#include "widgets/pin_pad.h"
#include "window_composition.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <algorithm>

#include <functional>
#include <memory>

namespace tst_hostile_backend {

namespace {

int hostileRunningReplies(const Api &api)
{
    const QList<QNetworkReply *> replies = api.client()->findChildren<QNetworkReply *>();
    return int(std::count_if(replies.cbegin(), replies.cend(), [](const QNetworkReply *r) { return r->isRunning(); }));
}

// The root window of one application on its fixture.
struct HostileWindow
{
    explicit HostileWindow(AppFixture &fixture, const QString &location, QSize size)
        : app(fixture)
        , root(std::make_unique<VellowenApp>(bindAppState(fixture.state.get()), location))
    {
        root->resize(size);
        root->show();
    }

    // Frame steps on the clock, hearing the backend in between, until done()
    // holds (at most limitMs of the clock).
    bool runUntil(const std::function<bool()> &done, int limitMs = 8000)
    {
        for (int t = 0; t <= limitMs; t += 16) {
            if (done())
                return true;
            app.clock->advance(16);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return QTest::qWaitFor(done, 2000);
    }

    // Frame steps on the clock for ms, hearing the backend in between.
    void advance(int ms)
    {
        for (int t = 0; t < ms; t += 16) {
            app.clock->advance(16);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    [[nodiscard]] QString path() const { return root->router()->currentPath(); }
    template<class S>
    [[nodiscard]] S *screen() const
    {
        return qobject_cast<S *>(root->router()->currentScreen());
    }

    AppFixture &app;
    std::unique_ptr<VellowenApp> root;
    ToastLog toasts{[this]() -> QWidget * { return root.get(); }};
};

}  // namespace

class TestHostileBackend : public QObject
{
    Q_OBJECT

private slots:
    void init() { MediaScope::setPlatformReduceMotion(true); }

    void unreadablePinStatusKeepsTheHome_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QSize>("size");
        const QByteArray json = "application/json";
        const QSize tablet(1280, 800);
        QTest::newRow("empty body") << QByteArray() << json << tablet;
        QTest::newRow("{}") << QByteArray("{}") << json << tablet;
        QTest::newRow("null") << QByteArray("null") << json << tablet;
        QTest::newRow("a string") << QByteArray(R"("hasPin")") << json << tablet;
        QTest::newRow("hasPin yes") << QByteArray(R"({"hasPin":"yes"})") << json << tablet;
        QTest::newRow("HTML, smallest window")
            << QByteArray("<!DOCTYPE html><html><body>请先登录无线网络</body></html>")
            << QByteArray("text/html; charset=utf-8") << QSize(960, 640);
    }

    // The family starts again while every PIN-status reply is unreadable:
    // its home comes up, a full refresh keeps it there, and the parent's
    // entry asks for the PIN the family has, which still opens the area.
    void unreadablePinStatusKeepsTheHome()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QSize, size);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        AppFixture app({.signedIn = true});
        FakeBackend &server = app.family->server();
        server.on("GET", QStringLiteral("/parent-pin/status"), FakeReply::raw(body, 200, contentType));
        QVERIFY(app.restart());
        QCOMPARE(app.state->hasPin(), std::nullopt);

        HostileWindow window(app, QString(Routes::childHome), size);
        QVERIFY(window.runUntil([&] { return window.path() == QString(Routes::childHome); }));
        QVERIFY(runTask(app.state->refreshAll()).ok());
        window.advance(600);
        QCOMPARE(window.path(), QString(Routes::childHome));
        QCOMPARE(app.state->hasPin(), std::nullopt);

        // The parent's entry: the gate asks the server again, in vain, says
        // it needs the server, and offers the keypad, not the set-up.
        const auto asked = server.requestsTo("GET", QStringLiteral("/parent-pin/status")).size();
        window.root->router()->go(QString(Routes::parentOverview));
        QVERIFY(window.runUntil([&] { return window.screen<GateScreen>() != nullptr; }));
        GateScreen *gate = window.screen<GateScreen>();
        QVERIFY(window.runUntil([&] {
            return server.requestsTo("GET", QStringLiteral("/parent-pin/status")).size() > asked
                   && window.toasts.contains(QStringLiteral("需要联网才能进入家长模式"));
        }));
        window.advance(400);
        QVERIFY(!gate->noPinView());
        QVERIFY(!gate->setupButton()->isVisible());
        QVERIFY(gate->pad()->isVisible());
        QCOMPARE(app.state->hasPin(), std::nullopt);
        QVERIFY_COMPOSED(window.root.get(), QStringLiteral("hostile.gate.unreadable-pin-status.") + tag);

        for (const QChar digit : *app.controls->pin)
            gate->digit(QString(digit));
        QVERIFY(window.runUntil([&] { return window.path() == QString(Routes::parentOverview); }));
        QVERIFY(app.state->parentAccess());
    }

    // The window closes and the application quits while the server holds
    // its answers: the gate's PIN status, a reload of the books the live
    // channel asked for, the home's activity report. As it quits they are
    // given up, what awaited them runs to its end, nothing more is sent, and
    // everything goes in the application's order (the sanitizer build checks
    // that nothing is left at exit).
    void closingWithRequestsInFlight()
    {
        AppFixture app({.signedIn = true});
        QVERIFY(app.controls->waitForAuthenticated(1));
        FakeBackend &server = app.family->server();
        for (const QString &path : {QStringLiteral("/parent-pin/status"), QStringLiteral("/children/c1/books"),
                                    QStringLiteral("/devices/me/state")})
            server.setErrorForPath(path, FakeReply::json(QJsonObject()).held());

        auto window = std::make_unique<HostileWindow>(app, QString(Routes::childHome), QSize(1280, 800));
        QVERIFY(window->runUntil([&] { return window->path() == QString(Routes::childHome); }));
        window->root->router()->go(QString(Routes::parentOverview));
        app.controls->pushEvent(QJsonObject{{QStringLiteral("type"), QStringLiteral("books")}});
        QVERIFY(window->runUntil([&] { return server.heldCount() >= 3; }));
        QVERIFY(hostileRunningReplies(*app.api) >= 3);
        const SyncChannel *channel = app.state->syncChannel();
        QVERIFY(channel && channel->authenticated());

        appQuit(app.state.get(), app.api.get());
        QCOMPARE(hostileRunningReplies(*app.api), 0);
        QVERIFY(!app.state->syncChannel());
        QTRY_COMPARE(server.wsClientCount(), 0);
        const qsizetype sent = server.requests().size();
        const TaskOutcome late = runTask(app.state->refreshBooks());
        QVERIFY2(late.error && late.error->status() == 0, qPrintable(late.describe()));
        QCOMPARE(server.requests().size(), sent);

        // Then, as the application ends: the window goes, then the client
        // and the state (children of the application object, in that order).
        window.reset();
        app.api.reset();
        app.state.reset();
    }
};

PELLORIA_TEST(TestHostileBackend)

}  // namespace tst_hostile_backend

#include "tst_hostile_backend.moc"
