/*
 * Drives the root window, VellowenApp, through its AppBinding and checks what comes out: the
 * router's current path, the calls made on the state and the activities reported. Most tests bind
 * the window to a Recorder, whose callbacks log each call, and push lifecycle changes, commands
 * and notifications in by hand. One test binds a real AppState to a fake backend and counts the
 * draft writes that arrive there. Time is a fake clock moved by the test, so pauses and retry
 * delays cost no real waiting.
 */
#include "fake_book_server.h"
#include "fake_clock.h"
#include "fake_family_backend.h"
#include "fake_platform.h"
#include "task_outcome.h"

#include "app/app_state_binding.h"
#include "app/router.h"
#include "app/vellowen_app.h"
#include "data/app_state.h"
#include "test_runner.h"
#include "ui/media_scope.h"
#include "ui/root_scope.h"
#include "ui/routes.h"

#include <QTest>

namespace tst_vellowen_app {

using Lifecycle = VellowenApp::Lifecycle;

namespace {

// The state and services the root talks to, recorded.
struct Recorder : QObject
{
    // Signed in with a PIN and a child, so the child pages open without a redirect. Tests then
    // change single fields to provoke one.
    RedirectView view{.signedIn = true, .hasPin = true, .hasChildren = true};
    bool resumed = true;
    // Kept in call order and compared as whole lists, so a reordered call fails a test too. Tests
    // clear it once the app is set up, to drop whatever start and navigation logged.
    QStringList calls;
    QStringList activities;
    // Filled in when the root registers its callbacks. Calling an empty std::function throws,
    // which is why tests verify these before use.
    std::function<void()> notify;
    std::function<void(const QString &)> command;

    // The lambdas capture this, so the Recorder has to outlive the app. Each test declares it
    // first, and locals are destroyed in reverse order.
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
                    // Closing also clears the flag, so the router's next look at the view finds
                    // the access gone, as it would with a real state.
                    calls << "closeParentAccess";
                    view.parentAccessOpen = false;
                },
        };
        b.onNotified = [this](QObject *, std::function<void()> fn) { notify = std::move(fn); };
        b.onCommand = [this](QObject *, std::function<void(const QString &)> fn) { command = std::move(fn); };
        // Stored as a flag and left out of calls, so the expected call lists need not mention it.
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

// QtTest runs a test once for each row that the function of the same name ending in _data adds.
// Every run builds its own app and state.
class TestVellowenApp : public QObject
{
    Q_OBJECT
private slots:
    void resumeAfterLongPauseClosesParentAccess_data()
    {
        // The limit is exclusive: exactly 300 s keeps the parent page, one second more closes it.
        // Without open access there is nothing to close, so the child stays on the same page even
        // after 301 s.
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
        // All three belong to paused; inactive alone logs nothing, as the next test shows.
        QCOMPARE(state.calls, (QStringList{"stopNarrator", "stopPageNarrator", "save"}));
        QVERIFY(!state.resumed);
        state.calls.clear();
        // The clock counts in milliseconds, so the 301 s row advances it by 301000.
        clock.advance(qint64(awaySeconds) * 1000);
        app.lifecycleChanged(Lifecycle::resumed);
        QVERIFY(state.resumed);
        QCOMPARE(app.router()->currentPath(), path);
        // Order matters here: the draft retry and the login check come first, then access is
        // closed if the pause was too long, and listeners are notified last, when the state is
        // settled.
        QStringList expected{"retryDraftSync", "checkLogin"};
        if (access && awaySeconds > 300)
            expected << "closeParentAccess";
        expected << "notify";
        QCOMPARE(state.calls, expected);
    }

    // With no pause recorded there is no time to measure from, so this resume skips the retry, the
    // login check and the notification.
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
        // The same inactive and resumed pair that logged nothing above now does the full resume
        // work, because the earlier pause time is kept.
        QCOMPARE(state.calls, (QStringList{"retryDraftSync", "checkLogin", "notify"}));
    }

    // The real binding on a signed-in state: a draft write that failed is
    // retried 5 s later while the window merely lost the focus, and on the
    // return of a minimised window (which retries nothing while it is away).
    void realBindingRetriesDraftWritesOnResume()
    {
        FakeClock clock;
        FakeFamilyBackend backend;
        backend.addChild(QStringLiteral("c1"), QStringLiteral("小米"));
        FakeBookServer books(backend);
        books.addDraft(QStringLiteral("c1"), QStringLiteral("d1"), 1, 0);
        const QString resumePath = QStringLiteral("/drafts/d1/resume");
        FakePlatform platform;
        // Each object here relies on ones declared above it. Reverse destruction takes the window
        // down before the state it is bound to, and the state before its Api.
        Api api(backend.baseUrl());
        AppState state(ReleaseConfig::defaults(), &api);
        QVERIFY(runTask(state.load()).ok());
        const TaskOutcome login = runTask(state.loginWithCode(backend.phone, backend.smsCode));
        QVERIFY2(login.ok(), qPrintable(login.describe()));
        BookPtr draft = state.bookById(QStringLiteral("d1"));
        QVERIFY(draft);

        // A page that loads nothing of its own, so that only the retries write.
        VellowenApp app(bindAppState(&state), QString(Routes::about));
        app.resize(900, 700);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QCoreApplication::processEvents();  // the window watch starts after the first show
        // Counts every PUT that reached the server, including those answered with 503.
        auto writes = [&] { return int(backend.server().requestsTo("PUT", resumePath).size()); };
        // True once no sync is running, whether it succeeded or failed; the dirty flag tells
        // which.
        auto settled = [&] { return QTest::qWaitFor([&] { return !state.isSyncingDraft(QStringLiteral("d1")); }); };

        // Offline while the window loses the focus: still in the foreground.
        backend.server().setErrorForPath(resumePath, 503);
        draft->draftStep = DraftStep::ideas;
        state.persistDraft(draft);
        QVERIFY(settled());
        QVERIFY(draft->draftSyncDirty);
        // Emitting the signal by hand informs its listeners only; the application state that Qt
        // itself holds does not change.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QVERIFY(state.appResumed());
        // The server has to recover before the clock moves, or the retry would fail as well and
        // leave the draft dirty.
        backend.server().clearErrorForPath(resumePath);
        clock.advance(DraftSync::kRetryDelayMs);
        QVERIFY(QTest::qWaitFor([&] { return !draft->draftSyncDirty; }));
        // One failed write plus one retry.
        QCOMPARE(writes(), 2);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);

        // Minimised: the 5 s retry waits for the window to come back.
        backend.server().setErrorForPath(resumePath, 503);
        draft->draftTitles = {QStringLiteral("小兔的船")};
        state.persistDraft(draft);
        QVERIFY(settled());
        // Exactly one more than before, so becoming active again did not send a write of its own.
        QCOMPARE(writes(), 3);
        app.showMinimized();
        QVERIFY(!state.appResumed());
        backend.server().clearErrorForPath(resumePath);
        clock.advance(DraftSync::kRetryDelayMs);
        // Gives a retry that fell due a turn of the event loop, so the unchanged count means it
        // was held back.
        QCoreApplication::processEvents();
        QCOMPARE(writes(), 3);
        QVERIFY(draft->draftSyncDirty);
        app.showNormal();
        // The clock is not moved again: the return of the window is what lets the write go.
        QVERIFY(state.appResumed());
        QVERIFY(QTest::qWaitFor([&] { return !draft->draftSyncDirty; }));
        QCOMPARE(writes(), 4);
        // Of the four writes, two were refused with 503 and two accepted.
        QCOMPARE(draft->draftSyncRevision, std::optional<int>(2));
    }

    // Rest takes effect from child and story pages, where it also stops the narrator; on the
    // parent page and the gate it changes nothing.
    void commands_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("stopsNarrator");
        QTest::newRow("rest on the shelf") << "/child/shelf"
                                           << "rest"
                                           << "/child/rest" << true;
        QTest::newRow("rest on a story") << "/story/d1"
                                         << "rest"
                                         << "/child/rest" << true;
        QTest::newRow("rest on parent settings") << "/parent/settings"
                                                 << "rest"
                                                 << "/parent/settings" << false;
        QTest::newRow("rest on the gate") << "/gate"
                                          << "rest"
                                          << "/gate" << false;
        QTest::newRow("signout on a parent page") << "/parent/settings"
                                                  << "signout"
                                                  << "/onboarding/login" << false;
        QTest::newRow("unknown command") << "/child/home"
                                         << "dance"
                                         << "/child/home" << false;
    }
    void commands()
    {
        QFETCH(QString, from);
        QFETCH(QString, command);
        QFETCH(QString, to);
        QFETCH(bool, stopsNarrator);
        Recorder state;
        VellowenApp app(state.binding(), "/child/home");
        // Without open access the router would not stay on the parent page that some rows start
        // from.
        state.view.parentAccessOpen = true;
        app.router()->go(from);
        // Rows that expect no move would prove nothing if the start page had not been reached.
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
        QTest::newRow("reader") << "/books/b1/read"
                                << "reading";
        QTest::newRow("listen") << "/child/listen"
                                << "reading";
        QTest::newRow("finish") << "/books/b1/done"
                                << "home";
        QTest::newRow("shelf") << "/child/shelf"
                               << "shelf";
        QTest::newRow("collection") << "/child/collection"
                                    << "collection";
        QTest::newRow("rest") << "/child/rest"
                              << "rest";
        QTest::newRow("home") << "/child/home"
                              << "home";
        QTest::newRow("gate") << "/gate"
                              << "parent";
        QTest::newRow("parent") << "/parent/works"
                                << "parent";
        QTest::newRow("login") << "/onboarding/login"
                               << "idle";
        // A story page has no activity here.
        QTest::newRow("story") << "/story/d1"
                               << "";
    }
    void activities()
    {
        QFETCH(QString, path);
        QFETCH(QString, activity);
        // A missing value becomes an empty string, to match the empty cell of the story row.
        QCOMPARE(VellowenApp::activityFor(path).value_or(QString()), activity);
    }

    void navigationReportsActivityAndNotificationsRedirect()
    {
        Recorder state;
        VellowenApp app(state.binding(), "/child/home");
        QCOMPARE(app.router()->currentPath(), QStringLiteral("/child/home"));
        app.router()->go("/story/d1");
        app.router()->go("/child/shelf");
        // The start page reports home, the story adds no entry, and the shelf comes next.
        QCOMPARE(state.activities, (QStringList{"home", "shelf"}));
        state.view.signedIn = false;
        QVERIFY(state.notify);
        // Changing the view moves nothing by itself; the notification makes the router check its
        // redirects again.
        state.notify();
        QCOMPARE(app.router()->currentPath(), QStringLiteral("/onboarding/login"));
        QCOMPARE(state.activities.last(), QStringLiteral("idle"));
    }

    void scopesAboveEveryScreen()
    {
        Recorder state;
        // The scale is static and shared by the whole process, so it is set back to 1.0 below.
        MediaScope::setPlatformTextScale(3.0);
        VellowenApp app(state.binding(), "/child/home");
        app.resize(900, 700);
        QWidget *screen = app.router()->currentScreen();
        QVERIFY(screen);
        QCOMPARE(RootScope::navigatorOf(screen), static_cast<Navigator *>(app.router()));
        // A platform scale of 3.0 is capped at 2.0, while 0.8 passes through and reaches the
        // screen already showing.
        QCOMPARE(MediaScope::of(screen).textScale, 2.0);
        MediaScope::setPlatformTextScale(0.8);
        QCOMPARE(MediaScope::of(screen).textScale, 0.8);
        MediaScope::setPlatformTextScale(1.0);
        QCOMPARE(screen->locale().name(), QStringLiteral("zh_CN"));
    }
};

PELLORIA_TEST(TestVellowenApp)

}  // namespace tst_vellowen_app

#include "tst_vellowen_app.moc"
