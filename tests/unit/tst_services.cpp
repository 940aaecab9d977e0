// The story services container: which implementations it binds, that it is
// built once, that the voice follows the theme, and that the root offers it
// and silences both voices on a pause.
#include "app/app_state_binding.h"
#include "app/vellowen_app.h"
#include "data/api.h"
#include "data/app_state.h"
#include "story/fake_narrator.h"
#include "story/fake_recorder.h"
#include "story/fake_story_backend.h"
#include "story/real_services.h"
#include "story/remote_story_backend.h"
#include "story/services.h"
#include "ui/root_scope.h"

#include "fake_audio_player.h"
#include "fake_backend.h"
#include "fake_clock.h"
#include "fake_platform.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QJsonObject>
#include <QTest>

#include <memory>

namespace tst_services {

// Tests that build a Services declare it after its AppState and Api, so C++ destroys it first and
// it never outlives the objects it was given.
class TestServices : public QObject
{
    Q_OBJECT

private:
    // Held only for its lifetime: no test reads it, and each test gets a fresh one.
    std::unique_ptr<FakeClock> m_clock;

private slots:
    void init() { m_clock = std::make_unique<FakeClock>(); }
    void cleanup() { m_clock.reset(); }

    void demonstrationWithoutApi()
    {
        // The null Api is what selects the demonstration implementations.
        AppState state(ReleaseConfig::defaults(), nullptr);
        Services services(&state);
        QVERIFY(services.demonstration());
        // qobject_cast gives null for any other class, so each check pins the concrete type behind
        // the port.
        QVERIFY(qobject_cast<FakeStoryBackend *>(services.backend()));
        QVERIFY(qobject_cast<FakeRecorder *>(services.recorder()));
        QVERIFY(qobject_cast<FakeNarrator *>(services.narrator()));
        QVERIFY(qobject_cast<FakeNarrator *>(services.pageNarrator()));
        // The prompt voice and the page voice must be separate objects, since both can be speaking
        // at once.
        QVERIFY(services.narrator() != services.pageNarrator());
    }

    void remoteWithApiEvenBeforeSignIn()
    {
        Api api(QStringLiteral("https://api.example.com"));
        AppState state(ReleaseConfig::defaults(), &api);
        // Guards the premise: the real implementations below are chosen because an Api exists, not
        // because somebody signed in.
        QVERIFY(!state.signedIn());
        Services services(&state);
        QVERIFY(!services.demonstration());
        QVERIFY(qobject_cast<RemoteStoryBackend *>(services.backend()));
        QVERIFY(qobject_cast<RealRecorder *>(services.recorder()));
        QVERIFY(qobject_cast<AudioNarrator *>(services.narrator()));
        QVERIFY(qobject_cast<AudioNarrator *>(services.pageNarrator()));
        QVERIFY(services.narrator() != services.pageNarrator());
    }

    void bothVoicesFollowTheThemeWithoutANewContainer()
    {
        FakePlatform platform;
        platform.registry().registerAudioPlayer(std::make_unique<FakeAudioPlayerFactory>());
        FakeBackend server;
        // An error reply is enough, because the test reads only the request body and needs no
        // audio back.
        server.on("POST", "/tts", FakeReply::error(503, QJsonObject{{"message", "busy"}}));
        Api api(server.baseUrl());
        AppState state(ReleaseConfig::defaults(), &api);
        state.addChild(QStringLiteral("小米"), AgeBucket::older, QStringLiteral("🐼"));
        Services services(&state);

        // The theme the voice's request carried; the refused line then falls
        // back to the (absent) system voice and ends.
        const auto themeSent = [&](NarratorPort *voice) -> QString {
            // The fake server's log grows across calls, so each call counts from where it began:
            // the third starts at 2 and expects 3.
            const qsizetype before = server.requestsTo("POST", "/tts").size();
            RunningTask speaking(voice->speak(QStringLiteral("小兔子")));
            // QVERIFY cannot be used in a lambda that returns a value, so failures come back as
            // marker text that the caller's QCOMPARE then prints.
            if (!speaking.wait())
                return QStringLiteral("<still speaking>");
            const QList<FakeRequest> sent = server.requestsTo("POST", "/tts");
            if (sent.size() != before + 1)
                return QStringLiteral("<%1 requests>").arg(sent.size() - before);
            return sent.last().json().toObject().value("theme").toString();
        };
        QCOMPARE(themeSent(services.narrator()), StoryTheme::bedtime.name());
        QVERIFY(runTask(state.setStoryTheme(StoryTheme::clouds)).ok());
        // The same narrator must now send the new theme, which shows that it is looked up for each
        // request and not fixed when the container is built.
        QCOMPARE(themeSent(services.narrator()), StoryTheme::clouds.name());
        QCOMPARE(themeSent(services.pageNarrator()), StoryTheme::clouds.name());
    }

    void themeFollowsTheActiveChild()
    {
        AppState state(ReleaseConfig::defaults(), nullptr);
        state.addChild(QStringLiteral("小米"), AgeBucket::older, QStringLiteral("🐼"));
        // This is a callable, not a value: one object gives both answers below, so it reads the
        // state at each call and must not be used after the state is gone.
        const std::function<QString()> theme = Services::themeOf(&state);
        QCOMPARE(theme(), StoryTheme::bedtime.name());
        QVERIFY(runTask(state.setStoryTheme(StoryTheme::hangar)).ok());
        QCOMPARE(theme(), StoryTheme::hangar.name());
    }

    void rootOffersOneContainerAndSilencesItOnPause()
    {
        AppState state(ReleaseConfig::defaults(), nullptr);
        AppBinding binding = bindAppState(&state);
        Services *services = binding.services();
        QVERIFY(services);
        // Binding the same state again must yield the same pointer, not a second container.
        QCOMPARE(bindAppState(&state).services(), services);

        VellowenApp root(binding, QStringLiteral("/child/home"));
        QCOMPARE(RootScope::servicesOf(&root), services);

        auto *narrator = qobject_cast<FakeNarrator *>(services->narrator());
        auto *pageNarrator = qobject_cast<FakeNarrator *>(services->pageNarrator());
        // RunningTask starts the speech without waiting for it, so both voices are still busy when
        // the pause arrives.
        RunningTask prompt(narrator->speak(QStringLiteral("故事的主角是谁？")));
        RunningTask page(pageNarrator->speak(QStringLiteral("有一天，小兔子望着月亮。")));
        // Without this check, voices that never started would pass the silence check below.
        QVERIFY(narrator->speaking() && pageNarrator->speaking());
        root.lifecycleChanged(VellowenApp::Lifecycle::paused);
        QVERIFY(!narrator->speaking() && !pageNarrator->speaking());
        // Silencing must also end the pending tasks, or code awaiting the speech would hang.
        QVERIFY(prompt.wait() && page.wait());
    }
};

PELLORIA_TEST(TestServices)

}  // namespace tst_services

#include "tst_services.moc"
