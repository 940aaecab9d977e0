// Lines a child must hear, through the real system voice (speech-dispatcher
// with espeak-ng on the PulseAudio null sink of scripts/test.sh): the
// finished book's congratulations, a line asked for while the voice is still
// starting, and the voice coming back after its speech service died.
#include "demo_window.h"
#include "fake_clock.h"
#include "fake_platform.h"
#include "sink_monitor.h"
#include "speech_service.h"
#include "task_outcome.h"
#include "test_runner.h"

#include "core/device_voice.h"
#include "data/app_state.h"
#include "platform/media_module.h"
#include "platform/text_to_speech_voice.h"
#include "screens/story/finish_screen.h"
#include "screens/story/story_screen.h"
#include "story/fake_narrator.h"
#include "story/story_controller.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>

namespace tst_voice_lines {

namespace {
constexpr int kVoiceStartMs = 120000;
constexpr int kLineMs = 30000;
constexpr double kHeard = 0.1;

const QString kLine = QStringLiteral("今天的故事时间到了，晚安。我们明天再一起讲故事吧。");
const QString kShort = QStringLiteral("晚安");

// The furthest word boundary a voice reported.
int furthestMark(const QSignalSpy &progress)
{
    int furthest = 0;
    for (const QList<QVariant> &mark : progress)
        furthest = std::max(furthest, mark.at(1).toInt());
    return furthest;
}

bool hasSoundServer()
{
    return qEnvironmentVariableIsSet("PELLORIA_TEST_AUDIO");
}
}  // namespace

class TestVoiceLines : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The application ignores a broken pipe to a speech-dispatcher that has
        // just died unless the process handles it itself; QtTest's crash
        // handler does, so the test puts back what the application runs with.
        std::signal(SIGPIPE, SIG_IGN);
    }
    void init()
    {
        DeviceVoice::resetForTesting();
        DeviceVoice::setScreenWatch({});
    }
    void cleanup()
    {
        DeviceVoice::resetForTesting();
        DeviceVoice::setScreenWatch({});
    }

    // The finished book's screen congratulates the child on its first frame;
    // the story visit it replaces lets go of the narrator after that, and the
    // line is heard to its end.
    void theFinishedBooksLineIsHeard()
    {
        if (!hasSoundServer())
            QSKIP("no sound server (scripts/test.sh starts one)");
        DemoWindow app(QStringLiteral("1234"));
        app.platform.registry().registerTextToSpeech(MediaModule::voices());
        RunningTask starting(DeviceVoice::init());
        QTRY_VERIFY_WITH_TIMEOUT(DeviceVoice::available() || DeviceVoice::retryPending(), kVoiceStartMs);
        QVERIFY2(DeviceVoice::available(), "the system voice did not start (see the log)");
        TextToSpeechVoice *voice = DeviceVoice::engine();

        app.state->markMicCoachDone();
        const BookPtr draft = app.state->createDraft(false);
        draft->pages.append(StoryPage{.id = QStringLiteral("p1"), .text = QStringLiteral("小熊去散步。")});
        app.open(QStringLiteral("/story/") + draft->id);
        QPointer<StoryScreen> story = app.screen<StoryScreen>();
        QVERIFY(story && story->controller());
        SinkMonitor sink;
        QVERIFY(sink.start());
        RunningTask leaving(story->controller()->persistAndExit(StoryExit(ExitFinished{.bookId = draft->id})));
        QVERIFY(app.advanceUntil([&] { return app.path().endsWith(QStringLiteral("/done")); }, 10000));
        auto *finish = app.screen<FinishScreen>();
        QVERIFY(finish);
        const QString line = finish->line();
        QVERIFY(line.startsWith(QStringLiteral("小米，")));

        QSignalSpy progress(voice, &TextToSpeechVoice::progress);
        QSignalSpy finished(voice, &TextToSpeechVoice::finished);
        QSignalSpy cancelled(voice, &TextToSpeechVoice::cancelled);
        sink.resetPeak();
        // The story's page goes once the new one is in.
        QVERIFY(app.advanceUntil([&] { return story.isNull(); }, 5000));
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !cancelled.isEmpty(), kLineMs);
        QCOMPARE(cancelled.size(), 0);
        QVERIFY2(furthestMark(progress) >= line.size() - 2, qPrintable(QDebug::toString(progress)));
        QVERIFY2(sink.peak() > kHeard, qPrintable(QStringLiteral("peak %1").arg(sink.peak())));
    }

    // The same at the end of a whole book told in the window: the title
    // chosen, the book bound while the guide talks, the finished book's
    // screen. Its line is the last one heard, to its end.
    void theFinishedBooksLineIsHeardAfterAWholeBook()
    {
        if (!hasSoundServer())
            QSKIP("no sound server (scripts/test.sh starts one)");
        DemoWindow app(QStringLiteral("1234"));
        app.platform.registry().registerTextToSpeech(MediaModule::voices());
        RunningTask starting(DeviceVoice::init());
        QTRY_VERIFY_WITH_TIMEOUT(DeviceVoice::available() || DeviceVoice::retryPending(), kVoiceStartMs);
        QVERIFY2(DeviceVoice::available(), "the system voice did not start (see the log)");
        TextToSpeechVoice *voice = DeviceVoice::engine();

        app.state->markMicCoachDone();
        const BookPtr draft = app.state->createDraft(false);
        app.open(QStringLiteral("/story/") + draft->id);
        const auto controller = [&app]() -> StorySessionController * {
            StoryScreen *story = app.screen<StoryScreen>();
            return story ? story->controller() : nullptr;
        };
        const auto inPhase = [&](StoryPhase phase) { return controller() && controller()->phase() == phase; };
        QVERIFY(app.advanceUntil([&] { return controller() && controller()->showStorySeeds(); }));
        QVERIFY(app.press(controller()->visibleSeeds().first().accessibleLabel()));
        QVERIFY(app.advanceUntil([&] { return !controller()->showStorySeeds(); }));
        for (int page = 1; page <= 4; ++page) {
            QVERIFY(app.advanceUntil([&] { return inPhase(StoryPhase::ready) && !controller()->speaking(); }));
            QVERIFY(app.press(page == 4 && controller()->isWrapPageNext() ? QStringLiteral("说个结尾")
                                                                          : QStringLiteral("开始说话")));
            QVERIFY(app.advanceUntil([&] { return inPhase(StoryPhase::confirming); }));
            QVERIFY(app.press(QStringLiteral("对")));
            QVERIFY(app.advanceUntil([&] { return inPhase(StoryPhase::revealed); }, 120000));
            if (page < 4) {
                QVERIFY(app.advanceUntil([&] { return !controller()->speaking(); }));
                QVERIFY(app.press(QStringLiteral("讲下一页")));
            }
        }
        QVERIFY(app.advanceUntil([&] { return !controller()->speaking(); }));
        QVERIFY(app.press(QStringLiteral("给绘本起名")));
        QVERIFY(
            app.advanceUntil([&] { return inPhase(StoryPhase::naming) && !controller()->titleOptions().isEmpty(); }));
        SinkMonitor sink;
        QVERIFY(sink.start());
        QSignalSpy progress(voice, &TextToSpeechVoice::progress);
        QSignalSpy finished(voice, &TextToSpeechVoice::finished);
        QSignalSpy cancelled(voice, &TextToSpeechVoice::cancelled);
        QVERIFY(app.press(controller()->titleOptions().first()));
        // The clock moves in small steps, as time does, until the book's
        // screen shows and the story's page has gone.
        QVERIFY(app.advanceUntil([&] { return app.screen<FinishScreen>() && !app.screen<StoryScreen>(); }, 120000, 20));
        auto *finish = app.screen<FinishScreen>();
        const QString line = finish->line();
        const qsizetype endsBefore = finished.size();
        progress.clear();
        // What the voice says from here on is the finished book's line.
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() > endsBefore, kLineMs);
        QVERIFY2(furthestMark(progress) >= line.size() - 2,
                 qPrintable(QStringLiteral("%1 / cancelled %2").arg(QDebug::toString(progress)).arg(cancelled.size())));
        QVERIFY2(sink.peak() > kHeard, qPrintable(QStringLiteral("peak %1").arg(sink.peak())));
    }

    // A screen asks for its line through the demonstration narrator at once
    // after a cold start (no speech service running yet), while the voice is
    // still starting. Only the newest line waits, and only while its screen
    // shows.
    void aLineAskedForWhileTheVoiceStarts_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("heard");
        QTest::newRow("its screen still shows") << QString() << kLine;
        QTest::newRow("its screen has gone") << QStringLiteral("close") << QString();
        QTest::newRow("another screen shows") << QStringLiteral("navigate") << QString();
        QTest::newRow("the narrator stopped") << QStringLiteral("stop") << QString();
        QTest::newRow("a newer line") << QStringLiteral("newer") << kShort;
    }
    void aLineAskedForWhileTheVoiceStarts()
    {
        if (!hasSoundServer())
            QSKIP("no sound server (scripts/test.sh starts one)");
        QFETCH(QString, meanwhile);
        QFETCH(QString, heard);
        FakeClock clock;
        FakePlatform platform;
        platform.registry().registerTextToSpeech(MediaModule::voices());
        auto screen = std::make_unique<QObject>();
        QObject other;
        QObject *showing = screen.get();
        DeviceVoice::setScreenWatch([&showing] { return showing; });
        QVERIFY(SpeechService::stop());

        RunningTask starting(DeviceVoice::init());
        QVERIFY(DeviceVoice::comingUp());
        FakeNarrator narrator;
        RunningTask asking(narrator.speak(kLine));
        std::optional<RunningTask> again;
        QCOMPARE(DeviceVoice::waitingLine(), std::optional<QString>(kLine));
        if (meanwhile == QLatin1String("close")) {
            screen.reset();
            showing = nullptr;
        } else if (meanwhile == QLatin1String("navigate")) {
            showing = &other;
        } else if (meanwhile == QLatin1String("stop")) {
            narrator.stop();
            QCOMPARE(DeviceVoice::waitingLine(), std::nullopt);
        } else if (meanwhile == QLatin1String("newer")) {
            again.emplace(narrator.speak(kShort));
            QCOMPARE(DeviceVoice::waitingLine(), std::optional<QString>(kShort));
        }

        SinkMonitor sink;
        QVERIFY(sink.start());
        QTRY_VERIFY_WITH_TIMEOUT(DeviceVoice::available() || DeviceVoice::retryPending(), kVoiceStartMs);
        QVERIFY2(DeviceVoice::available(), "the system voice did not start (see the log)");
        QCOMPARE(DeviceVoice::waitingLine(), std::nullopt);
        TextToSpeechVoice *voice = DeviceVoice::engine();
        QSignalSpy progress(voice, &TextToSpeechVoice::progress);
        QSignalSpy finished(voice, &TextToSpeechVoice::finished);

        if (heard.isEmpty()) {
            // Nothing waited: the first line heard is one said now.
            RunningTask now(DeviceVoice::speak(QStringLiteral("好")));
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kLineMs);
            QVERIFY2(progress.isEmpty(), qPrintable(QDebug::toString(progress)));
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kLineMs);
        QVERIFY2(sink.peak() > kHeard, qPrintable(QStringLiteral("peak %1").arg(sink.peak())));
        // Its words, to the last boundary within it.
        QCOMPARE(furthestMark(progress), heard == kShort ? 1 : int(heard.size()) - 1);
    }

    // speech-dispatcher dies while the application runs: the next line
    // finds the voice gone, the voice is made again (starting the service
    // again), and that line is heard.
    void theVoiceComesBackAfterItsServiceDied()
    {
        if (!hasSoundServer())
            QSKIP("no sound server (scripts/test.sh starts one)");
        FakeClock clock;
        FakePlatform platform;
        platform.registry().registerTextToSpeech(MediaModule::voices());
        RunningTask starting(DeviceVoice::init());
        QTRY_VERIFY_WITH_TIMEOUT(DeviceVoice::available() || DeviceVoice::retryPending(), kVoiceStartMs);
        QVERIFY2(DeviceVoice::available(), "the system voice did not start (see the log)");
        QPointer<TextToSpeechVoice> first = DeviceVoice::engine();
        QVERIFY(SpeechService::runningPid() > 0);
        QVERIFY(SpeechService::stop());

        SinkMonitor sink;
        QVERIFY(sink.start());
        FakeNarrator narrator;
        RunningTask asking(narrator.speak(kLine));
        QTRY_VERIFY_WITH_TIMEOUT(DeviceVoice::available() && DeviceVoice::engine() != first, kVoiceStartMs);
        QVERIFY(SpeechService::runningPid() > 0);
        TextToSpeechVoice *again = DeviceVoice::engine();
        QSignalSpy finished(again, &TextToSpeechVoice::finished);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kLineMs);
        QVERIFY2(sink.peak() > kHeard, qPrintable(QStringLiteral("peak %1").arg(sink.peak())));
    }
};

PELLORIA_TEST(TestVoiceLines)

}  // namespace tst_voice_lines

#include "tst_voice_lines.moc"
