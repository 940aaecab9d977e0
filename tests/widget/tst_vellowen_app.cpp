#include "fake_clock.h"

#include "app/router.h"
#include "app/vellowen_app.h"
#include "ui/media_scope.h"
#include "ui/root_scope.h"

#include <QtTest>

using Lifecycle = VellowenApp::Lifecycle;

namespace {

// The state and services the root talks to, recorded.
struct Recorder : QObject
{
    RedirectView view{.signedIn = true, .hasPin = true, .hasChildren = true};
    bool resumed = true;
    QStringList calls;
    QStringList activities;
    std::function<void()> notify;
    std::function<void(const QString &)> command;

    AppBinding binding()
    {
        AppBinding b;
        b.routes = RouteEnvironment{
            .view = [this] { return view; },
            .listenSession = {},
            .setInChildArea = {},
            .parentAccessOpen = [this] { return view.parentAccessOpen; },
            .closeParentAccess =
                [this] {
                    calls << "closeParentAccess";
                    view.parentAccessOpen = false;
                },
        };
        b.onNotified = [this](QObject *, std::function<void()> fn) { notify = std::move(fn); };
        b.onCommand = [this](QObject *, std::function<void(const QString &)> fn) { command = std::move(fn); };
        b.setAppResumed = [this](bool on) { resumed = on; };
        b.save = [this] { calls << "save"; };
        b.notifyListeners = [this] { calls << "notify"; };
        b.retryDraftSync = [this] { calls << "retryDraftSync"; };
        b.checkLoginOnResume = [this] { calls << "checkLogin"; };
        b.reportActivity = [this](const QString &a) { activities << a; };
        b.stopNarrator = [this] { calls << "stopNarrator"; };
        b.stopPageNarrator = [this] { calls << "stopPageNarrator"; };
        return b;
    }
};

}  // namespace

class TestVellowenApp : public QObject
{
    Q_OBJECT
private slots:
    void resumeAfterLongPauseClosesParentAccess_data()
    {
        QTest::addColumn<int>("awaySeconds");
        QTest::addColumn<bool>("access");
        QTest::addColumn<QString>("path");
        QTest::newRow("300 s keeps access") << 300 << true << "/parent/settings";
        QTest::newRow("301 s closes access") << 301 << true << "/child/home";
        QTest::newRow("301 s without access stays") << 301 << false << "/child/collection";
    }
    void resumeAfterLongPauseClosesParentAccess()
    {
        QFETCH(int, awaySeconds);
        QFETCH(bool, access);
        QFETCH(QString, path);
        FakeClock clock;
        Recorder state;
        VellowenApp app(state.binding(), "/child/home");
        // Opened after start: leaving the parent area closes it again.
        state.view.parentAccessOpen = access;
        app.router()->go(access ? "/parent/settings" : "/child/collection");
        state.calls.clear();

        app.lifecycleChanged(Lifecycle::inactive);
        app.lifecycleChanged(Lifecycle::paused);
        QCOMPARE(state.calls, (QStringList{"stopNarrator", "stopPageNarrator", "save"}));
        QVERIFY(!state.resumed);
        state.calls.clear();
        clock.advance(qint64(awaySeconds) * 1000);
        app.lifecycleChanged(Lifecycle::resumed);
        QVERIFY(state.resumed);
        QCOMPARE(app.router()->currentPath(), path);
        QStringList expected{"retryDraftSync", "checkLogin"};
        if (access && awaySeconds > 300)
            expected << "closeParentAccess";
        expected << "notify";
        QCOMPARE(state.calls, expected);
    }

    void resumeBeforeAnyPauseOnlySetsTheFlag()
    {
        FakeClock clock;
        Recorder state;
        VellowenApp app(state.binding(), "/child/home");
        state.calls.clear();
        app.lifecycleChanged(Lifecycle::inactive);
        QVERIFY(!state.resumed);
        app.lifecycleChanged(Lifecycle::resumed);
        QVERIFY(state.resumed);
        QVERIFY(state.calls.isEmpty());

        // After one pause, every later resume measures from the latest pause.
        app.lifecycleChanged(Lifecycle::paused);
        clock.advance(10'000);
        app.lifecycleChanged(Lifecycle::resumed);
        state.calls.clear();
        app.lifecycleChanged(Lifecycle::inactive);
        app.lifecycleChanged(Lifecycle::resumed);
        QCOMPARE(state.calls, (QStringList{"retryDraftSync", "checkLogin", "notify"}));
    }

    void commands_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("stopsNarrator");
        QTest::newRow("rest on the shelf") << "/child/shelf" << "rest" << "/child/rest" << true;
        QTest::newRow("rest on a story") << "/story/d1" << "rest" << "/child/rest" << true;
        QTest::newRow("rest on parent settings") << "/parent/settings" << "rest" << "/parent/settings" << false;
        QTest::newRow("rest on the gate") << "/gate" << "rest" << "/gate" << false;
        QTest::newRow("signout on a parent page") << "/parent/settings" << "signout" << "/onboarding/login" << false;
        QTest::newRow("unknown command") << "/child/home" << "dance" << "/child/home" << false;
    }
    void commands()
    {
        QFETCH(QString, from);
        QFETCH(QString, command);
        QFETCH(QString, to);
        QFETCH(bool, stopsNarrator);
        Recorder state;
        VellowenApp app(state.binding(), "/child/home");
        state.view.parentAccessOpen = true;
        app.router()->go(from);
        QCOMPARE(app.router()->currentPath(), from);
        state.calls.clear();
        if (command == "signout")
            state.view.signedIn = false;  // the state signs out first
        QVERIFY(state.command);
        state.command(command);
        QCOMPARE(app.router()->currentPath(), to);
        QCOMPARE(state.calls.contains("stopNarrator"), stopsNarrator);
        QVERIFY(!state.calls.contains("stopPageNarrator"));
    }

    void activities_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("activity");  // empty: none reported
        QTest::newRow("reader") << "/books/b1/read" << "reading";
        QTest::newRow("listen") << "/child/listen" << "reading";
        QTest::newRow("finish") << "/books/b1/done" << "home";
        QTest::newRow("shelf") << "/child/shelf" << "shelf";
        QTest::newRow("collection") << "/child/collection" << "collection";
        QTest::newRow("rest") << "/child/rest" << "rest";
        QTest::newRow("home") << "/child/home" << "home";
        QTest::newRow("gate") << "/gate" << "parent";
        QTest::newRow("parent") << "/parent/works" << "parent";
        QTest::newRow("login") << "/onboarding/login" << "idle";
        QTest::newRow("story") << "/story/d1" << "";
    }
    void activities()
    {
        QFETCH(QString, path);
        QFETCH(QString, activity);
        QCOMPARE(VellowenApp::activityFor(path).value_or(QString()), activity);
    }

    void navigationReportsActivityAndNotificationsRedirect()
    {
        Recorder state;
        VellowenApp app(state.binding(), "/child/home");
        QCOMPARE(app.router()->currentPath(), QStringLiteral("/child/home"));
        app.router()->go("/story/d1");
        app.router()->go("/child/shelf");
        QCOMPARE(state.activities, (QStringList{"home", "shelf"}));
        state.view.signedIn = false;
        QVERIFY(state.notify);
        state.notify();
        QCOMPARE(app.router()->currentPath(), QStringLiteral("/onboarding/login"));
        QCOMPARE(state.activities.last(), QStringLiteral("idle"));
    }

    void scopesAboveEveryScreen()
    {
        Recorder state;
        MediaScope::setPlatformTextScale(3.0);
        VellowenApp app(state.binding(), "/child/home");
        app.resize(900, 700);
        QWidget *screen = app.router()->currentScreen();
        QVERIFY(screen);
        QCOMPARE(RootScope::navigatorOf(screen), static_cast<Navigator *>(app.router()));
        QCOMPARE(MediaScope::of(screen).textScale, 2.0);
        MediaScope::setPlatformTextScale(0.8);
        QCOMPARE(MediaScope::of(screen).textScale, 0.8);
        MediaScope::setPlatformTextScale(1.0);
        QCOMPARE(screen->locale().name(), QStringLiteral("zh_CN"));
    }
};

QTEST_MAIN(TestVellowenApp)
#include "tst_vellowen_app.moc"
