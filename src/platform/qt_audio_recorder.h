#pragma once

#include "base/clock.h"
#include "base/one_shot.h"
#include "platform/audio_recorder.h"
#include "platform/input_route.h"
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
class QThread;
class VoiceTake;
namespace tst_qt_audio {
class TstQtAudio;
}
namespace tst_recorder_route {
class TstRecorderRoute;
}

// AudioRecorder on the sound server's default microphone: 16 kHz mono
// 16-bit PCM, recorded through the InputRouteWatch's own connection where
// there is a server to ask (an InputCapture: nothing of it ever waits on the
// UI thread, and a microphone the server holds back fails the start at once),
// and on QAudioSource elsewhere. A start that has no answer within
// kStartDeadlineMs fails. The UI thread only moves what arrives (with what the
// application's players sent out over the same stretch, from the
// PlaybackTap) to the recorder's processing thread, where a VoiceTake cleans
// it and writes the WAV file at stop(). One VoiceProcessor serves every take
// of the same microphone (its echo canceller and gain have converged by the
// next answer); another microphone gets a new one. Levels are those of the
// cleaned signal.
//
// The take pauses when the source is suspended or fails (an interruption),
// when it delivers nothing for a while (a source the server suspended or
// dropped without Qt noticing), when its microphone disappears, when another
// one becomes the default input, and when the server moves its stream. Qt
// 6.4's PulseAudio backend signals none of these, so they are looked for at
// every level reading: on the sound server through the InputRouteWatch, or
// in Qt's device list without one. Without the server's word a microphone
// that was added pauses the take too, since the server may have moved the
// stream onto it.
class QtAudioRecorder final : public AudioRecorder
{
    Q_OBJECT
public:
    // A source that has delivered nothing for this long is taken as gone;
    // before its first data it has kStartGraceMs.
    static constexpr int kStallMs = 1500;
    static constexpr int kStartGraceMs = 4000;
    // How long a take's start waits for the sound server to open the stream.
    static constexpr int kStartDeadlineMs = 5000;

    // processors: the cleaning of each take; nullptr records the raw signal.
    explicit QtAudioRecorder(VoiceProcessorFactory processors = defaultProcessors(), QObject *parent = nullptr);
    ~QtAudioRecorder() override;

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> start(QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;

    [[nodiscard]] bool isRecording() const { return (m_source || m_takeOpen) && !m_paused; }
    [[nodiscard]] bool isPaused() const { return m_paused; }

    // The microphones when a take started: the one it records from, the
    // others, and the sound server's default (empty when unknown).
    struct TakeInput
    {
        QByteArray id;
        QList<QByteArray> inputsAtStart;
        QByteArray serverDefaultAtStart;
    };
    // What pauses a take listening on takeInput (when the inputs were
    // inputsAtStart), now that the inputs are these; Qt's view alone.
    [[nodiscard]] static std::optional<RecorderInterruption>
    interruptionOfInputs(const QByteArray &takeInput, const QList<QByteArray> &inputsAtStart,
                         const QList<QByteArray> &inputs, const QByteArray &defaultInput);
    // The same with the sound server's word on the take's stream, when it has one.
    [[nodiscard]] static std::optional<RecorderInterruption>
    interruptionOfRoute(const TakeInput &take, const QList<QByteArray> &inputs, const QByteArray &defaultInput,
                        const std::optional<InputRoute> &route);
    // What pauses a take whose source reached this state (it is only ever
    // stopped or suspended by the system while the take runs).
    [[nodiscard]] static std::optional<RecorderInterruption> interruptionOfState(QAudio::State state,
                                                                                 QAudio::Error error);
    // The WebRTC chain.
    [[nodiscard]] static VoiceProcessorFactory defaultProcessors();

private:
    friend class tst_qt_audio::TstQtAudio;
    friend class tst_recorder_route::TstRecorderRoute;
    // A start is answered (or called off) from the event loop.
    struct StartWait
    {
        Completion answered;
        bool posted = false;
        bool calledOff = false;  // by stop(), another start or the recorder's end: nothing of it is to be touched
    };
    QCoro::Task<> startOnServer(QString path);
    QCoro::Task<> startOnQtSource(QString path);
    // The take's bookkeeping once its input records.
    void beginTake(const QString &path);
    void captureStateChanged();
    void answerStart(bool callOff);
    void inputsChanged(const QList<QAudioDevice> &inputs, const QAudioDevice &defaultInput);
    void sourceStateChanged(QAudio::State state, QAudio::Error error);
    [[nodiscard]] std::optional<RecorderInterruption> interruptionNow();
    // Pauses the take and emits interrupted(): the caller returns at once.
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
    QList<VoiceTake *> m_writing;     // stopped takes not written yet
    std::unique_ptr<InputRouteWatch> m_routes;
    std::unique_ptr<InputCapture> m_capture;  // on the server: the take's stream
    std::shared_ptr<StartWait> m_starting;    // while a start waits for the server
    bool m_takeOpen = false;                  // m_capture records for the take
    QAudioSource *m_source =
        nullptr;  // without a server to ask; no parent: it may be retired from inside its own signal
    QPointer<QIODevice> m_device;
    TakeInput m_input;
    QString m_path;
    bool m_paused = false;
    qint64 m_dataDueMs = 0;    // monotonic time by which the source must have delivered
    quint64 m_takeSerial = 0;  // changes whenever a take starts or ends
    ClockTimer m_levelTimer;
};

class QtAudioRecorderFactory final : public AudioRecorderFactory
{
public:
    [[nodiscard]] std::unique_ptr<AudioRecorder> create() override;
};
