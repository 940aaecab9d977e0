#pragma once

#include "platform/audio_player.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <memory>

class FakeAudioPlayerFactory;

// An AudioPlayer that plays nothing and records what it was asked to do.
// Loads complete at once unless the factory holds them; a source the factory
// lists as failing throws PlatformError.
class FakeAudioPlayer final : public AudioPlayer
{
    Q_OBJECT
public:
    explicit FakeAudioPlayer(FakeAudioPlayerFactory *factory);

    QCoro::Task<> load(QString source) override;
    void setVolume(double volume) override;
    void setLooping(bool looping) override;
    void setSpeed(double speed) override;
    void seek(qint64 ms) override;
    void play() override;
    void pause() override;
    void stop() override;
    [[nodiscard]] bool isPlaying() const override { return m_playing; }
    [[nodiscard]] qint64 durationMs() const override { return m_durationMs; }
    // The last position reached or sought; 0 after a load or stop().
    [[nodiscard]] qint64 positionMs() const override { return m_positionMs; }

    // What happened, in order: "load <source>", "volume 0.35", "loop",
    // "speed 0.7", "seek 0", "play", "pause", "stop".
    [[nodiscard]] QStringList calls() const { return m_calls; }
    [[nodiscard]] int count(const QString &call) const { return int(m_calls.count(call)); }
    [[nodiscard]] QString source() const { return m_source; }
    // Made by createClip() (a sound held in memory, no media framework).
    [[nodiscard]] bool isClip() const { return m_clip; }
    [[nodiscard]] double volume() const { return m_volume; }
    [[nodiscard]] bool looping() const { return m_looping; }
    [[nodiscard]] double speed() const { return m_speed; }
    void clearCalls() { m_calls.clear(); }

    // Drive playback: a position event, the end, a playback failure.
    void setDuration(qint64 ms) { m_durationMs = ms; }
    void reachPosition(qint64 ms)
    {
        m_positionMs = ms;
        emit positionChanged(ms);
    }
    void finish();
    void fail(const QString &message = QStringLiteral("playback failed"));
    // Fails the next play() (reported through failed()).
    void setFailPlay(bool fail) { m_failPlay = fail; }

private:
    friend class FakeAudioPlayerFactory;
    QPointer<FakeAudioPlayerFactory> m_factoryGuard;
    FakeAudioPlayerFactory *m_factory;
    QStringList m_calls;
    QString m_source;
    double m_volume = 1.0;
    double m_speed = 1.0;
    bool m_looping = false;
    bool m_playing = false;
    bool m_failPlay = false;
    bool m_clip = false;
    qint64 m_durationMs = 0;
    qint64 m_positionMs = 0;
};

// Registered as the audio player plugin in tests:
//     auto players = std::make_unique<FakeAudioPlayerFactory>();
//     FakeAudioPlayerFactory *fake = players.get();
//     platform.registry().registerAudioPlayer(std::move(players));
class FakeAudioPlayerFactory final : public QObject, public AudioPlayerFactory
{
    Q_OBJECT
public:
    [[nodiscard]] std::unique_ptr<AudioPlayer> create() override;
    [[nodiscard]] std::unique_ptr<AudioPlayer> createClip() override;

    // Every player made, in order (nullptr once destroyed).
    [[nodiscard]] QList<QPointer<FakeAudioPlayer>> players() const { return m_players; }
    [[nodiscard]] int created() const { return int(m_players.size()); }
    // The last player whose source is source, or nullptr.
    [[nodiscard]] FakeAudioPlayer *playerWithSource(const QString &source) const;

    // Loads wait until releaseLoads() while held.
    void holdLoads(bool hold) { m_hold = hold; }
    [[nodiscard]] bool holdingLoads() const { return m_hold; }
    void releaseLoads();
    // A load of one of these sources throws (a missing or broken file).
    void failSource(const QString &source) { m_failing.insert(source); }
    [[nodiscard]] bool fails(const QString &source) const { return m_failing.contains(source); }

signals:
    void released();

private:
    QList<QPointer<FakeAudioPlayer>> m_players;
    QSet<QString> m_failing;
    bool m_hold = false;
};
