/*
 * Tests the microphone recorder and the voice narrator without sound hardware or a real server.
 * Each case starts with fresh fakes: factories for recorders, players and system voices go into
 * the platform's registry, and the narrator's requests go to a fake backend through Api. Recorder
 * cases push a level and a block of samples through a scripted microphone, move the fake clock,
 * then check the result and the files on disk. Narrator cases start a line as a running task, wait
 * on the event loop until the fake player or voice has it, then drive that fake to its end.
 */
#include "core/ambient_bgm.h"
#include "core/device_voice.h"
#include "data/api.h"
#include "file_mode.h"
#include "platform/audio_recorder.h"
#include "platform/pcm_wav.h"
#include "story/real_services.h"

#include "fake_audio_player.h"
#include "fake_backend.h"
#include "fake_clock.h"
#include "fake_platform.h"
#include "fake_text_to_speech.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "wait_for_task.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QtEndian>

#include <memory>

namespace tst_real_services {

namespace {
// A microphone that records nothing: stop() writes the samples it was given.
class ScriptedRecorder final : public AudioRecorder
{
public:
    // Read at stop(), not at start(), so a test may set it at any time while the take runs.
    QByteArray samples;
    QString path;

    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<> start(QString to) override
    {
        // Nothing is written yet: the file first exists once stop() has run.
        path = to;
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        QFile file(path);
        // A path that cannot be opened gives an empty answer, not an exception.
        if (!file.open(QIODevice::WriteOnly))
            co_return std::nullopt;
        // The header is built from the byte count of the samples, so a take with no samples still
        // leaves a valid file holding just the header.
        file.write(pcmWavHeader(quint32(samples.size()), kSampleRate, 1) + samples);
        co_return path;
    }
    // Plays the part of the hardware reporting a loudness; it works whether or not a take is
    // running, which lets a test send a reading after stop().
    void read(double dbfs) { emit amplitude(dbfs); }
};

// Keeps a way back to the recorder it hands out, so that a test can feed a microphone that the
// code under test owns.
class ScriptedRecorders final : public AudioRecorderFactory
{
public:
    // Not owned: it points into the unique_ptr given to the caller, is null until the first
    // create(), and dangles once that recorder is destroyed.
    ScriptedRecorder *last = nullptr;
    std::unique_ptr<AudioRecorder> create() override
    {
        auto made = std::make_unique<ScriptedRecorder>();
        last = made.get();
        return made;
    }
};

// One RIFF chunk: four id bytes, the body's length as 32-bit little endian, then the body. The id
// must have at least four characters. No padding is added after an odd body, so the caller appends
// that byte; "LIST" with "abc" gives 4 + 4 + 3 = 11 bytes.
QByteArray chunk(const char *id, const QByteArray &body)
{
    QByteArray out(id, 4);
    char size[4];
    qToLittleEndian(quint32(body.size()), size);
    out.append(size, 4);
    return out + body;
}
}  // namespace

// The microphone recorder and the server voice against fakes.
class TstRealRecorder : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<FakePlatform> m_platform;
    // The three raw pointers borrow factories that the platform's registry owns. They are valid
    // from init() until cleanup() resets m_platform.
    ScriptedRecorders *m_recorders = nullptr;
    FakeAudioPlayerFactory *m_players = nullptr;
    FakeTextToSpeechFactory *m_voices = nullptr;
    std::unique_ptr<FakeBackend> m_server;
    std::unique_ptr<Api> m_api;

    // Runs one whole take. The start is awaited first because the scripted microphone must exist
    // before it is given samples and a reading; the samples must be in place before stop() writes
    // them. The clock moves by ms between start and stop, and that is the duration the take
    // reports. There is a single loudness reading, so it is also the loudest.
    RecordingResult record(RealRecorder &recorder, qint64 ms, double loudest, const QByteArray &samples = {})
    {
        waitForTask(recorder.start());
        m_recorders->last->samples = samples;
        m_recorders->last->read(loudest);
        m_clock->advance(ms);
        return waitForTask(recorder.stop());
    }

    static QJsonObject voiceReply(const QString &url, const QJsonArray &timings = {})
    {
        return QJsonObject{{"url", url}, {"characterTimings", timings}};
    }

private slots:
    // Each factory's address is taken before the move, since the unique_ptr is empty afterwards.
    // The backend is made before Api, which needs its address.
    void init()
    {
        DeviceVoice::resetForTesting();
        AmbientBgm::resetForTesting();
        m_clock = std::make_unique<FakeClock>();
        m_platform = std::make_unique<FakePlatform>();
        auto recorders = std::make_unique<ScriptedRecorders>();
        m_recorders = recorders.get();
        m_platform->registry().registerRecorder(std::move(recorders));
        auto players = std::make_unique<FakeAudioPlayerFactory>();
        m_players = players.get();
        m_platform->registry().registerAudioPlayer(std::move(players));
        auto voices = std::make_unique<FakeTextToSpeechFactory>();
        m_voices = voices.get();
        m_platform->registry().registerTextToSpeech(std::move(voices));
        m_server = std::make_unique<FakeBackend>();
        m_api = std::make_unique<Api>(m_server->baseUrl());
    }

    // Takes things down against the order of init(): Api goes before the server it talks to, and
    // the process-wide voice and music state is reset while the platform and the clock still
    // exist.
    void cleanup()
    {
        m_api.reset();
        m_server.reset();
        DeviceVoice::resetForTesting();
        AmbientBgm::resetForTesting();
        m_platform.reset();
        m_clock.reset();
    }

    // ---- recorder

    void levelsFromDecibels_data()
    {
        QTest::addColumn<double>("dbfs");
        QTest::addColumn<double>("level");
        QTest::newRow("-70") << -70.0 << 0.0;
        QTest::newRow("-55") << -55.0 << 0.0;
        // Halfway between the two ends: -55 gives 0 and -10 gives 1, so -32.5 is 22.5 of 45 dB, or
        // 0.5. The rows beyond each end check that the level is clamped.
        QTest::newRow("-32.5") << -32.5 << 0.5;
        QTest::newRow("-10") << -10.0 << 1.0;
        QTest::newRow("-5") << -5.0 << 1.0;
    }
    void levelsFromDecibels()
    {
        QFETCH(double, dbfs);
        QFETCH(double, level);
        QCOMPARE(RealRecorder::levelOf(dbfs), level);
    }

    void aTakeHoldsSpeechWhenLoudAndLongerThanAMoment_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<double>("dbfs");
        QTest::addColumn<bool>("speech");
        // Exactly 700 ms does not count as speech, while 710 ms does, so the limit itself is
        // excluded. The quiet row shows that length alone is not enough.
        QTest::newRow("0.7 s loud") << 700 << -20.0 << false;
        QTest::newRow("0.71 s loud") << 710 << -20.0 << true;
        QTest::newRow("3 s quiet") << 3000 << -45.0 << false;
    }
    void aTakeHoldsSpeechWhenLoudAndLongerThanAMoment()
    {
        QFETCH(int, ms);
        QFETCH(double, dbfs);
        QFETCH(bool, speech);
        RealRecorder recorder;
        QList<double> levels;
        // Connected before the take, because the one reading arrives inside record().
        connect(&recorder, &RecorderPort::levels, this, [&](double level) { levels << level; });
        const RecordingResult take = record(recorder, ms, dbfs);
        QCOMPARE(take.hasSpeech, speech);
        QCOMPARE(take.duration, std::chrono::milliseconds(ms));
        QVERIFY(take.path);
        QCOMPARE(take.id, *take.path);
        QVERIFY2(take.id.startsWith(m_platform->dirs().temporaryDirectory() + QStringLiteral("/rec-")),
                 qPrintable(take.id));
        QCOMPARE(levels, QList<double>{RealRecorder::levelOf(dbfs)});
        // Between takes no levels arrive.
        m_recorders->last->read(-10);
        QCOMPARE(levels.size(), 1);
    }

    void joiningPutsSilenceBetweenTheTakes()
    {
        RealRecorder recorder;
        // At 16 kHz, mono, two bytes a sample, 32000 bytes are one second, so the sizes match the
        // 1000, 500 and 2000 ms given below. Different letters make a swapped or lost part
        // visible.
        const QByteArray a(32000, 'a'), b(16000, 'b'), c(64000, 'c');
        const RecordingResult one = record(recorder, 1000, -20, a);
        m_clock->advance(1);
        const RecordingResult two = record(recorder, 500, -50, b);
        m_clock->advance(1);
        const RecordingResult three = record(recorder, 2000, -50, c);
        const RecordingResult joined = waitForTask(recorder.join({one, two, three}));
        // 1000 + 500 + 2000: the silences put between the takes are not counted in the duration.
        QCOMPARE(joined.duration, std::chrono::milliseconds(3500));
        // One take with speech is enough: the first is loud and longer than 700 ms, the other two
        // are read at -50.
        QVERIFY(joined.hasSpeech);
        QVERIFY(joined.path && joined.path->contains(QStringLiteral("/rec-join-")));
        QCOMPARE(fileMode(*joined.path), 0600);  // the child's voice is for this user only
        QFile file(*joined.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // 9600 bytes are 4800 samples, 0.3 s at 16 kHz. It goes between takes, not before the
        // first or after the last.
        const QByteArray silence(9600, '\0');
        const QByteArray samples = a + silence + b + silence + c;
        QCOMPARE(bytes.size(), 44 + samples.size());
        // The RIFF size at offset 4 leaves out its own first 8 bytes, hence 44 - 8 = 36 more than
        // the samples; the data size at offset 40 counts the samples alone. Here the samples are
        // 32000 + 9600 + 16000 + 9600 + 64000 = 131200 bytes, so the fields hold 131236 and
        // 131200.
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(samples.size() + 36));
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 40), quint32(samples.size()));
        QVERIFY(bytes.mid(44) == samples);
        // A successful join deletes the files it was made from, so the joined file is the one left
        // to discard.
        for (const auto &part : {one, two, three})
            QVERIFY(!QFile::exists(*part.path));
    }

    void joiningWithMissingPartsAnswersTheLastTake()
    {
        RealRecorder recorder;
        const RecordingResult one = record(recorder, 1000, -20, QByteArray(100, 'a'));
        RecordingResult gone = one;
        gone.path = QStringLiteral("/nonexistent/rec-1.wav");
        RecordingResult last;
        last.id = QStringLiteral("x");
        // One part names a file that does not exist and the last has no path at all, so no joined
        // file can be made. The answer is the last take unchanged.
        const RecordingResult joined = waitForTask(recorder.join({one, gone, last}));
        QCOMPARE(joined, last);
        // A join that fails leaves the parts it could read on disk; they stay until someone
        // discards them.
        QVERIFY(QFile::exists(*one.path));
        recorder.discard(one);
        QVERIFY(!QFile::exists(*one.path));
    }

    void samplesOfAWaveFile()
    {
        const QByteArray samples("\x01\x02\x03\x04", 4);
        // Another chunk of odd size, padded, before the data.
        const QByteArray odd = QByteArray("RIFF\0\0\0\0WAVE", 12) + chunk("LIST", "abc") + QByteArray(1, '\0')
                               + chunk("data", samples);
        // The data chunk starts at 12 + 8 + 3 + 1 = 24, so its samples begin at byte 32. Reading
        // from a fixed offset of 44, or missing the pad byte, would not find them.
        QCOMPARE(RealRecorder::pcmOf(odd), samples);
        // A data chunk that claims more than there is.
        QByteArray truncated = QByteArray("RIFF\0\0\0\0WAVE", 12) + chunk("data", samples);
        // Byte 16 is the data chunk's size field, after the 12-byte RIFF header and the 4-byte id.
        // It claims 1000 bytes where 4 follow, and the answer is cut to what is there.
        qToLittleEndian(quint32(1000), truncated.data() + 16);
        QCOMPARE(RealRecorder::pcmOf(truncated), samples);
        // No data chunk at all.
        const QByteArray none = QByteArray("RIFF\0\0\0\0WAVE", 12) + QByteArray(40, 'z');
        // Without a data chunk the samples are taken to follow a plain 44-byte header: of these 52
        // bytes the last 8 are returned. A file of exactly 44 bytes gives an empty result.
        QCOMPARE(RealRecorder::pcmOf(none), none.mid(44));
        QCOMPARE(RealRecorder::pcmOf(none.left(44)), QByteArray());
        QCOMPARE(RealRecorder::pcmOf(RealRecorder::wav(samples)), samples);
    }

    // ---- server voice

    void aLongLineIsSentCutButPlayedWhole()
    {
        // 100 characters, longer than the 80 that are sent to the server.
        const QString line = QString(100, QChar(0x732B));
        m_server->on("POST", "/tts", FakeReply::json(voiceReply(QStringLiteral("/tmp/line.mp3"))));
        AudioNarrator narrator(m_api.get(), [] { return QStringLiteral("clouds"); });
        QList<int> progress;
        RunningTask speaking(narrator.speak(line, [&](int n) { progress << n; }));
        QVERIFY(QTest::qWaitFor([&] { return m_players->playerWithSource(QStringLiteral("/tmp/line.mp3")); }, 5000));
        const QJsonObject body = m_server->lastRequest().json().toObject();
        QCOMPARE(body.value("text").toString(), line.left(80));
        QCOMPARE(body.value("theme").toString(), QStringLiteral("clouds"));
        FakeAudioPlayer *player = m_players->playerWithSource(QStringLiteral("/tmp/line.mp3"));
        QCOMPARE(player->speed(), 0.7);
        QVERIFY(player->isPlaying());
        QVERIFY(AmbientBgm::ducked());
        // Progress is counted over the whole line, not the 80 characters sent: 2500 of 10000 ms is
        // a quarter, so 25 of 100. The end of playback then reports all 100.
        player->setDuration(10000);
        player->reachPosition(2500);
        player->finish();
        QVERIFY(speaking.wait());
        QCOMPARE(progress, (QList<int>{25, 100}));
        QVERIFY(!AmbientBgm::ducked());
        // The full line is the key: a second speak asks nothing.
        RunningTask again(narrator.speak(line));
        QCOMPARE(m_server->requestsTo("POST", "/tts").size(), 1);
        // Nothing finishes the second playback, so stop() is what lets the waiting task end.
        narrator.stop();
        QVERIFY(again.wait());
    }

    void onlyTheLatestLineIsPlayed()
    {
        // The reply is held back so that the first line is still waiting for its audio when the
        // second is spoken.
        m_server->on("POST", "/tts", FakeReply::json(voiceReply(QStringLiteral("/tmp/first.mp3"))).held());
        AudioNarrator narrator(m_api.get(), {});
        RunningTask first(narrator.speak(QStringLiteral("第一句")));
        // The first request must have reached the server before the reply for this route is
        // changed below, or the first line could be answered with the second's audio.
        QVERIFY(QTest::qWaitFor([&] { return m_server->requests().size() == 1; }, 5000));
        m_server->on("POST", "/tts", FakeReply::json(voiceReply(QStringLiteral("/tmp/second.mp3"))));
        RunningTask second(narrator.speak(QStringLiteral("第二句")));
        QVERIFY(QTest::qWaitFor([&] { return m_players->playerWithSource(QStringLiteral("/tmp/second.mp3")); }, 5000));
        // The first line's audio arrives late.
        m_server->releaseHeld();
        // The overtaken line's task still completes, so whoever awaits it is not left hanging, but
        // its audio is not loaded: the player's calls show a single load.
        QVERIFY(first.wait());
        QCOMPARE(m_players->players().at(0)->calls().filter(QStringLiteral("load")),
                 QStringList{QStringLiteral("load /tmp/second.mp3")});
        narrator.stop();
        QVERIFY(second.wait());
    }

    void progressFollowsTheTimings()
    {
        // With timings, the count is of characters whose start has been reached: at 450 ms those
        // starting at 0 and 300 have begun, the one at 600 has not. Without timings the share of
        // the duration is used, as in the last case: 500 / 1000 of 3 characters.
        QCOMPARE(AudioNarrator::spokenAt(450, 0, QStringLiteral("abc"), {0, 300, 600}), 2);
        QCOMPARE(AudioNarrator::spokenAt(450, 0, QStringLiteral("abcdef"), {}), 6);  // duration unknown
        QCOMPARE(AudioNarrator::spokenAt(500, 1000, QStringLiteral("abc"), {}), 2);  // 1.5 rounds up
    }

    void aFailedRequestFallsBackToTheSystemVoice()
    {
        // The system voice is brought up first, since it is what has to take over the line.
        waitForTask(DeviceVoice::init());
        m_server->on("POST", "/tts", FakeReply::error(500, QJsonObject{{"code", "tts"}, {"message", "down"}}));
        AudioNarrator narrator(m_api.get(), {});
        RunningTask speaking(narrator.speak(QStringLiteral("你好呀")));
        QVERIFY(QTest::qWaitFor([&] { return !m_voices->voice()->spoken().isEmpty(); }, 5000));
        QCOMPARE(m_voices->voice()->spoken(), QStringList{QStringLiteral("你好呀")});
        // speak() covers the fallback too: its task ends when the system voice has finished the
        // line.
        m_voices->voice()->finish();
        QVERIFY(speaking.wait());
    }

    void playbackThatFailsFallsBackToTheSystemVoice()
    {
        waitForTask(DeviceVoice::init());
        AudioNarrator narrator(m_api.get(), {});
        // The narrator makes its player for the first line it plays.
        QCOMPARE(m_players->created(), 0);
        // Holding the load leaves time to make the player fail between its creation and its first
        // play; without this, playback could start before setFailPlay() is called.
        m_players->holdLoads(true);
        RunningTask playing(narrator.play(QStringLiteral("/tmp/page.mp3"), QStringLiteral("小猫"), {}));
        QVERIFY(QTest::qWaitFor([&] { return m_players->created() == 1; }, 5000));
        QVERIFY(!m_players->players().at(0)->isClip());
        m_players->players().at(0)->setFailPlay(true);
        m_players->releaseLoads();
        QVERIFY(QTest::qWaitFor([&] { return !m_voices->voice()->spoken().isEmpty(); }, 5000));
        m_voices->voice()->finish();
        QVERIFY(playing.wait());
        QVERIFY(!AmbientBgm::ducked());
        // play() is given its audio, and its fallback goes straight to the system voice, so the
        // server is not asked at any point.
        QVERIFY(m_server->requests().isEmpty());
    }

    // A player that reports neither its end nor a failure (a stalled sound
    // pipeline) would hold whoever waits for the line, a story's exit among
    // them, for ever: the line ends at its safety time, the audio's own length
    // at the line's speed when that is longer.
    void aLineWhosePlayerNeverEndsEndsAtItsSafetyTime_data()
    {
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<qint64>("stillPlayingAtMs");
        QTest::addColumn<qint64>("endedByMs");
        // Computed for 2 characters, the length of the line played in the test below; the two must
        // change together.
        const qint64 allowance = DeviceVoice::safetyMs(2);
        QTest::newRow("length unknown") << qint64(0) << allowance - 1 << allowance;
        QTest::newRow("shorter than the allowance") << qint64(200) << allowance - 1 << allowance;
        // 14 s at 0.7 is 20 s, and 2 s more.
        QTest::newRow("longer than the allowance") << qint64(14000) << qint64(21999) << qint64(22000);
    }
    void aLineWhosePlayerNeverEndsEndsAtItsSafetyTime()
    {
        QFETCH(qint64, durationMs);
        QFETCH(qint64, stillPlayingAtMs);
        QFETCH(qint64, endedByMs);
        AudioNarrator narrator(m_api.get(), {});
        QList<int> progress;
        RunningTask playing(narrator.play(QStringLiteral("/tmp/stalled.mp3"), QStringLiteral("小猫"), {},
                                          {.onProgress = [&](int n) { progress << n; }}));
        FakeAudioPlayer *player = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The predicate also assigns player, so the pointer is set once the wait succeeds.
                // Waiting for isPlaying() makes sure that the clock is moved with playback already
                // under way.
                return (player = m_players->playerWithSource(QStringLiteral("/tmp/stalled.mp3")))
                       && player->isPlaying();
            },
            5000));
        // The length becomes known after playing has begun, so the safety time has to take in a
        // late duration.
        player->setDuration(durationMs);
        m_clock->advance(stillPlayingAtMs);
        // One millisecond before the limit the line is still held and the music still lowered; the
        // next advance covers the rest.
        QVERIFY(!playing.done());
        QVERIFY(AmbientBgm::ducked());
        m_clock->advance(endedByMs - stillPlayingAtMs);
        QVERIFY(playing.wait());
        // A line ended by its safety time still reports both characters as spoken. value() gives 0
        // for an empty list, so a missing report fails the comparison instead of indexing out of
        // range.
        QCOMPARE(progress.value(progress.size() - 1), 2);
        QVERIFY(!player->isPlaying());
        QVERIFY(!AmbientBgm::ducked());
    }

    void thePreferredSystemVoiceSpeaksEverything()
    {
        waitForTask(DeviceVoice::init());
        DeviceVoice::setPreferred(true);
        AudioNarrator narrator(m_api.get(), {});
        RunningTask speaking(narrator.speak(QStringLiteral("讲故事")));
        // With the system voice preferred there is no audio to fetch ahead, so warming finishes
        // without a request and, as the next check shows, without speaking the warmed lines.
        waitForTask(narrator.warm({QStringLiteral("一"), QStringLiteral("二")}));
        QCOMPARE(m_voices->voice()->spoken(), QStringList{QStringLiteral("讲故事")});
        m_voices->voice()->finish();
        QVERIFY(speaking.wait());
        QVERIFY(m_server->requests().isEmpty());
    }

    void warmingStopsAtTheFirstFailure()
    {
        m_server->once("POST", "/tts", FakeReply::json(voiceReply(QStringLiteral("/tmp/a.mp3"))));
        m_server->once("POST", "/tts", FakeReply::error(500, QJsonObject{{"message", "down"}}));
        AudioNarrator narrator(m_api.get(), {});
        // Warming is an optional head start: the server's error ends it early but does not come
        // out of the task, which completes normally.
        QVERIFY(runTask(narrator.warm({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")})).ok());
        // The first line succeeds, the second fails, and the third is not asked for.
        QCOMPARE(m_server->requestsTo("POST", "/tts").size(), 2);
        QCOMPARE(m_server->requests().at(0).json().toObject().value("text").toString(), QStringLiteral("一"));
    }
};

PELLORIA_TEST(TstRealRecorder)

}  // namespace tst_real_services

#include "tst_real_services.moc"
