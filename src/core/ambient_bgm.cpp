/*
 * Plays one looping track chosen by theme through a single shared player. start() alone creates
 * the player and loads tracks; stopping and ducking act on a player that already exists. The
 * wanted, enabled and ducked flags are recorded even when nothing can sound, so a later call can
 * act on them. Playback errors are swallowed, so callers do not learn of them.
 */
#include "core/ambient_bgm.h"

#include "platform/audio_player.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
// A child of the application object, so it goes before the audio backend.
QPointer<AudioPlayer> &thePlayer()
{
    // The pointer turns null when the application object deletes the player, which is why callers
    // test it first.
    static QPointer<AudioPlayer> player;
    return player;
}

double currentVolume()
{
    return AmbientBgm::ducked() ? AmbientBgm::kDuckedVolume : AmbientBgm::kVolume;
}
}  // namespace

AudioPlayer *AmbientBgm::player()
{
    return thePlayer().data();
}

bool AmbientBgm::underTestRun()
{
    return qEnvironmentVariableIsSet("PELLORIA_UNDER_TEST");
}

QString AmbientBgm::trackOf(const QString &theme)
{
    // An unknown theme falls back to the bedtime track, while "clouds" gives
    // ":/assets/sounds/bgm_clouds.wav".
    if (theme == QLatin1String("fireflies") || theme == QLatin1String("clouds") || theme == QLatin1String("hangar"))
        return QStringLiteral(":/assets/sounds/bgm_") + theme + QStringLiteral(".wav");
    return QStringLiteral(":/assets/sounds/bgm_bedtime.wav");
}

QCoro::Task<> AmbientBgm::start(QString theme)
{
    // Noted before the early return, so that enabling the music later can start what was asked for
    // while it was off.
    s_wanted = true;
    if (!s_enabled || underTestRun())
        co_return;
    try {
        if (!thePlayer()) {
            std::unique_ptr<AudioPlayer> made = Platform::audioPlayers().createClip();
            made->setParent(QCoreApplication::instance());
            // The parent owns the player now; without the release the unique_ptr would delete it
            // at the end of this block.
            thePlayer() = made.release();
        }
        // A guarded copy, because the player may be destroyed while the load is awaited; it is
        // tested again afterwards.
        QPointer<AudioPlayer> player = thePlayer();
        if (theme != s_loadedTheme) {
            // Remembered before the track has loaded: a second start of the
            // same theme meanwhile does not load it again.
            s_loadedTheme = theme;
            auto load = player->load(trackOf(theme));
            try {
                co_await std::move(load);
            } catch (...) {
                // Another start() may have put its own theme here during the load, and that mark
                // must stay.
                if (s_loadedTheme == theme)
                    s_loadedTheme.reset();  // a later start tries again
                throw;
            }
            if (!player)
                co_return;
            player->setLooping(true);
        }
        // Worked out after the wait, so ducking switched during the load is respected.
        player->setVolume(currentVolume());
        if (!player->isPlaying())
            player->play();
    } catch (...) {
    }
}

QCoro::Task<> AmbientBgm::stop()
{
    s_wanted = false;
    if (underTestRun())
        co_return;
    try {
        if (AudioPlayer *player = thePlayer())
            player->pause();
    } catch (...) {
    }
    co_return;
}

QCoro::Task<> AmbientBgm::setDucking(bool ducked)
{
    if (ducked == s_ducked)
        co_return;
    // Kept even without a player; start() applies it through currentVolume().
    s_ducked = ducked;
    if (underTestRun())
        co_return;
    try {
        if (AudioPlayer *player = thePlayer())
            player->setVolume(currentVolume());
    } catch (...) {
    }
    co_return;
}

QCoro::Task<> AmbientBgm::setEnabled(bool enabled, QString theme)
{
    s_enabled = enabled;
    if (!enabled) {
        auto stopping = stop();
        co_await std::move(stopping);
    } else if (s_wanted) {
        auto starting = start(theme);
        co_await std::move(starting);
    }
}

void AmbientBgm::resetForTesting()
{
    delete thePlayer().data();
    thePlayer() = nullptr;
    s_enabled = false;
    s_wanted = false;
    s_ducked = false;
    // A remembered theme would make the next start() skip loading on its new player.
    s_loadedTheme.reset();
}
