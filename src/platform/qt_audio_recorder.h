#pragma once

#include "platform/audio_recorder.h"
#include "platform/clock.h"

#include <QByteArray>
#include <QPointer>

class QAudioSource;
class QIODevice;

// AudioRecorder on QAudioSource: raw 16 kHz mono 16-bit PCM from the default
// microphone, kept in memory and written as one WAV file at stop(). Automatic
// gain, echo cancellation and noise suppression are whatever the system's
// sound server applies; Qt offers no switch for them.
class QtAudioRecorder final : public AudioRecorder
{
    Q_OBJECT
public:
    explicit QtAudioRecorder(QObject *parent = nullptr);
    ~QtAudioRecorder() override;

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> start(QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;

private:
    void readAvailable();
    void reportLevel();
    void release();

    QAudioSource *m_source = nullptr;
    QPointer<QIODevice> m_device;
    QByteArray m_samples;
    QString m_path;
    qint16 m_peak = 0;
    ClockTimer m_levelTimer;
};

class QtAudioRecorderFactory final : public AudioRecorderFactory
{
public:
    [[nodiscard]] std::unique_ptr<AudioRecorder> create() override;
};
