#pragma once

#include "base/clock.h"
#include "platform/audio_recorder.h"
#include "platform/voice_processor.h"

#include <QAudio>
#include <QByteArray>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

class QAudioDevice;
class QAudioSource;
class QIODevice;
class QMediaDevices;
class QThread;
class VoiceTake;
namespace tst_qt_audio {
class TstQtAudio;
}

// AudioRecorder on QAudioSource: 16 kHz mono 16-bit PCM from the default
// microphone. The UI thread only moves what arrives (with what the
// application's players sent out over the same stretch, from the
// PlaybackTap) to the recorder's processing thread, where a VoiceTake cleans
// it and writes the WAV file at stop(). One VoiceProcessor serves every take
// of the same microphone (its echo canceller and gain have converged by the
// next answer); another microphone gets a new one. Levels are those of the
// cleaned signal.
//
// The take pauses when the source is suspended or fails (an interruption),
// when its microphone disappears, when another one becomes the default
// input, and when a microphone is added: the sound server may move the take
// onto it (PulseAudio does), and Qt 6.4's PulseAudio backend neither signals
// QMediaDevices::audioInputsChanged nor follows the server's default, so the
// list is also compared at every level reading.
class QtAudioRecorder final : public AudioRecorder
{
    Q_OBJECT
public:
    // processors: the cleaning of each take; nullptr records the raw signal.
    explicit QtAudioRecorder(VoiceProcessorFactory processors = defaultProcessors(), QObject *parent = nullptr);
    ~QtAudioRecorder() override;

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> start(QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;

    [[nodiscard]] bool isRecording() const { return m_source && !m_paused; }
    [[nodiscard]] bool isPaused() const { return m_paused; }

    // What pauses a take listening on takeInput (when the inputs were
    // inputsAtStart), now that the inputs are these.
    [[nodiscard]] static std::optional<RecorderInterruption>
    interruptionOfInputs(const QByteArray &takeInput, const QList<QByteArray> &inputsAtStart,
                         const QList<QByteArray> &inputs, const QByteArray &defaultInput);
    // What pauses a take whose source reached this state (it is only ever
    // stopped or suspended by the system while the take runs).
    [[nodiscard]] static std::optional<RecorderInterruption> interruptionOfState(QAudio::State state,
                                                                                 QAudio::Error error);
    // The WebRTC chain.
    [[nodiscard]] static VoiceProcessorFactory defaultProcessors();

private:
    friend class tst_qt_audio::TstQtAudio;
    void inputsChanged(const QList<QAudioDevice> &inputs, const QAudioDevice &defaultInput);
    void sourceStateChanged(QAudio::State state, QAudio::Error error);
    void pauseTake(RecorderInterruption why);
    void readAvailable();
    void reportLevel();
    void stopSource();
    void release();

    VoiceProcessorFactory m_processors;
    std::shared_ptr<VoiceProcessor> m_processor;
    QByteArray m_processorInput;      // the microphone m_processor has learnt
    QThread *m_processing = nullptr;  // started with the first take
    VoiceTake *m_take = nullptr;      // lives on m_processing
    QAudioSource *m_source = nullptr;
    QPointer<QIODevice> m_device;
    QMediaDevices *m_devices = nullptr;
    QByteArray m_inputId;
    QList<QByteArray> m_inputsAtStart;
    QString m_path;
    bool m_paused = false;
    ClockTimer m_levelTimer;
};

class QtAudioRecorderFactory final : public AudioRecorderFactory
{
public:
    [[nodiscard]] std::unique_ptr<AudioRecorder> create() override;
};
