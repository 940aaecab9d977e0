#pragma once

#include "story/recorder_port.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaObject>

#include <memory>
#include <optional>

class AudioRecorder;
namespace tst_real_services {
class TstRealRecorder;
}

// The microphone on the platform's recorder: each take a 16 kHz mono WAV file
// in the temporary directory, readings turned into 0..1 levels, a take judged
// to hold speech when it was loud for a moment and longer than 0.7 s.
class RealRecorder final : public RecorderPort
{
    Q_OBJECT
public:
    // Makes the platform recorder (throws PlatformError without one).
    explicit RealRecorder(QObject *parent = nullptr);
    ~RealRecorder() override;

    QCoro::Task<bool> ensurePermission() override;
    QCoro::Task<void> start() override;
    QCoro::Task<RecordingResult> stop() override;
    void discard(RecordingResult take) override;
    QCoro::Task<RecordingResult> join(QList<RecordingResult> takes) override;

    // A reading in dBFS as a level: -55 and below 0, -10 and above 1.
    [[nodiscard]] static double levelOf(double dbfs);

private:
    friend class tst_real_services::TstRealRecorder;
    [[nodiscard]] static QByteArray wav(const QByteArray &samples);
    [[nodiscard]] static QByteArray pcmOf(const QByteArray &file);
    [[nodiscard]] static QString takePath(const QString &prefix);

    std::unique_ptr<AudioRecorder> m_recorder;
    QMetaObject::Connection m_amplitudeSubscription;
    std::optional<QDateTime> m_startedAt;
    std::optional<QString> m_path;
    bool m_loud = false;
};
