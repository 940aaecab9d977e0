/*
 * Assembles a story visit from the bottom up: clock, platform, application state with a child and
 * a draft, then on request a controller. The constructor runs load and login to their end before
 * it adds the child and the draft. Teardown goes the opposite way, since the upper parts hold
 * pointers to the lower ones.
 */
#include "story_session_fixture.h"

#include "task_outcome.h"

#include <QCoreApplication>

StorySessionFixture::StorySessionFixture(AgeBucket age, bool mini, Time time)
    : clock(time == Time::fake ? std::make_unique<FakeClock>() : nullptr)
    , platform(std::make_unique<FakePlatform>())
    , app(std::make_unique<AppState>(ReleaseConfig::defaults(), nullptr))
{
    runTask(app->load());
    runTask(app->login(QStringLiteral("13800000000")));
    app->addChild(QStringLiteral("小米"), age, QStringLiteral("🐰"));
    draft = app->createDraft(mini);
    // On the system clock the machine's time of day must not send the child
    // to rest.
    if (time == Time::system)
        app->settings().quiet = false;
}

StorySessionFixture::~StorySessionFixture()
{
    if (controller)
        controller->dispose();
    // The controller is gone before runOut() fires the remaining waits, while the application
    // state and platform still exist.
    controller.reset();
    // The controller's waits on the clock end, as the program's clock goes on.
    if (clock)
        clock->runOut();
    app.reset();
    platform.reset();
    clock.reset();
}

// The reference returned is valid only until the next call, which destroys that controller.
StorySessionController &StorySessionFixture::makeController(RecorderPort *microphone)
{
    if (controller)
        controller->dispose();
    controller = std::make_unique<StorySessionController>(app.get(), &backend, draft, &narrator,
                                                          microphone ? microphone : &recorder);
    changes = std::make_unique<QSignalSpy>(controller.get(), &StorySessionController::changed);
    exits.clear();
    // With the controller as context, the connection ends together with it.
    QObject::connect(controller.get(), &StorySessionController::exits, controller.get(),
                     [this](const StoryExit &exit) { exits.append(exit); });
    return *controller;
}

void StorySessionFixture::addPages(int count)
{
    for (int n = 1; n <= count; ++n) {
        StoryPage page;
        page.id = QStringLiteral("p%1").arg(n);
        // Indexes continue after the pages the draft already has: with two present, the next gets
        // 3.
        page.index = int(draft->pages.size()) + 1;
        page.text = QStringLiteral("第%1页。").arg(page.index);
        page.illustration = QStringLiteral("forest");
        draft->pages.append(page);
    }
}

void StorySessionFixture::coachDone()
{
    app->markMicCoachDone();
}

void StorySessionFixture::settle()
{
    // Flushed on both sides of the event loop, since handling posted events may start further
    // zero-delay timers.
    if (clock)
        clock->flush();
    QCoreApplication::processEvents();
    if (clock)
        clock->flush();
}
