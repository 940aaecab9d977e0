// Quitting while the application still starts: the window closes in the
// middle of start-up, as a parent may close it at once. Start-up ends with
// the event loop, starts nothing more and leaves nothing of itself behind
// (what it still awaited would otherwise stay allocated for good, which the
// leak check of the AddressSanitizer build reports at exit).
#include "app_fixture.h"
#include "fake_audio_player.h"
#include "fake_text_to_speech.h"
#include "main.h"
#include "main_window.h"
#include "start_leftovers.h"
#include "task_outcome.h"

#include "core/device_voice.h"
#include "core/sfx.h"
#include "data/api.h"
#include "data/app_state.h"
#include "platform/plugin_registry.h"
#include "test_runner.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

namespace tst_start_quit {

enum class QuitMoment {
    atOnce,                 // the window closes as soon as the loop runs, the first frame hardly out
    whileTheVoiceStarts,    // the first frame is shown; the speech service is slow
    whileTheServerIsAsked,  // signed in, the server takes the connection and never answers
};

}  // namespace tst_start_quit

Q_DECLARE_METATYPE(tst_start_quit::QuitMoment)

namespace tst_start_quit {

class TestStartQuit : public QObject
{
    Q_OBJECT
private slots:
    void quittingEndsStartUp_data()
    {
        QTest::addColumn<QuitMoment>("moment");
        QTest::newRow("at once") << QuitMoment::atOnce;
        QTest::newRow("while the voice starts") << QuitMoment::whileTheVoiceStarts;
        QTest::newRow("while the server is asked") << QuitMoment::whileTheServerIsAsked;
    }

    void quittingEndsStartUp()
    {
        QFETCH(QuitMoment, moment);
        const bool backend = moment == QuitMoment::whileTheServerIsAsked;
        AppFixture app({.demonstration = !backend, .signedIn = backend});
        if (backend) {
            QVERIFY(runTask(app.state->save()).ok());
            app.state.reset();  // the application closes; this one starts again
        }
        auto voices = std::make_unique<FakeTextToSpeechFactory>();
        FakeTextToSpeechFactory *factory = voices.get();
        factory->holdMaking();  // the speech service is slow to start
        app.platform->registry().registerTextToSpeech(std::move(voices));
        app.platform->registry().registerAudioPlayer(std::make_unique<FakeAudioPlayerFactory>());
        const StartLeftovers leftovers;
        auto release = qScopeGuard([factory] { factory->releaseMaking(); });

        const ReleaseConfig config = backend ? ReleaseConfig::fromBytes("{}", app.family->server().silentBaseUrl())
                                             : ReleaseConfig::defaults();
        PluginRegistry hostRegistry;
        auto window = std::make_unique<MainWindow>(hostRegistry);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        RunningTask start(appStart(window.get(), config));
        switch (moment) {
        case QuitMoment::atOnce:
            break;
        case QuitMoment::whileTheVoiceStarts:
            QTRY_COMPARE(factory->makes(), 1);
            QVERIFY(window->findChild<QWidget *>(QStringLiteral("root")));
            break;
        case QuitMoment::whileTheServerIsAsked:
            QTRY_COMPARE(app.family->server().silentConnectionCount(), 1);
            break;
        }
        QVERIFY(!start.done());

        // The window closes inside the event loop, as the host runs it; a
        // loop the close failed to end is ended by the watchdog, with a code
        // of its own.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(3); });
        watchdog.start(20000);
        QMetaObject::invokeMethod(window.get(), &QWidget::close, Qt::QueuedConnection);
        QCOMPARE(QCoreApplication::exec(), 0);

        // Start-up is over with the loop, and made no page once it had ended.
        QVERIFY(start.done());
        QVERIFY2(start.outcome().ok(), qPrintable(start.outcome().describe()));
        if (backend)
            QVERIFY(!window->findChild<QWidget *>(QStringLiteral("root")));
        // The window goes, as it does after the host's loop; nothing of
        // start-up wakes up for it.
        window.reset();
        QVERIFY(start.done());
        QCOMPARE(factory->makes(), moment == QuitMoment::whileTheVoiceStarts ? 1 : 0);
    }
};

PELLORIA_TEST(TestStartQuit)

}  // namespace tst_start_quit

#include "tst_start_quit.moc"
