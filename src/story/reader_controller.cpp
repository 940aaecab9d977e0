/*
 * Runs the reading of one book, from the opening cover through the narrated pages to the spoken
 * farewell and back again on replay. The longer steps are detached coroutines: openAndPlayNow()
 * leads to play(), playPage() waits for narrate(), and afterPage() then turns the page with
 * moveTo(), rests there or ends the book with complete(). m_coverPhase and m_turningFrom decide
 * which calls are accepted. m_generation ties the steps together: a step notes the number before
 * it waits, and when a pause, a page move or close() has raised it meanwhile, the step does not go
 * on to narrate.
 */
#include "story/reader_controller.h"

#include "base/clock.h"
#include "base/detached_task.h"
#include "base/log.h"
#include "base/one_shot.h"
#include "core/ambient_bgm.h"
#include "core/audio_cache.h"
#include "core/media_cache.h"
#include "core/sfx.h"
#include "data/app_state.h"
#include "story/narrator_port.h"
#include "ui/animation_controller.h"
#include "ui/media_scope.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

const QString ReaderController::kFarewell = QStringLiteral("故事讲完啦！");

ReaderController::ReaderController(AppState *app, QString bookId, bool opensWithCover, NarratorPort *guide,
                                   NarratorPort *pages, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_bookId(std::move(bookId))
    , m_guide(guide)
    , m_pages(pages)
    , m_coverMotion(new AnimationController(this, kCoverMs))
    , m_pageMotion(new AnimationController(this, kPageTurnMs))
{
    if (m_guide)
        m_guide->stop();
    if (m_app)
        connect(m_app, &AppState::notified, this, &ReaderController::onAppChanged);
    // A book that is missing or has no pages starts no music and fetches nothing; openAndPlay()
    // then refuses it as well.
    const BookPtr found = book();
    if (found && !found->pages.isEmpty()) {
        startBook(*found);
        if (opensWithCover)
            m_coverPhase = CoverPhase::opening;
    }
}

ReaderController::~ReaderController()
{
    close();
    // Music is stopped only when startBook() started it, so a reader that found no book leaves
    // other music alone.
    if (m_musicStarted)
        detachedTask(AmbientBgm::stop(), "reader music");
}

// The music of the book's world (or the child's), every picture fetched, and
// whether the book is already kept on the device.
void ReaderController::startBook(const Book &found)
{
    QString theme = found.partnerTheme.value_or(QString());
    // A theme name that StoryTheme does not know counts like a missing one and gives way to the
    // application's theme.
    if (!StoryTheme::fromName(theme) && m_app)
        theme = m_app->storyTheme().name();
    m_musicStarted = true;
    detachedTask(AmbientBgm::start(theme), "reader music");
    QStringList pictures{found.coverAsset()};
    for (const StoryPage &page : found.pages)
        pictures << page.illustration;
    detachedTask(MediaCache::prefetch(pictures), "reader pictures");
    m_offlineReady = AudioCache::isBookCachedOffline(found);
}

// Safe to repeat: the destructor calls it again after an earlier close, and only the first call
// has an effect.
void ReaderController::close()
{
    if (m_closed)
        return;
    // Stopping the voices lets their waiting steps return; none of them
    // finds its generation current any more.
    ++m_generation;
    m_closed = true;
    if (m_pages)
        m_pages->stop();
    // The guide speaks for this controller only during the farewell, so in other phases its voice
    // is left alone.
    if (m_coverPhase == CoverPhase::farewell && m_guide)
        m_guide->stop();
}

// ---- state

BookPtr ReaderController::book() const
{
    // Looked up by id on each call instead of being kept, so callers must expect null and a page
    // count that changes between calls.
    return m_app ? m_app->bookById(m_bookId) : nullptr;
}

bool ReaderController::bookFound() const
{
    const BookPtr found = book();
    return found && !found->pages.isEmpty();
}

int ReaderController::pageCount() const
{
    const BookPtr found = book();
    return found ? int(found->pages.size()) : 0;
}

// Reopening counts as part of the end: after replay() this stays true until the cover is open and
// the phase is reading.
bool ReaderController::endPhase() const
{
    return m_coverPhase == CoverPhase::reopening || m_coverPhase == CoverPhase::closing
           || m_coverPhase == CoverPhase::farewell || m_coverPhase == CoverPhase::finished;
}

bool ReaderController::captionsShown() const
{
    // A choice made with toggleCaptions() outranks both the child's age and the setting. Without
    // one, only a younger child follows the text setting; otherwise captions show.
    if (m_captionsOverride)
        return *m_captionsOverride;
    const Child *child = m_app ? m_app->activeChild() : nullptr;
    if (child && child->age == AgeBucket::younger)
        return m_app->settings().text;
    return true;
}

bool ReaderController::hasChildRecording() const
{
    const BookPtr found = book();
    if (!found)
        return false;
    // One recorded page is enough; narrationFor() falls back to the partner's narration on the
    // pages without a recording.
    return std::any_of(found->pages.cbegin(), found->pages.cend(),
                       [](const StoryPage &page) { return page.recUrl.has_value(); });
}

bool ReaderController::hasParentVoice() const
{
    const BookPtr found = book();
    if (!found)
        return false;
    return std::any_of(found->pages.cbegin(), found->pages.cend(),
                       [](const StoryPage &page) { return page.parentNarr.has_value(); });
}

bool ReaderController::reduceMotion() const
{
    return MediaScope::reduceMotionFor(this);
}

bool ReaderController::inForeground() const
{
    // Until a lifecycle state has been set, the application counts as being in the foreground.
    return !m_lifecycle || *m_lifecycle == AppLifecycle::resumed;
}

// The book may have lost pages, and what the view shows of the settings
// (captions, music, the guide) may have changed.
void ReaderController::onAppChanged()
{
    const int count = pageCount();
    // At index 8 of a book that shrinks from 10 pages to 6, the reader lands on index 5. With no
    // pages left the index stays, and play() refuses because it is not below the count.
    if (count > 0 && m_pageIndex >= count)
        m_pageIndex = count - 1;
    notify();
}

void ReaderController::notify()
{
    // Steps that finish after close() may still update the state, but the view is no longer told.
    if (!m_closed)
        emit changed();
}

void ReaderController::setPhase(CoverPhase phase)
{
    if (m_coverPhase == phase)
        return;
    m_coverPhase = phase;
    notify();
}

// ---- the cover

namespace {

// The end of a wait for a motion, held by the connection alone: when the
// connection goes without the motion having ended (the reader and its
// motions are destroyed), the wait ends as cancelled rather than never.
class ReaderMotionEnd
{
public:
    ReaderMotionEnd(Completion done, std::shared_ptr<bool> cancelled)
        : m_done(std::move(done))
        , m_cancelled(std::move(cancelled))
    {}
    // A copy would end the wait as cancelled when it is destroyed, so the one object is shared by
    // pointer instead.
    ReaderMotionEnd(const ReaderMotionEnd &) = delete;
    ReaderMotionEnd &operator=(const ReaderMotionEnd &) = delete;
    ~ReaderMotionEnd() { end(true); }

    void end(bool cancelled)
    {
        // The first end wins. After a normal end the destructor calls this once more, and the
        // recorded result must not turn into cancelled.
        if (m_done.isComplete())
            return;
        *m_cancelled = cancelled;
        // Completed only after the flag is written, because the waiting coroutine reads the flag
        // as soon as it resumes.
        m_done.complete();
    }

private:
    Completion m_done;
    std::shared_ptr<bool> m_cancelled;
};

}  // namespace

// Runs one motion and answers true when its step may go on: it ended, was skipped, or was cut
// short by motionSettingChanged(). False means cancelled, and callers then return without touching
// their state.
QCoro::Task<bool> ReaderController::runMotion(AnimationController *motion, bool forwards)
{
    // Without animation the motion is put straight at its final value, 1 forwards or 0 backwards,
    // and nothing is awaited.
    if (motion->wouldJump() || reduceMotion()) {
        motion->setValue(forwards ? 1.0 : 0.0);
        co_return true;
    }
    const Completion done;
    auto cancelled = std::make_shared<bool>(false);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(motion, &AnimationController::ended, this,
                          [this, motionEnd = std::make_shared<ReaderMotionEnd>(done, cancelled),
                           connection](AnimationController::End end) {
                              // Good for one end only; otherwise the next run of the same motion
                              // would call into this finished wait.
                              QObject::disconnect(*connection);
                              motionEnd->end(end == AnimationController::End::cancelled && !m_skipMotion);
                          });
    // Started only after the connection is made, so an end that comes at once is not missed.
    if (forwards)
        motion->forward(0.0);
    else
        motion->reverse(1.0);
    co_await done;
    co_return !*cancelled;
}

void ReaderController::openAndPlay()
{
    if (!bookFound() || m_closed)
        return;
    detachedTask(openAndPlayNow(), "opening the book");
}

QCoro::Task<> ReaderController::openAndPlayNow()
{
    QPointer<ReaderController> self(this);
    // Noted before the cover turns. If the application leaves the foreground meanwhile, the number
    // has moved on: the book still opens, but reading does not start by itself.
    const int noted = m_generation;
    if (opening() && !reduceMotion()) {
        auto turning = runMotion(m_coverMotion, true);
        const bool ran = co_await std::move(turning);
        if (!self || !ran)
            co_return;
    }
    if (opening())
        setPhase(CoverPhase::reading);
    if (isCurrent(noted) && inForeground())
        play();
}

// Reached from afterPage() on the last page: the cover closes from 1 to 0, the guide says farewell
// and the phase becomes finished, which is what replay() requires.
QCoro::Task<> ReaderController::complete()
{
    QPointer<ReaderController> self(this);
    m_playing = false;
    setPhase(CoverPhase::closing);
    m_coverMotion->setValue(1.0);
    emit stageChanged();
    if (!reduceMotion()) {
        auto closing = runMotion(m_coverMotion, false);
        const bool ran = co_await std::move(closing);
        if (!self || !ran)
            co_return;
    }
    // Needed when the closing was skipped or stopped midway, since the motion would otherwise keep
    // a value above 0.
    m_coverMotion->setValue(0.0);
    setPhase(CoverPhase::farewell);
    // In the background the farewell is left out and the phase moves straight on to finished.
    if (inForeground() && m_guide && !m_closed) {
        try {
            auto farewell = m_guide->speak(kFarewell);
            co_await std::move(farewell);
        } catch (...) {
            // The farewell is a nicety: the end comes all the same.
        }
        if (!self)
            co_return;
    }
    if (m_coverPhase == CoverPhase::farewell)
        setPhase(CoverPhase::finished);
}

void ReaderController::replay()
{
    if (m_coverPhase != CoverPhase::finished || m_closed)
        return;
    ++m_generation;
    m_coverMotion->setValue(0.0);
    // Leaving the finished phase here makes a second replay() return at its first check.
    setPhase(CoverPhase::reopening);
    // Autoplay is switched on again even if the child had turned it off, so the replayed book runs
    // through.
    m_autoplay = true;
    m_pageIndex = 0;
    m_highlighted = 0;
    emit pageJumped(0);
    detachedTask(openAndPlayNow(), "opening the book again");
}

// ---- narration

void ReaderController::play()
{
    // Refused while a page turns; moveTo() calls this itself once the turn is over, if playing is
    // to go on.
    if (m_coverPhase != CoverPhase::reading || m_turningFrom || m_pageIndex >= pageCount() || m_closed)
        return;
    detachedTask(playPage(), "narrating the page");
}

ReaderController::Narration ReaderController::narrationFor(const StoryPage &page) const
{
    // Recordings play at normal speed and without character timings, as the timings belong to the
    // partner's narration. A page lacking the chosen recording uses the partner's.
    if (m_voiceTrack == VoiceTrack::parent && page.parentNarr)
        return {page.parentNarr, {}, 1.0};
    if (m_voiceTrack == VoiceTrack::child && page.recUrl)
        return {page.recUrl, {}, 1.0};
    return {page.narr, page.tim, kPartnerSpeed};
}

QCoro::Task<> ReaderController::playPage()
{
    QPointer<ReaderController> self(this);
    // Each start takes a new number, so starting twice, say as 5 and then 6, makes the first
    // narration return after its wait instead of turning the page too.
    const int noted = ++m_generation;
    const BookPtr found = book();
    if (!found || !m_guide || !m_pages)
        co_return;
    m_guide->stop();
    m_playing = true;
    m_highlighted = 0;
    notify();

    auto narrating = narrate(found->pages.at(m_pageIndex), noted);
    const bool heard = co_await std::move(narrating);
    // The controller may be gone or busy with something newer after the wait; checking self first
    // keeps the generation check from touching a destroyed object.
    if (!self || !isCurrent(noted))
        co_return;
    if (!heard) {
        // Nothing moves on by itself over a page that was not heard.
        m_playing = false;
        notify();
        emit narrationFailed();
        co_return;
    }
    auto next = afterPage();
    co_await std::move(next);
}

// Takes the page by value, so the coroutine keeps its own copy while the book may change during
// the wait. The result is false for a failure or a time-out, but true for a voice stopped
// otherwise; playPage() sorts that case out by its generation.
QCoro::Task<bool> ReaderController::narrate(StoryPage page, int noted)
{
    QPointer<ReaderController> self(this);
    NarratorPort *voice = m_pages;
    const Narration narration = narrationFor(page);
    // A narration that never ends must not hold the reader: it is stopped
    // after a generous time for its text.
    auto timedOut = std::make_shared<bool>(false);
    // The limit grows with the text: 40 characters get the grace time plus 40 times the time per
    // character.
    ClockTimer watchdog = Clock::instance().singleShot(kNarrationGraceMs
                                                           + kNarrationMsPerCharacter * int(page.text.size()),
                                                       this, [this, noted, voice, timedOut] {
                                                           // A time-out for an older narration must not stop
                                                           // the voice of a newer one.
                                                           if (isCurrent(noted)) {
                                                               *timedOut = true;
                                                               voice->stop();
                                                           }
                                                       });
    NarratorPort::PlayOptions options;
    options.speed = narration.speed;
    // Progress can arrive late, so stale generations are ignored, and an unchanged count does not
    // redraw the view.
    options.onProgress = [self, noted](int spoken) {
        if (self && self->isCurrent(noted) && spoken != self->m_highlighted) {
            self->m_highlighted = spoken;
            self->notify();
        }
    };
    bool failed = false;
    try {
        auto narrating = voice->play(narration.url, page.text, narration.timings, options);
        co_await std::move(narrating);
    } catch (const std::exception &error) {
        qCWarning(lcStory).noquote() << "page narration failed:" << error.what();
        failed = true;
    } catch (...) {
        failed = true;
    }
    watchdog.cancel();
    co_return !failed && !*timedOut;
}

QCoro::Task<> ReaderController::afterPage()
{
    // With 5 pages, index 4 ends the book, whether autoplay is on or not.
    if (m_pageIndex >= pageCount() - 1) {
        auto ending = complete();
        co_await std::move(ending);
        co_return;
    }
    if (m_autoplay) {
        auto turning = moveTo(m_pageIndex + 1, true);
        co_await std::move(turning);
        co_return;
    }
    m_playing = false;
    notify();
}

void ReaderController::pause()
{
    // Raised before the voice is stopped: stopping completes the narration, and its step must
    // already find itself outdated or it would turn the page.
    ++m_generation;
    if (m_pages)
        m_pages->stop();
    m_playing = false;
    notify();
}

// ---- page moves

void ReaderController::go(int index, bool keepPlaying)
{
    if (m_coverPhase != CoverPhase::reading || m_turningFrom || index < 0 || index >= pageCount() || m_closed)
        return;
    detachedTask(moveTo(index, keepPlaying), "turning the page");
}

QCoro::Task<> ReaderController::moveTo(int index, bool keepPlaying)
{
    // Checked again here because afterPage() comes directly, without passing through go().
    if (m_coverPhase != CoverPhase::reading || m_turningFrom || index < 0 || index >= pageCount())
        co_return;
    QPointer<ReaderController> self(this);
    const int noted = ++m_generation;
    if (m_pages)
        m_pages->stop();
    // Only a step to a neighbour is animated: 3 to 4 turns the page, 3 to 7 jumps.
    const bool animated = !reduceMotion() && std::abs(index - m_pageIndex) == 1;
    // Holds the page being left for as long as the turn lasts; meanwhile play(), go() and
    // onPageChanged() do nothing.
    m_turningFrom = animated ? std::optional<int>(m_pageIndex) : std::nullopt;
    m_pageIndex = index;
    m_highlighted = 0;
    // Set before the turn, so leaving the foreground during it finds something to pause, and the
    // new page then stays silent.
    m_playing = keepPlaying;
    emit pageJumped(index);
    notify();
    if (animated) {
        Sfx::pageTurn();
        m_pageMotion->setValue(0.0);
        emit stageChanged();
        auto turning = runMotion(m_pageMotion, true);
        const bool ran = co_await std::move(turning);
        if (!self || !ran)
            co_return;
        m_turningFrom.reset();
        notify();
    }
    if (keepPlaying && isCurrent(noted))
        play();
}

void ReaderController::onPageChanged(int index)
{
    // The current page reported back, as after pageJumped, must not stop its own narration, nor
    // may pages reported during a turn.
    if (index == m_pageIndex || m_turningFrom || m_coverPhase != CoverPhase::reading)
        return;
    ++m_generation;
    if (m_pages)
        m_pages->stop();
    m_pageIndex = index;
    m_highlighted = 0;
    m_playing = false;
    notify();
}

// ---- the application and its motion setting

void ReaderController::setLifecycle(std::optional<AppLifecycle> state)
{
    // Only records the state; unlike lifecycleChanged() it pauses nothing.
    m_lifecycle = state;
}

void ReaderController::lifecycleChanged(AppLifecycle state)
{
    m_lifecycle = state;
    if (state == AppLifecycle::resumed)
        return;  // coming back resumes nothing by itself
    if (m_playing)
        pause();
    // Keeps an opening cover from starting to read, even when the application is back before the
    // motion ends.
    if (opening())
        ++m_generation;
    // Ending the farewell early lets complete() go on to the finished phase.
    if (m_coverPhase == CoverPhase::farewell && m_guide)
        m_guide->stop();
}

void ReaderController::motionSettingChanged()
{
    if (!reduceMotion())
        return;
    // Running motions stop where they are; their steps go on as if done.
    m_skipMotion = true;
    m_coverMotion->stop();
    m_pageMotion->stop();
    m_skipMotion = false;
}

// ---- toggles and the offline copy

void ReaderController::toggleAutoplay()
{
    m_autoplay = !m_autoplay;
    notify();
}

void ReaderController::toggleCaptions()
{
    m_captionsOverride = !captionsShown();
    notify();
}

void ReaderController::setVoiceTrack(VoiceTrack track)
{
    // Choosing the active track again returns to the partner's voice.
    m_voiceTrack = m_voiceTrack == track ? VoiceTrack::partner : track;
    notify();
    // Narrates the current page from its beginning in the new voice; during a turn this does
    // nothing, and the next page picks up the new track.
    if (m_playing)
        play();
}

void ReaderController::downloadOffline()
{
    if (m_downloading || m_closed)
        return;
    detachedTask(runOfflineCopy(), "keeping the book offline");
}

QCoro::Task<> ReaderController::runOfflineCopy()
{
    const BookPtr found = book();
    // Returns before m_downloading is set, which would otherwise block every later attempt.
    if (!found)
        co_return;
    QPointer<ReaderController> self(this);
    m_downloading = true;
    notify();
    auto copying = AudioCache::cacheBookOffline(*found);
    const bool ok = co_await std::move(copying);
    if (!self)
        co_return;
    m_downloading = false;
    m_offlineReady = ok;
    notify();
    if (!m_closed)
        emit offlineCopied(ok);
}
