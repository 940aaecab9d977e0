/*
 * Cuts the irregular chunks of a recording into whole frames, runs them through the processor and
 * gathers the result in memory. push() queues captured and played bytes at equal length and hands
 * complete frames to processFrame(). finish() does the same for the remainder and closes the take,
 * and writeTo() calls it before saving. The peak is atomic because the level meter may read and
 * reset it from another thread meanwhile.
 */
#include "platform/voice_take.h"

#include "platform/pcm_wav.h"
#include "platform/private_files.h"

#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {
// 160 samples of two bytes: 320 bytes a frame.
constexpr qsizetype kVoiceTakeFrameBytes = VoiceProcessor::kFrameSamples * 2;
}  // namespace

VoiceTake::VoiceTake(std::shared_ptr<VoiceProcessor> processor, QObject *parent)
    : QObject(parent)
    , m_processor(std::move(processor))
{}

VoiceTake::~VoiceTake() = default;

void VoiceTake::push(const QByteArray &captured, const QByteArray &played)
{
    // Once finish() has padded the last frame, later samples would follow made-up silence, so they
    // are dropped.
    if (m_finished)
        return;
    m_pendingCaptured.append(captured);
    // The played stream keeps step with the captured one.
    QByteArray alongside = played.left(captured.size());
    // Both queues must stay equally long, as one offset serves both in the loop below.
    if (alongside.size() < captured.size())
        alongside.append(captured.size() - alongside.size(), '\0');
    m_pendingPlayed.append(alongside);

    const qsizetype frames = m_pendingCaptured.size() / kVoiceTakeFrameBytes;
    for (qsizetype i = 0; i < frames; ++i) {
        processFrame(reinterpret_cast<const std::int16_t *>(m_pendingCaptured.constData() + i * kVoiceTakeFrameBytes),
                     reinterpret_cast<const std::int16_t *>(m_pendingPlayed.constData() + i * kVoiceTakeFrameBytes));
    }
    // The rest waits for the next push: of 700 pending bytes, two frames (640) go and 60 stay.
    m_pendingCaptured.remove(0, frames * kVoiceTakeFrameBytes);
    m_pendingPlayed.remove(0, frames * kVoiceTakeFrameBytes);
}

void VoiceTake::processFrame(const std::int16_t *captured, const std::int16_t *played)
{
    std::array<std::int16_t, VoiceProcessor::kFrameSamples> frame;
    std::copy_n(captured, frame.size(), frame.begin());
    if (m_processor) {
        m_processor->playedFrame(played);
        m_processor->processFrame(frame.data());
    }
    // The magnitude of -32768 is 32768, hence the cap at 32767.
    int peak = 0;
    for (const std::int16_t sample : frame)
        peak = std::max(peak, std::min(32767, std::abs(int(sample))));
    // A plain store could undo a reset by takePeak() or lower the peak. A failed exchange reloads
    // seen, and the loop ends once the stored peak is at least this one.
    int seen = m_peak.load(std::memory_order_relaxed);
    while (peak > seen && !m_peak.compare_exchange_weak(seen, peak, std::memory_order_relaxed)) {
    }
    m_cleaned.append(reinterpret_cast<const char *>(frame.data()), kVoiceTakeFrameBytes);
}

QByteArray VoiceTake::finish()
{
    if (!m_finished) {
        m_finished = true;
        // Whole samples only; a last part frame is filled with silence to be
        // cleaned, and only its own length kept.
        const qsizetype tail = m_pendingCaptured.size() - m_pendingCaptured.size() % 2;
        if (tail > 0) {
            QByteArray captured = m_pendingCaptured.left(tail);
            QByteArray played = m_pendingPlayed.left(tail);
            captured.append(kVoiceTakeFrameBytes - tail, '\0');
            played.append(kVoiceTakeFrameBytes - tail, '\0');
            processFrame(reinterpret_cast<const std::int16_t *>(captured.constData()),
                         reinterpret_cast<const std::int16_t *>(played.constData()));
            // With 101 bytes pending, tail is 100: 220 bytes of silence complete the frame and the
            // same 220 are cut off here.
            m_cleaned.chop(kVoiceTakeFrameBytes - tail);
        }
        m_pendingCaptured.clear();
        m_pendingPlayed.clear();
    }
    return m_cleaned;
}

void VoiceTake::writeTo(const QString &path)
{
    const QByteArray samples = finish();
    QSaveFile file(path);
    QString error;
    if (!file.open(QIODevice::WriteOnly))
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    else if (file.write(pcmWavHeader(quint32(samples.size()), VoiceProcessor::kSampleRate, 1)) < 0
             || file.write(samples) != samples.size() || !PrivateFiles::commit(file))
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    // Last: once this is out, the recorder lets the take go.
    emit written(error);
}
