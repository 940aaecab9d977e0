#include "platform/qt_audio_recorder.h"

#include "base/log.h"
#include "base/sanitizer_handoff.h"
#include "base/signal_or_gone.h"
#include "platform/platform_error.h"
#include "platform/playback_tap.h"
#include "platform/voice_take.h"
#include "platform/webrtc_voice_processor.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCoreApplication>
#include <QDebug>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>

#include <cmath>
#include <utility>

namespace {
// Below what 16-bit samples can express: a silent reading.
constexpr double kSilenceDbfs = -160.0;

QAudioFormat takeFormat()
{
    QAudioFormat format;
    format.setSampleRate(AudioRecorder::kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// The recorder's processing thread. Everything it did is the waiting thread's
// once wait() returns, which Qt orders with a lock of its own: told to the
// thread sanitizer here (the takes it cleaned are deleted after it).
class VoiceProcessingThread final : public QThread
{
protected:
    void run() override
    {
        exec();
        SanitizerHandoff::handOver(this);
    }
};

const char *recorderInterruptionName(RecorderInterruption why)
{
    switch (why) {
    case RecorderInterruption::audio:
        return "the input was interrupted";
    case RecorderInterruption::inputChanged:
        return "another microphone became the input";
    case RecorderInterruption::inputGone:
        return "the microphone went away";
    }
    return "";
}
}  // namespace

QtAudioRecorder::QtAudioRecorder(VoiceProcessorFactory processors, QObject *parent)
    : AudioRecorder(parent)
    , m_processors(processors)
    , m_routes(InputRouteWatch::forThisDesktop())
{}

QtAudioRecorder::~QtAudioRecorder()
{
    m_levelTimer.cancel();
    // A start still waiting ends without this recorder.
    answerStart(true);
    stopSource();
    if (m_processing) {
        m_processing->quit();
        m_processing->wait();
        SanitizerHandoff::takeOver(m_processing);
    }
    // The thread has ended: the takes it held go from here (a stop() still
    // waiting for its file then ends without one).
    delete m_take;
    qDeleteAll(std::exchange(m_writing, {}));
    delete m_processing;
}

VoiceProcessorFactory QtAudioRecorder::defaultProcessors()
{
    return &WebRtcVoiceProcessor::make;
}

std::optional<RecorderInterruption> QtAudioRecorder::interruptionOfInputs(const QByteArray &takeInput,
                                                                          const QList<QByteArray> &inputsAtStart,
                                                                          const QList<QByteArray> &inputs,
                                                                          const QByteArray &defaultInput)
{
    if (!inputs.contains(takeInput))
        return RecorderInterruption::inputGone;
    if (defaultInput != takeInput)
        return RecorderInterruption::inputChanged;
    for (const QByteArray &input : inputs) {
        if (!inputsAtStart.contains(input))
            return RecorderInterruption::inputChanged;
    }
    return std::nullopt;
}

std::optional<RecorderInterruption> QtAudioRecorder::interruptionOfRoute(const TakeInput &take,
                                                                         const QList<QByteArray> &inputs,
                                                                         const QByteArray &defaultInput,
                                                                         const std::optional<InputRoute> &route)
{
    if (!inputs.contains(take.id))
        return RecorderInterruption::inputGone;
    if (route && route->stream == InputRoute::Stream::ended)
        return RecorderInterruption::audio;
    if (route && route->stream == InputRoute::Stream::recording) {
        // The server's word: a microphone that came without taking the
        // stream leaves the take alone.
        if (route->streamInput != take.id)
            return RecorderInterruption::inputChanged;
        if (route->inputSuspended)
            return RecorderInterruption::audio;
        const QByteArray &defaultBefore = take.serverDefaultAtStart.isEmpty() ? take.id : take.serverDefaultAtStart;
        if (route->defaultInput != defaultBefore)
            return RecorderInterruption::inputChanged;
        return std::nullopt;
    }
    return interruptionOfInputs(take.id, take.inputsAtStart, inputs, defaultInput);
}

std::optional<RecorderInterruption> QtAudioRecorder::interruptionOfState(QAudio::State state, QAudio::Error error)
{
    if (state == QAudio::SuspendedState || state == QAudio::StoppedState || error != QAudio::NoError)
        return RecorderInterruption::audio;
    return std::nullopt;
}

QCoro::Task<bool> QtAudioRecorder::hasPermission()
{
    // The desktop asks no permission: a microphone that exists may be used.
    // The server's word where there is one (it never waits); before it has
    // answered, the start tells.
    if (m_routes) {
        const std::optional<QList<QByteArray>> inputs = m_routes->inputs();
        co_return !inputs || !inputs->isEmpty();
    }
    co_return !QMediaDevices::defaultAudioInput().isNull();
}

QCoro::Task<> QtAudioRecorder::start(QString path)
{
    release();
    if (m_routes) {
        auto starting = startOnServer(path);
        co_await std::move(starting);
    } else {
        auto starting = startOnQtSource(path);
        co_await std::move(starting);
    }
}

QCoro::Task<> QtAudioRecorder::startOnServer(QString path)
{
    const quint64 take = ++m_takeSerial;
    // Before the stream opens, so that the watch knows it for the take's.
    m_routes->follow();
    m_capture = m_routes->capture();
    connect(m_capture.get(), &InputCapture::stateChanged, this, &QtAudioRecorder::captureStateChanged);
    const std::shared_ptr<StartWait> wait = std::make_shared<StartWait>();
    m_starting = wait;
    ClockTimer deadline = Clock::instance().singleShot(kStartDeadlineMs, this, [this, wait] {
        if (m_starting == wait)
            answerStart(false);
    });
    co_await wait->answered;
    deadline.cancel();
    if (wait->calledOff)
        throw PlatformError(QStringLiteral("the microphone's start was called off"));
    m_starting.reset();
    if (take != m_takeSerial || !m_capture)
        throw PlatformError(QStringLiteral("the microphone's start was called off"));
    const InputCapture::State state = m_capture->state();
    if (state != InputCapture::State::recording) {
        const QString why = state == InputCapture::State::starting ? QStringLiteral("it did not start in time")
                                                                   : m_capture->error();
        release();
        throw PlatformError(QStringLiteral("cannot open the microphone: %1").arg(why));
    }
    m_takeOpen = true;
    m_input.id = m_capture->input();
    // Empty while the server has not listed its inputs: learnt at the first look.
    m_input.inputsAtStart = m_routes->inputs().value_or(QList<QByteArray>());
    m_input.serverDefaultAtStart = m_routes->defaultInput().value_or(QByteArray());
    beginTake(path);
}

void QtAudioRecorder::answerStart(bool callOff)
{
    if (!m_starting)
        return;
    const std::shared_ptr<StartWait> wait = m_starting;
    if (callOff) {
        wait->calledOff = true;
        m_starting.reset();
    }
    // The waiting start goes on from the event loop, never inside the
    // capture's signal or the clock's callback.
    if (!std::exchange(wait->posted, true))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [wait] { wait->answered.complete(); }, Qt::QueuedConnection);
}

void QtAudioRecorder::captureStateChanged()
{
    // From the event loop (the capture hands its news over queued).
    if (!m_capture)
        return;
    const InputCapture::State state = m_capture->state();
    if (m_starting) {
        if (state != InputCapture::State::starting)
            answerStart(false);
        return;
    }
    if (m_takeOpen && !m_paused && (state == InputCapture::State::ended || state == InputCapture::State::failed))
        pauseTake(RecorderInterruption::audio);
}

QCoro::Task<> QtAudioRecorder::startOnQtSource(QString path)
{
    // The server's default where Qt lists it: Qt's own stays what it was
    // when Qt first looked.
    QAudioDevice input = QMediaDevices::defaultAudioInput();
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (input.isNull())
        throw PlatformError(QStringLiteral("no microphone"));
    const QAudioFormat format = takeFormat();
    if (!input.isFormatSupported(format))
        throw PlatformError(QStringLiteral("the microphone cannot record 16 kHz mono"));

    ++m_takeSerial;
    m_source = new QAudioSource(input, format);
    m_device = m_source->start();
    if (!m_device || m_source->error() != QAudio::NoError) {
        const int code = m_source->error();
        release();
        throw PlatformError(QStringLiteral("cannot open the microphone (error %1)").arg(code));
    }
    m_input.id = input.id();
    m_input.inputsAtStart.clear();
    for (const QAudioDevice &device : inputs)
        m_input.inputsAtStart << device.id();
    m_input.serverDefaultAtStart.clear();

    connect(m_device, &QIODevice::readyRead, this, &QtAudioRecorder::readAvailable);
    // A state change is acted on from the event loop, never inside Qt's
    // signal: pausing stops the source, and a listener of interrupted() may
    // stop or destroy this recorder.
    const quint64 take = m_takeSerial;
    connect(m_source, &QAudioSource::stateChanged, this, [this, take](QAudio::State state) {
        const QAudio::Error error = m_source ? m_source->error() : QAudio::NoError;
        QMetaObject::invokeMethod(
            this,
            [this, take, state, error] {
                if (take == m_takeSerial)
                    sourceStateChanged(state, error);
            },
            Qt::QueuedConnection);
    });
    beginTake(path);
    co_return;
}

void QtAudioRecorder::beginTake(const QString &path)
{
    m_path = path;
    m_paused = false;
    m_dataDueMs = Clock::instance().monotonicMs() + kStartGraceMs;

    // The players' sound is decoded from now on, for the echo cancelling.
    PlaybackTap::instance().arm();
    if (!m_processing) {
        m_processing = new VoiceProcessingThread;
        m_processing->setObjectName(QStringLiteral("voice processing"));
        m_processing->start();
    }
    if (m_processors && (!m_processor || m_processorInput != m_input.id)) {
        m_processor = m_processors();
        m_processorInput = m_input.id;
    }
    m_take = new VoiceTake(m_processor);
    m_take->moveToThread(m_processing);
    m_levelTimer = Clock::instance().repeating(kAmplitudeIntervalMs, this, [this] { reportLevel(); });
}

void QtAudioRecorder::readAvailable()
{
    if (!m_take || m_paused)
        return;
    QByteArray captured;
    if (m_capture && m_takeOpen)
        captured = m_capture->takeSamples();
    else if (m_device)
        captured = m_device->readAll();
    if (captured.isEmpty())
        return;
    m_dataDueMs = Clock::instance().monotonicMs() + kStallMs;
    // What the players sent out over the same stretch, taken as it arrives:
    // both streams move at the sound card's pace.
    QByteArray played = PlaybackTap::instance().take(int(captured.size() / 2));
    VoiceTake *take = m_take;
    QMetaObject::invokeMethod(
        take, [take, captured = std::move(captured), played = std::move(played)] { take->push(captured, played); },
        Qt::QueuedConnection);
}

std::optional<RecorderInterruption> QtAudioRecorder::interruptionNow()
{
    // A source the server suspended or dropped may say nothing and simply
    // deliver no more.
    if (Clock::instance().monotonicMs() > m_dataDueMs)
        return RecorderInterruption::audio;
    if (m_capture) {
        const InputCapture::State state = m_capture->state();
        if (state == InputCapture::State::ended || state == InputCapture::State::failed)
            return RecorderInterruption::audio;
        const std::optional<InputRoute> route = m_routes->route();
        const std::optional<QList<QByteArray>> inputs = m_routes->inputs();
        // Nothing is known to have changed before the server has answered.
        if (!route || !inputs)
            return std::nullopt;
        if (m_input.inputsAtStart.isEmpty())
            m_input.inputsAtStart = *inputs;
        if (m_input.serverDefaultAtStart.isEmpty() && route->stream != InputRoute::Stream::recording)
            m_input.serverDefaultAtStart = route->defaultInput;
        return interruptionOfRoute(m_input, *inputs, route->defaultInput, route);
    }
    QList<QByteArray> ids;
    for (const QAudioDevice &device : QMediaDevices::audioInputs())
        ids << device.id();
    return interruptionOfRoute(m_input, ids, QMediaDevices::defaultAudioInput().id(),
                               m_routes ? m_routes->route() : std::nullopt);
}

void QtAudioRecorder::reportLevel()
{
    if (!m_take)
        return;
    if (!m_paused) {
        readAvailable();
        if (const auto why = interruptionNow()) {
            pauseTake(*why);
            return;
        }
    }
    // A paused take hears nothing, whatever its cleaning still has in hand.
    const int peak = m_paused ? 0 : m_take->takePeak();
    const double dbfs = peak > 0 ? 20.0 * std::log10(peak / 32767.0) : kSilenceDbfs;
    // Last: a listener may stop the take or destroy this recorder.
    emit amplitude(dbfs);
}

void QtAudioRecorder::inputsChanged(const QList<QAudioDevice> &inputs, const QAudioDevice &defaultInput)
{
    if (!isRecording())
        return;
    QList<QByteArray> ids;
    for (const QAudioDevice &device : inputs)
        ids << device.id();
    if (const auto why = interruptionOfRoute(m_input, ids, defaultInput.id(),
                                             m_routes ? m_routes->route() : std::nullopt))
        pauseTake(*why);
}

void QtAudioRecorder::sourceStateChanged(QAudio::State state, QAudio::Error error)
{
    if (!m_source || m_paused)
        return;
    if (const auto why = interruptionOfState(state, error))
        pauseTake(*why);
}

void QtAudioRecorder::pauseTake(RecorderInterruption why)
{
    qCDebug(lcPlatform) << "recorder: the take paused:" << recorderInterruptionName(why);
    // What has arrived until now stays in the take; nothing after it. The
    // level readings go on, reporting silence.
    readAvailable();
    m_paused = true;
    stopSource();
    // Last: a listener may stop, restart or destroy the take.
    emit interrupted(why);
}

QCoro::Task<std::optional<QString>> QtAudioRecorder::stop()
{
    if (!m_take) {
        // A start still waiting for the server is called off.
        if (m_starting)
            release();
        co_return std::nullopt;
    }
    readAvailable();
    m_levelTimer.cancel();
    stopSource();
    ++m_takeSerial;
    VoiceTake *take = std::exchange(m_take, nullptr);
    const QString path = std::exchange(m_path, QString());
    m_paused = false;

    // The cleaned take is written on the processing thread, after every
    // piece handed to it before.
    m_writing.append(take);
    QPointer<QtAudioRecorder> self(this);
    auto written = signalOrGone(take, &VoiceTake::written);
    // Asked from the event loop, when this coroutine is already waiting for
    // the answer: the other thread could answer before the wait began.
    QMetaObject::invokeMethod(
        this,
        [take, path] {
            QMetaObject::invokeMethod(
                take, [take, path] { take->writeTo(path); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    const std::optional<QString> error = co_await std::move(written);
    if (!self)
        co_return std::nullopt;
    m_writing.removeOne(take);
    take->deleteLater();
    if (!error)
        throw PlatformError(QStringLiteral("the take was not written"));
    if (!error->isEmpty())
        throw PlatformError(*error);
    co_return path;
}

void QtAudioRecorder::stopSource()
{
    m_takeOpen = false;
    // Closing the server's stream waits for nothing. It goes from the event
    // loop: this may run inside its own signal.
    if (std::unique_ptr<InputCapture> capture = std::exchange(m_capture, nullptr)) {
        capture->disconnect(this);
        capture.release()->deleteLater();
    }
    if (!m_source)
        return;
    // Our own stop is no interruption. Never called inside the source's
    // own signals: it goes at once.
    m_source->disconnect(this);
    if (m_device)
        m_device->disconnect(this);
    m_source->stop();
    delete std::exchange(m_source, nullptr);
    m_device = nullptr;
}

void QtAudioRecorder::release()
{
    m_levelTimer.cancel();
    stopSource();
    ++m_takeSerial;
    answerStart(true);
    if (VoiceTake *take = std::exchange(m_take, nullptr)) {
        if (m_processing && m_processing->isRunning())
            take->deleteLater();
        else
            delete take;
    }
    m_path.clear();
    m_paused = false;
}

std::unique_ptr<AudioRecorder> QtAudioRecorderFactory::create()
{
    return std::make_unique<QtAudioRecorder>();
}

#if !defined(PELLORIA_HAS_PULSE)
std::unique_ptr<InputRouteWatch> InputRouteWatch::forThisDesktop()
{
    return nullptr;
}
#endif
