#include "platform/pcm_wav.h"
#include "platform/platform_error.h"
#include "platform/playback_tap.h"
#include "platform/qt_audio_player.h"
#include "platform/qt_audio_recorder.h"
#include "platform/qt_clip_player.h"

#include "child_program.h"
#include "fake_clock.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "wait_for_task.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QFile>
#include <QMediaDevices>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <cstdlib>

namespace tst_qt_audio {

namespace {
// Runs pactl against the test's sound server; its output (started as
// child_program.h says, which the thread sanitizer follows).
QString pactl(const QStringList &arguments)
{
    return runProgram(QStringLiteral("pactl"), arguments);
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

    void whatPlaysIsDecodedForTheEchoCanceller()
    {
        // Once a recorder has armed the tap, a player's source is decoded to
        // 16 kHz mono: the 8.8 s theme, and a 22.05 kHz effect of 80 ms.
        PlaybackTap::instance().arm();
        const QString music = QStringLiteral(":/assets/sounds/bgm_clouds.wav");
        QtAudioPlayer player;
        const TaskOutcome loaded = runTask(player.load(music), 20000);
        QVERIFY2(loaded.ok(), qPrintable(loaded.describe()));
        QTRY_VERIFY_WITH_TIMEOUT(PlaybackTap::instance().decodedLength(music).has_value(), 20000);
        QCOMPARE(*PlaybackTap::instance().decodedLength(music), 140800);
        const QString tap = QStringLiteral(":/assets/sounds/tap.wav");
        QtAudioPlayer effect;
        QVERIFY(runTask(effect.load(tap), 20000).ok());
        QTRY_VERIFY_WITH_TIMEOUT(PlaybackTap::instance().decodedLength(tap).has_value(), 20000);
        QVERIFY2(std::abs(*PlaybackTap::instance().decodedLength(tap) - 1280) <= 2,
                 qPrintable(QString::number(*PlaybackTap::instance().decodedLength(tap))));
    }

    // A clip is read whole from a PCM WAV file: integer samples of 8, 16 or
    // 32 bits and 32-bit floats, any rate and channel count; a data chunk
    // cut short keeps what is there. Anything else is refused.
    void aClipIsReadFromAWaveFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("sampleFormat");  // QAudioFormat::SampleFormat, Unknown: refused
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("samples");  // bytes of samples
        const QByteArray pcm(3200, '\x01');
        QTest::newRow("16-bit mono") << pcmWavHeader(3200, 16000, 1) + pcm << int(QAudioFormat::Int16) << 16000 << 1
                                     << 3200;
        QTest::newRow("16-bit stereo") << pcmWavHeader(3200, 44100, 2) + pcm << int(QAudioFormat::Int16) << 44100 << 2
                                       << 3200;
        QTest::newRow("data cut short") << pcmWavHeader(3200, 16000, 1) + pcm.left(1001) << int(QAudioFormat::Int16)
                                        << 16000 << 1 << 1000;
        auto withFormat = [&](quint16 tag, quint16 bits) {
            QByteArray bytes = pcmWavHeader(3200, 22050, 1) + pcm;
            qToLittleEndian<quint16>(tag, bytes.data() + 20);
            qToLittleEndian<quint16>(bits, bytes.data() + 34);
            return bytes;
        };
        QTest::newRow("8-bit") << withFormat(1, 8) << int(QAudioFormat::UInt8) << 22050 << 1 << 3200;
        QTest::newRow("32-bit float") << withFormat(3, 32) << int(QAudioFormat::Float) << 22050 << 1 << 3200;
        QTest::newRow("compressed") << withFormat(2, 4) << int(QAudioFormat::Unknown) << 0 << 0 << 0;
        QTest::newRow("24-bit") << withFormat(1, 24) << int(QAudioFormat::Unknown) << 0 << 0 << 0;
        QTest::newRow("not a wave file") << QByteArray("ID3\x03 not a wave at all") << int(QAudioFormat::Unknown) << 0
                                         << 0 << 0;
        QTest::newRow("no data chunk") << pcmWavHeader(3200, 16000, 1).left(36) << int(QAudioFormat::Unknown) << 0 << 0
                                       << 0;
    }
    void aClipIsReadFromAWaveFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, sampleFormat);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, samples);
        const std::optional<QtClipPlayer::Clip> clip = QtClipPlayer::parseWav(bytes);
        QCOMPARE(clip.has_value(), sampleFormat != QAudioFormat::Unknown);
        if (!clip)
            return;
        QCOMPARE(int(clip->format.sampleFormat()), sampleFormat);
        QCOMPARE(clip->format.sampleRate(), rate);
        QCOMPARE(clip->format.channelCount(), channels);
        QCOMPARE(int(clip->samples.size()), samples);
    }

    // A clip plays to its end through the sound server and says so; played
    // again from the start it ends again. The tap is a 22.05 kHz effect of 80 ms.
    void aClipPlaysToItsEnd()
    {
        QtClipPlayer clip;
        QVERIFY(runTask(clip.load(QStringLiteral(":/assets/sounds/tap.wav"))).ok());
        QCOMPARE(clip.durationMs(), 80);
        if (!qEnvironmentVariableIsSet("PELLORIA_TEST_AUDIO"))
            QSKIP("no sound server");
        QSignalSpy completed(&clip, &AudioPlayer::completed);
        QSignalSpy failed(&clip, &AudioPlayer::failed);
        clip.setVolume(0.35);
        clip.play();
        QVERIFY(clip.isPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 10000);
        QVERIFY(!clip.isPlaying());
        QCOMPARE(clip.positionMs(), 80);
        clip.seek(0);
        clip.play();
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 2, 10000);
        QCOMPARE(failed.size(), 0);
        const TaskOutcome missing = runTask(clip.load(QStringLiteral(":/assets/sounds/none.wav")));
        QVERIFY(missing.otherError.contains(QStringLiteral("no such audio file")));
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

    void whatPausesATake_data()
    {
        QTest::addColumn<QList<QByteArray>>("inputs");
        QTest::addColumn<QByteArray>("defaultInput");
        QTest::addColumn<int>("why");  // -1: the take goes on
        const QByteArray mic("mic");
        // At the start: "mic" (the default) and "webcam".
        QTest::newRow("nothing changed") << QList<QByteArray>{mic, "webcam"} << mic << -1;
        QTest::newRow("another one unplugged") << QList<QByteArray>{mic} << mic << -1;
        QTest::newRow("another one made the default")
            << QList<QByteArray>{mic, "webcam"} << QByteArray("webcam") << int(RecorderInterruption::inputChanged);
        QTest::newRow("a headset plugged in")
            << QList<QByteArray>{mic, "webcam", "headset"} << mic << int(RecorderInterruption::inputChanged);
        QTest::newRow("unplugged, another one the default")
            << QList<QByteArray>{"webcam"} << QByteArray("webcam") << int(RecorderInterruption::inputGone);
        QTest::newRow("no microphone left")
            << QList<QByteArray>{} << QByteArray() << int(RecorderInterruption::inputGone);
    }
    void whatPausesATake()
    {
        QFETCH(QList<QByteArray>, inputs);
        QFETCH(QByteArray, defaultInput);
        QFETCH(int, why);
        const auto found = QtAudioRecorder::interruptionOfInputs("mic", {"mic", "webcam"}, inputs, defaultInput);
        QCOMPARE(found ? int(*found) : -1, why);
        // The source: running is fine; suspended, stopped or failing by itself pauses.
        QVERIFY(!QtAudioRecorder::interruptionOfState(QAudio::ActiveState, QAudio::NoError));
        QVERIFY(!QtAudioRecorder::interruptionOfState(QAudio::IdleState, QAudio::NoError));
        QCOMPARE(QtAudioRecorder::interruptionOfState(QAudio::SuspendedState, QAudio::NoError),
                 std::optional(RecorderInterruption::audio));
        QCOMPARE(QtAudioRecorder::interruptionOfState(QAudio::StoppedState, QAudio::IOError),
                 std::optional(RecorderInterruption::audio));
    }

    void aTakePausesWhenItsInputIsTaken_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("why");
        QTest::newRow("suspended by the system") << 0 << int(RecorderInterruption::audio);
        QTest::newRow("the source failed") << 1 << int(RecorderInterruption::audio);
        QTest::newRow("the microphone went away") << 2 << int(RecorderInterruption::inputGone);
        QTest::newRow("another microphone became the input") << 3 << int(RecorderInterruption::inputChanged);
    }
    void aTakePausesWhenItsInputIsTaken()
    {
        QFETCH(int, event);
        QFETCH(int, why);
        if (!qEnvironmentVariableIsSet("PELLORIA_TEST_AUDIO"))
            QSKIP("no sound server");
        FakeClock clock;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("take.wav"));
        QtAudioRecorder recorder;
        // The events below are made up: judged by Qt's view alone, as the
        // sound server would tell otherwise.
        recorder.m_routes.reset();
        QSignalSpy interruptions(&recorder, &AudioRecorder::interrupted);
        QSignalSpy readings(&recorder, &AudioRecorder::amplitude);
        const TaskOutcome started = runTask(recorder.start(path));
        QVERIFY2(started.ok(), qPrintable(started.describe()));
        clock.advance(AudioRecorder::kAmplitudeIntervalMs);
        QCOMPARE(readings.size(), 1);

        switch (event) {
        case 0:
            recorder.sourceStateChanged(QAudio::SuspendedState, QAudio::NoError);
            break;
        case 1:
            recorder.sourceStateChanged(QAudio::StoppedState, QAudio::IOError);
            break;
        case 2:
            recorder.inputsChanged({}, QAudioDevice());
            break;
        default:
            // The take's microphone is still there, but no longer the input.
            recorder.inputsChanged(QMediaDevices::audioInputs(), QAudioDevice());
        }
        QCOMPARE(interruptions.size(), 1);
        QCOMPARE(int(interruptions.first().first().value<RecorderInterruption>()), why);
        QVERIFY(recorder.isPaused());
        QVERIFY(!recorder.isRecording());
        // Nothing more is heard: the readings go on, silent; a second event
        // says nothing more.
        clock.advance(10 * AudioRecorder::kAmplitudeIntervalMs);
        QCOMPARE(readings.size(), 11);
        for (qsizetype i = 1; i < readings.size(); ++i)
            QVERIFY2(readings.at(i).first().toDouble() < -100, qPrintable(QString::number(i)));
        recorder.inputsChanged({}, QAudioDevice());
        QCOMPARE(interruptions.size(), 1);
        // The take still ends with the file of what it heard before.
        const auto stopped = runTaskFor(recorder.stop());
        QVERIFY(stopped && *stopped == std::optional(path));
        QVERIFY(QFile::exists(path));
        QVERIFY(!recorder.isPaused());
    }

    void aMicrophoneSwitchedOnTheServerPausesTheTake()
    {
        if (!qEnvironmentVariableIsSet("PELLORIA_TEST_AUDIO"))
            QSKIP("no sound server");
        if (QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
            QSKIP("no pactl");
        QTemporaryDir dir;
        QtAudioRecorder recorder;
        QSignalSpy interruptions(&recorder, &AudioRecorder::interrupted);
        const TaskOutcome started = runTask(recorder.start(dir.filePath(QStringLiteral("take.wav"))));
        QVERIFY2(started.ok(), qPrintable(started.describe()));
        const QString before = pactl({QStringLiteral("get-default-source")}).trimmed();

        // A second microphone appears and the sound server makes it the input.
        const QString module = pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                      QStringLiteral("source_name=second_mic"),
                                      QStringLiteral("master=dummy_out.monitor")})
                                   .trimmed();
        QVERIFY(!module.isEmpty());
        const auto restore = qScopeGuard([&] {
            pactl({QStringLiteral("set-default-source"), before});
            pactl({QStringLiteral("unload-module"), module});
        });
        pactl({QStringLiteral("set-default-source"), QStringLiteral("second_mic")});
        // The recorder looks at every level reading (the project clock is
        // the system's here).
        QTRY_COMPARE_WITH_TIMEOUT(interruptions.size(), 1, 10000);
        QCOMPARE(interruptions.first().first().value<RecorderInterruption>(), RecorderInterruption::inputChanged);
        QVERIFY(recorder.isPaused());
        const auto stopped = runTaskFor(recorder.stop());
        QVERIFY(stopped && stopped->has_value());
    }
};

PELLORIA_TEST(TstQtAudio)

}  // namespace tst_qt_audio

#include "tst_qt_audio.moc"
