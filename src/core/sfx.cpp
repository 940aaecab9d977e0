/*
 * Plays short sounds through one kept player per effect name. play() restarts a player that
 * exists; otherwise loadThenPlay() has ensure() create and load one, then starts it. The player
 * map and s_loading, the names being loaded, are shared by these coroutines, which can interleave
 * at a co_await. init() has to come first, as play() does nothing until s_ready is set.
 */
#include "core/sfx.h"

#include "base/log.h"
#include "platform/audio_player.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QPointer>

#include <exception>

namespace {
// The players, each a child of the application object. A QPointer notices
// when the application has gone and taken them along.
QHash<QString, QPointer<AudioPlayer>> &players()
{
    static QHash<QString, QPointer<AudioPlayer>> map;
    return map;
}

AudioPlayer *existing(const QString &name)
{
    // Null covers both a name without an entry and an entry whose player has been destroyed;
    // either way play() loads a new one, and the insert in ensure() replaces the stale entry.
    const auto it = players().constFind(name);
    return it == players().constEnd() ? nullptr : it->data();
}

void restart(AudioPlayer *player)
{
    try {
        player->seek(0);
        player->play();
    } catch (...) {
    }
}

QString assetOf(const QString &name)
{
    return QStringLiteral(":/assets/sounds/") + name + QStringLiteral(".wav");
}
}  // namespace

QCoro::Task<> Sfx::init()
{
    // Set before the load, so other effects can play while the tap is loading, and a failed tap
    // load does not silence them.
    s_ready = true;
    co_await ensure(QStringLiteral("tap"));
}

void Sfx::tap()
{
    play(QStringLiteral("tap"));
}
void Sfx::pageTurn()
{
    play(QStringLiteral("page_turn"));
}
void Sfx::reveal()
{
    play(QStringLiteral("reveal"));
}
void Sfx::magic()
{
    play(QStringLiteral("magic"));
}
void Sfx::celebrate()
{
    play(QStringLiteral("celebrate"));
}
void Sfx::micOn()
{
    play(QStringLiteral("mic_on"));
}
void Sfx::micOff()
{
    play(QStringLiteral("mic_off"));
}

double Sfx::volumeOf(const QString &name)
{
    static const QHash<QString, double> volumes{
        {QStringLiteral("tap"), 0.35},     {QStringLiteral("page_turn"), 0.32}, {QStringLiteral("reveal"), 0.38},
        {QStringLiteral("magic"), 0.3},    {QStringLiteral("celebrate"), 0.4},  {QStringLiteral("mic_on"), 0.28},
        {QStringLiteral("mic_off"), 0.26},
    };
    return volumes.value(name, 0.3);
}

void Sfx::play(const QString &name)
{
    if (!s_ready || !s_enabled)
        return;
    if (AudioPlayer *player = existing(name)) {
        restart(player);
        return;
    }
    loadThenPlay(name);
}

// Takes the name by value because play() does not wait for this task, and a reference could dangle
// once it resumes.
QCoro::Task<> Sfx::loadThenPlay(QString name)
{
    // ensure() swallows its own failures; nothing can escape this dropped task.
    const bool wasLoading = s_loading.contains(name);
    // For a name already loading, ensure() returns at once. wasLoading has to be read before this
    // call, since ensure() inserts the name itself and removes it again at its end.
    co_await ensure(name);
    if (wasLoading)
        co_return;
    // Looked up and tested afresh: during the await the load may have failed or the switch may
    // have been turned off.
    if (AudioPlayer *player = existing(name); player && s_enabled)
        restart(player);
}

QCoro::Task<> Sfx::ensure(QString name)
{
    if (existing(name) || s_loading.contains(name))
        co_return;
    s_loading.insert(name);
    QPointer<AudioPlayer> watch;
    try {
        std::unique_ptr<AudioPlayer> player = Platform::audioPlayers().createClip();
        watch = player.get();
        // Owned by the application from here on, so that a load that outlives
        // a reset or the process does not leak.
        player.release()->setParent(QCoreApplication::instance());
        auto load = watch->load(assetOf(name));
        co_await std::move(load);
        // The QPointer is null when the player was destroyed while the load was suspended;
        // throwing takes the same path as a failed load.
        if (!watch)
            throw std::runtime_error("player released while loading");
        watch->setVolume(volumeOf(name));
        // resetForTesting() empties s_loading, so a missing name shows that a reset came in
        // between and this player must stay out of the map.
        if (s_loading.contains(name))
            players().insert(name, watch);
        else
            watch->deleteLater();  // reset while loading
    } catch (const std::exception &error) {
        if (watch)
            watch->deleteLater();
        qCDebug(lcCore).noquote() << QStringLiteral("Sfx init(") + name + QStringLiteral(") failed: ")
                                         + QString::fromUtf8(error.what());
    } catch (...) {
        if (watch)
            watch->deleteLater();
        qCDebug(lcCore).noquote() << QStringLiteral("Sfx init(") + name + QStringLiteral(") failed: unknown error");
    }
    // Reached after success and failure alike, so an effect that failed to load is tried again at
    // its next play.
    s_loading.remove(name);
}

AudioPlayer *Sfx::playerFor(const QString &name)
{
    return existing(name);
}

void Sfx::resetForTesting()
{
    // Deleting a player only nulls its QPointer and leaves the map unchanged, so the iteration
    // stays valid. Players still loading are not in the map; ensure() discards them when their
    // load ends.
    for (const auto &player : std::as_const(players())) {
        if (player)
            delete player.data();
    }
    players().clear();
    s_loading.clear();
    s_ready = false;
    s_enabled = true;
}
