#include "platform/platform_error.h"
#include "platform/qt_audio_player.h"
#include "platform/qt_audio_recorder.h"
#include "platform/qt_text_to_speech_voice.h"

#include "task_outcome.h"
#include "test_runner.h"
#include "wait_for_task.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QTest>

namespace tst_qt_audio {

namespace {
QCoro::Task<> makeSystemVoice(std::unique_ptr<TextToSpeechVoice> *voice, QString *refused)
{
    QtTextToSpeechFactory factory;
    try {
        auto making = factory.make();
        *voice = co_await std::move(making);
    } catch (const PlatformError &error) {
        *refused = error.message();
    }
}
}  // namespace

// The Qt implementations of the audio player and the recorder on the real
// multimedia backend. The recorder needs a microphone: the test script's
// PulseAudio null sink gives one (PELLORIA_TEST_AUDIO); without it those
// cases skip.
class TstQtAudio : public QObject
{
    Q_OBJECT

private slots:
    void aBundledEffectLoads()
    {
        QtAudioPlayer player;
        const TaskOutcome loaded = runTask(player.load(QStringLiteral(":/assets/sounds/tap.wav")), 20000);
        QVERIFY2(loaded.ok(), qPrintable(loaded.describe()));
        player.setVolume(0.35);
        player.seek(0);
        player.play();
        player.stop();
    }

    void aMissingFileFailsToLoad()
    {
        QtAudioPlayer player;
        const TaskOutcome loaded = runTask(player.load(QStringLiteral(":/assets/sounds/none.wav")));
        QVERIFY(loaded.done);
        QVERIFY(loaded.otherError.contains(QStringLiteral("no such audio file")));
    }

    void aTakeIsAWaveFile()
    {
        if (!qEnvironmentVariableIsSet("PELLORIA_TEST_AUDIO"))
            QSKIP("no sound server");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("take.wav"));
        QtAudioRecorder recorder;
        QCOMPARE(runTaskFor(recorder.hasPermission()), std::optional(true));
        const TaskOutcome started = runTask(recorder.start(path));
        QVERIFY2(started.ok(), qPrintable(started.describe()));
        const auto stopped = runTaskFor(recorder.stop());
        QVERIFY(stopped && *stopped == std::optional(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.size() >= 44);
        QCOMPARE(bytes.left(4), QByteArray("RIFF"));
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 24), quint32(16000));
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 40), quint32(bytes.size() - 44));
        // Nothing recording: no file.
        const auto again = runTaskFor(recorder.stop());
        QVERIFY(again && !*again);
    }

    void theSystemVoiceSpeaksMandarin()
    {
        if (!qEnvironmentVariableIsSet("PELLORIA_TEST_AUDIO"))
            QSKIP("no sound server");
        // Made the way the application makes it: on a worker thread, then
        // handed to this one.
        std::unique_ptr<TextToSpeechVoice> voice;
        QString refused;
        QVERIFY(runTask(makeSystemVoice(&voice, &refused), 30000).ok());
        if (!voice)
            QSKIP(qPrintable(refused));
        QCOMPARE(voice->thread(), QThread::currentThread());
        QVERIFY(!QtTextToSpeechFactory::making());
        const TaskOutcome language = runTask(voice->setLanguage(QStringLiteral("zh-CN")));
        QVERIFY2(language.ok(), qPrintable(language.describe()));
        bool ended = false;
        connect(voice.get(), &TextToSpeechVoice::finished, this, [&] { ended = true; });
        connect(voice.get(), &TextToSpeechVoice::failed, this, [&] { ended = true; });
        const TaskOutcome spoken = runTask(voice->speak(QStringLiteral("你好")));
        QVERIFY2(spoken.ok(), qPrintable(spoken.describe()));
        QVERIFY(QTest::qWaitFor([&] { return ended; }, 20000));
    }
};

PELLORIA_TEST(TstQtAudio)

} // namespace tst_qt_audio

#include "tst_qt_audio.moc"
