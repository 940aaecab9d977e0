#include "app_fixture.h"
#include "fake_audio_player.h"
#include "fake_clock.h"
#include "fake_platform.h"
#include "fake_text_to_speech.h"
#include "main.h"
#include "main_window.h"
#include "plugin_registrant.h"
#include "scratch_home.h"
#include "start_leftovers.h"
#include "task_outcome.h"
#include "window_composition.h"

#include "base/clock.h"
#include "core/device_voice.h"
#include "core/sfx.h"
#include "data/api.h"
#include "data/app_state.h"
#include "platform/media_framework.h"
#include "platform/platform.h"
#include "platform/plugin_registry.h"
#include "test_runner.h"
#include "widgets/kid_scene.h"

#include <QCoro/QCoroTask>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace tst_host_shell {

using Plugin = PluginRegistry::Plugin;

namespace {
// Notes what the services had done when the library's root widget (or a
// widget in it) painted the first frame.
class FirstPaintProbe : public QObject
{
public:
    explicit FirstPaintProbe(QWidget *window, const FakeTextToSpeechFactory *voices)
        : m_window(window)
        , m_voices(voices)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FirstPaintProbe() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool painted = false;
    int voiceMakesAtPaint = -1;
    bool sfxReadyAtPaint = true;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || painted || !watched->isWidgetType())
            return false;
        auto *root = m_window->findChild<QWidget *>(QStringLiteral("root"));
        auto *target = static_cast<QWidget *>(watched);
        if (root && (target == root || root->isAncestorOf(target))) {
            painted = true;
            voiceMakesAtPaint = m_voices->makes();
            sfxReadyAtPaint = Sfx::ready();
        }
        return false;
    }

private:
    QWidget *m_window;
    const FakeTextToSpeechFactory *m_voices;
};
}  // namespace

class TestHostShell : public QObject
{
    Q_OBJECT
private slots:
    void initialFrame_data()
    {
        QTest::addColumn<bool>("hasScreen");
        QTest::addColumn<QRectF>("available");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("laptop 1440x875 above a dock")
            << true << QRectF(0, 25, 1440, 875) << QRectF(80, 68.75, 1280, 787.5);
        QTest::newRow("large 2560x1415: capped at 1280x860")
            << true << QRectF(0, 25, 2560, 1415) << QRectF(640, 302.5, 1280, 860);
        QTest::newRow("no screen: 1440x900 assumed") << false << QRectF() << QRectF(80, 45, 1280, 810);
        QTest::newRow("1440x900") << true << QRectF(0, 0, 1440, 900) << QRectF(80, 45, 1280, 810);
        QTest::newRow("2560x1440: capped at 1280x860")
            << true << QRectF(0, 0, 2560, 1440) << QRectF(640, 290, 1280, 860);
        // 90 % of a small screen is below the window's minimum size: the
        // window opens at the minimum, which the screen holds.
        QTest::newRow("small 1000x700: raised to the minimum")
            << true << QRectF(0, 0, 1000, 700) << QRectF(20, 30, 960, 640);
        QTest::newRow("1024x700: raised to the minimum") << true << QRectF(0, 0, 1024, 700) << QRectF(32, 30, 960, 640);
        QTest::newRow("960x640: the whole screen") << true << QRectF(0, 0, 960, 640) << QRectF(0, 0, 960, 640);
        QTest::newRow("1024x600 below a panel: as high as the screen")
            << true << QRectF(0, 30, 1024, 570) << QRectF(32, 30, 960, 570);
        QTest::newRow("800x600: smaller than the minimum, the whole screen")
            << true << QRectF(0, 0, 800, 600) << QRectF(0, 0, 800, 600);
        QTest::newRow("second screen left of the first")
            << true << QRectF(-1920, 0, 1920, 1080) << QRectF(-1600, 110, 1280, 860);
    }

    void initialFrame()
    {
        QFETCH(bool, hasScreen);
        QFETCH(QRectF, available);
        QFETCH(QRectF, expected);
        QCOMPARE(initialWindowFrame(hasScreen ? std::optional<QRectF>(available) : std::nullopt), expected);
    }

    void windowIsTitledSizedAndCentred()
    {
        PluginRegistry registry;
        MainWindow window(registry);
        QCOMPARE(window.windowTitle(), QStringLiteral("Pelloria"));
        QVERIFY(window.windowHandle());
        QCOMPARE(window.windowHandle()->minimumSize(), QSize(960, 640));

        // The offscreen screen is narrower than the minimum size: the window
        // takes the computed frame, the screen's whole width, so that it fits.
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect expected = initialWindowFrame(QRectF(available)).toRect();
        QVERIFY(available.width() < MainWindow::kMinimumSize.width());
        QCOMPARE(window.geometry(), expected);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), expected.size());
        // Shown, it moves at most by the frame the platform keeps on the screen.
        const QMargins frame = window.windowHandle()->frameMargins();
        QVERIFY2(qAbs(window.x() - expected.x()) <= frame.left() && qAbs(window.y() - expected.y()) <= frame.top(),
                 qPrintable(QStringLiteral("at %1,%2").arg(window.x()).arg(window.y())));
    }

    void pluginsRegisterInOrder()
    {
        PluginRegistry registry;
        MainWindow window(registry);
        const QList<Plugin> hostOrder{Plugin::AudioSession, Plugin::SecureStorage, Plugin::TextToSpeech,
                                      Plugin::AudioPlayer,  Plugin::Recorder,      Plugin::Preferences};
        QCOMPARE(registry.registrationOrder(), hostOrder);
        QVERIFY(registry.isAvailable(Plugin::AudioSession));
        QVERIFY(registry.isAvailable(Plugin::SecureStorage));
        QVERIFY(registry.isAvailable(Plugin::Preferences));
        QVERIFY(registry.isAvailable(Plugin::TextToSpeech));
        QVERIFY(registry.isAvailable(Plugin::AudioPlayer));
        QVERIFY(registry.isAvailable(Plugin::Recorder));

        // The library adds its half (the standard directories) after the host's.
        ScratchHome home;
        PluginRegistry::setInstance(&registry);
        auto restore = qScopeGuard([] { PluginRegistry::setInstance(nullptr); });
        Platform::registerLibraryPlugins();
        QCOMPARE(registry.registrationOrder(), hostOrder + QList<Plugin>{Plugin::StandardDirectories});
    }

    void libraryShowsRootFillingTheWindow()
    {
        FakePlatform platform;
        const StartLeftovers leftovers;
        PluginRegistry hostRegistry;
        MainWindow window(hostRegistry);
        window.show();
        QCoro::waitFor(appMain(&window));
        auto *root = window.findChild<QWidget *>(QStringLiteral("root"));
        QVERIFY(root);
        QVERIFY(root->isVisible());
        QCOMPARE(root->geometry(), window.rect());
        window.resize(1100, 700);
        QCOMPARE(root->geometry(), QRect(0, 0, 1100, 700));
    }

    void firstFrameComesBeforeTheVoiceAndTheCapHolds()
    {
        FakeClock clock;
        FakePlatform platform;
        const StartLeftovers leftovers;
        auto voices = std::make_unique<FakeTextToSpeechFactory>();
        FakeTextToSpeechFactory *factory = voices.get();
        factory->holdMaking();  // the speech service never becomes ready
        platform.registry().registerTextToSpeech(std::move(voices));
        auto players = std::make_unique<FakeAudioPlayerFactory>();
        FakeAudioPlayerFactory *playerFactory = players.get();
        platform.registry().registerAudioPlayer(std::move(players));
        auto release = qScopeGuard([factory] { factory->releaseMaking(); });

        PluginRegistry hostRegistry;
        MainWindow window(hostRegistry);
        FirstPaintProbe probe(&window, factory);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        RunningTask start(appMain(&window));

        // The first frame is painted with nothing of the voice or the sound
        // effects started; they start right behind it.
        QTRY_VERIFY(probe.painted);
        QCOMPARE(probe.voiceMakesAtPaint, 0);
        QVERIFY(!probe.sfxReadyAtPaint);
        QTRY_COMPARE(factory->makes(), 1);
        QTRY_VERIFY(Sfx::ready());

        // The tap is loaded at start as a clip held in memory: no media
        // player is made and the media framework is not loaded for it. The
        // first tap plays it.
        QTRY_VERIFY(Sfx::playerFor(QStringLiteral("tap")));
        QCOMPARE(playerFactory->created(), 1);
        FakeAudioPlayer *tap = playerFactory->players().constFirst();
        QVERIFY(tap->isClip());
        QVERIFY(!MediaFramework::warmUpStarted());
        Sfx::tap();
        QCOMPARE(tap->count(QStringLiteral("play")), 1);

        // Start-up waits for the voice 2 s of the project clock, no longer.
        clock.advance(1999);
        QCoreApplication::processEvents();
        QVERIFY(!start.outcome().done);
        clock.advance(1);
        QVERIFY(start.wait());
        QVERIFY(start.outcome().ok());
        QVERIFY(!DeviceVoice::available());

        // A voice that becomes ready later is used from then on.
        factory->releaseMaking();
        QTRY_VERIFY(DeviceVoice::available());
    }

    // A signed-in start against a server that takes the connection and never
    // answers: while start-up waits for it (a moment at most), the window
    // shows the first page's scene in the stored story theme, never an empty
    // window; the home then comes from the stored state and takes its place.
    void silentServerAtStartShowsTheSceneUntilTheHome()
    {
        AppFixture app({.signedIn = true});
        QVERIFY(runTask(app.state->setStoryTheme(StoryTheme::fireflies)).ok());
        QVERIFY(runTask(app.state->save()).ok());
        app.state.reset();  // the application closes
        const StartLeftovers leftovers;

        FakeBackend &server = app.family->server();
        const ReleaseConfig config = ReleaseConfig::fromBytes("{}", server.silentBaseUrl());
        QVERIFY(config.apiBaseUrl());
        PluginRegistry hostRegistry;
        MainWindow window(hostRegistry);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        RunningTask start(appStart(&window, config));
        QTRY_COMPARE(server.silentConnectionCount(), 1);

        QPointer<KidScene> scene = window.findChild<KidScene *>(QStringLiteral("startScene"));
        QVERIFY(scene && scene->isVisible());
        QCOMPARE(scene->geometry(), window.rect());
        QCOMPARE(scene->backdropKey(), KidScene::backdropFor(SceneBg::home, StoryTheme::fireflies).key);
        QVERIFY(!scene->ambience());
        QVERIFY(!window.findChild<QWidget *>(QStringLiteral("root")));
        QVERIFY_COMPOSED(&window, QStringLiteral("start.silent-server.waiting"));

        app.clock->advance(AppState::kStartRefreshWaitMs - 1);
        QCoreApplication::processEvents();
        QVERIFY(!window.findChild<QWidget *>(QStringLiteral("root")));
        QVERIFY(scene && scene->isVisible());
        app.clock->advance(1);
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("root")));
        QWidget *root = window.findChild<QWidget *>(QStringLiteral("root"));
        QVERIFY(root->isVisible());
        QCOMPARE(root->geometry(), window.rect());
        QVERIFY(!scene);
        auto *state = QCoreApplication::instance()->findChild<AppState *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(state && state->signedIn());
        QVERIFY(state->startupRefreshRunning());
        QVERIFY_COMPOSED(&window, QStringLiteral("start.silent-server.home"));

        // Start-up ends with the system voice's 2 s at most.
        app.clock->advance(2000);
        QVERIFY(start.wait());
        QVERIFY(start.outcome().ok());
    }

    void closingTheWindowEndsTheEventLoop()
    {
        PluginRegistry registry;
        auto *window = new MainWindow(registry);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // A watchdog ends a loop that the close failed to end, with a distinct code.
        ClockTimer watchdog = Clock::instance().singleShot(10000, nullptr, [] { QCoreApplication::exit(3); });
        Clock::instance().singleShot(0, window, [window] { window->close(); });
        const int exitCode = QCoreApplication::exec();
        watchdog.cancel();
        QCOMPARE(exitCode, 0);
    }
};

PELLORIA_TEST(TestHostShell)

}  // namespace tst_host_shell

#include "tst_host_shell.moc"
