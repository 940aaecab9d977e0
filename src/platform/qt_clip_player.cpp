#include "platform/qt_clip_player.h"

#include "platform/platform_error.h"
#include "platform/playback_tap.h"

#include <QAudioSink>
#include <QCoreApplication>
#include <QFile>
#include <QIODevice>
#include <QPointer>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <utility>

namespace {
// An object of Qt Multimedia let go of while its own code may be running it:
// deleted from the event loop, or with the application object when that
// goes first.
void clipRetireLater(QObject *object)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QCoreApplication::closingDown()) {
        delete object;
        return;
    }
    object->setParent(application);
    object->deleteLater();
}

// The output's buffer: short, so that an effect sounds soon after the tap.
constexpr qint64 kClipBufferUs = 100'000;

quint16 clipWord(const char *at)
{
    return qFromLittleEndian<quint16>(at);
}

quint32 clipLong(const char *at)
{
    return qFromLittleEndian<quint32>(at);
}
}  // namespace

// The clip's samples for the output to pull: from the position on, round
// again when looping; after the end, silence up to one buffer more (a sound
// shorter than the output's buffer would otherwise wait for more before it
// starts), then the end. One per output, and its child: the output reads it
// until the output is gone, which may be after the player. Qt's output asks
// whether it has ended (atEnd(), bytesAvailable()) on the sound server's
// thread while the UI thread reads from it: where it stands is atomic, and
// the samples and the padding do not change once it is open.
class QtClipStream final : public QIODevice
{
public:
    explicit QtClipStream(QObject *parent)
        : QIODevice(parent)
    {}

    // Before open().
    void setClip(const QByteArray &samples, qint64 frameBytes, qint64 padding)
    {
        m_samples = samples;
        m_frameBytes = std::max<qint64>(1, frameBytes);
        m_padding = padding;
        m_at = 0;
        m_padded = 0;
    }
    void setLooping(bool looping) { m_looping = looping; }
    // Called after each read of the output.
    void setOnRead(std::function<void()> onRead) { m_onRead = std::move(onRead); }
    // Where the next read starts, in bytes of the clip.
    [[nodiscard]] qint64 at() const { return m_at; }
    void moveTo(qint64 byte)
    {
        const qint64 size = m_samples.size();
        m_at = std::clamp<qint64>(byte - byte % m_frameBytes, 0, size);
        m_padded = 0;
    }
    [[nodiscard]] bool finished() const { return !m_looping && m_at >= m_samples.size() && m_padded >= m_padding; }

    bool isSequential() const override { return true; }
    bool atEnd() const override { return finished(); }
    qint64 bytesAvailable() const override
    {
        if (m_samples.isEmpty() || finished())
            return 0;
        if (m_looping)
            return std::max<qint64>(m_samples.size(), 1 << 16);
        return std::max<qint64>(0, m_samples.size() - m_at) + m_padding - m_padded;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_samples.isEmpty())
            return 0;
        const qint64 size = m_samples.size();
        qint64 at = m_at;
        qint64 padded = m_padded;
        qint64 done = 0;
        while (done < maxSize) {
            if (at >= size) {
                if (m_looping) {
                    at = 0;
                    continue;
                }
                const qint64 silence = std::min(maxSize - done, m_padding - padded);
                if (silence <= 0)
                    break;
                std::memset(data + done, 0, size_t(silence));
                padded += silence;
                done += silence;
                continue;
            }
            const qint64 n = std::min(maxSize - done, size - at);
            std::memcpy(data + done, m_samples.constData() + at, size_t(n));
            at += n;
            done += n;
        }
        m_at = at;
        m_padded = padded;
        if (m_onRead)
            m_onRead();
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_samples;
    qint64 m_frameBytes = 1;
    qint64 m_padding = 0;
    std::atomic<qint64> m_at = 0;
    std::atomic<qint64> m_padded = 0;
    std::atomic<bool> m_looping = false;
    std::function<void()> m_onRead;
};

QtClipPlayer::QtClipPlayer(QObject *parent)
    : AudioPlayer(parent)
    , m_tapTrack(PlaybackTap::instance().addTrack())
{}

QtClipPlayer::~QtClipPlayer()
{
    releaseSink();
    PlaybackTap::instance().removeTrack(m_tapTrack);
}

std::optional<QtClipPlayer::Clip> QtClipPlayer::parseWav(const QByteArray &bytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<QAudioFormat> format;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype length = qsizetype(clipLong(bytes.constData() + at + 4));
        const qsizetype body = at + 8;
        if (length < 0 || length > bytes.size() - body) {
            // A data chunk cut short (a header written before the end) keeps what is there.
            if (id != "data" || !format)
                return std::nullopt;
        }
        if (id == "fmt ") {
            if (length < 16)
                return std::nullopt;
            const char *fmt = bytes.constData() + body;
            quint16 tag = clipWord(fmt);
            const int channels = clipWord(fmt + 2);
            const int rate = int(clipLong(fmt + 4));
            const int bits = clipWord(fmt + 14);
            // WAVE_FORMAT_EXTENSIBLE names the real tag at the start of its sub-format.
            if (tag == 0xFFFE && length >= 40)
                tag = clipWord(fmt + 24);
            QAudioFormat::SampleFormat sample = QAudioFormat::Unknown;
            if (tag == 1 && bits == 8)
                sample = QAudioFormat::UInt8;
            else if (tag == 1 && bits == 16)
                sample = QAudioFormat::Int16;
            else if (tag == 1 && bits == 32)
                sample = QAudioFormat::Int32;
            else if (tag == 3 && bits == 32)
                sample = QAudioFormat::Float;
            if (sample == QAudioFormat::Unknown || channels < 1 || channels > 8 || rate < 1000 || rate > 384000)
                return std::nullopt;
            QAudioFormat parsed;
            parsed.setSampleFormat(sample);
            parsed.setChannelCount(channels);
            parsed.setSampleRate(rate);
            format = parsed;
        } else if (id == "data") {
            if (!format)
                return std::nullopt;
            QByteArray samples = bytes.mid(body, std::min(length, bytes.size() - body));
            samples.truncate(samples.size() - samples.size() % format->bytesPerFrame());
            return Clip{*format, samples};
        }
        at = body + length + (length & 1);  // chunks are padded to an even length
    }
    return std::nullopt;
}

QCoro::Task<> QtClipPlayer::load(QString source)
{
    QFile file(source);
    if (!file.exists())
        throw PlatformError(QStringLiteral("no such audio file: %1").arg(source));
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("cannot load %1: %2").arg(source, file.errorString()));
    std::optional<Clip> clip = parseWav(file.readAll());
    if (!clip)
        throw PlatformError(QStringLiteral("cannot load %1: not a PCM WAV file").arg(source));
    releaseSink();
    m_playing = false;
    m_clip = std::move(*clip);
    m_at = 0;
    PlaybackTap::instance().setSource(m_tapTrack, source);
    PlaybackTap::instance().setPlaying(m_tapTrack, false, 0);
    co_return;
}

void QtClipPlayer::setVolume(double volume)
{
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (m_sink)
        m_sink->setVolume(m_volume);
    PlaybackTap::instance().setVolume(m_tapTrack, m_volume);
}

void QtClipPlayer::setLooping(bool looping)
{
    m_looping = looping;
    if (m_stream)
        m_stream->setLooping(looping);
    PlaybackTap::instance().setLooping(m_tapTrack, looping);
}

void QtClipPlayer::setSpeed(double)
{
    // Clips play at their own speed.
}

void QtClipPlayer::seek(qint64 ms)
{
    if (!m_clip.format.isValid())
        return;
    const bool wasPlaying = m_playing;
    // What the output holds already would sound first: it starts again.
    releaseSink();
    m_playing = false;
    const qint64 byte = m_clip.format.bytesForDuration(std::max<qint64>(0, ms) * 1000);
    m_at = std::clamp<qint64>(byte - byte % std::max(1, m_clip.format.bytesPerFrame()), 0, m_clip.samples.size());
    if (wasPlaying)
        play();
    else
        PlaybackTap::instance().setPlaying(m_tapTrack, false, positionMs());
}

void QtClipPlayer::play()
{
    if (!m_clip.format.isValid() || m_playing)
        return;
    if (m_sink && m_sink->state() == QAudio::SuspendedState) {
        m_sink->resume();
    } else {
        releaseSink();
        if (!m_looping && m_at >= m_clip.samples.size())
            m_at = 0;
        // The output is no child of this player: let go of, it stays until
        // the event loop has left Qt's code that may still be running it.
        m_sink = new QAudioSink(m_clip.format);
        m_sink->setBufferSize(m_clip.format.bytesForDuration(kClipBufferUs));
        m_sink->setVolume(m_volume);
        m_stream = new QtClipStream(m_sink);
        m_stream->setClip(m_clip.samples, m_clip.format.bytesPerFrame(), m_clip.format.bytesForDuration(kClipBufferUs));
        m_stream->setLooping(m_looping);
        m_stream->moveTo(m_at);
        m_stream->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // Reads and state changes reach this player from the event loop,
        // never inside the output's own code: a listener of what follows
        // (positionChanged(), completed()) may stop or let go of this player.
        const quint64 serial = ++m_sinkSerial;
        QPointer<QtClipPlayer> self(this);
        m_stream->setOnRead([self, serial] {
            QMetaObject::invokeMethod(
                self,
                [self, serial] {
                    if (self && self->m_sinkSerial == serial && self->m_sink)
                        self->onRead();
                },
                Qt::QueuedConnection);
        });
        connect(
            m_sink, &QAudioSink::stateChanged, this,
            [this, serial] {
                if (m_sinkSerial == serial && m_sink)
                    onSinkState();
            },
            Qt::QueuedConnection);
        m_sink->start(m_stream);
        if (m_sink->error() != QAudio::NoError) {
            releaseSink();
            emit failed(QStringLiteral("the sound output cannot be opened"));
            return;
        }
    }
    m_playing = true;
    PlaybackTap::instance().setPlaying(m_tapTrack, true, positionMs());
}

void QtClipPlayer::pause()
{
    if (!m_playing)
        return;
    if (m_sink)
        m_sink->suspend();
    m_playing = false;
    PlaybackTap::instance().setPlaying(m_tapTrack, false, positionMs());
}

void QtClipPlayer::stop()
{
    releaseSink();
    m_playing = false;
    m_at = 0;
    PlaybackTap::instance().setPlaying(m_tapTrack, false, 0);
}

qint64 QtClipPlayer::durationMs() const
{
    return m_clip.format.isValid() ? m_clip.format.durationForBytes(qint32(m_clip.samples.size())) / 1000 : 0;
}

qint64 QtClipPlayer::positionMs() const
{
    const qint64 at = m_stream ? m_stream->at() : m_at;
    return m_clip.format.isValid() ? m_clip.format.durationForBytes(qint32(std::min(at, m_clip.samples.size()))) / 1000
                                   : 0;
}

void QtClipPlayer::releaseSink()
{
    if (!m_sink)
        return;
    ++m_sinkSerial;  // what the output still has on its way reaches nothing
    QAudioSink *sink = std::exchange(m_sink, nullptr);
    QtClipStream *stream = std::exchange(m_stream, nullptr);
    m_at = stream->at();
    stream->setOnRead({});
    sink->disconnect(this);
    sink->stop();
    // The stream goes with it, as its child. It may be let go of inside its
    // own code (a listener of completed() letting go of this player): it goes
    // from the event loop, or with the application when that loop ends first.
    clipRetireLater(sink);
}

void QtClipPlayer::onRead()
{
    const qint64 position = positionMs();
    PlaybackTap::instance().followPosition(m_tapTrack, position);
    emit positionChanged(position);
}

void QtClipPlayer::onSinkState()
{
    const QAudio::State state = m_sink->state();
    if (state == QAudio::IdleState && m_stream->finished()) {
        // Played to the end: the output goes until the next play.
        releaseSink();
        m_playing = false;
        PlaybackTap::instance().setPlaying(m_tapTrack, false, durationMs());
        emit completed();
    } else if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
        releaseSink();
        m_playing = false;
        PlaybackTap::instance().setPlaying(m_tapTrack, false, positionMs());
        emit failed(QStringLiteral("the sound output failed"));
    }
}
