// The system voice as the application makes it: the root widget first (it
// sets the application's Chinese locale), then the voice through the start-up
// path and the sound and voice library, on the real speech service of the
// test session (speech-dispatcher with espeak-ng on the PulseAudio null sink
// of scripts/test.sh), started by the voice itself. ctest runs it once per
// process locale.
#include "fake_audio_player.h"
#include "fake_clock.h"
#include "fake_platform.h"
#include "main.h"
#include "main_window.h"
#include "sink_monitor.h"
#include "speech_service.h"
#include "task_outcome.h"
#include "test_runner.h"

#include "core/device_voice.h"
#include "core/sfx.h"
#include "data/app_state.h"
#include "platform/media_module.h"
#include "platform/text_to_speech_voice.h"

#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <clocale>

namespace tst_system_voice {

namespace {
constexpr int kVoiceStartMs = 60000;
constexpr int kLineMs = 30000;
// Full scale is 1; espeak-ng at the application's volume peaks near it.
constexpr double kHeard = 0.1;

const QString kLine = QStringLiteral("小兔子爬上了月亮，它说：你好，我是你的新朋友。");

// The values below the line's length, each above the one before.
bool risesBelow(const QList<int> &progress, int length, int *below)
{
    *below = 0;
    int last = 0;
    for (int value : progress) {
        if (value >= length)
            break;
        if (value <= last)
            return false;
        last = value;
        ++*below;
    }
    return true;
}
}  // namespace

class TestSystemVoice : public QObject
{
    Q_OBJECT
private slots:
    void theAppsVoiceSpeaksMandarinAndStops()
    {
        if (!qEnvironmentVariableIsSet("PELLORIA_TEST_AUDIO"))
            QSKIP("no sound server (scripts/test.sh starts one)");
        qInfo().noquote() << "process locale:" << std::setlocale(LC_ALL, nullptr)
                          << "LANG=" + qEnvironmentVariable("LANG");
        // The application starts the speech service itself, under the
        // environment it gives it: one an earlier test left running would
        // hide what that start does.
        QVERIFY(SpeechService::stop());

        FakeClock clock;
        FakePlatform platform;
        // The host's voice: the sound and voice library's, loaded on first use.
        platform.registry().registerTextToSpeech(MediaModule::voices());
        platform.registry().registerAudioPlayer(std::make_unique<FakeAudioPlayerFactory>());
        // appMain leaves its state to the application object, as a running
        // program does; here it goes before the fake platform it writes to.
        auto dropState = qScopeGuard(
            [] { qDeleteAll(QCoreApplication::instance()->findChildren<AppState *>(Qt::FindDirectChildrenOnly)); });
        const QLocale locale;
        DeviceVoice::resetForTesting();
        Sfx::resetForTesting();
        auto restore = qScopeGuard([locale] {
            DeviceVoice::resetForTesting();
            Sfx::resetForTesting();
            QLocale::setDefault(locale);
        });

        PluginRegistry hostRegistry;
        MainWindow window(hostRegistry);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        RunningTask start(appMain(&window));
        // The voice starts behind the root widget, under the locale it set.
        QTRY_VERIFY_WITH_TIMEOUT(DeviceVoice::available() || DeviceVoice::retryPending(), kVoiceStartMs);
        QVERIFY2(DeviceVoice::available(), "the system voice did not start (see the log)");
        QCOMPARE(QLocale().language(), QLocale::Chinese);
        TextToSpeechVoice *voice = DeviceVoice::engine();
        QVERIFY(voice->reportsProgress());

        SinkMonitor sink;
        QVERIFY(sink.start());

        // A line is heard, its progress rises word by word, and the voice's
        // own end completes it (the project clock never moves: its safety
        // time cannot).
        QSignalSpy finished(voice, &TextToSpeechVoice::finished);
        QList<int> progress;
        RunningTask speaking(DeviceVoice::speak(kLine, [&progress](int spoken) { progress << spoken; }));
        QTRY_VERIFY_WITH_TIMEOUT(speaking.done(), kLineMs);
        QVERIFY(speaking.outcome().ok());
        QCOMPARE(finished.size(), 1);
        int below = 0;
        QVERIFY2(risesBelow(progress, int(kLine.size()), &below), qPrintable(QDebug::toString(progress)));
        QVERIFY2(below >= 5, qPrintable(QDebug::toString(progress)));
        QCOMPARE(progress.last(), int(kLine.size()));
        QVERIFY2(sink.peak() > kHeard,
                 qPrintable(QStringLiteral("peak %1 over %2 ms").arg(sink.peak()).arg(sink.heardMs())));

        // stop() ends a long line early: speech-dispatcher cancels it, the
        // sound stops, and no word is reported after the stop.
        const QString longLine = kLine.repeated(4);
        QSignalSpy cancelled(voice, &TextToSpeechVoice::cancelled);
        QSignalSpy marks(voice, &TextToSpeechVoice::progress);
        progress.clear();
        sink.resetPeak();
        RunningTask second(DeviceVoice::speak(longLine, [&progress](int spoken) { progress << spoken; }));
        QTRY_VERIFY_WITH_TIMEOUT(progress.size() >= 3 && sink.peak() > kHeard, kLineMs);
        QVERIFY(runTask(DeviceVoice::stop()).ok());
        QVERIFY(second.done());
        QCOMPARE(progress.last(), int(longLine.size()));
        QVERIFY2(progress.at(progress.size() - 2) < longLine.size() / 2, qPrintable(QDebug::toString(progress)));
        QTRY_COMPARE_WITH_TIMEOUT(cancelled.size(), 1, 5000);
        const qsizetype marksAtCancel = marks.size();
        QTRY_VERIFY_WITH_TIMEOUT(sink.quietFor(1500), 8000);
        QCOMPARE(marks.size(), marksAtCancel);
        QVERIFY(start.wait(kLineMs));
    }
};

PELLORIA_TEST(TestSystemVoice)

}  // namespace tst_system_voice

#include "tst_system_voice.moc"
