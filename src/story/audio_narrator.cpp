/*
 * Speaks story lines with fetched audio and falls back to the device's own voice when that fails.
 * speak() finds or requests a line's address and timings and passes them to play(), which loads
 * the audio, reports progress and waits for the end; play() without an address goes back to
 * speak(). One line plays at a time: stop() raises m_requestCounter and completes m_pendingPlay,
 * and the coroutines check these after their waits to learn whether they were replaced. A safety
 * timer ends a line whose player never reports an end.
 */
#include "story/audio_narrator.h"

#include "base/log.h"
#include "base/one_shot.h"
#include "core/ambient_bgm.h"
#include "core/audio_cache.h"
#include "core/device_voice.h"
#include "data/api.h"
#include "data/api_error.h"
#include "platform/audio_player.h"
#include "platform/platform.h"
#include "platform/plugin_registry.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
bool isWebAddress(const QString &url)
{
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

void duck(bool ducked)
{
    AmbientBgm::setDucking(ducked);  // swallows its own failures
}

// Playback failed: the system voice says the line instead, then the play ends.
QCoro::Task<> fallBack(QString text, NarratorPort::Progress onProgress, Completion pending)
{
    // Failures of the system voice are swallowed so that pending is completed on every path. The
    // play() waiting on it would otherwise hang.
    try {
        if (DeviceVoice::available()) {
            auto speaking = DeviceVoice::speak(text, std::move(onProgress));
            co_await std::move(speaking);
        }
    } catch (...) {
    }
    pending.complete();
}
}  // namespace

AudioNarrator::AudioNarrator(Api *api, std::function<QString()> theme, QObject *parent)
    : NarratorPort(parent)
    , m_api(api)
    , m_theme(std::move(theme))
{}

// Completes the running play so its caller is not left suspended. The subscriptions go first, so
// no player signal reaches a half-destroyed narrator.
AudioNarrator::~AudioNarrator()
{
    dropSubscriptions();
    if (m_pendingPlay)
        m_pendingPlay->complete();
}

QString AudioNarrator::theme() const
{
    return m_theme ? m_theme() : QString();
}

// The theme is part of the key, so the same text under two themes has two entries.
QString AudioNarrator::cacheKey(const QString &text) const
{
    return theme() + QLatin1Char('|') + text;
}

bool AudioNarrator::systemVoiceOnly() const
{
    return DeviceVoice::available() && DeviceVoice::preferred();
}

std::optional<AudioNarrator::VoiceLine> AudioNarrator::lineOf(const QJsonValue &reply)
{
    // A reply that is not an object reads as an empty one, has no address and so counts as a
    // failure. Missing timings are accepted, and spokenAt() then estimates.
    const QJsonObject object = reply.toObject();
    VoiceLine line;
    line.url = object.value(QLatin1String("url")).toString();
    for (const QJsonValue &timing : object.value(QLatin1String("characterTimings")).toArray())
        line.timings << timing.toInt();
    // A reply without audio would send speak() and play() round in circles.
    if (line.url.isEmpty())
        return std::nullopt;
    return line;
}

// Returns how many characters have been spoken. With timings 0, 200 and 450 at 250 ms the answer
// is 2. Without timings it goes by the share of the duration: 10 characters at 1500 of 4000 ms
// give 3.75, rounded to 4. The clamp covers timing lists longer than the text.
int AudioNarrator::spokenAt(qint64 positionMs, qint64 durationMs, const QString &text, const QList<int> &timings)
{
    const int length = int(text.size());
    int spoken = 0;
    if (!timings.isEmpty()) {
        spoken = int(std::count_if(timings.cbegin(), timings.cend(), [positionMs](int t) { return t <= positionMs; }));
    } else {
        const double share = std::min(double(positionMs) / double(std::max<qint64>(1, durationMs)), 1.0);
        spoken = int(std::round(length * share));
    }
    return std::clamp(spoken, 0, length);
}

QCoro::Task<void> AudioNarrator::speak(QString text, Progress onProgress)
{
    if (systemVoiceOnly()) {
        // Ends any running line before the system voice starts, as play() is not involved on this
        // path.
        stop();
        auto speaking = DeviceVoice::speak(text, std::move(onProgress));
        co_await std::move(speaking);
        co_return;
    }
    QPointer<AudioNarrator> self(this);
    // Takes a new number. A later speak(), play() or stop() raises the counter, and this request
    // then gives up after its wait.
    const int request = ++m_requestCounter;
    // Built before the wait, so a theme change during the request cannot file the reply under the
    // wrong theme.
    const QString key = cacheKey(text);

    std::optional<VoiceLine> line;
    if (const auto cached = m_voiceCache.constFind(key); cached != m_voiceCache.constEnd())
        line = *cached;
    if (!line) {
        bool failed = false;
        try {
            if (!m_api)
                throw ApiError(0, QStringLiteral("no backend"));
            QJsonObject body;
            body.insert(QStringLiteral("text"), text.left(kLineLimit));
            body.insert(QStringLiteral("theme"), theme());
            auto asking = m_api->tts(body, Api::kTtsTimeoutMs);
            const QJsonValue reply = co_await std::move(asking);
            line = lineOf(reply);
            failed = !line;
        } catch (const ApiError &) {
            // Only a flag is set here, because co_await is not allowed inside a catch block.
            failed = true;
        }
        // The narrator may have been destroyed during the request, so this check has to come
        // before any member is read.
        if (!self)
            co_return;
        if (failed) {
            // A replaced request stays silent instead of talking over its successor.
            if (request == m_requestCounter && DeviceVoice::available()) {
                auto speaking = DeviceVoice::speak(text, std::move(onProgress));
                co_await std::move(speaking);
            }
            co_return;
        }
    }
    if (request != m_requestCounter)
        co_return;
    m_voiceCache.insert(key, *line);
    auto playing = play(line->url, text, line->timings, PlayOptions{.onProgress = std::move(onProgress)});
    co_await std::move(playing);
}

QCoro::Task<void> AudioNarrator::play(std::optional<QString> url, QString text, QList<int> characterTimings,
                                      PlayOptions options)
{
    // speak() returns here only with a non-empty address and never in system voice mode, so the
    // two do not call each other endlessly.
    if (!url || url->isEmpty() || systemVoiceOnly()) {
        auto speaking = speak(text, std::move(options.onProgress));
        co_await std::move(speaking);
        co_return;
    }
    QPointer<AudioNarrator> self(this);
    // Has to run before the new m_pendingPlay is stored, or it would complete this play instead of
    // the previous one.
    stop();
    const Completion pending;
    // The member copy lets stop() and the destructor end this play from outside. It works because
    // copies of a Completion share one state.
    m_pendingPlay = std::make_unique<Completion>(pending);
    const Progress onProgress = options.onProgress;

    bool loadFailed = false;
    try {
        // The player is made for the first line that plays, once the media
        // framework it stands on is ready; without a player plugin every
        // play falls back to the system voice.
        if (!m_player) {
            if (!PluginRegistry::instance().audioPlayers())
                throw std::runtime_error("no audio player");
            auto preparing = Platform::audioPlayers().prepare();
            co_await std::move(preparing);
            // This check is repeated after each wait: the narrator may be gone, or a newer play or
            // stop() may have completed pending. Going on would load old audio into the shared
            // player.
            if (!self || pending.isComplete())
                co_return;
            if (!m_player)
                m_player = Platform::audioPlayers().create();
        }
        if (!isWebAddress(*url)) {
            auto loading = m_player->load(*url);
            co_await std::move(loading);
        } else {
            std::optional<QString> file = AudioCache::lookup(*url);
            if (!file) {
                auto fetching = AudioCache::fetch(*url);
                file = co_await std::move(fetching);
            }
            if (!self || pending.isComplete())
                co_return;
            // If the cache could not supply a file, the player is given the web address itself.
            auto loading = m_player->load(file ? *file : *url);
            co_await std::move(loading);
        }
        if (!self || pending.isComplete())
            co_return;
        m_player->setSpeed(options.speed.value_or(kDefaultSpeed));
    } catch (...) {
        // A missing plugin, a failed load and a refused speed all end here. The fallback has to
        // wait for the voice, which a catch block cannot do.
        loadFailed = true;
    }
    if (!self || pending.isComplete())
        co_return;
    if (loadFailed) {
        // From here on the voice alone carries the line, and a later stop() silences it through
        // DeviceVoice::stop().
        Completion(pending).complete();
        if (DeviceVoice::available()) {
            auto speaking = DeviceVoice::speak(text, onProgress);
            co_await std::move(speaking);
        }
        co_return;
    }

    // Music is lowered only once the audio is loaded. Each way out afterwards has to raise it
    // again: completed, failed, the safety timer and stop().
    duck(true);
    AudioPlayer *player = m_player.get();
    if (onProgress) {
        m_positionSubscription = connect(player, &AudioPlayer::positionChanged, this, [=](qint64 ms) {
            if (!pending.isComplete())
                onProgress(spokenAt(ms, player->durationMs(), text, characterTimings));
        });
    }
    m_stateSubscription = connect(player, &AudioPlayer::completed, this, [=] {
        if (pending.isComplete())
            return;
        duck(false);
        // Reports the full length, since the last position update may have stopped short of the
        // final character.
        if (onProgress)
            onProgress(int(text.size()));
        Completion(pending).complete();
    });
    m_errorSubscription = connect(player, &AudioPlayer::failed, this, [=] {
        if (pending.isComplete())
            return;
        duck(false);
        // pending stays open while the system voice speaks, so play() returns only after the
        // fallback has ended.
        fallBack(text, onProgress, pending);
    });
    const double speed = options.speed.value_or(kDefaultSpeed);
    // Armed before playback starts, so a player that never reports anything is covered too.
    armSafety(text, onProgress, pending, speed, Clock::instance().monotonicMs());
    player->play();
    co_await pending;
}

// Sets the latest moment at which the line may end, counted from startedMs. Audio of 12000 ms at
// speed 0.8 takes 15000 ms and, with 2000 ms to spare, is due at 17000 ms, unless the text's
// allowance is longer. The floor of 0.1 prevents division by zero.
void AudioNarrator::armSafety(QString text, Progress onProgress, Completion pending, double speed, qint64 startedMs)
{
    // The system voice's allowance for the text, or the audio's own length at
    // this speed when the player knows it and it is longer.
    qint64 dueMs = startedMs + DeviceVoice::safetyMs(int(text.size()));
    if (m_player && m_player->durationMs() > 0)
        dueMs = std::max(dueMs, startedMs + qint64(double(m_player->durationMs()) / std::max(speed, 0.1)) + 2000);
    const qint64 leftMs = std::max<qint64>(dueMs - Clock::instance().monotonicMs(), 0);
    // A normal end does not cancel the timer. It finds pending complete and does nothing.
    m_safetyTimer = Clock::instance().singleShot(int(std::min<qint64>(leftMs, INT_MAX)), this, [=, this] {
        if (pending.isComplete())
            return;
        // The player may learn the duration only after the timer was set, so it is checked again
        // here. Re-arming passes the original startedMs, so the limit does not slide forward each
        // time.
        if (m_player && m_player->durationMs() > 0
            && startedMs + qint64(double(m_player->durationMs()) / std::max(speed, 0.1)) + 2000
                   > Clock::instance().monotonicMs()) {
            armSafety(text, onProgress, pending, speed, startedMs);  // the audio is longer than the text's allowance
            return;
        }
        qCWarning(lcStory) << "narration: the player reported no end within the line's safety time; the line ends";
        // Dropped before the player is stopped, so a signal sent by that stop cannot finish the
        // line a second time.
        dropSubscriptions();
        try {
            m_player->stop();
        } catch (...) {
        }
        duck(false);
        if (onProgress)
            onProgress(int(text.size()));
        Completion(pending).complete();
    });
}

// Fetches lines one after another into the cache that speak() reads, without playing them. The
// first failure ends the whole run quietly, and speak() requests the lines left over when they are
// needed.
QCoro::Task<void> AudioNarrator::warm(QStringList lines)
{
    if (systemVoiceOnly())
        co_return;
    QPointer<AudioNarrator> self(this);
    // Read once, so every key matches the theme its audio was requested in, even if the theme
    // changes between lines.
    const QString themeName = theme();
    for (const QString &text : lines) {
        const QString key = themeName + QLatin1Char('|') + text;
        if (m_voiceCache.contains(key))
            continue;
        try {
            if (!m_api)
                co_return;
            QJsonObject body;
            body.insert(QStringLiteral("text"), text);
            body.insert(QStringLiteral("theme"), themeName);
            auto asking = m_api->tts(body, Api::kDefaultTimeoutMs);
            const QJsonValue reply = co_await std::move(asking);
            if (!self)
                co_return;
            const auto line = lineOf(reply);
            if (!line)
                co_return;
            m_voiceCache.insert(key, *line);
        } catch (...) {
            co_return;
        }
    }
}

void AudioNarrator::dropSubscriptions()
{
    disconnect(m_positionSubscription);
    disconnect(m_stateSubscription);
    disconnect(m_errorSubscription);
}

// Ends whatever is being said and may be called when nothing is. Progress is not moved to the end,
// unlike when a line finishes.
void AudioNarrator::stop()
{
    // Makes a speak() still waiting for its reply give up when it resumes.
    ++m_requestCounter;
    dropSubscriptions();
    m_safetyTimer.cancel();
    if (m_player) {
        try {
            m_player->stop();
        } catch (...) {
        }
    }
    duck(false);
    // Resumes the play() that waits on this line. Completing one that has already ended is
    // expected here, as m_pendingPlay is not cleared.
    if (m_pendingPlay)
        m_pendingPlay->complete();
    // Also drops a line still waiting for the voice.
    DeviceVoice::stop();
}
