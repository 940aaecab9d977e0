#pragma once

#include "platform/audio_player.h"

#include <functional>
#include <memory>

class QAudioOutput;
class QMediaPlayer;

// AudioPlayer on QMediaPlayer with its own QAudioOutput (the default device).
// What it plays is followed on a track of the PlaybackTap, the recorder's
// echo reference. Its end and its failures are reported from the event loop,
// never inside the media player's own signals; a player deleted inside one
// of those leaves the media player to the event loop.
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
    void reportLater(std::function<void()> report);

    QMediaPlayer *m_player;
    QAudioOutput *m_output;
    int m_tapTrack;
    // How many handlers of the media player's signals are running (shared
    // with them, since a listener may let go of this player inside one).
    std::shared_ptr<int> m_inQtSignal;
    // Counts the calls that change what plays: an end or a failure
    // reported after one of them is out of date.
    quint64 m_callSerial = 0;
    bool m_loading = false;
};

class QtAudioPlayerFactory final : public AudioPlayerFactory
{
public:
    [[nodiscard]] std::unique_ptr<AudioPlayer> create() override;
    // A QtClipPlayer.
    [[nodiscard]] std::unique_ptr<AudioPlayer> createClip() override;
};
