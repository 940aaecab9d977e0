#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

// One audio player of the platform. Owned by whoever created it; plays one
// source at a time. Failures of load() throw PlatformError; failures while
// playing arrive as failed(). A listener may stop the player, load another
// source into it or delete it inside any of its signals.
class AudioPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioPlayer() override = default;

    // source: a local file path, a resource path (":/...") or an http(s) URL,
    // which is streamed. Completes once the media can play.
    virtual QCoro::Task<> load(QString source) = 0;
    // 0..1.
    virtual void setVolume(double volume) = 0;
    // Repeats the one source endlessly.
    virtual void setLooping(bool looping) = 0;
    // Playback rate; 1 is normal.
    virtual void setSpeed(double speed) = 0;
    virtual void seek(qint64 ms) = 0;
    // Returns at once; the end arrives as completed().
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;

    [[nodiscard]] virtual bool isPlaying() const = 0;
    // 0 while not known.
    [[nodiscard]] virtual qint64 durationMs() const = 0;
    // Where playback of the loaded source stands (paused or playing); 0
    // before a load and after stop().
    [[nodiscard]] virtual qint64 positionMs() const = 0;

signals:
    void positionChanged(qint64 ms);
    // Playback reached the end of a source that does not loop.
    void completed();
    void failed(const QString &message);
};

// Makes the players; registered as the audio player plugin.
class AudioPlayerFactory
{
public:
    virtual ~AudioPlayerFactory() = default;
    [[nodiscard]] virtual std::unique_ptr<AudioPlayer> create() = 0;
    // A player for a short sound file that is read whole into memory (an
    // interface effect, a theme track): a local file or a ":/" resource in
    // PCM WAV form, played at normal speed. It is made without the media
    // framework, so it costs little to make and to keep. By default the same
    // as create().
    [[nodiscard]] virtual std::unique_ptr<AudioPlayer> createClip() { return create(); }
    // Readies off the UI thread what the first create() would otherwise
    // load on it (the media framework); once done, later calls finish at
    // once. By default there is nothing to ready.
    virtual QCoro::Task<> prepare() { co_return; }
};
