/*
 * Assembles a test's application from parts chosen by the options, signs it in and takes it apart
 * again. The constructor picks the backend and client first, because the state is given the
 * client's raw pointer. Signing in needs a loaded state, tracked by one flag that a restart
 * clears, and a backend, which a second device borrows from the first.
 */
#include "app_fixture.h"

#include "task_outcome.h"

#include "data/sync_channel.h"

#include <QDebug>
#include <QTest>

AppFixture::AppFixture()
    : AppFixture(Options{})
{}

AppFixture::AppFixture(Options options)
    : clock(options.sameFamilyAs ? nullptr : std::make_unique<FakeClock>(options.start))
    , platform(std::make_unique<FakePlatform>())
    , m_config(options.config)
    , m_first(options.sameFamilyAs)
{
    // The first case that holds wins: sameFamilyAs over unreachable, unreachable over
    // demonstration. With demonstration alone api stays null, and so does the client the state
    // gets.
    if (m_first) {
        api = std::make_unique<Api>(m_first->backend()->baseUrl());
    } else if (options.unreachable) {
        api = std::make_unique<Api>(QStringLiteral("http://127.0.0.1:%1").arg(FakeBackend::closedPort()));
    } else if (!options.demonstration) {
        family = std::make_unique<FakeFamilyBackend>();
        controls = std::make_unique<FakeFamilyControls>(*family);
        api = std::make_unique<Api>(family->baseUrl());
    }
    state = std::make_unique<AppState>(m_config, api.get());
    if (options.signedIn && backend()) {
        if (family)
            family->addChild(QStringLiteral("c1"), QStringLiteral("小米"), QStringLiteral("older"));
        signIn();
    }
}

FakeFamilyBackend *AppFixture::backend() const
{
    // Recursive, so a third device made from the second still reaches the first one's backend.
    return m_first ? m_first->backend() : family.get();
}

AppFixture::~AppFixture()
{
    // The state goes before the client it points to, and the controls before the backend they were
    // built on.
    state.reset();
    api.reset();
    controls.reset();
    family.reset();
    platform.reset();
    clock.reset();
}

bool AppFixture::load()
{
    const TaskOutcome outcome = runTask(state->load());
    m_loaded = true;
    if (!outcome.ok())
        qWarning().noquote() << "loading the state:" << outcome.describe();
    return outcome.ok();
}

bool AppFixture::signIn()
{
    FakeFamilyBackend *server = backend();
    if (!server) {
        qWarning("signing in needs a backend (none in demonstration mode or while the network is down)");
        return false;
    }
    if (!m_loaded && !load())
        return false;
    const TaskOutcome outcome = runTask(state->loginWithCode(server->phone, server->smsCode));
    if (!outcome.ok()) {
        qWarning().noquote() << "signing in:" << outcome.describe();
        return false;
    }
    // The live channel opens with the sign-in: its hello and the reload it
    // starts pass before the test goes on.
    const bool settled = QTest::qWaitFor([this] {
        const SyncChannel *channel = state->syncChannel();
        return channel && channel->framesReceived() >= 1 && !state->liveReloadRunning();
    });
    // Running out of time only logs: the login itself succeeded, so the result is still true.
    if (!settled)
        qWarning("signing in: the live channel's hello and its reload did not pass");
    return true;
}

bool AppFixture::restart()
{
    // Emptied first, because assigning the new state directly would construct it while the old one
    // still existed.
    state.reset();
    state = std::make_unique<AppState>(m_config, api.get());
    m_loaded = false;
    return load();
}
