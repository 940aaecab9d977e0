#pragma once

#include "platform/audio_player.h"

#include <QAudioFormat>
#include <QByteArray>

#include <optional>

class QAudioSink;
class QtClipStream;

// AudioPlayer for a short PCM WAV file (a local file or a ":/" resource),
// read whole into memory and played through a QAudioSink on the default
// output: no media framework behind it, so it is light to make and to keep,
// and the sound server is only reached when it first plays. What it plays is
// followed on a track of the PlaybackTap, as with QtAudioPlayer. It plays at
// normal speed only (setSpeed is kept but not applied). What the output
// reports (its reads, its end) reaches the player from the event loop, and an
// output let go of goes from there, with the samples it reads: never inside
// the output's own code.
class QtClipPlayer final : public AudioPlayer
{
    Q_OBJECT
public:
    explicit QtClipPlayer(QObject *parent = nullptr);
    ~QtClipPlayer() override;

    QCoro::Task<> load(QString source) override;
    void setVolume(double volume) override;
    void setLooping(bool looping) override;
    void setSpeed(double speed) override;
    void seek(qint64 ms) override;
    void play() override;
    void pause() override;
    void stop() override;
    [[nodiscard]] bool isPlaying() const override { return m_playing; }
    [[nodiscard]] qint64 durationMs() const override;
    [[nodiscard]] qint64 positionMs() const override;

    // The samples and their format of a PCM WAV file's bytes (integer samples
    // of 8, 16 or 32 bits, or 32-bit floats); nullopt for anything else.
    struct Clip
    {
        QAudioFormat format;
        QByteArray samples;
    };
    [[nodiscard]] static std::optional<Clip> parseWav(const QByteArray &bytes);

private:
    void releaseSink();
    void onSinkState();
    void onRead();

    Clip m_clip;
    // The output of the present play and the stream it reads (its child);
    // both nullptr between plays.
    QAudioSink *m_sink = nullptr;
    QtClipStream *m_stream = nullptr;
    // Counts outputs: what an output let go of still reports is dropped.
    quint64 m_sinkSerial = 0;
    // Where the next play starts, in bytes of the clip, while no output plays.
    qint64 m_at = 0;
    double m_volume = 1.0;
    int m_tapTrack;
    bool m_playing = false;
    bool m_looping = false;
};
