/*
 * Simulates audio playback with plain fields, a call log and signals the test triggers itself.
 * Loading is a coroutine that can wait on the factory's released signal, and either side may be
 * destroyed meanwhile. The factory keeps guarded pointers to the players it hands out, so a test
 * can find them without owning them.
 */
#include "fake_audio_player.h"

#include "base/signal_or_gone.h"
#include "platform/platform_error.h"

FakeAudioPlayer::FakeAudioPlayer(FakeAudioPlayerFactory *factory)
    : m_factoryGuard(factory)
    , m_factory(factory)
{}

QCoro::Task<> FakeAudioPlayer::load(QString source)
{
    m_calls << QStringLiteral("load ") + source;
    // The player may be destroyed while the load waits, so self is checked before any member is
    // touched again.
    QPointer<FakeAudioPlayer> self(this);
    if (m_factoryGuard && m_factory->holdingLoads()) {
        const bool released = co_await signalOrGone(m_factory, &FakeAudioPlayerFactory::released);
        if (!self)
            throw PlatformError(QStringLiteral("player destroyed while loading"));
        if (!released)
            throw PlatformError(QStringLiteral("the player factory went away while loading"));
    }
    // Checked after the wait, so a source marked as failing during a hold still throws. A failed
    // load leaves the previous source, position and playing flag as they were.
    if (m_factoryGuard && m_factory->fails(source))
        throw PlatformError(QStringLiteral("cannot decode %1").arg(source));
    m_source = source;
    m_playing = false;
    m_positionMs = 0;
}

void FakeAudioPlayer::setVolume(double volume)
{
    m_volume = volume;
    // The number is written in its short form: 0.35 gives "volume 0.35" and 1.0 gives "volume 1",
    // which matters when matching with count().
    m_calls << QStringLiteral("volume %1").arg(volume);
}

void FakeAudioPlayer::setLooping(bool looping)
{
    m_looping = looping;
    m_calls << (looping ? QStringLiteral("loop") : QStringLiteral("once"));
}

void FakeAudioPlayer::setSpeed(double speed)
{
    m_speed = speed;
    m_calls << QStringLiteral("speed %1").arg(speed);
}

void FakeAudioPlayer::seek(qint64 ms)
{
    m_calls << QStringLiteral("seek %1").arg(ms);
    m_positionMs = ms;
}

void FakeAudioPlayer::play()
{
    m_calls << QStringLiteral("play");
    // The flag is not cleared here, so each play() fails until setFailPlay(false). The call is
    // logged even then.
    if (m_failPlay) {
        emit failed(QStringLiteral("playback failed"));
        return;
    }
    m_playing = true;
}

void FakeAudioPlayer::pause()
{
    m_calls << QStringLiteral("pause");
    m_playing = false;
}

void FakeAudioPlayer::stop()
{
    m_calls << QStringLiteral("stop");
    m_playing = false;
    m_positionMs = 0;
}

void FakeAudioPlayer::finish()
{
    // Cleared before the signal, so a slot that calls play() again does not have its change
    // overwritten.
    m_playing = false;
    emit completed();
}

void FakeAudioPlayer::fail(const QString &message)
{
    m_playing = false;
    emit failed(message);
}

std::unique_ptr<AudioPlayer> FakeAudioPlayerFactory::create()
{
    auto player = std::make_unique<FakeAudioPlayer>(this);
    m_players << QPointer<FakeAudioPlayer>(player.get());
    return player;
}

std::unique_ptr<AudioPlayer> FakeAudioPlayerFactory::createClip()
{
    auto player = std::make_unique<FakeAudioPlayer>(this);
    player->m_clip = true;
    m_players << QPointer<FakeAudioPlayer>(player.get());
    return player;
}

FakeAudioPlayer *FakeAudioPlayerFactory::playerWithSource(const QString &source) const
{
    // Searches from the newest player back, skipping destroyed ones. A player matches only once
    // its load has succeeded, since that is when its source is set.
    for (auto it = m_players.crbegin(); it != m_players.crend(); ++it) {
        if (*it && (*it)->source() == source)
            return it->data();
    }
    return nullptr;
}

void FakeAudioPlayerFactory::releaseLoads()
{
    // The hold ends before the signal, so a load started from a slot does not wait. Calling
    // holdLoads(false) alone emits nothing and wakes no waiting load.
    m_hold = false;
    emit released();
}
