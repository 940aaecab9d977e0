#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// Why a take stopped listening before it was asked to.
enum class RecorderInterruption {
    audio,         // the system took the input away (another claim, suspended, an error)
    inputChanged,  // another microphone became the input
    inputGone,     // the take's microphone was unplugged or removed
};

// The platform's microphone recorder. It records one take at a time as a
// 16 kHz mono 16-bit WAV file, cleaned for speech (echo of what the
// application plays, noise, and gain), and reports the input level every
// 90 ms while recording. A take pauses on an audio interruption and when its
// microphone changes or goes: it records nothing more (never from another
// microphone), says interrupted() once, and from then on reports silence
// until stop(), which still answers the file of what it heard before.
//
// Listeners may stop, restart or destroy the recorder from inside either
// signal: the recorder touches nothing of the take after emitting.
class AudioRecorder : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioRecorder() override = default;

    static constexpr int kSampleRate = 16000;
    static constexpr int kAmplitudeIntervalMs = 90;

    // Whether the microphone may be used.
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Starts recording into path (replacing the file). Throws PlatformError
    // when no microphone can be opened.
    virtual QCoro::Task<> start(QString path) = 0;
    // Ends the take and answers its file, or none when nothing was recording.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;

signals:
    // The loudest sample since the previous reading, in dBFS (at most 0);
    // far below -55 while the take is paused.
    void amplitude(double dbfs);
    // The running take paused by itself (see above).
    void interrupted(RecorderInterruption why);
};

class AudioRecorderFactory
{
public:
    virtual ~AudioRecorderFactory() = default;
    [[nodiscard]] virtual std::unique_ptr<AudioRecorder> create() = 0;
};
