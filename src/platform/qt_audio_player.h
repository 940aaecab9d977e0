#pragma once

#include "platform/audio_player.h"

class QAudioOutput;
class QMediaPlayer;

// AudioPlayer on QMediaPlayer with its own QAudioOutput (the default device).
// What it plays is followed on a track of the PlaybackTap, the recorder's
// echo reference.
class QtAudioPlayer final : public AudioPlayer
{
    Q_OBJECT
public:
    explicit QtAudioPlayer(QObject *parent = nullptr);
    ~QtAudioPlayer() override;

    QCoro::Task<> load(QString source) override;
    void setVolume(double volume) override;
    void setLooping(bool looping) override;
    void setSpeed(double speed) override;
    void seek(qint64 ms) override;
    void play() override;
    void pause() override;
    void stop() override;
    [[nodiscard]] bool isPlaying() const override;
    [[nodiscard]] qint64 durationMs() const override;
    [[nodiscard]] qint64 positionMs() const override;

signals:
    // Internal: a load reached a playable or a failed state.
    void loadSettled(bool ok, const QString &error);

private:
    void onStatus();

    QMediaPlayer *m_player;
    QAudioOutput *m_output;
    int m_tapTrack;
    bool m_loading = false;
};

class QtAudioPlayerFactory final : public AudioPlayerFactory
{
public:
    [[nodiscard]] std::unique_ptr<AudioPlayer> create() override;
    // A QtClipPlayer.
    [[nodiscard]] std::unique_ptr<AudioPlayer> createClip() override;
};
