#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The platform's microphone recorder. It records one take at a time as a
// 16 kHz mono 16-bit WAV file and reports the input level every 90 ms while
// recording.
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
    // The loudest sample since the previous reading, in dBFS (at most 0).
    void amplitude(double dbfs);
};

class AudioRecorderFactory
{
public:
    virtual ~AudioRecorderFactory() = default;
    [[nodiscard]] virtual std::unique_ptr<AudioRecorder> create() = 0;
};
