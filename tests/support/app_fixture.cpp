#include "app_fixture.h"

#include "task_outcome.h"

#include <QDebug>

AppFixture::AppFixture()
    : AppFixture(Options{})
{
}

AppFixture::AppFixture(Options options)
    : clock(std::make_unique<FakeClock>(options.start))
    , platform(std::make_unique<FakePlatform>())
{
    if (!options.demonstration) {
        family = std::make_unique<FakeFamilyBackend>();
        controls = std::make_unique<FakeFamilyControls>(*family);
        api = std::make_unique<Api>(family->baseUrl());
    }
    state = std::make_unique<AppState>(options.config, api.get());
    if (options.signedIn && family) {
        family->addChild(QStringLiteral("c1"), QStringLiteral("小米"), QStringLiteral("older"));
        signIn();
    }
}

AppFixture::~AppFixture()
{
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
    if (!family) {
        qWarning("signing in needs a backend (not in demonstration mode)");
        return false;
    }
    if (!m_loaded && !load())
        return false;
    const TaskOutcome outcome = runTask(state->loginWithCode(family->phone, family->smsCode));
    if (!outcome.ok())
        qWarning().noquote() << "signing in:" << outcome.describe();
    return outcome.ok();
}
