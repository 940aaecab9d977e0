#include "platform/qt_audio_recorder.h"

#include "base/log.h"
#include "base/one_shot.h"
#include "platform/platform_error.h"
#include "platform/playback_tap.h"
#include "platform/voice_take.h"
#include "platform/webrtc_voice_processor.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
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
{}

QtAudioRecorder::~QtAudioRecorder()
{
    m_levelTimer.cancel();
    stopSource();
    if (m_processing) {
        m_processing->quit();
        m_processing->wait();
    }
    // The thread has ended: a take it held goes from here.
    delete m_take;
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

std::optional<RecorderInterruption> QtAudioRecorder::interruptionOfState(QAudio::State state, QAudio::Error error)
{
    if (state == QAudio::SuspendedState || state == QAudio::StoppedState || error != QAudio::NoError)
        return RecorderInterruption::audio;
    return std::nullopt;
}

QCoro::Task<bool> QtAudioRecorder::hasPermission()
{
    // The desktop asks no permission: a microphone that exists may be used.
    co_return !QMediaDevices::defaultAudioInput().isNull();
}

QCoro::Task<> QtAudioRecorder::start(QString path)
{
    release();
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    if (input.isNull())
        throw PlatformError(QStringLiteral("no microphone"));
    const QAudioFormat format = takeFormat();
    if (!input.isFormatSupported(format))
        throw PlatformError(QStringLiteral("the microphone cannot record 16 kHz mono"));

    m_source = new QAudioSource(input, format, this);
    m_device = m_source->start();
    if (!m_device || m_source->error() != QAudio::NoError) {
        const int code = m_source->error();
        release();
        throw PlatformError(QStringLiteral("cannot open the microphone (error %1)").arg(code));
    }
    m_inputId = input.id();
    m_inputsAtStart.clear();
    for (const QAudioDevice &device : QMediaDevices::audioInputs())
        m_inputsAtStart << device.id();
    m_path = path;
    m_paused = false;

    // The players' sound is decoded from now on, for the echo cancelling.
    PlaybackTap::instance().arm();
    if (!m_processing) {
        m_processing = new QThread;
        m_processing->setObjectName(QStringLiteral("voice processing"));
        m_processing->start();
    }
    if (m_processors && (!m_processor || m_processorInput != m_inputId)) {
        m_processor = m_processors();
        m_processorInput = m_inputId;
    }
    m_take = new VoiceTake(m_processor);
    m_take->moveToThread(m_processing);

    connect(m_device, &QIODevice::readyRead, this, &QtAudioRecorder::readAvailable);
    connect(m_source, &QAudioSource::stateChanged, this,
            [this](QAudio::State state) { sourceStateChanged(state, m_source->error()); });
    if (!m_devices) {
        m_devices = new QMediaDevices(this);
        connect(m_devices, &QMediaDevices::audioInputsChanged, this,
                [this] { inputsChanged(QMediaDevices::audioInputs(), QMediaDevices::defaultAudioInput()); });
    }
    m_levelTimer = Clock::instance().repeating(kAmplitudeIntervalMs, this, [this] { reportLevel(); });
    co_return;
}

void QtAudioRecorder::readAvailable()
{
    if (!m_device || !m_take || m_paused)
        return;
    QByteArray captured = m_device->readAll();
    if (captured.isEmpty())
        return;
    // What the players sent out over the same stretch, taken as it arrives:
    // both streams move at the sound card's pace.
    QByteArray played = PlaybackTap::instance().take(int(captured.size() / 2));
    VoiceTake *take = m_take;
    QMetaObject::invokeMethod(
        take, [take, captured = std::move(captured), played = std::move(played)] { take->push(captured, played); },
        Qt::QueuedConnection);
}

void QtAudioRecorder::reportLevel()
{
    if (!m_take || m_paused)
        return;
    inputsChanged(QMediaDevices::audioInputs(), QMediaDevices::defaultAudioInput());
    if (m_paused)
        return;
    readAvailable();
    const int peak = m_take->takePeak();
    const double dbfs = peak > 0 ? 20.0 * std::log10(peak / 32767.0) : kSilenceDbfs;
    emit amplitude(dbfs);
}

void QtAudioRecorder::inputsChanged(const QList<QAudioDevice> &inputs, const QAudioDevice &defaultInput)
{
    if (!m_source || m_paused)
        return;
    QList<QByteArray> ids;
    for (const QAudioDevice &device : inputs)
        ids << device.id();
    if (const auto why = interruptionOfInputs(m_inputId, m_inputsAtStart, ids, defaultInput.id()))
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
    // What has arrived until now stays in the take; nothing after it.
    readAvailable();
    m_paused = true;
    m_levelTimer.cancel();
    stopSource();
    emit interrupted(why);
}

QCoro::Task<std::optional<QString>> QtAudioRecorder::stop()
{
    if (!m_take)
        co_return std::nullopt;
    readAvailable();
    m_levelTimer.cancel();
    stopSource();
    VoiceTake *take = std::exchange(m_take, nullptr);
    const QString path = std::exchange(m_path, QString());
    m_paused = false;

    // The cleaned take is written on the processing thread, after every
    // piece handed to it before.
    OneShot<QString> written;
    connect(take, &VoiceTake::written, this, [written](const QString &error) mutable { written.set(error); });
    QMetaObject::invokeMethod(
        take, [take, path] { take->writeTo(path); }, Qt::QueuedConnection);
    const QString error = co_await written;
    take->deleteLater();
    if (!error.isEmpty())
        throw PlatformError(error);
    co_return path;
}

void QtAudioRecorder::stopSource()
{
    if (!m_source)
        return;
    // Our own stop is no interruption.
    m_source->disconnect(this);
    if (m_device)
        m_device->disconnect(this);
    m_source->stop();
    delete m_source;
    m_source = nullptr;
    m_device = nullptr;
}

void QtAudioRecorder::release()
{
    m_levelTimer.cancel();
    stopSource();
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
