/*
 * Prepares listening for tests: the constructor seeds the fake family and registers fake audio
 * players, signIn() swaps in a state that talks to that family, and openSession() asks this state
 * for a session. signIn() must come before the window is opened, because it destroys the state an
 * open window would be bound to. Of the two waits, advanceUntil() moves the fake clock and
 * waitUntil() lets real time pass.
 */
#include "listen_window.h"

#include "task_outcome.h"

#include "core/audio_cache.h"
#include "screens/child/listen_screen.h"

#include <QJsonObject>
#include <QTest>

ListenWindow::ListenWindow()
    : api(std::make_unique<Api>(family.baseUrl()))
{
    family.addChild(QStringLiteral("c1"), QStringLiteral("小米"), QStringLiteral("older"), QStringLiteral("🐼"));
    // toObject() gives a copy, so the changed object is put back; its other keys are kept.
    QJsonObject listen = family.settings.value(QLatin1String("listen")).toObject();
    listen.insert(QStringLiteral("enabled"), true);
    family.settings.insert(QStringLiteral("listen"), listen);
    auto made = std::make_unique<FakeAudioPlayerFactory>();
    // The raw pointer is kept because ownership moves to the registry on the next line; it is
    // valid only while the registry keeps the factory.
    players = made.get();
    app.platform.registry().registerAudioPlayer(std::move(made));
    // The audio cache in this test's folders, on its own network client.
    AudioCache::configureForTests(app.platform.dirs().root() + QStringLiteral("/audio_cache"), nullptr);
}

ListenWindow::~ListenWindow()
{
    // Window and state go while the test's audio cache is still configured. That configuration is
    // set by a static call and would otherwise outlast this object.
    app.root.reset();
    app.state.reset();
    AudioCache::configureForTests(QString(), nullptr);
}

bool ListenWindow::signIn()
{
    app.state = std::make_unique<AppState>(ReleaseConfig::defaults(), api.get());
    const TaskOutcome loaded = runTask(app.state->load());
    if (!loaded.ok()) {
        qWarning() << "load:" << loaded.describe();
        return false;
    }
    const TaskOutcome signedIn = runTask(app.state->loginWithCode(family.phone, family.smsCode));
    if (!signedIn.ok())
        qWarning() << "sign-in:" << signedIn.describe();
    return signedIn.ok();
}

bool ListenWindow::openSession()
{
    TaskOutcome outcome;
    const auto session = runTaskFor(app.state->openListenSession(), &outcome);
    if (!session)
        qWarning() << "listen session:" << outcome.describe();
    return session.has_value();
}

ListenScreen *ListenWindow::screen() const
{
    return app.screenAs<ListenScreen>();
}

FakeAudioPlayer *ListenWindow::player() const
{
    ListenScreen *shown = screen();
    return shown ? qobject_cast<FakeAudioPlayer *>(shown->controller()->player()) : nullptr;
}

bool ListenWindow::advanceUntil(const std::function<bool()> &done, int limitMs, int stepMs)
{
    // done() is checked before each step, so nothing moves if it already holds. With a limit of
    // 100 and steps of 50, t takes 0, 50 and 100: up to three steps, then a last check.
    for (int t = 0; t <= limitMs; t += stepMs) {
        if (done())
            return true;
        app.advance(stepMs, stepMs);
    }
    return done();
}

bool ListenWindow::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    // Replies on the loopback come in real time: the loop spins until they
    // have made done() hold, settling the clock's due timers on each turn.
    const bool reached = QTest::qWaitFor(
        [&] {
            app.settle();
            return done();
        },
        timeoutMs);
    app.settle();
    return reached;
}
