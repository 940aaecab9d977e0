#include "platform/qt_audio_recorder.h"

#include "platform/pcm_wav.h"
#include "platform/platform_error.h"
#include "platform/private_files.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

#include <QSaveFile>

#include <cmath>
#include <cstdlib>
#include <cstring>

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
}  // namespace

QtAudioRecorder::QtAudioRecorder(QObject *parent)
    : AudioRecorder(parent)
{
}

QtAudioRecorder::~QtAudioRecorder()
{
    release();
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
    m_path = path;
    m_samples.clear();
    m_peak = 0;
    connect(m_device, &QIODevice::readyRead, this, &QtAudioRecorder::readAvailable);
    m_levelTimer = Clock::instance().repeating(kAmplitudeIntervalMs, this, [this] { reportLevel(); });
    co_return;
}

void QtAudioRecorder::readAvailable()
{
    if (!m_device)
        return;
    const QByteArray chunk = m_device->readAll();
    const qsizetype count = chunk.size() / 2;
    for (qsizetype i = 0; i < count; ++i) {
        qint16 sample;
        std::memcpy(&sample, chunk.constData() + 2 * i, 2);
        const int magnitude = std::min(32767, std::abs(int(sample)));
        if (magnitude > m_peak)
            m_peak = qint16(magnitude);
    }
    m_samples.append(chunk);
}

void QtAudioRecorder::reportLevel()
{
    readAvailable();
    const double dbfs = m_peak > 0 ? 20.0 * std::log10(m_peak / 32767.0) : kSilenceDbfs;
    m_peak = 0;
    emit amplitude(dbfs);
}

QCoro::Task<std::optional<QString>> QtAudioRecorder::stop()
{
    if (!m_source)
        co_return std::nullopt;
    readAvailable();
    const QString path = m_path;
    QByteArray samples = std::move(m_samples);
    release();
    // Whole samples only.
    samples.truncate(samples.size() - samples.size() % 2);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PlatformError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    file.write(pcmWavHeader(quint32(samples.size()), kSampleRate, 1));
    file.write(samples);
    if (!PrivateFiles::commit(file))
        throw PlatformError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    co_return path;
}

void QtAudioRecorder::release()
{
    m_levelTimer.cancel();
    if (m_source) {
        m_source->stop();
        delete m_source;
        m_source = nullptr;
    }
    m_device = nullptr;
    m_samples.clear();
    m_path.clear();
}

std::unique_ptr<AudioRecorder> QtAudioRecorderFactory::create()
{
    return std::make_unique<QtAudioRecorder>();
}
