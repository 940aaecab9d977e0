#pragma once

#include "platform/voice_processor.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

// The processing half of one take, on the recorder's processing thread: the
// captured samples and what was played meanwhile come in as they arrive,
// are cleaned 10 ms at a time by the recorder's VoiceProcessor (none: the
// raw signal), and are kept; the loudest cleaned sample since the last reading
// is there for the level meter; at the end the cleaned take is written as a
// WAV file. Everything but peak() runs on the thread the object lives on.
class VoiceTake : public QObject
{
    Q_OBJECT
public:
    // processor: shared with the recorder's later takes; nullptr keeps the raw signal.
    explicit VoiceTake(std::shared_ptr<VoiceProcessor> processor, QObject *parent = nullptr);
    ~VoiceTake() override;

    // Captured 16-bit samples, and what the application played over the same
    // stretch (as many samples; fewer or none counts as silence).
    void push(const QByteArray &captured, const QByteArray &played);
    // The cleaned samples so far; a last part frame is cleaned as well.
    [[nodiscard]] QByteArray finish();
    // Finishes and writes the take as a 16 kHz mono WAV file (0600, written
    // beside it and renamed): emits written() with the error, empty when it
    // went well.
    void writeTo(const QString &path);

    // Any thread: the loudest cleaned sample since the last call (0..32767).
    [[nodiscard]] int takePeak() { return m_peak.exchange(0, std::memory_order_relaxed); }

signals:
    void written(const QString &error);

private:
    void processFrame(const std::int16_t *captured, const std::int16_t *played);

    std::shared_ptr<VoiceProcessor> m_processor;
    QByteArray m_pendingCaptured;  // less than a frame
    QByteArray m_pendingPlayed;
    QByteArray m_cleaned;
    bool m_finished = false;
    std::atomic<int> m_peak{0};
};
