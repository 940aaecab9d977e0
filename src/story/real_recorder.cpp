/*
 * Records microphone takes into WAV files and splices several takes into one. start() clears the
 * loudness flag, and the readings that arrive until stop() raise it and go out as levels(); stop()
 * then weighs that flag with the elapsed time to decide whether the take holds speech. join()
 * strips each file's header, strings the samples together with short silences and puts a single
 * new header in front. Without a platform recorder ensurePermission() answers false, start()
 * throws and stop() returns an empty result.
 */
#include "story/real_recorder.h"

#include "base/clock.h"
#include "platform/audio_recorder.h"
#include "platform/pcm_wav.h"
#include "platform/platform.h"
#include "platform/platform_error.h"
#include "platform/plugin_registry.h"
#include "platform/private_files.h"
#include "platform/standard_dirs.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>

namespace {
// By levelOf() this is -41.5 dBFS, as (-41.5 + 55) / 45 = 0.3; a single reading above it marks the
// whole take as loud.
constexpr double kLoudLevel = 0.3;
// stop() compares strictly, so a take of exactly 700 ms does not count as speech.
constexpr std::chrono::milliseconds kShortestSpeech{700};
// 0.3 s of 16 kHz 16-bit silence between joined takes.
constexpr qsizetype kGapBytes = 9600;

void removeQuietly(const QString &path)
{
    // Deleting a small file does not wait on anything worth deferring.
    QFile::remove(path);
}
}  // namespace

RealRecorder::RealRecorder(QObject *parent)
    : RecorderPort(parent)
{
    // Without a recorder plugin every take fails to start, which the story
    // session shows as its microphone-permission phase.
    if (PluginRegistry::instance().recorders())
        m_recorder = Platform::recorders().create();
    if (m_recorder)
        connect(m_recorder.get(), &AudioRecorder::interrupted, this, [this] { emit interrupted(); });
}

RealRecorder::~RealRecorder()
{
    disconnect(m_amplitudeSubscription);
}

double RealRecorder::levelOf(double dbfs)
{
    // Linear over 45 dB: -32.5 dBFS gives 22.5 / 45 = 0.5.
    return std::clamp((dbfs + 55.0) / 45.0, 0.0, 1.0);
}

// The prefix keeps a joined file apart from a raw take named in the same millisecond.
QString RealRecorder::takePath(const QString &prefix)
{
    // Microseconds since the epoch divided by 1000 are the milliseconds.
    return Platform::standardDirs().temporaryDirectory() + QLatin1Char('/') + prefix
           + QString::number(Clock::instance().nowMs()) + QStringLiteral(".wav");
}

QCoro::Task<bool> RealRecorder::ensurePermission()
{
    if (!m_recorder)
        co_return false;
    auto asking = m_recorder->hasPermission();
    co_return co_await std::move(asking);
}

QCoro::Task<void> RealRecorder::start()
{
    if (!m_recorder)
        throw PlatformError(QStringLiteral("no recorder"));
    const QString path = takePath(QStringLiteral("rec-"));
    m_path = path;
    // Cleared before recording begins, or a loud earlier take would make a silent one pass as
    // speech.
    m_loud = false;
    auto starting = m_recorder->start(path);
    co_await std::move(starting);
    // Taken once the recorder runs, so the time spent opening the microphone is not counted as
    // speech.
    m_startedAt = Clock::instance().now();
    // A take started again without stop() would otherwise leave two connections, and each reading
    // would be emitted twice.
    disconnect(m_amplitudeSubscription);
    m_amplitudeSubscription = connect(m_recorder.get(), &AudioRecorder::amplitude, this, [this](double dbfs) {
        const double level = levelOf(dbfs);
        if (level > kLoudLevel)
            m_loud = true;
        emit levels(level);
    });
}

QCoro::Task<RecordingResult> RealRecorder::stop()
{
    // Cut off first, so that readings arriving while the recorder stops neither move the level
    // display nor mark the take as loud.
    disconnect(m_amplitudeSubscription);
    if (!m_recorder)
        co_return RecordingResult{};
    auto stopping = m_recorder->stop();
    const std::optional<QString> path = co_await std::move(stopping);
    // The system clock may be set back during a take, which would make the difference negative;
    // such a take, like a stop without any start, lasts 0 ms.
    const std::chrono::milliseconds duration{
        m_startedAt ? std::max<qint64>(0, m_startedAt->msecsTo(Clock::instance().now())) : 0};
    RecordingResult take;
    take.id = path.value_or(QString());
    take.duration = duration;
    // Without a file (nothing was recording: another caller stopped the
    // take first) there is nothing to hear.
    take.hasSpeech = path && m_loud && duration > kShortestSpeech;
    take.path = path;
    co_return take;
}

void RealRecorder::discard(RecordingResult take)
{
    if (take.path)
        removeQuietly(*take.path);
}

QCoro::Task<RecordingResult> RealRecorder::join(QList<RecordingResult> takes)
{
    QStringList parts;
    for (const RecordingResult &take : takes) {
        if (take.path && QFile::exists(*take.path))
            parts << *take.path;
    }
    // With fewer than two files left there is nothing to splice: the last take is returned
    // unchanged and no file is deleted.
    if (parts.size() < 2) {
        if (takes.isEmpty())
            co_return RecordingResult{};
        co_return takes.last();
    }

    QByteArray samples;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Silence goes only between parts: three takes get two gaps.
        if (i > 0)
            samples.append(kGapBytes, '\0');
        QFile part(parts.at(i));
        if (!part.open(QIODevice::ReadOnly))
            throw PlatformError(QStringLiteral("cannot read %1: %2").arg(parts.at(i), part.errorString()));
        samples.append(pcmOf(part.readAll()));
    }

    const QString joined = takePath(QStringLiteral("rec-join-"));
    QSaveFile out(joined);
    // QSaveFile collects the bytes in a temporary file until the commit, so a failed write leaves
    // no partial take under the joined name.
    if (!out.open(QIODevice::WriteOnly) || out.write(wav(samples)) < 0 || !PrivateFiles::commit(out))
        throw PlatformError(QStringLiteral("cannot write %1: %2").arg(joined, out.errorString()));
    // The sources go only after the joined file is committed; an error before this point leaves
    // them all in place.
    for (const QString &part : std::as_const(parts))
        removeQuietly(part);

    RecordingResult result;
    result.id = joined;
    result.path = joined;
    // The gaps are not counted: takes of 2 s and 3 s give 5 s, though the file plays for 5.3 s.
    // One take with speech is enough for the whole.
    for (const RecordingResult &take : takes) {
        result.duration += take.duration;
        result.hasSpeech = result.hasSpeech || take.hasSpeech;
    }
    co_return result;
}

QByteArray RealRecorder::wav(const QByteArray &samples)
{
    return pcmWavHeader(quint32(samples.size()), AudioRecorder::kSampleRate, 1) + samples;
}

// Walks the RIFF chunks after the 12-byte file header. With a 16-byte format chunk the next one
// starts at 12 + 8 + 16 = 36, and if that is the data chunk its samples begin at 44.
QByteArray RealRecorder::pcmOf(const QByteArray &file)
{
    qsizetype position = 12;
    while (file.size() - position >= 8) {
        const QByteArray id = file.mid(position, 4);
        const quint32 size = qFromLittleEndian<quint32>(file.constData() + position + 4);
        // The stated size is capped at what the file really holds, so a header that claims too
        // much does no harm.
        if (id == "data")
            return file.mid(position + 8, std::min<qint64>(size, file.size() - position - 8));
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14. The 64-bit
        // sum keeps a huge size from wrapping round.
        position += 8 + qint64(size) + (size % 2);
    }
    // No data chunk was found: everything after a plain 44-byte header is taken as samples, and a
    // shorter file has none.
    return file.size() <= 44 ? QByteArray() : file.mid(44);
}
