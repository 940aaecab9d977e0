// Sounds, players, the playback tap and the system voice started and stopped
// quickly on the real sound server, and let go of where callers let go of
// them: inside their own signals, right after a call, while loading. Run under
// the sanitizer builds, a touch of a freed object or a race with the sound
// server's threads fails it.
#include "platform/media_framework.h"
#include "platform/media_module.h"
#include "platform/playback_tap.h"
#include "platform/qt_audio_player.h"
#include "platform/qt_clip_player.h"
#include "platform/speechd_voice.h"

#include "loopback_audio_server.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QAudioDecoder>
#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace tst_sound_stress {

namespace {
constexpr int kRounds = 10;
// Real time a round may take on a loaded machine under a sanitizer.
constexpr int kRoundMs = 60000;
constexpr int kVoiceStartMs = 60000;

const QString kEffect = QStringLiteral(":/assets/sounds/tap.wav");
const QString kLonger = QStringLiteral(":/assets/sounds/reveal.wav");

QByteArray stressFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Loads, then hands the player on; a player gone meanwhile ends it.
QCoro::Task<> stressLoadThen(QPointer<AudioPlayer> player, QString source, std::function<void(AudioPlayer *)> then)
{
    try {
        auto loading = player->load(source);
        co_await std::move(loading);
    } catch (...) {
        if (player)
            delete player.data();  // inside the failed load
        co_return;
    }
    if (player)
        then(player.data());
}

// Which player a row makes, and from what.
// The system voice, made as the application makes it (on a worker), in Chinese.
QCoro::Task<> stressMakeVoice(std::unique_ptr<TextToSpeechVoice> *voice)
{
    SpeechdVoiceFactory factory;
    *voice = co_await factory.make();
    co_await (*voice)->setLanguage(QStringLiteral("zh-CN"));
}

enum StressKind { kStressClip, kStressFile, kStressStreamed };

std::unique_ptr<AudioPlayer> stressPlayer(int kind)
{
    if (kind == kStressClip)
        return std::make_unique<QtClipPlayer>();
    return std::make_unique<QtAudioPlayer>();
}
}  // namespace

class TstSoundStress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet("PELLORIA_TEST_AUDIO"))
            QSKIP("no sound server (scripts/test.sh starts one)");
    }

    // The media framework readied on the pool while the UI thread makes its
    // first players, devices and decoder, as a start does: the first use of
    // the framework from two threads at once. First, while nothing has used
    // it in this process yet.
    void theFirstUseComesFromTwoThreadsAtOnce()
    {
        QVERIFY(!MediaFramework::warmUpStarted());
        RunningTask warming(MediaFramework::warmUp());
        RunningTask loading(MediaFramework::loadModule());
        QVERIFY(MediaModule::load());
        auto devices = std::make_unique<QMediaDevices>();
        QVERIFY(!QMediaDevices::defaultAudioOutput().isNull());
        QtAudioPlayer player;
        QtClipPlayer clip;
        QAudioDecoder decoder;
        QFile effect(kEffect);
        QVERIFY(effect.open(QIODevice::ReadOnly));
        decoder.setSourceDevice(&effect);
        connect(&decoder, &QAudioDecoder::bufferReady, &decoder, [&decoder] { (void)decoder.read(); });
        QSignalSpy decoded(&decoder, &QAudioDecoder::finished);
        decoder.start();
        QVERIFY(runTask(player.load(kEffect), kRoundMs).ok());
        QVERIFY(runTask(clip.load(kEffect), kRoundMs).ok());
        player.play();
        clip.play();
        QVERIFY(warming.wait(kRoundMs));
        QVERIFY(loading.wait(kRoundMs));
        QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying() && !clip.isPlaying(), kRoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(decoded.size(), 1, kRoundMs);
    }

    // Players of each kind, many at once, let go of in every place a caller
    // lets go of them; with the playback tap armed, the tap decodes what
    // they play and is read beside them as a take reads it.
    void playersAreLetGoOfWhereCallersLetGo_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("tapped");
        // The tap stays armed once armed: its rows come last.
        QTest::newRow("clip") << int(kStressClip) << false;
        QTest::newRow("file") << int(kStressFile) << false;
        QTest::newRow("streamed") << int(kStressStreamed) << false;
        QTest::newRow("clip, tapped") << int(kStressClip) << true;
        QTest::newRow("file, tapped") << int(kStressFile) << true;
        QTest::newRow("streamed, tapped") << int(kStressStreamed) << true;
    }

    void playersAreLetGoOfWhereCallersLetGo()
    {
        QFETCH(int, kind);
        QFETCH(bool, tapped);
        LoopbackAudioServer server(stressFileBytes(kLonger));
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTimer reading;
        if (tapped) {
            PlaybackTap::instance().arm();
            // What a take reads every 20 ms.
            connect(&reading, &QTimer::timeout, this, [] { (void)PlaybackTap::instance().take(320); });
            reading.start(20);
        }
        for (int round = 0; round < kRounds; ++round) {
            const auto source = [&](int which) {
                // The first reports its position while it plays; the others end soon.
                const QString file = which == 0 ? kLonger : kEffect;
                return kind == kStressStreamed ? server.url(QStringLiteral("n%1-%2.wav").arg(round).arg(which)) : file;
            };
            int made = 0;
            const auto gone = std::make_shared<int>(0);
            const auto make = [&] {
                AudioPlayer *player = stressPlayer(kind).release();
                ++made;
                connect(player, &QObject::destroyed, this, [gone] { ++*gone; });
                return player;
            };

            // Let go of inside its first position report.
            AudioPlayer *onPosition = make();
            connect(onPosition, &AudioPlayer::positionChanged, onPosition, [onPosition] { delete onPosition; });
            // Let go of inside its end, as a screen that moves on does.
            AudioPlayer *onEnd = make();
            connect(onEnd, &AudioPlayer::completed, onEnd, [onEnd] { delete onEnd; });
            // Played again at another speed right after it began (a replay,
            // then a change of speed), then let go of at its end.
            AudioPlayer *replayed = make();
            connect(replayed, &AudioPlayer::completed, replayed, [replayed] { delete replayed; });
            // Let go of right after play().
            AudioPlayer *atOnce = make();
            // Let go of while it loads.
            AudioPlayer *loading = make();
            // Any failure lets go of the player inside its signal too.
            for (AudioPlayer *player : {onPosition, onEnd, replayed, atOnce, loading})
                connect(player, &AudioPlayer::failed, player, [player] { delete player; });

            stressLoadThen(onPosition, source(0), [](AudioPlayer *p) { p->play(); });
            stressLoadThen(onEnd, source(1), [](AudioPlayer *p) { p->play(); });
            stressLoadThen(replayed, source(2), [](AudioPlayer *p) {
                p->play();
                p->stop();
                p->seek(0);
                p->play();
                p->setSpeed(0.85);
                p->pause();
                p->play();
            });
            stressLoadThen(atOnce, source(3), [](AudioPlayer *p) {
                p->play();
                delete p;
            });
            stressLoadThen(loading, source(4), [](AudioPlayer *p) { p->play(); });
            delete loading;

            QTRY_VERIFY2_WITH_TIMEOUT(
                *gone == made,
                qPrintable(QStringLiteral("round %1: %2 of %3 players let go of").arg(round).arg(*gone).arg(made)),
                kRoundMs);
        }
        // Whatever the players left to the event loop is done with.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The system voice starts, speaks, stops and is let go of mid-line while
    // effects start and stop beside it.
    void theVoiceComesAndGoesBesideThePlayers()
    {
        const auto makeVoice = []() -> std::unique_ptr<TextToSpeechVoice> {
            std::unique_ptr<TextToSpeechVoice> voice;
            return runTask(stressMakeVoice(&voice), kVoiceStartMs).ok() ? std::move(voice) : nullptr;
        };
        std::unique_ptr<TextToSpeechVoice> voice = makeVoice();
        QVERIFY(voice);
        QtClipPlayer effect;
        QVERIFY(runTask(effect.load(kEffect), kRoundMs).ok());
        for (int round = 0; round < kRounds; ++round) {
            QSignalSpy progress(voice.get(), &TextToSpeechVoice::progress);
            QSignalSpy ended(voice.get(), &TextToSpeechVoice::finished);
            QVERIFY(runTask(voice->speak(QStringLiteral("小兔子爬上了月亮，它说：你好。")), kRoundMs).ok());
            effect.play();
            effect.stop();
            effect.play();
            QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() || !ended.isEmpty(), kRoundMs);
            if (round % 3 == 2) {
                // Let go of mid-line; a new voice speaks on.
                voice.reset();
                voice = makeVoice();
                QVERIFY(voice);
            } else {
                QVERIFY(runTask(voice->stop(), kRoundMs).ok());
            }
        }
    }
};

PELLORIA_TEST(TstSoundStress)

}  // namespace tst_sound_stress

#include "tst_sound_stress.moc"
