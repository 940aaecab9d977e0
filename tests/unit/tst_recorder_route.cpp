// The microphone's take when the sound server changes under it: a microphone
// added, the take's microphone removed or suspended, the default input moved.
// On the test script's private PulseAudio server (PELLORIA_TEST_AUDIO): its
// null sink dummy_out is what the microphones hear, and a speech-like babble
// played into it is the child speaking. Without that server these cases skip.
#include "platform/pcm_wav.h"
#include "platform/qt_audio_player.h"
#include "platform/qt_audio_recorder.h"
#include "story/real_recorder.h"
#include "story/story_controller.h"

#include "child_program.h"
#include "fake_clock.h"
#include "story_session_fixture.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>

#include <dlfcn.h>
#include <sys/types.h>
namespace tst_recorder_route {

namespace {

// A reading above this is the babble heard (level 0.3 and more).
constexpr double kHeardDbfs = -41.5;
// Generous: real sound, a loaded machine, a sanitizer build.
constexpr int kSoundTimeoutMs = 20000;

// Started as child_program.h says, which the thread sanitizer follows.
QString pactl(const QStringList &arguments)
{
    return runProgram(QStringLiteral("pactl"), arguments).trimmed();
}

bool soundServerHere()
{
    return qEnvironmentVariableIsSet("PELLORIA_TEST_AUDIO")
           && !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty();
}

// Ten seconds of syllables: a voiced sound (150 Hz and its harmonics, the
// pitch gliding) swelling and fading four times a second, as speech does,
// so that the noise suppression keeps it.
QByteArray babbleWav()
{
    constexpr int rate = 16000;
    constexpr int seconds = 10;
    QByteArray samples(rate * seconds * 2, '\0');
    double phase = 0;
    for (int i = 0; i < rate * seconds; ++i) {
        const double t = double(i) / rate;
        const double pitch = 150.0 + 40.0 * std::sin(2 * std::numbers::pi * 0.7 * t);
        phase += 2 * std::numbers::pi * pitch / rate;
        double voiced = 0;
        for (int harmonic = 1; harmonic <= 6; ++harmonic)
            voiced += std::sin(harmonic * phase) / harmonic;
        const double syllable = std::pow(std::max(0.0, std::sin(2 * std::numbers::pi * 4.0 * t)), 2);
        qToLittleEndian<qint16>(qint16(9000 * voiced * syllable), samples.data() + 2 * i);
    }
    return pcmWavHeader(quint32(samples.size()), rate, 1) + samples;
}

// The loudest sample of a 16 kHz mono WAV file's data, in dBFS.
double loudestDbfs(const QByteArray &file)
{
    int peak = 0;
    for (qsizetype i = 44; i + 1 < file.size(); i += 2)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(file.constData() + i))));
    return peak > 0 ? 20.0 * std::log10(peak / 32767.0) : -160.0;
}

enum class ServerEvent {
    added,         // a microphone plugged in; the server leaves the stream where it is
    removed,       // the take's microphone unplugged
    suspended,     // the take's microphone suspended by the server
    defaultMoved,  // another microphone made the default input (the server moves the stream)
    streamMoved,   // the take's stream moved to another microphone, the default unchanged
};

// The server's microphones around one take, and the event in its middle.
// Everything it loads goes again at the end, and dummy_mic is the default again.
class ServerScene
{
public:
    explicit ServerScene(ServerEvent event)
        : m_event(event)
    {
        m_defaultBefore = pactl({QStringLiteral("get-default-source")});
        switch (event) {
        case ServerEvent::removed:
        case ServerEvent::suspended:
            // A microphone of its own for the take, hearing the same sink.
            load({QStringLiteral("module-remap-source"), QStringLiteral("source_name=take_mic"),
                  QStringLiteral("master=dummy_out.monitor")});
            pactl({QStringLiteral("set-default-source"), QStringLiteral("take_mic")});
            m_takeInput = "take_mic";
            break;
        case ServerEvent::defaultMoved:
        case ServerEvent::streamMoved:
            load({QStringLiteral("module-null-source"), QStringLiteral("source_name=other_mic")});
            m_takeInput = m_defaultBefore.toUtf8();
            break;
        case ServerEvent::added:
            m_takeInput = m_defaultBefore.toUtf8();
            break;
        }
    }
    ~ServerScene()
    {
        if (!m_suspended.isEmpty())
            pactl({QStringLiteral("suspend-source"), m_suspended, QStringLiteral("0")});
        pactl({QStringLiteral("set-default-source"), m_defaultBefore});
        for (const QString &module : std::as_const(m_modules))
            pactl({QStringLiteral("unload-module"), module});
    }

    [[nodiscard]] QByteArray takeInput() const { return m_takeInput; }
    // Until Qt lists the microphone the scene meant for the take (the
    // recorder follows the server's default); false when it never does.
    [[nodiscard]] bool waitUntilReady() const
    {
        return QTest::qWaitFor(
            [this] {
                for (const QAudioDevice &device : QMediaDevices::audioInputs()) {
                    if (device.id() == m_takeInput)
                        return true;
                }
                return false;
            },
            kSoundTimeoutMs);
    }

    // takeInput: the microphone the take records from.
    void happen(const QByteArray &takeInput)
    {
        switch (m_event) {
        case ServerEvent::added:
            load({QStringLiteral("module-null-source"), QStringLiteral("source_name=added_mic")});
            break;
        case ServerEvent::removed:
            pactl({QStringLiteral("unload-module"), m_modules.takeLast()});
            break;
        case ServerEvent::suspended:
            m_suspended = QString::fromUtf8(takeInput);
            pactl({QStringLiteral("suspend-source"), m_suspended, QStringLiteral("1")});
            break;
        case ServerEvent::defaultMoved:
            pactl({QStringLiteral("set-default-source"), QStringLiteral("other_mic")});
            break;
        case ServerEvent::streamMoved:
            pactl({QStringLiteral("move-source-output"), ownStream(), QStringLiteral("other_mic")});
            break;
        }
    }
    // The added microphone as Qt lists it (added only).
    [[nodiscard]] static bool addedListed()
    {
        for (const QAudioDevice &device : QMediaDevices::audioInputs()) {
            if (device.id() == "added_mic")
                return true;
        }
        return false;
    }

private:
    // The number of this process's recording stream on the server.
    static QString ownStream()
    {
        const QString process =
            QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
        const QStringList streams = pactl({QStringLiteral("list"), QStringLiteral("source-outputs")})
                                        .split(QStringLiteral("Source Output #"), Qt::SkipEmptyParts);
        for (const QString &stream : streams) {
            if (stream.contains(process))
                return stream.section(QLatin1Char('\n'), 0, 0).trimmed();
        }
        return {};
    }

    void load(QStringList arguments)
    {
        arguments.prepend(QStringLiteral("load-module"));
        const QString module = pactl(arguments);
        QVERIFY2(!module.isEmpty(), qPrintable(arguments.join(QLatin1Char(' '))));
        m_modules << module;
    }

    ServerEvent m_event;
    QString m_defaultBefore;
    QByteArray m_takeInput;
    QString m_suspended;
    QStringList m_modules;
};

// The child speaking: the babble played into the null sink until stopped.
// Its folder takes the test's files too.
class Babble
{
public:
    Babble()
        : m_file(m_folder.filePath(QStringLiteral("babble.wav")))
    {
        QFile out(m_file);
        if (out.open(QIODevice::WriteOnly))
            out.write(babbleWav());
    }
    ~Babble() { stop(); }
    void start() { m_player.start(QStringLiteral("paplay"), {QStringLiteral("--device=dummy_out"), m_file}); }
    void stop() { m_player.stop(); }

    [[nodiscard]] QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QString m_file;
    ChildProgram m_player;
};

QString eventName(ServerEvent event)
{
    switch (event) {
    case ServerEvent::added:
        return QStringLiteral("a microphone added");
    case ServerEvent::removed:
        return QStringLiteral("the take's microphone removed");
    case ServerEvent::suspended:
        return QStringLiteral("the take's microphone suspended");
    case ServerEvent::defaultMoved:
        return QStringLiteral("the default input moved");
    case ServerEvent::streamMoved:
        return QStringLiteral("the stream moved");
    }
    return {};
}

// The real microphone, counting the stops that have ended: a session on the
// system clock is over only once its last stop is (nothing of it then waits).
class CountedMicrophone final : public RecorderPort
{
public:
    CountedMicrophone()
    {
        connect(&m_real, &RecorderPort::levels, this, &RecorderPort::levels);
        connect(&m_real, &RecorderPort::interrupted, this, &RecorderPort::interrupted);
    }
    QCoro::Task<bool> ensurePermission() override
    {
        auto asking = m_real.ensurePermission();
        co_return co_await std::move(asking);
    }
    QCoro::Task<> start() override
    {
        ++startsPending;
        const auto ended = qScopeGuard([this] { --startsPending; });
        try {
            auto starting = m_real.start();
            co_await std::move(starting);
        } catch (...) {
            ++startsFailed;
            throw;
        }
    }
    QCoro::Task<RecordingResult> stop() override
    {
        auto stopping = m_real.stop();
        const RecordingResult take = co_await std::move(stopping);
        ++stopsEnded;
        co_return take;
    }
    void discard(RecordingResult take) override { m_real.discard(take); }
    QCoro::Task<RecordingResult> join(QList<RecordingResult> takes) override
    {
        auto joining = m_real.join(takes);
        co_return co_await std::move(joining);
    }

    int stopsEnded = 0;
    int startsPending = 0;
    int startsFailed = 0;

private:
    RealRecorder m_real;
};

// The UI thread answering: a timer on it counts its turns while
// pending() holds.
class UiHeartbeat
{
public:
    explicit UiHeartbeat(std::function<bool()> pending)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, pending = std::move(pending)] {
            if (pending())
                ++beatsWhilePending;
        });
        m_timer.start(5);
    }
    int beatsWhilePending = 0;

private:
    QTimer m_timer;
};

// The test sound server's daemon (scripts/test.sh writes its pid file).
pid_t soundServerPid()
{
    QFile file(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/pid"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return pid_t(file.readAll().trimmed().toLongLong());
}

// This process's recording streams on the server.
QStringList ownStreams()
{
    const QString process = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    QStringList own;
    const QStringList streams = pactl({QStringLiteral("list"), QStringLiteral("source-outputs")})
                                    .split(QStringLiteral("Source Output #"), Qt::SkipEmptyParts);
    for (const QString &stream : streams) {
        if (stream.contains(process))
            own << stream.section(QLatin1Char('\n'), 0, 0).trimmed();
    }
    return own;
}

// The default microphone suspended until the end of the scope.
class SuspendedMicrophone
{
public:
    SuspendedMicrophone()
        : m_name(pactl({QStringLiteral("get-default-source")}))
    {
        pactl({QStringLiteral("suspend-source"), m_name, QStringLiteral("1")});
    }
    ~SuspendedMicrophone() { resume(); }
    void resume()
    {
        if (!std::exchange(m_suspended, false))
            return;
        pactl({QStringLiteral("suspend-source"), m_name, QStringLiteral("0")});
    }

private:
    QString m_name;
    bool m_suspended = true;
};

// GLib's criticals (a GObject unreferenced twice, and the like) counted
// while it lives, through GLib's own default log handler, found at run time
// in the GLib that Qt has loaded.
class GLibCriticals
{
public:
    using LogFunc = void (*)(const char *, int, const char *, void *);
    using SetDefaultHandler = LogFunc (*)(LogFunc, void *);
    static constexpr int kCriticalLevel = 1 << 3;

    GLibCriticals()
    {
        m_set = reinterpret_cast<SetDefaultHandler>(::dlsym(RTLD_DEFAULT, "g_log_set_default_handler"));
        if (m_set)
            m_previous = m_set(&GLibCriticals::onLog, this);
    }
    ~GLibCriticals()
    {
        if (m_set)
            m_set(m_previous, nullptr);
    }
    [[nodiscard]] bool watching() const { return m_set != nullptr; }
    QStringList criticals;

private:
    static void onLog(const char *domain, int level, const char *message, void *self)
    {
        auto *watch = static_cast<GLibCriticals *>(self);
        if (level & kCriticalLevel)
            watch->criticals << QStringLiteral("%1: %2").arg(QString::fromUtf8(domain ? domain : ""),
                                                             QString::fromUtf8(message ? message : ""));
        if (watch->m_previous)
            watch->m_previous(domain, level & ~kCriticalLevel, message, nullptr);
    }
    SetDefaultHandler m_set = nullptr;
    LogFunc m_previous = nullptr;
};

// A GStreamer device monitor of the test's own over the server's inputs: it
// hears a microphone come and go when the media framework's monitor does.
// Through the GStreamer Qt has loaded.
class MediaFrameworkDevices
{
public:
    MediaFrameworkDevices()
    {
        auto symbol = [](const char *name) { return ::dlsym(RTLD_DEFAULT, name); };
        auto make = reinterpret_cast<void *(*)()>(symbol("gst_device_monitor_new"));
        auto addFilter = reinterpret_cast<unsigned (*)(void *, const char *, void *)>(
            symbol("gst_device_monitor_add_filter"));
        auto start = reinterpret_cast<int (*)(void *)>(symbol("gst_device_monitor_start"));
        auto bus = reinterpret_cast<void *(*)(void *)>(symbol("gst_device_monitor_get_bus"));
        m_pop = reinterpret_cast<void *(*)(void *, quint64, int)>(symbol("gst_bus_timed_pop_filtered"));
        m_unref = reinterpret_cast<void (*)(void *)>(symbol("gst_mini_object_unref"));
        m_stop = reinterpret_cast<void (*)(void *)>(symbol("gst_device_monitor_stop"));
        m_objectUnref = reinterpret_cast<void (*)(void *)>(symbol("gst_object_unref"));
        if (!make || !addFilter || !start || !bus || !m_pop || !m_unref || !m_stop || !m_objectUnref)
            return;
        m_monitor = make();
        addFilter(m_monitor, "Audio/Source", nullptr);
        m_listening = start(m_monitor) != 0;
        m_bus = bus(m_monitor);
    }
    ~MediaFrameworkDevices()
    {
        if (!m_monitor)
            return;
        if (m_listening)
            m_stop(m_monitor);
        m_objectUnref(m_bus);
        m_objectUnref(m_monitor);
    }
    // Whether the framework has any provider of devices to listen to.
    [[nodiscard]] bool listening() const { return m_listening; }
    // Takes the removals heard so far; their count.
    int takeRemovals()
    {
        constexpr int kDeviceRemoved = int((1U << 31) + 2);
        int removals = 0;
        while (void *message = m_pop(m_bus, 0, kDeviceRemoved)) {
            ++removals;
            m_unref(message);
        }
        return removals;
    }

private:
    void *m_monitor = nullptr;
    void *m_bus = nullptr;
    bool m_listening = false;
    void *(*m_pop)(void *, quint64, int) = nullptr;
    void (*m_unref)(void *) = nullptr;
    void (*m_stop)(void *) = nullptr;
    void (*m_objectUnref)(void *) = nullptr;
};

// What a listener does from inside the recorder's signals.
enum class ListenerAct { stopInInterrupted, destroyInInterrupted, stopInAmplitude };

}  // namespace

class TstRecorderRoute : public QObject
{
    Q_OBJECT

private slots:
    // With the server's word on the stream, a microphone that came without
    // taking the stream leaves the take alone; without it, Qt's view decides
    // and an added microphone pauses.
    void whatPausesATakeWithTheServersWord_data()
    {
        QTest::addColumn<QList<QByteArray>>("inputs");
        QTest::addColumn<int>("stream");  // InputRoute::Stream, -1: the server has not answered
        QTest::addColumn<QByteArray>("streamInput");
        QTest::addColumn<bool>("suspended");
        QTest::addColumn<QByteArray>("serverDefault");
        QTest::addColumn<int>("why");  // -1: the take goes on
        const QList<QByteArray> atStart{"mic", "webcam"};
        const QList<QByteArray> added{"mic", "webcam", "headset"};
        const int recording = int(InputRoute::Stream::recording);
        const int notSeen = int(InputRoute::Stream::notSeen);
        const int ended = int(InputRoute::Stream::ended);
        const int changed = int(RecorderInterruption::inputChanged);
        const int audio = int(RecorderInterruption::audio);
        const int gone = int(RecorderInterruption::inputGone);
        QTest::newRow("nothing changed") << atStart << recording << QByteArray("mic") << false << QByteArray("mic")
                                         << -1;
        QTest::newRow("added, the stream stays")
            << added << recording << QByteArray("mic") << false << QByteArray("mic") << -1;
        QTest::newRow("added, the stream moved onto it")
            << added << recording << QByteArray("headset") << false << QByteArray("mic") << changed;
        QTest::newRow("the default moved")
            << atStart << recording << QByteArray("mic") << false << QByteArray("webcam") << changed;
        QTest::newRow("suspended") << atStart << recording << QByteArray("mic") << true << QByteArray("mic") << audio;
        QTest::newRow("the stream ended") << atStart << ended << QByteArray() << false << QByteArray("mic") << audio;
        QTest::newRow("unplugged") << QList<QByteArray>{"webcam"} << recording << QByteArray("webcam") << false
                                   << QByteArray("webcam") << gone;
        QTest::newRow("added, the stream not seen yet")
            << added << notSeen << QByteArray() << false << QByteArray("mic") << changed;
        QTest::newRow("added, no server to ask") << added << -1 << QByteArray() << false << QByteArray() << changed;
        QTest::newRow("nothing changed, no server to ask")
            << atStart << -1 << QByteArray() << false << QByteArray() << -1;
    }
    void whatPausesATakeWithTheServersWord()
    {
        QFETCH(QList<QByteArray>, inputs);
        QFETCH(int, stream);
        QFETCH(QByteArray, streamInput);
        QFETCH(bool, suspended);
        QFETCH(QByteArray, serverDefault);
        QFETCH(int, why);
        std::optional<InputRoute> route;
        if (stream >= 0)
            route = InputRoute{InputRoute::Stream(stream), streamInput, suspended, serverDefault};
        const QtAudioRecorder::TakeInput take{"mic", {"mic", "webcam"}, "mic"};
        const auto found = QtAudioRecorder::interruptionOfRoute(take, inputs, "mic", route);
        QCOMPARE(found ? int(*found) : -1, why);
    }

    // On the real server, a listener that stops or destroys the recorder from
    // inside its signals touches nothing freed, and what the microphone heard
    // before the event is in the file.
    void aListenerMayEndTheTakeInsideItsSignals_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("act");
        QTest::addColumn<bool>("pauses");
        QTest::addColumn<bool>("askServer");  // false: Qt's view and the data alone
        auto row = [](ServerEvent event, ListenerAct act, bool pauses, const char *how, bool askServer = true) {
            QTest::addRow("%s, %s", qPrintable(eventName(event)), how) << int(event) << int(act) << pauses << askServer;
        };
        row(ServerEvent::added, ListenerAct::stopInAmplitude, false, "stopped in a reading");
        row(ServerEvent::removed, ListenerAct::stopInInterrupted, true, "stopped in interrupted");
        row(ServerEvent::suspended, ListenerAct::stopInInterrupted, true, "stopped in interrupted");
        row(ServerEvent::defaultMoved, ListenerAct::stopInInterrupted, true, "stopped in interrupted");
        row(ServerEvent::streamMoved, ListenerAct::stopInInterrupted, true, "stopped in interrupted");
        row(ServerEvent::removed, ListenerAct::destroyInInterrupted, true, "destroyed in interrupted");
        row(ServerEvent::defaultMoved, ListenerAct::stopInAmplitude, true, "stopped in a silent reading");
        // A source that stops delivering is noticed even without the server's word.
        row(ServerEvent::suspended, ListenerAct::stopInInterrupted, true, "unseen by Qt", false);
    }
    void aListenerMayEndTheTakeInsideItsSignals()
    {
        QFETCH(int, event);
        QFETCH(int, act);
        QFETCH(bool, pauses);
        QFETCH(bool, askServer);
        if (!soundServerHere())
            QSKIP("no sound server");
        Babble babble;
        ServerScene scene{ServerEvent(event)};
        QVERIFY(scene.waitUntilReady());

        auto recorder = std::make_unique<QtAudioRecorder>();
        if (!askServer)
            recorder->m_routes.reset();
        QPointer<QtAudioRecorder> alive(recorder.get());
        const QString path = babble.folder() + QStringLiteral("/take.wav");
        QSignalSpy interruptions(recorder.get(), &AudioRecorder::interrupted);
        int heard = 0;
        int readingsAfter = 0;
        bool happened = false;
        std::optional<RunningTask> stopping;
        auto stopNow = [&] {
            auto task = [](QtAudioRecorder *r) -> QCoro::Task<> {
                auto stop = r->stop();
                co_await std::move(stop);
            };
            stopping.emplace(task(recorder.get()));
        };
        connect(recorder.get(), &AudioRecorder::amplitude, this, [&](double dbfs) {
            if (dbfs > kHeardDbfs)
                ++heard;
            if (!happened)
                return;
            ++readingsAfter;
            // After the event: once Qt lists the added microphone, or at the
            // first silent reading of a paused take.
            const bool due = pauses ? !interruptions.isEmpty() : ServerScene::addedListed() && readingsAfter > 5;
            if (ListenerAct(act) == ListenerAct::stopInAmplitude && due && !stopping)
                stopNow();
        });
        connect(recorder.get(), &AudioRecorder::interrupted, this, [&] {
            if (ListenerAct(act) == ListenerAct::stopInInterrupted)
                stopNow();
            else if (ListenerAct(act) == ListenerAct::destroyInInterrupted)
                recorder.reset();
        });

        const TaskOutcome started = runTask(recorder->start(path));
        QVERIFY2(started.ok(), qPrintable(started.describe()));
        if (askServer)
            QCOMPARE(recorder->m_input.id, scene.takeInput());
        babble.start();
        QTRY_VERIFY_WITH_TIMEOUT(heard >= 4, kSoundTimeoutMs);
        happened = true;
        scene.happen(recorder->m_input.id);

        if (ListenerAct(act) == ListenerAct::destroyInInterrupted) {
            QTRY_VERIFY_WITH_TIMEOUT(!alive, kSoundTimeoutMs);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(stopping.has_value(), kSoundTimeoutMs);
        QVERIFY(stopping->wait(kSoundTimeoutMs));
        QVERIFY2(stopping->outcome().ok(), qPrintable(stopping->outcome().describe()));
        QCOMPARE(interruptions.size(), pauses ? 1 : 0);
        QVERIFY(!recorder->isRecording());
        QVERIFY(!recorder->isPaused());
        // The words before the event are in the take.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const double loudest = loudestDbfs(file.readAll());
        QVERIFY2(loudest > kHeardDbfs, qPrintable(QString::number(loudest)));
    }

    // The story session on the real microphone: whatever the server did in
    // the middle of an answer, the take ends by the session's silence rule
    // and the words said before reach the read-back.
    void aPausedTakeReachesTheReadBack_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<bool>("pauses");
        QTest::newRow("a microphone added") << int(ServerEvent::added) << false;
        QTest::newRow("the take's microphone removed") << int(ServerEvent::removed) << true;
        QTest::newRow("the take's microphone suspended") << int(ServerEvent::suspended) << true;
        QTest::newRow("the default input moved") << int(ServerEvent::defaultMoved) << true;
    }
    void aPausedTakeReachesTheReadBack()
    {
        QFETCH(int, event);
        QFETCH(bool, pauses);
        if (!soundServerHere())
            QSKIP("no sound server");
        Babble babble;
        ServerScene scene{ServerEvent(event)};
        QVERIFY(scene.waitUntilReady());

        std::unique_ptr<CountedMicrophone> microphone;  // outlives the session's controller
        StorySessionFixture f(AgeBucket::older, false, StorySessionFixture::Time::system);
        f.platform->registry().registerRecorder(std::make_unique<QtAudioRecorderFactory>());
        microphone = std::make_unique<CountedMicrophone>();
        QSignalSpy interruptions(microphone.get(), &RecorderPort::interrupted);
        int heard = 0;
        connect(microphone.get(), &RecorderPort::levels, this, [&](double level) {
            if (level > 0.3)
                ++heard;
        });
        f.coachDone();
        auto &c = f.makeController(microphone.get());
        c.begin(false);
        TranscriptExtras extras;
        extras.complete = true;
        f.backend.transcripts = {Transcript(QStringLiteral("小兔去了森林。"), 0.9, extras)};

        const TaskOutcome started = runTask(c.startRecording(), kSoundTimeoutMs);
        QVERIFY2(started.ok(), qPrintable(started.describe()));
        QCOMPARE(c.phase(), StoryPhase::listening);
        babble.start();
        QTRY_VERIFY_WITH_TIMEOUT(heard >= 6, kSoundTimeoutMs);
        scene.happen(scene.takeInput());
        if (pauses) {
            QTRY_COMPARE_WITH_TIMEOUT(interruptions.size(), 1, kSoundTimeoutMs);
            // Still listening: the take goes on, silent.
            QCOMPARE(c.phase(), StoryPhase::listening);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(ServerScene::addedListed(), kSoundTimeoutMs);
            babble.stop();
        }

        // 5 s after the last voiced reading the take ends by itself.
        QTRY_COMPARE_WITH_TIMEOUT(c.phase(), StoryPhase::confirming, kSoundTimeoutMs);
        QCOMPARE(interruptions.size(), pauses ? 1 : 0);
        QCOMPARE(c.prompt(), QStringLiteral("好的，小兔去了森林！是这样吗？"));
        QCOMPARE(f.backend.transcribed.size(), 1);
        const auto &sent = f.backend.transcribed.first();
        QVERIFY(sent.take.hasSpeech);
        QVERIFY(sent.take.duration < std::chrono::seconds(60));
        const double loudest = loudestDbfs(sent.file);
        QVERIFY2(loudest > kHeardDbfs, qPrintable(QString::number(loudest)));
        QCOMPARE(f.draft->pending, std::optional(QStringLiteral("小兔去了森林。")));

        if (ServerEvent(event) == ServerEvent::suspended) {
            // Still suspended: the read-back's listening window cannot open
            // (the child taps instead).
            QTRY_COMPARE_WITH_TIMEOUT(microphone->startsFailed, 1, kSoundTimeoutMs);
            QVERIFY(!c.confirmListening());
            QCOMPARE(c.phase(), StoryPhase::confirming);
            c.dispose();
            return;
        }
        // The read-back's listening window opens; leaving ends its take.
        QTRY_VERIFY_WITH_TIMEOUT(c.confirmListening(), kSoundTimeoutMs);
        const int stops = microphone->stopsEnded;
        c.dispose();
        QTRY_COMPARE_WITH_TIMEOUT(microphone->stopsEnded, stops + 1, kSoundTimeoutMs);
    }

    // A microphone the server holds back (suspended) fails the take's start
    // at once, on the server's word, and one that never answers fails it at
    // the deadline; the UI thread goes on meanwhile, and the next take
    // records once the microphone is back.
    void aHeldBackMicrophoneFailsTheStart_data()
    {
        QTest::addColumn<bool>("serverStopped");  // false: the microphone suspended
        QTest::newRow("the microphone suspended") << false;
        QTest::newRow("the sound server not answering") << true;
    }
    void aHeldBackMicrophoneFailsTheStart()
    {
        QFETCH(bool, serverStopped);
        if (!soundServerHere())
            QSKIP("no sound server");
        const pid_t server = soundServerPid();
        if (serverStopped && server <= 0)
            QSKIP("no pid of the sound server");
        FakeClock clock;
        QTemporaryDir dir;
        QtAudioRecorder recorder;
        QVERIFY(recorder.m_routes);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.m_routes->route().has_value(), kSoundTimeoutMs);

        std::optional<SuspendedMicrophone> suspended;
        if (serverStopped)
            ::kill(server, SIGSTOP);
        else
            suspended.emplace();
        const auto resumeServer = qScopeGuard([&] {
            if (serverStopped)
                ::kill(server, SIGCONT);
        });
        std::optional<RunningTask> starting;
        UiHeartbeat heartbeat([&] { return starting && !starting->done(); });
        starting.emplace(recorder.start(dir.filePath(QStringLiteral("take.wav"))));
        // The call hands the UI thread back before the server has answered.
        QVERIFY(!starting->done());
        if (serverStopped) {
            QTRY_VERIFY_WITH_TIMEOUT(heartbeat.beatsWhilePending >= 20, kSoundTimeoutMs);
            clock.advance(QtAudioRecorder::kStartDeadlineMs - 1);
            const int beats = heartbeat.beatsWhilePending;
            QTRY_VERIFY_WITH_TIMEOUT(heartbeat.beatsWhilePending >= beats + 20, kSoundTimeoutMs);
            QVERIFY(!starting->done());
            clock.advance(1);
        }
        QVERIFY(starting->wait(kSoundTimeoutMs));
        QVERIFY(heartbeat.beatsWhilePending > 0);
        QVERIFY(!starting->outcome().ok());
        QVERIFY2(starting->outcome().otherError.contains(serverStopped ? QStringLiteral("in time")
                                                                       : QStringLiteral("suspended")),
                 qPrintable(starting->outcome().describe()));
        QVERIFY(!recorder.isRecording());
        const auto none = runTaskFor(recorder.stop());
        QVERIFY(none && !*none);

        // Back: the next take records (the stream held back goes by itself).
        if (serverStopped)
            ::kill(server, SIGCONT);
        if (suspended)
            suspended->resume();
        const QString path = dir.filePath(QStringLiteral("next.wav"));
        const TaskOutcome next = runTask(recorder.start(path), kSoundTimeoutMs);
        QVERIFY2(next.ok(), qPrintable(next.describe()));
        const auto stopped = runTaskFor(recorder.stop(), nullptr, kSoundTimeoutMs);
        QVERIFY(stopped && *stopped == std::optional(path));
        // No stream of this process is left open.
        QTRY_VERIFY_WITH_TIMEOUT(ownStreams().isEmpty(), kSoundTimeoutMs);
    }

    // A desktop's server suspends an input nobody records from; a take's
    // start wakes it, and records.
    void aMicrophoneSuspendedWhileIdleStarts()
    {
        if (!soundServerHere())
            QSKIP("no sound server");
        const QString module = pactl(
            {QStringLiteral("load-module"), QStringLiteral("module-suspend-on-idle"), QStringLiteral("timeout=1")});
        QVERIFY(!module.isEmpty());
        const auto unload = qScopeGuard([&] { pactl({QStringLiteral("unload-module"), module}); });
        const QString input = pactl({QStringLiteral("get-default-source")});
        QTRY_VERIFY_WITH_TIMEOUT(pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
                                     .split(QLatin1Char('\n'))
                                     .filter(QLatin1Char('\t') + input + QLatin1Char('\t'))
                                     .join(QString())
                                     .contains(QStringLiteral("SUSPENDED")),
                                 kSoundTimeoutMs);
        QTemporaryDir dir;
        QtAudioRecorder recorder;
        QTRY_VERIFY_WITH_TIMEOUT(recorder.m_routes->route().has_value(), kSoundTimeoutMs);
        const QString path = dir.filePath(QStringLiteral("take.wav"));
        const TaskOutcome started = runTask(recorder.start(path), kSoundTimeoutMs);
        QVERIFY2(started.ok(), qPrintable(started.describe()));
        QSignalSpy readings(&recorder, &AudioRecorder::amplitude);
        QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 5, kSoundTimeoutMs);
        QVERIFY(recorder.isRecording());
        const auto stopped = runTaskFor(recorder.stop(), nullptr, kSoundTimeoutMs);
        QVERIFY(stopped && *stopped == std::optional(path));
        QVERIFY(QFileInfo(path).size() > 44);
    }

    // Qt's source says it is suspended, inside its own signal (as it does
    // inside suspend()): the recorder acts on it only from the event loop,
    // where the listener may stop or destroy the recorder inside interrupted().
    void theSourcesStateIsActedOnOutsideItsSignal_data()
    {
        QTest::addColumn<bool>("destroy");  // false: stopped
        QTest::newRow("stopped in interrupted") << false;
        QTest::newRow("destroyed in interrupted") << true;
    }
    void theSourcesStateIsActedOnOutsideItsSignal()
    {
        QFETCH(bool, destroy);
        if (!soundServerHere())
            QSKIP("no sound server");
        FakeClock clock;
        Babble babble;
        auto recorder = std::make_unique<QtAudioRecorder>();
        recorder->m_routes.reset();  // on Qt's source
        QPointer<QtAudioRecorder> alive(recorder.get());
        const QString path = babble.folder() + QStringLiteral("/take.wav");
        std::optional<RunningTask> stopping;
        std::optional<RecorderInterruption> why;
        connect(recorder.get(), &AudioRecorder::interrupted, this, [&](RecorderInterruption reason) {
            why = reason;
            if (destroy) {
                recorder.reset();
                return;
            }
            auto task = [](QtAudioRecorder *r) -> QCoro::Task<> {
                auto stop = r->stop();
                co_await std::move(stop);
            };
            stopping.emplace(task(recorder.get()));
        });
        const TaskOutcome started = runTask(recorder->start(path), kSoundTimeoutMs);
        QVERIFY2(started.ok(), qPrintable(started.describe()));
        QVERIFY(recorder->m_source);
        QSignalSpy states(recorder->m_source, &QAudioSource::stateChanged);
        QTRY_COMPARE_WITH_TIMEOUT(recorder->m_source->state(), QAudio::ActiveState, kSoundTimeoutMs);
        states.clear();
        recorder->m_source->suspend();
        QCOMPARE(states.size(), 1);
        // Nothing was done inside Qt's signal.
        QVERIFY(!why);
        QVERIFY(!recorder->isPaused());
        QTRY_VERIFY_WITH_TIMEOUT(why.has_value(), kSoundTimeoutMs);
        QCOMPARE(*why, RecorderInterruption::audio);
        if (destroy) {
            QVERIFY(!alive);
            return;
        }
        QVERIFY(stopping->wait(kSoundTimeoutMs));
        QVERIFY2(stopping->outcome().ok(), qPrintable(stopping->outcome().describe()));
        QVERIFY(QFile::exists(path));
        QVERIFY(!recorder->isRecording());
    }

    // Microphones come and go while a take runs and a player is loaded (the
    // media framework watches devices for its players): GLib reports no
    // critical, such as an object unreferenced twice. The player is made at
    // once, as the reader's and the parent area's are (the framework's
    // device watch starts with the first player of the process).
    void noGLibCriticalWhileMicrophonesComeAndGoMidTake()
    {
        if (!soundServerHere())
            QSKIP("no sound server");
        QtAudioPlayer player;
        const TaskOutcome loaded = runTask(player.load(QStringLiteral(":/assets/sounds/tap.wav")), kSoundTimeoutMs);
        QVERIFY2(loaded.ok(), qPrintable(loaded.describe()));
        GLibCriticals glib;
        QVERIFY(glib.watching());
        MediaFrameworkDevices devices;
        QTemporaryDir dir;
        QtAudioRecorder recorder;
        const TaskOutcome started = runTask(recorder.start(dir.filePath(QStringLiteral("take.wav"))), kSoundTimeoutMs);
        QVERIFY2(started.ok(), qPrintable(started.describe()));

        auto listed = [&](const QByteArray &name) {
            return recorder.m_routes->inputs().value_or(QList<QByteArray>()).contains(name);
        };
        int removalsHeard = 0;
        for (int i = 0; i < 3; ++i) {
            const QByteArray name = "come_and_go_" + QByteArray::number(i);
            const QString module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                          QStringLiteral("source_name=") + QString::fromUtf8(name)});
            QVERIFY(!module.isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(listed(name), kSoundTimeoutMs);
            pactl({QStringLiteral("unload-module"), module});
            QTRY_VERIFY_WITH_TIMEOUT(!listed(name), kSoundTimeoutMs);
            if (devices.listening())
                QTRY_VERIFY_WITH_TIMEOUT((removalsHeard += devices.takeRemovals()) > i, kSoundTimeoutMs);
        }
        // The framework's own monitor handles its news on this thread's loop.
        int turns = 0;
        QTRY_VERIFY_WITH_TIMEOUT(++turns > 20, kSoundTimeoutMs);
        QVERIFY2(glib.criticals.isEmpty(), qPrintable(glib.criticals.join(QLatin1Char('\n'))));
        const auto stopped = runTaskFor(recorder.stop(), nullptr, kSoundTimeoutMs);
        QVERIFY(stopped && stopped->has_value());
    }

    // The story session with a suspended microphone: a take's start shows
    // the microphone phase with its words, and the read-back's listening
    // window leaves the child to tap; the UI thread answers while each start
    // is pending.
    void aSuspendedMicrophoneInTheStory_data()
    {
        QTest::addColumn<bool>("atReadBack");
        QTest::newRow("at a take's start") << false;
        QTest::newRow("at the read-back's listening window") << true;
    }
    void aSuspendedMicrophoneInTheStory()
    {
        QFETCH(bool, atReadBack);
        if (!soundServerHere())
            QSKIP("no sound server");
        Babble babble;
        std::unique_ptr<CountedMicrophone> microphone;  // outlives the session's controller
        StorySessionFixture f(AgeBucket::older, false, StorySessionFixture::Time::system);
        f.platform->registry().registerRecorder(std::make_unique<QtAudioRecorderFactory>());
        microphone = std::make_unique<CountedMicrophone>();
        UiHeartbeat heartbeat([&] { return microphone->startsPending > 0; });
        int heard = 0;
        connect(microphone.get(), &RecorderPort::levels, this, [&](double level) {
            if (level > 0.3)
                ++heard;
        });
        f.coachDone();
        auto &c = f.makeController(microphone.get());
        c.begin(false);
        TranscriptExtras extras;
        extras.complete = true;
        f.backend.transcripts = {Transcript(QStringLiteral("小兔去了森林。"), 0.9, extras)};

        std::optional<SuspendedMicrophone> suspended;
        if (!atReadBack)
            suspended.emplace();
        const TaskOutcome started = runTask(c.startRecording(), kSoundTimeoutMs);
        QVERIFY2(started.ok(), qPrintable(started.describe()));
        if (!atReadBack) {
            QCOMPARE(microphone->startsFailed, 1);
            QCOMPARE(c.phase(), StoryPhase::permission);
            QCOMPARE(c.prompt(), QStringLiteral("话筒还没准备好，请爸爸妈妈帮忙。"));
            QVERIFY(heartbeat.beatsWhilePending > 0);
            return;
        }
        QCOMPARE(c.phase(), StoryPhase::listening);
        babble.start();
        QTRY_VERIFY_WITH_TIMEOUT(heard >= 6, kSoundTimeoutMs);
        // Suspended in the middle of the answer: the take pauses and ends by
        // the silence rule; the listening window after the read-back cannot open.
        suspended.emplace();
        QTRY_COMPARE_WITH_TIMEOUT(c.phase(), StoryPhase::confirming, kSoundTimeoutMs);
        QCOMPARE(c.prompt(), QStringLiteral("好的，小兔去了森林！是这样吗？"));
        QTRY_COMPARE_WITH_TIMEOUT(microphone->startsFailed, 1, kSoundTimeoutMs);
        QVERIFY(heartbeat.beatsWhilePending > 0);
        QVERIFY(!c.confirmListening());
        QCOMPARE(c.phase(), StoryPhase::confirming);
        QCOMPARE(f.draft->pending, std::optional(QStringLiteral("小兔去了森林。")));
        // The child taps 对 instead.
        c.confirmTranscript();
        QTRY_VERIFY_WITH_TIMEOUT(c.phase() != StoryPhase::confirming, kSoundTimeoutMs);
        const int stops = microphone->stopsEnded;
        c.dispose();
        QTRY_VERIFY_WITH_TIMEOUT(microphone->stopsEnded >= stops, kSoundTimeoutMs);
    }
};

PELLORIA_TEST(TstRecorderRoute)

}  // namespace tst_recorder_route

#include "tst_recorder_route.moc"
