/*
 * Reads a listening session aloud chapter by chapter. resume() sets it going: the current chapter
 * is polled from the server, shown, loaded into the player and played, the next one is fetched
 * ahead, and the player's completion signal leads to advance(). The steps share m_seq, which
 * counts chapters from 1 across the stories, and m_chapterCache, keyed by that number. pause() and
 * retry() halt until the next resume(); finish() ends the round but may leave a replay open;
 * release() is final. Work runs in detached coroutines, so after a wait they check that the
 * controller still exists and that their chapter still counts.
 */
#include "story/listen_controller.h"

#include "base/detached_task.h"
#include "core/ambient_bgm.h"
#include "core/audio_cache.h"
#include "core/media_cache.h"
#include "data/api.h"
#include "data/api_error.h"
#include "data/app_state.h"
#include "platform/audio_player.h"
#include "platform/platform.h"
#include "platform/plugin_registry.h"

#include <QJsonArray>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

const QString kListenAllHeard = QStringLiteral("这一轮听完啦");
const QString kListenNotMade = QStringLiteral("这章没准备好，下次再听吧");
const QString kListenNotReady = QStringLiteral("这一章还没准备好，点一下再试。");
const QString kListenOver = QStringLiteral("这轮故事已经结束啦");
const QString kListenOffline = QStringLiteral("网络断开了，连上后再听这一章。");
const QString kListenAudioBroke = QStringLiteral("音频中断了，点一下接着听。");
const QString kListenSwitchedOff = QStringLiteral("这轮听故事结束啦");

// An absent choice and an empty one both give an empty body, which leaves the branch open.
QJsonObject listenChoiceBody(const std::optional<QString> &choice)
{
    QJsonObject body;
    if (choice && !choice->isEmpty())
        body.insert(QStringLiteral("choice"), *choice);
    return body;
}

// Warms the audio cache with a chapter's narration; the result is not needed.
QCoro::Task<> listenWarmAudio(QString url)
{
    auto fetching = AudioCache::fetch(std::move(url));
    (void)co_await std::move(fetching);
}

// Counts code points, so a character outside the basic plane is 1 here and 2 in QString::size().
int listenCodePoints(const QString &text)
{
    return int(text.toUcs4().size());
}

}  // namespace

// ================================================================= set-up

ListenController::ListenController(AppState *app, ListenSession session, std::unique_ptr<AudioPlayer> player,
                                   QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_session(std::move(session))
    , m_player(std::move(player))
{
    detachedTask(AmbientBgm::start(m_session.partnerTheme), "listen music");
    if (m_app) {
        // The child is noted once at the start; checkLimits() ends the round when another child
        // becomes active.
        if (const Child *child = m_app->activeChild())
            m_childId = child->id;
        connect(m_app, &AppState::notified, this, &ListenController::notify);
    }
    m_usageCheck = Clock::instance().repeating(kLimitCheckMs, this, [this] { checkLimits(); });
    // A missing player is allowed: chapters still load and show, and play() then halts with the
    // audio message.
    if (m_player) {
        connect(m_player.get(), &AudioPlayer::positionChanged, this, &ListenController::onPosition);
        connect(m_player.get(), &AudioPlayer::completed, this, &ListenController::onCompleted);
        connect(m_player.get(), &AudioPlayer::failed, this, &ListenController::onPlaybackFailed);
    }
}

ListenController::~ListenController()
{
    m_usageCheck.cancel();
    // The signals are cut before release() stops the player, so that stopping cannot call back
    // into an object being destroyed. The player itself goes last, as release() still uses it.
    if (m_player)
        m_player->disconnect(this);
    detachedTask(AmbientBgm::setDucking(false), "listen music");
    detachedTask(AmbientBgm::stop(), "listen music");
    release();
    m_player.reset();
}

std::unique_ptr<AudioPlayer> ListenController::platformPlayer()
{
    if (!PluginRegistry::instance().audioPlayers())
        return nullptr;
    return Platform::audioPlayers().create();
}

void ListenController::notify()
{
    emit changed();
}

// ================================================================= derived values

int ListenController::total() const
{
    // Counts of zero or less are taken as one, which also keeps the divisions below from dividing
    // by zero. Two stories of 4 chapters give 8.
    return std::max(1, m_session.stories) * std::max(1, m_session.chapters);
}

int ListenController::chapter() const
{
    // With 4 chapters per story, m_seq 6 gives (5 % 4) + 1 = 2 here and (5 / 4) + 1 = 2 in
    // story(): the second chapter of the second story.
    return ((m_seq - 1) % std::max(1, m_session.chapters)) + 1;
}

int ListenController::story() const
{
    return ((m_seq - 1) / std::max(1, m_session.chapters)) + 1;
}

bool ListenController::canReplay() const
{
    // A finish message marks a round that was cut short or switched off, so a replay is offered
    // only after a round that ran to its end.
    if (!m_lastStoryEndSeq || m_finishMessage || !m_app)
        return false;
    const Child *child = m_app->activeChild();
    return !m_app->limitReached() && m_app->settings().listen.enabled && child && child->id == m_childId;
}

QString ListenController::partner() const
{
    return m_app ? m_app->storyTheme().partner() : StoryTheme::bedtime.partner();
}

bool ListenController::captionsOn() const
{
    if (!m_app)
        return false;
    const Child *child = m_app->activeChild();
    return m_app->settings().text || (child && child->age == AgeBucket::older);
}

bool ListenController::captionShown() const
{
    return captionsOn() && m_text && !m_finished && !m_retryMessage;
}

QString ListenController::statusLine() const
{
    // The order is the priority: the end of the round hides a retry message, and a retry message
    // hides the chapter title.
    if (m_finished)
        return m_finishMessage.value_or(kListenAllHeard);
    if (m_retryMessage)
        return *m_retryMessage;
    if (m_title)
        return *m_title;
    return partner() + (m_started ? QStringLiteral("在准备故事") : QStringLiteral("讲故事给你听"));
}

QString ListenController::pageLabel() const
{
    if (!m_started || m_finished)
        return {};
    return QString::number(story()) + QStringLiteral(" · ") + QString::number(chapter()) + QStringLiteral(" / ")
           + QString::number(std::max(1, m_session.chapters));
}

qint64 ListenController::currentPosition() const
{
    // A player that broke down may already report 0: the last position it
    // reported is where the child stopped hearing.
    const qint64 now = m_player ? m_player->positionMs() : 0;
    return now > 0 ? now : m_lastPosition;
}

std::optional<ListenController::Chapter> ListenController::parseChapter(const QJsonObject &reply)
{
    const QJsonValue text = reply.value(QLatin1String("text"));
    const QJsonValue audio = reply.value(QLatin1String("audioUrl"));
    // Text and a non-empty audio address are required; title, picture, timings and choices may be
    // missing.
    if (!text.isString() || !audio.isString() || audio.toString().isEmpty())
        return std::nullopt;
    Chapter chapter;
    chapter.title = reply.value(QLatin1String("title")).toString();
    chapter.text = text.toString();
    chapter.audio = audio.toString();
    const QJsonValue image = reply.value(QLatin1String("imageUrl"));
    if (image.isString() && !image.toString().isEmpty())
        chapter.image = image.toString();
    // An entry that is not a whole number becomes 0 and keeps its place, so the later timings
    // still line up with their characters.
    for (const QJsonValue &timing : reply.value(QLatin1String("characterTimings")).toArray())
        chapter.timings << timing.toInt();
    for (const QJsonValue &choice : reply.value(QLatin1String("nextChoices")).toArray()) {
        if (choice.isString() && !choice.toString().isEmpty())
            chapter.choices << choice.toString();
    }
    return chapter;
}

// ================================================================= controls

void ListenController::resume()
{
    // Comes before the test below because it may itself release or finish the session.
    checkLimits();
    if (m_released || m_finished)
        return;
    m_started = true;
    m_halted = false;
    m_retryMessage.reset();
    notify();
    // advance() starts the next chapter itself once it is through.
    if (m_advancing)
        return;
    // The chapter may have ended while halted; then the story moves on instead of playing it
    // again. A load still under way is left alone, since its polling goes on once m_halted is
    // false. A known address needs only playing; without one the chapter is loaded first.
    if (m_completionSeen)
        startAdvance();
    else if (!m_loading)
        m_audioUrl ? startPlay() : startLoad();
}

void ListenController::pause()
{
    if (!m_started || m_finished || m_released || m_halted)
        return;
    // Besides silencing the player this stops the polling for the current chapter and keeps play()
    // from starting sound when a load ends. Fetching ahead goes on.
    m_halted = true;
    notify();
    // The position stays; the music stays ducked.
    if (m_player)
        m_player->pause();
}

void ListenController::pickBranch(const QString &choice)
{
    // Clearing the choices below makes a second tap on a branch do nothing, as a pick must be
    // among those on offer.
    if (m_finished || m_released || m_replaying || !m_choices.contains(choice))
        return;
    // The pick is also kept for loadChapter(), in case the fetch started here has not delivered
    // when the chapter is due.
    m_pendingChoice = choice;
    m_choices.clear();
    notify();
    startPrefetch(choice);
}

void ListenController::replay()
{
    // The round must have finished first: runReplay() rewinds state that a running chapter still
    // uses.
    if (!m_finished || !canReplay() || m_released || m_advancing)
        return;
    detachedTask(runReplay(), "replaying the story");
}

void ListenController::lifecycleChanged(AppLifecycle state)
{
    if (state != AppLifecycle::resumed)
        pause();  // coming back resumes nothing by itself
}

void ListenController::startLoad()
{
    detachedTask(loadChapter(), "loading the chapter");
}

void ListenController::startPlay()
{
    detachedTask(play(), "playing the chapter");
}

void ListenController::startPrefetch(std::optional<QString> choice)
{
    detachedTask(prefetchNext(std::move(choice)), "fetching the next chapter");
}

void ListenController::startAdvance()
{
    detachedTask(advance(), "moving to the next chapter");
}

// ================================================================= chapters

QCoro::Task<> ListenController::loadChapter()
{
    if (m_loading || m_halted || m_finished || m_released)
        co_return;
    const int target = m_seq;
    if (const auto cached = m_chapterCache.constFind(target); cached != m_chapterCache.constEnd()) {
        // Taken as a copy, because showChapter() notifies listeners and a reference into the hash
        // would not survive an insertion.
        const Chapter chapter = *cached;
        showChapter(chapter);
        // Shown again after a failure: a branch already picked stays picked.
        if (m_pendingChoice || m_chapterCache.contains(target + 1))
            m_choices.clear();
        startChapter(chapter);
        co_return;
    }

    QPointer<ListenController> self(this);
    m_loading = true;
    notify();
    // Every poll of this load carries the child's pick. It goes back to
    // waiting when the chapter does not arrive, so that "再试一次" asks for
    // the same branch again.
    const std::optional<QString> choice = std::exchange(m_pendingChoice, std::nullopt);
    bool delivered = false;
    try {
        auto asking = askUntilReady(target, listenChoiceBody(choice));
        delivered = co_await std::move(asking);
    } catch (const ApiError &error) {
        if (!self)
            co_return;
        // Sets a retry or finishes the round; the code after the handlers then clears m_loading as
        // for a normal return.
        onLoadFailed(error, target);
    } catch (...) {
        // An unexpected error must not leave m_loading set, or resume() would wait for a load that
        // no longer runs.
        if (self && !m_released) {
            m_loading = false;
            notify();
        }
        throw;
    }
    if (!self)
        co_return;
    // A newer pick is not overwritten, and a pick for a chapter already left behind is dropped.
    if (!delivered && choice && !m_pendingChoice && target == m_seq && !m_finished && !m_released)
        m_pendingChoice = choice;
    if (!m_released) {
        m_loading = false;
        notify();
    }
}

// Returns true only when the chapter was cached, shown and handed to startChapter(). With false,
// either a message has been set or the load was halted or overtaken.
QCoro::Task<bool> ListenController::askUntilReady(int target, QJsonObject body)
{
    QPointer<ListenController> self(this);
    const qint64 began = Clock::instance().monotonicMs();
    const QString sessionId = m_session.id;
    while (!m_released && !m_finished && !m_halted && target == m_seq) {
        Api *api = m_app ? m_app->api() : nullptr;
        // Thrown to loadChapter(), which turns it into a message through onLoadFailed().
        if (!api)
            throw ApiError::networkUnavailable();
        auto asking = api->listenChapter(sessionId, target, body);
        const QJsonValue reply = co_await std::move(asking);
        if (!self)
            co_return false;
        // A reply for a chapter the controller has moved past is dropped.
        if (m_released || m_finished || target != m_seq)
            co_return false;
        const QJsonObject answer = reply.toObject();
        const QString stage = answer.value(QLatin1String("stage")).toString();
        if (stage == QLatin1String("ready")) {
            const std::optional<Chapter> chapter = parseChapter(answer);
            if (!chapter) {
                retry(kListenNotReady);
                co_return false;
            }
            // A pause during the request does not lose the reply: the chapter is cached and shown,
            // and its sound waits for resume().
            m_chapterCache.insert(target, *chapter);
            showChapter(*chapter);
            startChapter(*chapter);
            co_return true;
        }
        if (stage == QLatin1String("failed")) {
            finish(kListenNotMade);
            co_return false;
        }
        // The window is tested after a reply, so a chapter that comes ready on a late reply is
        // still taken. The monotonic clock keeps it right when the system time changes.
        if (Clock::instance().monotonicMs() - began > kLoadWindowMs) {
            retry(kListenNotReady);
            co_return false;
        }
        co_await Clock::instance().delay(kPollMs);
        if (!self)
            co_return false;
    }
    co_return false;
}

void ListenController::onLoadFailed(const ApiError &error, int target)
{
    // A late error for a chapter already left behind must not halt or end the current one.
    if (m_released || m_finished || target != m_seq)
        return;
    const int status = error.status();
    // The server answered and turned the request down, so the round ends: a 404 closes it with the
    // general line, unless its code is one of the two whose own message is shown.
    if (status >= 1 && status <= 499) {
        const QString code = error.code().value_or(QString());
        finish(code == QLatin1String("listen_empty") || code == QLatin1String("listen_removed") ? error.message()
                                                                                                : kListenOver);
    } else if (status == ApiError::kRefusedStatus) {
        // The session id cannot be asked for: asking again cannot help.
        finish(kListenOver);
    } else {
        // Connection failures and server errors end up here; m_seq stays, so resume() asks for the
        // same chapter again.
        retry(kListenOffline);
    }
}

void ListenController::startChapter(const Chapter &chapter)
{
    if (!m_halted)
        startPlay();
    // With choices on offer the next chapter depends on the pick, so pickBranch() starts that
    // fetch instead.
    if (chapter.choices.isEmpty())
        startPrefetch();
}

QCoro::Task<> ListenController::prefetchNext(std::optional<QString> choice)
{
    // The chapter is noted when the fetch starts: a reply is kept for that
    // chapter whatever the controller shows by the time it comes.
    const int target = m_seq + 1;
    // m_prefetchSeq lets one fetch at a time run for a given chapter; a replay needs none, as it
    // plays chapters already in the cache.
    if (m_released || m_finished || m_replaying || target > total() || m_chapterCache.contains(target)
        || m_prefetchSeq == target)
        co_return;
    QPointer<ListenController> self(this);
    m_prefetchSeq = target;
    const QJsonObject body = listenChoiceBody(choice);
    const qint64 began = Clock::instance().monotonicMs();
    const QString sessionId = m_session.id;
    try {
        while (!m_released && !m_finished && !m_chapterCache.contains(target)) {
            // Read anew in each round, because the application state may go away between two
            // polls.
            Api *api = m_app ? m_app->api() : nullptr;
            if (!api)
                break;
            auto asking = api->listenChapter(sessionId, target, body);
            const QJsonValue reply = co_await std::move(asking);
            if (!self)
                co_return;
            if (m_released || m_finished)
                break;
            const QJsonObject answer = reply.toObject();
            const QString stage = answer.value(QLatin1String("stage")).toString();
            if (stage == QLatin1String("ready")) {
                if (const std::optional<Chapter> chapter = parseChapter(answer)) {
                    // The foreground load may have stored this chapter during the wait; its
                    // version is the one shown and stays.
                    if (!m_chapterCache.contains(target))
                        m_chapterCache.insert(target, *chapter);
                    if (chapter->image)
                        detachedTask(MediaCache::prefetch({*chapter->image}), "listen picture");
                    detachedTask(listenWarmAudio(chapter->audio), "listen audio");
                }
                break;
            }
            // Nothing is said to the child yet: the failure matters only when the chapter is due,
            // and loadChapter() reports it then.
            if (stage == QLatin1String("failed"))
                break;
            if (Clock::instance().monotonicMs() - began > kPrefetchWindowMs)
                break;
            co_await Clock::instance().delay(kPrefetchPollMs);
            if (!self)
                co_return;
        }
    } catch (...) {
        // The foreground request fetches the chapter when it is due.
    }
    // A fetch for a later chapter may have taken the mark over by now; it must not be cleared for
    // that one.
    if (self && m_prefetchSeq == target)
        m_prefetchSeq.reset();
}

void ListenController::showChapter(const Chapter &chapter)
{
    m_title = chapter.title;
    m_text = chapter.text;
    m_audioUrl = chapter.audio;
    m_timings = chapter.timings;
    m_choices = chapter.choices;
    // A chapter without a picture leaves the previous one standing. advance() clears it between
    // stories.
    if (chapter.image)
        m_image = chapter.image;
    m_spokenChars = 0;
    notify();
}

// ================================================================= playback

QCoro::Task<> ListenController::play()
{
    // m_audioLoading keeps a second call from loading the same player while the first still waits.
    if (m_released || m_finished || m_halted || m_audioLoading)
        co_return;
    QPointer<ListenController> self(this);
    try {
        // Audio that is already loaded, as after a pause, goes on from where the player stands,
        // without loading or seeking.
        if (!m_audioLoaded) {
            if (!m_audioUrl || m_audioUrl->isEmpty())
                throw std::runtime_error("the chapter has no audio");
            if (!m_player)
                throw std::runtime_error("no audio player");
            const QString url = *m_audioUrl;
            const int noted = m_seq;
            // On a cache miss the player gets the address itself, while a separate task fetches
            // the file for later use.
            const std::optional<QString> file = AudioCache::lookup(url);
            if (!file)
                detachedTask(listenWarmAudio(url), "listen audio");
            m_audioLoading = true;
            try {
                auto loading = m_player->load(file.value_or(url));
                co_await std::move(loading);
            } catch (...) {
                if (self)
                    m_audioLoading = false;
                throw;
            }
            if (!self)
                co_return;
            m_audioLoading = false;
            // Stopped, or moved on to another chapter, while the audio loaded.
            if (m_released || m_finished || m_seq != noted || m_audioUrl != url)
                co_return;
            m_player->setSpeed(kSpeed);
            // Set by retry() after a break in the sound: a chapter lost at 12000 ms goes on from
            // there. advance() and runReplay() set it back to 0.
            if (m_savedPosition > 0)
                m_player->seek(m_savedPosition);
            // Keeps currentPosition() right when the player fails before it reports a position.
            m_lastPosition = m_savedPosition;
            m_audioLoaded = true;
        }
        // When a pause came during the load the audio stays loaded, and resume() starts it at
        // once.
        if (!m_halted) {
            m_playing = true;
            detachedTask(AmbientBgm::setDucking(true), "listen music");
            m_player->play();
            notify();
        }
    } catch (...) {
        // A missing address, a missing player and a failed load all end in the same halt, which
        // the child can tap to resume.
        if (self)
            retry(kListenAudioBroke, true);
    }
}

void ListenController::onPosition(qint64 ms)
{
    // A report that arrives between chapters would otherwise move the position and caption of the
    // new one.
    if (!m_audioLoaded)
        return;
    m_lastPosition = ms;
    if (!m_text || m_finished)
        return;
    const int length = listenCodePoints(*m_text);
    // Without timings the whole text counts as spoken. With timings 0, 200 and 450, a position of
    // 300 ms gives 2 characters.
    int spoken = length;
    if (!m_timings.isEmpty())
        spoken = int(std::count_if(m_timings.cbegin(), m_timings.cend(), [ms](int t) { return t <= ms; }));
    // There may be more timings than characters, so the count is held to the length of the text.
    spoken = std::clamp(spoken, 0, length);
    if (spoken != m_spokenChars) {
        m_spokenChars = spoken;
        notify();
    }
}

void ListenController::onCompleted()
{
    if (!m_playing || m_completionSeen || m_finished)
        return;
    // Blocks a second signal for the same chapter. If the end falls in a pause it also stays as a
    // note for resume(), which then moves on.
    m_completionSeen = true;
    detachedTask(AmbientBgm::setDucking(false), "listen music");
    if (!m_halted)
        startAdvance();
}

void ListenController::onPlaybackFailed()
{
    // A load that throws is handled in play(), and a failure after the end of the chapter costs
    // the child nothing.
    if (m_audioLoaded && !m_completionSeen)
        retry(kListenAudioBroke, true);
}

QCoro::Task<> ListenController::advance()
{
    if (m_released || m_finished)
        co_return;
    const int chapters = std::max(1, m_session.chapters);
    const bool storyEnds = chapter() == chapters;
    // Marks the story that replay() goes back to. It must be set before finish(), since
    // canReplay() depends on it.
    if (!m_replaying && storyEnds)
        m_lastStoryEndSeq = m_seq;
    // A replay ends with the story it repeats, the normal run with the last chapter: 2 stories of
    // 4 chapters end at 8.
    if ((m_replaying && m_lastStoryEndSeq == m_seq) || m_seq >= total()) {
        finish();
        co_return;
    }
    // Keeps resume() from starting a load or the old audio while listeners run during the change
    // of chapter.
    m_advancing = true;
    m_playing = false;
    m_audioLoaded = false;
    m_audioUrl.reset();
    m_savedPosition = 0;
    m_lastPosition = 0;
    // The limits are checked between chapters as well as by the timer, so a new chapter does not
    // begin once time is up.
    checkLimits();
    if (m_released || m_finished) {
        m_advancing = false;
        co_return;
    }
    // The next story must not open under the title and picture of the last one. Within a story
    // both stay until the next chapter is shown.
    if (storyEnds) {
        m_title.reset();
        m_image.reset();
    }
    ++m_seq;
    m_text.reset();
    m_choices.clear();
    notify();
    if (m_player)
        m_player->stop();
    m_completionSeen = false;
    m_advancing = false;
    if (m_replaying || m_chapterCache.contains(m_seq)) {
        // The branch picked for this chapter went with the request that made it.
        if (!m_replaying)
            m_pendingChoice.reset();
        const Chapter next = m_chapterCache.value(m_seq);
        showChapter(next);
        QPointer<ListenController> self(this);
        auto playing = play();
        co_await std::move(playing);
        // A chapter found in the cache does not pass through startChapter(), so the fetch of the
        // following one is started here.
        if (self && !m_replaying && next.choices.isEmpty())
            startPrefetch();
    } else {
        auto loading = loadChapter();
        co_await std::move(loading);
    }
}

QCoro::Task<> ListenController::runReplay()
{
    m_advancing = true;
    m_playing = false;
    m_audioLoaded = false;
    m_completionSeen = false;
    m_savedPosition = 0;
    m_lastPosition = 0;
    if (m_player)
        m_player->stop();
    m_advancing = false;
    if (m_released || !canReplay())
        co_return;
    const int chapters = std::max(1, m_session.chapters);
    m_replaying = true;
    // play() returns at once while m_finished or m_halted is set, so both are cleared before the
    // chapter is shown.
    m_finished = false;
    m_halted = false;
    // Goes back to the story's first chapter: with its end at 8 and 4 chapters, 8 - 4 + 1 = 5.
    m_seq = *m_lastStoryEndSeq - chapters + 1;
    m_image.reset();
    showChapter(m_chapterCache.value(m_seq));
    auto playing = play();
    co_await std::move(playing);
}

// ================================================================= halts and ends

void ListenController::retry(const QString &message, bool audio)
{
    if (m_released || m_finished)
        return;
    if (audio) {
        // If the audio never loaded, the position saved by an earlier break still holds.
        if (m_audioLoaded)
            m_savedPosition = currentPosition();
        m_audioLoaded = false;
        m_playing = false;
        // Without the address resume() goes through loadChapter(), which shows the chapter again
        // from the cache. A replay keeps it and plays directly.
        if (!m_replaying)
            m_audioUrl.reset();
    }
    m_retryMessage = message;
    // Halting stops the polling too, so nothing goes on until resume() clears the message.
    m_halted = true;
    notify();
    if (m_player)
        m_player->pause();
}

void ListenController::finish(std::optional<QString> message)
{
    // The first ending counts: a later call can neither change the message nor close the session
    // again.
    if (m_finished || m_released)
        return;
    m_finished = true;
    m_finishMessage = std::move(message);
    m_retryMessage.reset();
    notify();
    if (m_player)
        m_player->stop();
    // A replay starts only after an earlier finish() has closed the session, so its own end has
    // nothing to close.
    if (!m_replaying && m_app)
        detachedTask(m_app->closeListenSession(m_session, false), "stopping the listen session");
}

void ListenController::checkLimits()
{
    if (m_released || !m_app)
        return;
    // Reaching the limit is final, unlike the endings below: release() comes first, so that
    // listeners to restNeeded() find the session already stopped.
    if (m_app->limitReached()) {
        release();
        emit restNeeded();
        return;
    }
    const Child *child = m_app->activeChild();
    // The message passed here also rules out a replay, because canReplay() refuses once one is
    // set.
    if (!m_app->settings().listen.enabled || !child || child->id != m_childId)
        finish(kListenSwitchedOff);
}

void ListenController::release()
{
    if (m_released)
        return;
    // Nothing here sets this back, and controls and coroutines alike test it. The guard above lets
    // the destructor call release() again after a limit has already done so.
    m_released = true;
    m_usageCheck.cancel();
    if (m_player)
        m_player->stop();
    if (m_app)
        detachedTask(m_app->closeListenSession(m_session), "stopping the listen session");
}
