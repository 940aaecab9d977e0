/*
 * Checks how the system voice is set up, retried after a failed start, and how a spoken line
 * reports progress and ends, all against a fake speech engine and a clock moved by hand.
 * DeviceVoice is static state, so each test begins and ends with a reset, and init() puts a new
 * clock, platform and voice factory in place. A test speaks a line, drives the fake voice or the
 * clock, then calls settle() so that the waiting coroutine can resume before isReady() is read. A
 * line has to complete however it ends: finished, failed, stopped, replaced or timed out.
 */
#include "core/device_voice.h"

#include "fake_clock.h"
#include "fake_platform.h"
#include "fake_text_to_speech.h"
#include "log_capture.h"
#include "test_runner.h"
#include "wait_for_task.h"

#include <QTest>

#include <memory>

namespace tst_device_voice {

// The system voice against a fake voice and the fake clock.
class TstDeviceVoice : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<FakeClock> m_clock;
    // Borrowed: the platform's registry owns the factory, so this is valid until cleanup() drops
    // m_platform.
    FakeTextToSpeechFactory *m_voices = nullptr;

    // Asked of the factory each time and not stored, because the voice is made only by
    // DeviceVoice::init() or by a later retry.
    FakeTextToSpeechVoice *voice() const { return m_voices->voice(); }

    // Awaiting a signal resumes through the event loop.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Kept apart from the init() slot because some tests must break the factory before the first
    // set-up.
    void initVoice()
    {
        waitForTask(DeviceVoice::init());
        QVERIFY(DeviceVoice::available());
    }

private slots:
    void init()
    {
        DeviceVoice::resetForTesting();
        m_clock = std::make_unique<FakeClock>();
        m_platform = std::make_unique<FakePlatform>();
        auto voices = std::make_unique<FakeTextToSpeechFactory>();
        m_voices = voices.get();
        // Registration has to come before DeviceVoice::init(), which looks for a voice when a test
        // calls it.
        m_platform->registry().registerTextToSpeech(std::move(voices));
    }

    void cleanup()
    {
        // Reset first, while the platform and the clock that the voice and a pending retry depend
        // on still exist.
        DeviceVoice::resetForTesting();
        m_platform.reset();
        m_clock.reset();
    }

    // These four set-up calls open the record of every voice that was set up, which is why later
    // tests skip them with mid(4).
    void initSetsUpTheVoiceInOrder()
    {
        initVoice();
        QCOMPARE(voice()->calls(), (QStringList{"language zh-CN", "rate 0.595", "pitch 1.18", "volume 1"}));
        QCOMPARE(DeviceVoice::engine(), voice());
    }

    void initFailuresLeaveTheVoiceUnavailable_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("no plugin") << "plugin";
        QTest::newRow("no engine") << "engine";
        QTest::newRow("no Chinese voice") << "language";
    }
    void initFailuresLeaveTheVoiceUnavailable()
    {
        QFETCH(QString, failure);
        std::unique_ptr<FakePlatform> bare;
        // A platform on which no speech factory was registered, created after m_platform so that
        // set-up meets this one.
        if (failure == QLatin1String("plugin"))
            bare = std::make_unique<FakePlatform>();
        else if (failure == QLatin1String("engine"))
            m_voices->setBroken(true);
        else
            m_voices->refuseLanguage(QStringLiteral("zh-CN"));
        LogCapture log;
        waitForTask(DeviceVoice::init());
        QVERIFY(!DeviceVoice::available());
        QVERIFY(!DeviceVoice::engine());
        QVERIFY2(LogCapture::text().contains(QStringLiteral("DeviceVoice unavailable: ")),
                 qPrintable(LogCapture::text()));
        // Speaking then completes at once.
        auto speaking = DeviceVoice::speak(QStringLiteral("你好"));
        // Ready without an event loop turn or a clock step: with no voice a story must go on and
        // not wait for one.
        QVERIFY(speaking.isReady());
    }

    void anUtteranceEndsWithFullProgress_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("finished") << "finished";
        QTest::newRow("failed") << "failed";
        QTest::newRow("stopped") << "stopped";
    }
    void anUtteranceEndsWithFullProgress()
    {
        QFETCH(QString, end);
        initVoice();
        QList<int> progress;
        auto speaking = DeviceVoice::speak(QStringLiteral("小兔子去森林"), [&](int n) { progress << n; });
        QCOMPARE(voice()->spoken(), QStringList{QStringLiteral("小兔子去森林")});
        // The arguments are start and length, and progress is their sum: 0 + 3 gives 3, while 3 +
        // 99 is held at the six characters of the line. The end then reports 6 once more,
        // whichever way the line ended.
        voice()->reportProgress(0, 3);
        voice()->reportProgress(3, 99);  // beyond the text: clamped
        // Progress at the full length is not the end; only the voice, a stop or the safety time
        // completes the line.
        QVERIFY(!speaking.isReady());
        if (end == QLatin1String("finished"))
            voice()->finish();
        else if (end == QLatin1String("failed"))
            voice()->fail();
        else
            waitForTask(DeviceVoice::stop());
        settle();
        QVERIFY(speaking.isReady());
        QCOMPARE(progress, (QList<int>{3, 6, 6}));
    }

    void aSilentVoiceStillMovesTheProgressByTime()
    {
        initVoice();
        QList<int> progress;
        const QString line = QStringLiteral("一二三四五");  // 5 characters
        auto speaking = DeviceVoice::speak(line, [&](int n) { progress << n; });
        QVERIFY(progress.isEmpty());
        // Two full character times and a rest of 50 ms, which is too short for a third report.
        m_clock->advance(DeviceVoice::kEstimatedCharacterMs * 2 + 50);
        QCOMPARE(progress, (QList<int>{1, 2}));
        // A reported position further on wins; the estimate does not go back.
        voice()->reportProgress(0, 3);
        // The estimate now reaches 3 as well. As the voice has already reported 3, nothing is
        // added to the list.
        m_clock->advance(DeviceVoice::kEstimatedCharacterMs);
        QCOMPARE(progress, (QList<int>{1, 2, 3}));
        // The estimate stops one short of the end; the end comes from the voice.
        m_clock->advance(DeviceVoice::kEstimatedCharacterMs * 10);
        QCOMPARE(progress.last(), 4);
        QVERIFY(!speaking.isReady());
        voice()->finish();
        settle();
        QVERIFY(speaking.isReady());
        QCOMPARE(progress.last(), 5);
        // Nothing moves after the end.
        const qsizetype reports = progress.size();
        m_clock->advance(1000);
        QCOMPARE(progress.size(), reports);
    }

    // A voice that failed to start (a busy speech service) is tried again on
    // the project clock, less often each time, and speaks once it is there.
    void aFailedStartIsTriedAgainLater()
    {
        // Set before the first init(), so the very first attempt fails and schedules the retry.
        m_voices->setBroken(true);
        LogCapture log;
        waitForTask(DeviceVoice::init());
        QVERIFY(!DeviceVoice::available());
        QCOMPARE(m_voices->makes(), 1);
        QVERIFY(DeviceVoice::retryPending());
        QVERIFY2(LogCapture::text().contains(QStringLiteral("trying again in 5 s")), qPrintable(LogCapture::text()));

        // 5 s, 10 s, 20 s, 40 s between the tries while it keeps failing.
        int expectedMakes = 1;
        // The wait doubles after each failure. One millisecond early no attempt is made; on time
        // there is exactly one more, which brings the total to five after the loop.
        for (const int waitMs : {5000, 10000, 20000, 40000}) {
            m_clock->advance(waitMs - 1);
            QCOMPARE(m_voices->makes(), expectedMakes);
            m_clock->advance(1);
            settle();
            QCOMPARE(m_voices->makes(), ++expectedMakes);
            QVERIFY(!DeviceVoice::available());
        }
        // A second init() while a try is scheduled starts nothing of its own.
        waitForTask(DeviceVoice::init());
        QCOMPARE(m_voices->makes(), expectedMakes);

        // The service is up now: the next try makes the voice, and it speaks.
        m_voices->setBroken(false);
        // The fifth wait, twice the 40 s before it. The repaired factory is not noticed until this
        // time has come.
        m_clock->advance(80000);
        settle();
        QCOMPARE(m_voices->makes(), expectedMakes + 1);
        QVERIFY(DeviceVoice::available());
        QVERIFY(!DeviceVoice::retryPending());
        auto speaking = DeviceVoice::speak(QStringLiteral("月亮船"));
        QCOMPARE(voice()->spoken(), QStringList{QStringLiteral("月亮船")});
        voice()->finish();
        settle();
        QVERIFY(speaking.isReady());
        // Nothing more is tried once it is there.
        m_clock->advance(DeviceVoice::kRetryLongestMs * 2);
        QCOMPARE(m_voices->makes(), expectedMakes + 1);
    }

    void retryDelaysGrowToTheLongest()
    {
        // The delay is 5000 ms doubled for each further try: the sixth is 5000 * 32 = 160000. From
        // the seventh on the longest delay applies, and the try numbered 1000 makes sure the
        // doubling does not overflow on the way.
        QCOMPARE(DeviceVoice::retryDelayMs(1), 5000);
        QCOMPARE(DeviceVoice::retryDelayMs(2), 10000);
        QCOMPARE(DeviceVoice::retryDelayMs(6), 160000);
        QCOMPARE(DeviceVoice::retryDelayMs(7), DeviceVoice::kRetryLongestMs);
        QCOMPARE(DeviceVoice::retryDelayMs(1000), DeviceVoice::kRetryLongestMs);
    }

    // Replacing a line completes the first one with its full progress, 3 characters, so its caller
    // goes on as if it had been spoken. The engine has to be told to stop before it gets the new
    // text.
    void aNewUtteranceEndsThePrevious()
    {
        initVoice();
        int firstProgress = -1;
        auto first = DeviceVoice::speak(QStringLiteral("第一句"), [&](int n) { firstProgress = n; });
        auto second = DeviceVoice::speak(QStringLiteral("第二句话"));
        settle();
        QVERIFY(first.isReady());
        QCOMPARE(firstProgress, 3);
        QVERIFY(!second.isReady());
        QCOMPARE(voice()->calls().mid(4), (QStringList{"speak 第一句", "stop", "speak 第二句话"}));
        voice()->finish();
        settle();
        QVERIFY(second.isReady());
    }

    // A voice whose speech service answers late (busy, or stopped) holds up
    // no caller: a line ends at its safety time counted from speak(), a stop
    // at once, and the late answers end no line after them.
    void aVoiceThatAnswersLateHoldsUpNoCaller()
    {
        initVoice();
        // From here the voice keeps its answers back, so the first two lines can end only through
        // the safety time and the stop.
        voice()->holdAnswers();
        const QString line = QStringLiteral("一二三四五");
        auto first = DeviceVoice::speak(line);
        m_clock->advance(DeviceVoice::safetyMs(int(line.size())) - 1);
        settle();
        QVERIFY(!first.isReady());
        m_clock->advance(1);
        settle();
        QVERIFY(first.isReady());
        auto second = DeviceVoice::speak(QStringLiteral("第二句"));
        auto stopping = DeviceVoice::stop();
        settle();
        QVERIFY(stopping.isReady());
        QVERIFY(second.isReady());
        // No stop is recorded between the two lines: the first had already timed out, so there was
        // no running utterance to replace.
        QCOMPARE(voice()->calls().mid(4), (QStringList{"speak 一二三四五", "speak 第二句", "stop"}));

        auto third = DeviceVoice::speak(QStringLiteral("第三句"));
        // The answers held back for the two earlier lines arrive while the third is running. They
        // must not be taken for its end; only finish() below completes it.
        voice()->releaseAnswers();
        settle();
        QVERIFY(!third.isReady());
        voice()->finish();
        settle();
        QVERIFY(third.isReady());
    }

    // Text of nothing but spaces is done at once and leaves the running line alone, whereas any
    // other new line would replace it.
    void blankTextCompletesAtOnceAndStopsNothing()
    {
        initVoice();
        auto running = DeviceVoice::speak(QStringLiteral("在讲故事"));
        auto blank = DeviceVoice::speak(QStringLiteral("   "));
        QVERIFY(blank.isReady());
        QVERIFY(!running.isReady());
        QVERIFY(!voice()->calls().contains(QStringLiteral("stop")));
        voice()->finish();
    }

    void aVoiceThatNeverEndsTimesOut()
    {
        initVoice();
        // The safety time for ten characters, written out as a number so that a change to the
        // formula is noticed. The line below has ten characters and ends at exactly 5786 ms, with
        // full progress.
        QCOMPARE(DeviceVoice::safetyMs(10), 5786);
        int progress = -1;
        auto speaking = DeviceVoice::speak(QStringLiteral("一二三四五六七八九十"), [&](int n) { progress = n; });
        m_clock->advance(5785);
        QVERIFY(!speaking.isReady());
        m_clock->advance(1);
        settle();
        QVERIFY(speaking.isReady());
        QCOMPARE(progress, 10);
        // A later end of that utterance touches nothing.
        voice()->finish();
    }

    // An exception from the engine must not reach the caller. The task is ready straight away,
    // without waiting for the safety time.
    void aSpeakThatThrowsCompletes()
    {
        initVoice();
        voice()->setSpeakThrows(true);
        auto speaking = DeviceVoice::speak(QStringLiteral("你好"));
        QVERIFY(speaking.isReady());
    }

    // With no line running, stop() completes without calling the engine.
    void stopWithoutAnUtteranceDoesNotTouchTheVoice()
    {
        initVoice();
        waitForTask(DeviceVoice::stop());
        QVERIFY(!voice()->calls().contains(QStringLiteral("stop")));
    }
};

PELLORIA_TEST(TstDeviceVoice)

}  // namespace tst_device_voice

#include "tst_device_voice.moc"
