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
// normal speed only (setSpeed is kept but not applied).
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
    QtClipStream *m_stream;
    QAudioSink *m_sink = nullptr;
    double m_volume = 1.0;
    int m_tapTrack;
    bool m_playing = false;
};
