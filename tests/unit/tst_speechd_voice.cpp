// The system voice on speech-dispatcher: the marked text it sends, the
// environment it starts the service with, and, on the test
// session's speech service (scripts/test.sh), what happens to a line when the
// voice is stopped or let go of.
#include "platform/platform_error.h"
#include "platform/speechd_voice.h"

#include "sink_monitor.h"
#include "speech_service.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>

namespace tst_speechd_voice {

namespace {
constexpr int kVoiceStartMs = 60000;
constexpr int kLineMs = 30000;
constexpr double kHeard = 0.1;

const QString kLine = QStringLiteral("小兔子爬上了月亮，它说：你好，我是你的新朋友。");

// Made as the application makes it, on a worker, and set to Chinese.
QCoro::Task<> makeSpeechdVoice(std::unique_ptr<TextToSpeechVoice> *voice)
{
    SpeechdVoiceFactory factory;
    *voice = co_await factory.make();
    co_await (*voice)->setLanguage(QStringLiteral("zh-CN"));
}

// The UI thread answering: a timer on it counts its turns.
class SpeechdHeartbeat
{
public:
    SpeechdHeartbeat()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++beats; });
        m_timer.start(5);
    }
    int beats = 0;

private:
    QTimer m_timer;
};

// The test session's speech-dispatcher stopped (SIGSTOP) until resume(), and
// at the latest after kFrozenMs of real time: a voice that waits for it on
// the UI thread fails the test rather than hanging it.
class FrozenSpeechService
{
public:
    static constexpr int kFrozenMs = 20000;

    explicit FrozenSpeechService(pid_t pid)
        : m_pid(pid)
    {
        ::kill(m_pid, SIGSTOP);
        m_guard = std::thread([this] {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(kFrozenMs), [this] { return m_resumed; });
            ::kill(m_pid, SIGCONT);
        });
    }
    FrozenSpeechService(const FrozenSpeechService &) = delete;
    FrozenSpeechService &operator=(const FrozenSpeechService &) = delete;
    ~FrozenSpeechService() { resume(); }

    void resume()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_resumed = true;
        }
        m_wake.notify_one();
        if (m_guard.joinable())
            m_guard.join();
    }

private:
    pid_t m_pid;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_resumed = false;
    std::thread m_guard;
};

}  // namespace

class TestSpeechdVoice : public QObject
{
    Q_OBJECT
private slots:
    void markedSsml_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ssml");
        QTest::newRow("a mark after every Chinese character but the last")
            << QStringLiteral("你好。") << QStringLiteral("<speak>你<mark name=\"1\"/>好<mark name=\"2\"/>。</speak>");
        QTest::newRow("Latin words stay whole")
            << QStringLiteral("Hi Bo") << QStringLiteral("<speak>Hi<mark name=\"2\"/> <mark name=\"3\"/>Bo</speak>");
        QTest::newRow("markup is escaped")
            << QStringLiteral("a<b&c")
            << QStringLiteral("<speak>a<mark name=\"1\"/>&lt;<mark name=\"2\"/>b<mark name=\"3\"/>&amp;<mark "
                              "name=\"4\"/>c</speak>");
        QTest::newRow("a character outside the BMP counts two and is not split")
            << QStringLiteral("小🐰跳") << QStringLiteral("<speak>小<mark name=\"1\"/>🐰<mark name=\"3\"/>跳</speak>");
        QTest::newRow("control characters are not sent")
            << QStringLiteral("好\x01") << QStringLiteral("<speak>好<mark name=\"1\"/> </speak>");
        QTest::newRow("one character, no mark") << QStringLiteral("好") << QStringLiteral("<speak>好</speak>");
    }

    void markedSsml()
    {
        QFETCH(QString, text);
        QFETCH(QString, ssml);
        QCOMPARE(SpeechdVoice::markedSsml(text), ssml);
    }

    void serviceEnvironment_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a desktop's LANG without its locale built")
            << QStringList{QStringLiteral("LANG=zh_CN.UTF-8"), QStringLiteral("PATH=/usr/bin")}
            << QStringList{QStringLiteral("LANG=C.UTF-8"), QStringLiteral("PATH=/usr/bin")};
        QTest::newRow("a missing override goes, the rest stays")
            << QStringList{QStringLiteral("LANG=en_US.UTF-8"), QStringLiteral("LC_ALL=zh_CN.UTF-8"),
                           QStringLiteral("LC_MESSAGES=zh_TW.UTF-8"), QStringLiteral("LC_TIME=C")}
            << QStringList{QStringLiteral("LANG=en_US.UTF-8"), QStringLiteral("LC_TIME=C")};
        QTest::newRow("locales the machine has are kept")
            << QStringList{QStringLiteral("LANG=en_US.UTF-8"), QStringLiteral("LC_ALL=C.UTF-8")}
            << QStringList{QStringLiteral("LANG=en_US.UTF-8"), QStringLiteral("LC_ALL=C.UTF-8")};
    }

    void serviceEnvironment()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, expected);
        QProcessEnvironment environment;
        for (const QString &entry : given)
            environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        const QSet<QString> built{QStringLiteral("C"), QStringLiteral("C.UTF-8"), QStringLiteral("en_US.UTF-8")};
        QStringList result = SpeechdVoiceFactory::serviceEnvironment(environment, [&built](const QString &name) {
                                 return built.contains(name);
                             }).toStringList();
        result.sort();
        expected.sort();
        QCOMPARE(result, expected);
    }

    // A line stopped and the next said at once: the first line's cancel,
    // which speech-dispatcher reports after the second has begun, ends
    // nothing of the second.
    void aLateCancelEndsNothingOfTheNextLine()
    {
        if (!qEnvironmentVariableIsSet("PELLORIA_TEST_AUDIO"))
            QSKIP("no sound server (scripts/test.sh starts one)");
        std::unique_ptr<TextToSpeechVoice> voice;
        const TaskOutcome made = runTask(makeSpeechdVoice(&voice), kVoiceStartMs);
        QVERIFY2(made.ok(), qPrintable(made.describe()));

        QSignalSpy marks(voice.get(), &TextToSpeechVoice::progress);
        QSignalSpy finished(voice.get(), &TextToSpeechVoice::finished);
        QSignalSpy cancelled(voice.get(), &TextToSpeechVoice::cancelled);
        QVERIFY(runTask(voice->speak(kLine)).ok());
        QTRY_VERIFY_WITH_TIMEOUT(marks.size() >= 2, kLineMs);
        QVERIFY(runTask(voice->stop()).ok());
        QVERIFY(runTask(voice->speak(QStringLiteral("你好"))).ok());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kLineMs);
        QCOMPARE(cancelled.size(), 0);
        // The second line's one mark, after its first character.
        QCOMPARE(marks.constLast(), (QVariantList{0, 1}));
    }

    // A voice let go of in the middle of a line falls silent, and what its
    // connection's thread still reports reaches nothing (the sanitizer build
    // sees any touch of the freed voice).
    void aVoiceLetGoOfMidLineFallsSilent()
    {
        if (!qEnvironmentVariableIsSet("PELLORIA_TEST_AUDIO"))
            QSKIP("no sound server (scripts/test.sh starts one)");
        std::unique_ptr<TextToSpeechVoice> voice;
        const TaskOutcome made = runTask(makeSpeechdVoice(&voice), kVoiceStartMs);
        QVERIFY2(made.ok(), qPrintable(made.describe()));
        QVERIFY(!SpeechdVoiceFactory::making());
        SinkMonitor sink;
        QVERIFY(sink.start());
        QSignalSpy marks(voice.get(), &TextToSpeechVoice::progress);
        QVERIFY(runTask(voice->speak(kLine.repeated(4))).ok());
        QTRY_VERIFY_WITH_TIMEOUT(marks.size() >= 3 && sink.peak() > kHeard, kLineMs);
        voice.reset();
        QTRY_VERIFY_WITH_TIMEOUT(sink.quietFor(1500), 8000);
        // A new voice speaks on: the service is not left stuck.
        const TaskOutcome again = runTask(makeSpeechdVoice(&voice), kVoiceStartMs);
        QVERIFY2(again.ok(), qPrintable(again.describe()));
        QSignalSpy finished(voice.get(), &TextToSpeechVoice::finished);
        QVERIFY(runTask(voice->speak(QStringLiteral("你好"))).ok());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kLineMs);
    }

    // speech-dispatcher not answering (stopped): every command hands the UI
    // thread back at once and completes once it answers again. Of a line, a
    // stop and a newer line asked for meanwhile the newer line is said; a
    // voice let go of meanwhile goes at once, and the next voice speaks.
    void aServiceNotAnsweringHoldsUpNothing_data()
    {
        QTest::addColumn<bool>("letGo");
        QTest::newRow("a line, a stop and a newer line") << false;
        QTest::newRow("the voice let go of") << true;
    }

    void aServiceNotAnsweringHoldsUpNothing()
    {
        QFETCH(bool, letGo);
        if (!qEnvironmentVariableIsSet("PELLORIA_TEST_AUDIO"))
            QSKIP("no sound server (scripts/test.sh starts one)");
        std::unique_ptr<TextToSpeechVoice> voice;
        const TaskOutcome made = runTask(makeSpeechdVoice(&voice), kVoiceStartMs);
        QVERIFY2(made.ok(), qPrintable(made.describe()));
        const qint64 service = SpeechService::runningPid();
        QVERIFY(service > 0);
        QSignalSpy marks(voice.get(), &TextToSpeechVoice::progress);
        QSignalSpy finished(voice.get(), &TextToSpeechVoice::finished);
        QSignalSpy cancelled(voice.get(), &TextToSpeechVoice::cancelled);
        SpeechdHeartbeat heartbeat;

        std::optional<FrozenSpeechService> frozen(std::in_place, pid_t(service));
        RunningTask first(voice->speak(kLine));
        QVERIFY(!first.done());
        std::optional<RunningTask> stopping;
        std::optional<RunningTask> newer;
        if (letGo) {
            voice.reset();
        } else {
            stopping.emplace(voice->stop());
            newer.emplace(voice->speak(QStringLiteral("你好")));
            QVERIFY(!stopping->done() && !newer->done());
        }
        // The UI thread turns while the service holds every answer back.
        QTRY_VERIFY_WITH_TIMEOUT(heartbeat.beats >= 20, FrozenSpeechService::kFrozenMs / 2);
        // (The first line may have been dropped unsaid; the newer one waits.)
        if (newer)
            QVERIFY(!newer->done());
        frozen.reset();

        QVERIFY(first.wait(kLineMs));
        if (letGo) {
            const TaskOutcome again = runTask(makeSpeechdVoice(&voice), kVoiceStartMs);
            QVERIFY2(again.ok(), qPrintable(again.describe()));
            QSignalSpy ended(voice.get(), &TextToSpeechVoice::finished);
            QVERIFY(runTask(voice->speak(QStringLiteral("你好")), kLineMs).ok());
            QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kLineMs);
            return;
        }
        QVERIFY(first.outcome().ok() && stopping->wait(kLineMs) && newer->wait(kLineMs));
        QVERIFY2(stopping->outcome().ok() && newer->outcome().ok(), qPrintable(newer->outcome().describe()));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kLineMs);
        QCOMPARE(cancelled.size(), 0);
        QVERIFY(!marks.isEmpty());
        QCOMPARE(marks.constLast(), (QVariantList{0, 1}));
    }
};

PELLORIA_TEST(TestSpeechdVoice)

}  // namespace tst_speechd_voice

#include "tst_speechd_voice.moc"
