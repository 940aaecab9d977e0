/*
 * Draws, redraws and reveals pages, and moves the child on from one page to the next. Drawing and
 * redrawing each raise m_drawGeneration, start a watchdog and await the backend, and an outcome
 * counts only while its generation is still current. A new page is appended to the draft and a
 * redraw changes its page in place; both then go through reveal, which shows a comment and
 * narrates the page after a short delay. A refusal or failure sets another phase or line and
 * speaks the prompt. From there the child can look back, ask for a change, answer the next
 * question or go to naming.
 */
#include "story/story_controller.h"
#include "story/story_controller_p.h"

#include "base/detached_task.h"
#include "base/log.h"
#include "core/sfx.h"
#include "data/api_error.h"
#include "data/app_state.h"
#include "story/remote_story_backend.h"
#include "story/story_narration.h"

#include <QDebug>

#include <algorithm>
#include <exception>

// Drawing a page with its watchdog, adding and revealing it, redrawing,
// looking back, moving on and growing a mini book. Naming and finishing:
// story_controller_naming.cpp.

using namespace StoryControllerShared;

namespace {

const QString kDrawnDefault = QStringLiteral("画好了！");
const QString kRedrawn = QStringLiteral("画好了！这张怎么样？");
const QString kRedrawFailed = QStringLiteral("这次没画成，原来的画还在。");
const QString kOffline = QStringLiteral("网络断开了，你的话已经留好了。");
const QString kNoInk = QStringLiteral("画笔没墨水了，我们再试一次。");
const QString kOtherRequest = QStringLiteral("换一个要求吧，原来的画还在。");
const QString kWhatToChange = QStringLiteral("你想把哪里画得不一样？");
const QString kSlowNetwork = QStringLiteral("网络有点慢，原来的画还在。");
const QString kMisheardChange = QStringLiteral("我没听清，再说一次，或者直接重画。");
const QString kBackToPage = QStringLiteral("我们回到这一页。");
const QString kMiniOffline = QStringLiteral("现在连不上网，先给小绘本起个名字吧。");
const QString kWhatNext = QStringLiteral("接下来发生了什么？");
const QString kGoOnTelling = QStringLiteral("好呀，我们接着往下讲！");

constexpr int kWatchdogTickMs = 500;
// Reaching this only marks the drawing as slow; it goes on until the longer limit below.
constexpr qint64 kSlowAfterMs = 15000;
// The backend draws for up to its own limit (polling the job, then waiting for
// the picture); giving up sooner would throw away a picture that still comes.
constexpr qint64 kGiveUpAfterMs = RemoteStoryBackend::kPollLimitMs + RemoteStoryBackend::kPollIntervalMs
                                  + RemoteStoryBackend::kPictureWaitMs + 5000;
constexpr int kRevealNarrationDelayMs = 520;
constexpr int kNoteLength = 60;

// A picture address without its query: the cover may carry another one.
QString withoutQuery(const QString &url)
{
    // "p/1.png?k=2" gives "p/1.png", and an address without a question mark comes back unchanged.
    const qsizetype q = url.indexOf(QLatin1Char('?'));
    return q < 0 ? url : url.left(q);
}

}  // namespace

// ---- drawing a new page

void StorySessionController::drawCurrent(bool resuming)
{
    // Returns without waiting for the picture; the outcome arrives later through the phase.
    detachedTask(drawCurrentNow(resuming), "drawing the page");
}

QCoro::Task<> StorySessionController::drawCurrentNow(bool resuming)
{
    QPointer<StorySessionController> self(this);
    // The controller's own text wins, and the draft's copy serves when that is unset. It is held
    // locally because the members can change during the awaits below.
    const std::optional<QString> text = m_pendingText ? m_pendingText : m_draft->pending;
    // From here on, any drawing still under way is out of date and its outcome will be ignored.
    const int generation = ++m_drawGeneration;
    set(StoryPhase::drawing, resuming ? StoryNarration::kDrawResumedLine : kThinking);
    narration().startFillers(resuming ? QStringList{StoryNarration::kDrawResumedLine} : StoryNarration::kDrawOpening,
                             StoryNarration::kDrawLoop, {StoryPhase::moderating, StoryPhase::drawing});
    // Started before the draft is written, so the time spent on that write counts towards the
    // limit too.
    startDrawTimer(generation);

    // The pending answer reaches the server before the page is drawn.
    try {
        auto writing = m_app->syncDraftResume(m_draft);
        co_await std::move(writing);
    } catch (const std::exception &e) {
        // A failed write is only logged, and the drawing is still tried.
        qCDebug(lcStory).noquote() << "resume write before drawing failed:" << e.what();
    }
    if (!self || m_disposed || generation != m_drawGeneration)
        co_return;
    // A revision of -1 is treated like the conflict flag: the page is not requested and the
    // conflict is shown instead.
    if (m_draftConflict || m_draft->draftSyncRevision == -1) {
        showDraftConflict();
        co_return;
    }

    // An idea has no raw transcript. For a spoken answer the pending text stands in when none was
    // kept.
    const std::optional<QString> raw = m_draft->pendingFromIdea ? std::nullopt
                                                                : (m_rawTranscript ? m_rawTranscript : m_pendingText);
    auto drawing = m_backend->drawPage(m_draft, int(m_draft->pages.size()) + 1, raw, m_recordingId,
                                       text.value_or(QString()));
    PageOutcome outcome = co_await std::move(drawing);
    if (!self || m_disposed || generation != m_drawGeneration)
        co_return;  // a late outcome of an older drawing
    // Stopped as soon as an outcome is accepted, since a later tick could otherwise report a
    // failure over a page already shown.
    m_drawWatchdog.cancel();

    if (const auto *done = std::get_if<PageDone>(&outcome)) {
        commitNew(done->page, text.value_or(QString()));
    } else if (const auto *rejected = std::get_if<PageRejected>(&outcome)) {
        // Has to come before the resets below, which clear both the flag and the text it needs.
        if (m_draft->pendingFromIdea)
            rejectIdea(m_draft->pending.value_or(QString()));
        // The refused text is removed from the saved draft as well, so resuming does not bring it
        // back.
        m_draft->pending.reset();
        m_draft->pendingVoiceAsset.reset();
        m_draft->pendingConfirmation = false;
        m_draft->pendingFromIdea = false;
        m_app->persistDraft(m_draft);
        set(StoryPhase::safe, rejected->redirect);
        say(m_prompt);
    } else if (const auto *failed = std::get_if<PageFailed>(&outcome)) {
        onDrawFailed(failed->network);
    }
}

// Serves both new pages and redraws. The monotonic clock keeps a change of the system time from
// ending a drawing early or stretching it. With a tick every 500 ms the limits are met to within
// about one tick.
void StorySessionController::startDrawTimer(int generation)
{
    m_drawSlow = false;
    m_slowNoted = false;
    const qint64 startedAt = Clock::instance().monotonicMs();
    m_drawWatchdog.cancel();
    m_drawWatchdog = Clock::instance().repeating(kWatchdogTickMs, this, [this, generation, startedAt] {
        const qint64 elapsed = Clock::instance().monotonicMs() - startedAt;
        if (elapsed >= kGiveUpAfterMs) {
            m_drawWatchdog.cancel();
            // A timer left from an older drawing must not fail the current one.
            if (generation == m_drawGeneration) {
                ++m_drawGeneration;  // the outcome, should it still come, is dropped
                onDrawFailed(false);
            }
        } else if (elapsed >= kSlowAfterMs && !m_slowNoted) {
            // Limits the slow notice to one per drawing, although the ticks go on.
            m_slowNoted = true;
            m_drawSlow = true;
            notify();
        }
    });
}

void StorySessionController::onDrawFailed(bool network)
{
    // Checked before the network flag, because a failed redraw still has its old picture to show
    // and so returns to the revealed page whatever the cause.
    if (m_redrawing) {
        m_redrawing = false;
        set(StoryPhase::revealed, kRedrawFailed);
    } else if (network) {
        set(StoryPhase::network, kOffline);
    } else {
        set(StoryPhase::failed, kNoInk);
    }
    say(m_prompt);
}

// Everything taken from the pending answer is copied into the page first and cleared afterwards.
// Moving the resets up would lose the recording, the raw words and the idea flag.
void StorySessionController::commitNew(const DrawnPage &drawn, const QString &sentText)
{
    const bool fromIdea = m_draft->pendingFromIdea;
    StoryPage page;
    page.id = drawn.id;
    // Page numbers start at 1: with 3 pages in the draft the new one gets 4.
    page.index = int(m_draft->pages.size()) + 1;
    const QString drawnText = drawn.text.value_or(QString()).trimmed();
    // The backend may return its own wording; if that is missing or blank, the page shows what was
    // sent. The child field holds the sent text either way.
    page.text = drawnText.isEmpty() ? sentText : drawnText;
    page.illustration = drawn.illustrationUrl;
    page.child = sentText;
    page.raw = fromIdea ? std::nullopt : (m_rawTranscript ? m_rawTranscript : m_pendingText);
    page.fromIdea = fromIdea;
    page.nextIdeas = drawn.nextIdeas;
    // A spoken page gets a recording id in any case: the transcribed recording, else the last
    // take, else a fixed marker. For an idea the field stays unset.
    if (!fromIdea)
        page.rec = m_recordingId
                       ? m_recordingId
                       : (m_lastTake ? std::optional(m_lastTake->id) : std::optional(QStringLiteral("rec-restored")));
    page.recSec = m_draft->pendingSec;
    page.rev = drawn.imageRevision;
    page.redraw = 0;
    page.narr = drawn.narrationUrl;
    page.tim = drawn.characterTimings;
    m_draft->pages.append(page);
    m_currentPage = page;

    m_recordingId.reset();
    m_rawTranscript.reset();
    m_draft->pending.reset();
    m_draft->pendingVoiceAsset.reset();
    m_draft->pendingConfirmation = false;
    m_draft->pendingFromIdea = false;
    // Kept twice: nextPage reads the member first and falls back to the prompt in the draft.
    m_nextQuestion = drawn.nextQuestion;
    m_draft->prompt = drawn.nextQuestion;
    // An existing cover is left alone, so normally only the first page sets it.
    if (!m_draft->cover)
        m_draft->cover = m_draft->pages.first().illustration;
    reveal(drawn.comment.isEmpty() ? kDrawnDefault : drawn.comment);
}

void StorySessionController::reveal(const QString &comment)
{
    m_revealRestored = false;
    ++m_revealCount;
    playRevealSound();
    set(StoryPhase::revealed, comment);
    // Remembers which reveal the delayed call belongs to. If the timer of reveal 4 fires after
    // reveal 5, the numbers differ and the page is not narrated twice.
    const int reveals = m_revealCount;
    Clock::instance().singleShot(kRevealNarrationDelayMs, this, [this, reveals] {
        if (!m_disposed && m_phase == StoryPhase::revealed && reveals == m_revealCount)
            detachedTask(narrateRevealed(), "narrating the page");
    });
}

QCoro::Task<> StorySessionController::narrateRevealed()
{
    QPointer<StorySessionController> self(this);
    if (!m_currentPage)
        co_return;
    // A copy, as m_currentPage may be reset or replaced while the voice is playing.
    const StoryPage page = *m_currentPage;
    NarratorPort *voice = m_narrator;
    const Completion played = speak([voice, page]() { return voice->play(page.narr, page.text, page.tim); });
    co_await played;
    // If the child has moved on during the narration, the prompt would no longer fit the screen.
    if (!self || m_disposed || m_phase != StoryPhase::revealed)
        co_return;
    say(m_prompt);
}

// ---- redrawing

void StorySessionController::requestRedraw()
{
    if (!m_currentPage || !mayRedraw(*m_currentPage) || editingStopped())
        return;
    // A younger child gets a new picture at once with no note, while an older one is first asked
    // what to change.
    if (younger()) {
        redrawDirect();
        return;
    }
    set(StoryPhase::redrawPrompt, kWhatToChange);
    say(m_prompt);
}

QCoro::Task<> StorySessionController::redrawWithVoice()
{
    if (!m_currentPage || !mayRedraw(*m_currentPage) || editingStopped())
        co_return;
    QPointer<StorySessionController> self(this);
    // Set before recording starts, so the take is known from its beginning as a change request. It
    // is taken back below if listening did not begin.
    m_voiceRedraw = true;
    auto starting = startRecording();
    co_await std::move(starting);
    if (self && m_phase != StoryPhase::listening)
        m_voiceRedraw = false;
}

void StorySessionController::redrawDirect(std::optional<QString> note)
{
    // Checked again here because a spoken request arrives only after a recording and a
    // transcription, when the page or the session may have changed.
    if (!m_currentPage || !mayRedraw(*m_currentPage) || editingStopped())
        return;
    detachedTask(redrawNow(std::move(note)), "redrawing the page");
}

QCoro::Task<> StorySessionController::redrawNow(std::optional<QString> note)
{
    QPointer<StorySessionController> self(this);
    // Tells onDrawFailed to return to the old page. Each outcome handled below, as well as the
    // watchdog's failure, clears it again.
    m_redrawing = true;
    m_redrawNote = note;
    const int generation = ++m_drawGeneration;
    set(StoryPhase::drawing, kThinking);
    // A redraw with a note opens with a single line, one without a note with the full set of
    // openings.
    narration().startFillers(note ? QStringList{StoryNarration::kChangeRequestOpening.first()}
                                  : StoryNarration::kRedrawOpening,
                             StoryNarration::kDrawLoop, {StoryPhase::drawing});
    startDrawTimer(generation);

    const StoryPage page = *m_currentPage;
    auto drawing = m_backend->redraw(note, page);
    PageOutcome outcome = co_await std::move(drawing);
    if (!self || m_disposed || generation != m_drawGeneration)
        co_return;
    m_drawWatchdog.cancel();

    if (const auto *done = std::get_if<PageDone>(&outcome)) {
        const DrawnPage &drawn = done->page;
        // Looked up again by id, since the draft may have changed during the await and an earlier
        // iterator or index might not hold.
        auto it = std::find_if(m_draft->pages.begin(), m_draft->pages.end(),
                               [&page](const StoryPage &p) { return p.id == page.id; });
        if (it != m_draft->pages.end()) {
            // Must run before the new picture is stored, because it compares the cover with the
            // old one. A cover that is not page 1's picture stays as it is.
            if (it->index == 1 && withoutQuery(m_draft->coverAsset()) == withoutQuery(it->illustration))
                m_draft->cover = drawn.illustrationUrl;
            it->illustration = drawn.illustrationUrl;
            it->rev = drawn.imageRevision;
            it->redraw += 1;
            it->note = note;
            // A redraw may come back without narration or timings; the page then keeps those it
            // has.
            if (drawn.narrationUrl)
                it->narr = drawn.narrationUrl;
            if (!drawn.characterTimings.isEmpty())
                it->tim = drawn.characterTimings;
            // m_currentPage is a copy of the page, so it would go on showing the old picture
            // without this.
            m_currentPage = *it;
        }
        m_redrawing = false;
        m_redrawNote.reset();
        m_app->persistDraft(m_draft);
        reveal(kRedrawn);
    } else if (const auto *rejected = std::get_if<PageRejected>(&outcome)) {
        m_redrawing = false;
        m_redrawNote.reset();
        set(StoryPhase::revealed, rejected->redirect.isEmpty() ? kOtherRequest : rejected->redirect);
        say(m_prompt);
    } else if (const auto *failed = std::get_if<PageFailed>(&outcome)) {
        onDrawFailed(failed->network);
    }
}

void StorySessionController::handleRedrawNote(RecordingResult take)
{
    detachedTask(handleRedrawNoteNow(std::move(take)), "hearing the change request");
}

QCoro::Task<> StorySessionController::handleRedrawNoteNow(RecordingResult take)
{
    QPointer<StorySessionController> self(this);
    set(StoryPhase::transcribing, kListenChange);
    // Fillers already playing are left to run, so the child does not hear the opening twice.
    if (!narration().hasFillers())
        narration().startFillers(StoryNarration::kChangeRequestOpening, StoryNarration::kTranscribeLoop,
                                 {StoryPhase::transcribing});
    // Stays empty only when transcription failed. That leads back to the page, while words that
    // were heard but unclear lead to another question.
    std::optional<Transcript> heard;
    try {
        TranscribeOptions options;
        options.forRedrawNote = true;
        // No extra 1 here, unlike for a new answer: the request is about a page already in the
        // draft.
        auto transcribing = m_backend->transcribe(m_draft, take, int(m_draft->pages.size()), options);
        heard = co_await std::move(transcribing);
    } catch (const std::exception &e) {
        qCDebug(lcStory).noquote() << "change request transcription failed:" << e.what();
    }
    if (!self)
        co_return;
    // Cleared before the early returns below, so the next recording is not taken for a change
    // request.
    m_voiceRedraw = false;
    if (editingStopped())
        co_return;
    if (!heard) {
        set(StoryPhase::revealed, kSlowNetwork);
        say(m_prompt);
        co_return;
    }
    const QString text = heard->text().trimmed();
    // Exactly 0.5 is enough; 0.49 or blank text asks the child again.
    if (!text.isEmpty() && heard->confidence() >= 0.5) {
        m_app->recordSpoken(text);
        // Longer requests are cut to the first 60 UTF-16 units before they reach the backend.
        redrawDirect(text.left(kNoteLength));
        co_return;
    }
    set(StoryPhase::redrawPrompt, kMisheardChange);
    say(m_prompt);
}

// ---- looking back

void StorySessionController::openReview(bool resuming)
{
    const int count = int(m_draft->pages.size());
    // With one page revealed there is no earlier page to look at.
    if (m_phase == StoryPhase::revealed && count < 2)
        return;
    const int base = m_currentPage ? m_currentPage->index : count;
    // The index counts from 0 and page numbers from 1, so the page before the current one is two
    // less. From page 3 it is 1, and the line names page 2; from page 1 the result of -1 is raised
    // to 0.
    m_reviewIndex = std::max(0, base - 2);
    QString line = base - 2 > 0 ? QStringLiteral("这是你讲的第 ") + QString::number(base - 1) + QStringLiteral(" 页。")
                                : QStringLiteral("这是你讲的第一页。");
    if (resuming)
        line += QStringLiteral(" 想接着讲，就点「回到这一页」。");
    set(StoryPhase::review, line);
    say(m_prompt);
}

void StorySessionController::closeReview()
{
    // Returns to the last page of the draft, whichever page was being looked at.
    m_currentPage = m_draft->pages.isEmpty() ? std::nullopt : std::optional(m_draft->pages.last());
    set(StoryPhase::revealed, kBackToPage);
}

// ---- moving on

QCoro::Task<> StorySessionController::nextPage()
{
    // The limit is checked before the page count, so even a full book goes to rest rather than to
    // naming.
    if (m_app->limitReached()) {
        auto leaving = persistAndExit(StoryExit(ExitRest{}));
        co_await std::move(leaving);
        co_return;
    }
    if (m_draft->pages.size() < maxPages()) {
        m_currentPage.reset();
        if (m_draft->isMini) {
            showMiniChoices();
            co_return;
        }
        QString question;
        // The closing question is used for the wrap page only if the draft has neither a fork nor
        // a story seed. Otherwise the last drawing's question comes first, then the saved prompt.
        if (isWrapPageNext() && !m_draft->fork && !m_draft->storySeedId)
            question = m_backend->closingQuestion();
        else if (!m_nextQuestion.isEmpty())
            question = m_nextQuestion;
        else
            question = m_draft->prompt.value_or(QString());
        toReady(question);
        co_return;
    }
    toNaming();
}

void StorySessionController::finishStory()
{
    // The flag keeps a second tap from starting the naming again.
    if (canFinish() && !m_namingStarted)
        toNaming();
}

QCoro::Task<> StorySessionController::expandMiniBook()
{
    if (editingStopped() || !canExpandMini())
        co_return;
    QPointer<StorySessionController> self(this);
    if (m_app->limitReached()) {
        auto leaving = persistAndExit(StoryExit(ExitRest{}));
        co_await std::move(leaving);
        co_return;
    }
    // Carries the result out of the try block, so that self can be tested before any member is
    // touched.
    bool expanded = true;
    try {
        auto expanding = m_app->expandMiniDraft(m_draft);
        co_await std::move(expanding);
    } catch (const std::exception &e) {
        qCDebug(lcStory).noquote() << "expanding the mini book failed:" << e.what();
        expanded = false;
    }
    if (!self)
        co_return;
    if (!expanded) {
        if (!m_disposed) {
            // Only the hint changes on failure; the phase and the current page stay, so the child
            // can go on from the same place.
            m_hint = kMiniOffline;
            notify();
        }
        co_return;
    }
    // Editing may have stopped while the expansion was awaited, so the check from the top is
    // repeated.
    if (editingStopped())
        co_return;
    m_currentPage.reset();
    QString question = m_nextQuestion;
    if (question.isEmpty())
        question = m_draft->prompt.value_or(QString());
    // Last resort when neither the last drawing nor the draft left a question, so the ready phase
    // does not begin with an empty one.
    if (question.isEmpty())
        question = kWhatNext;
    toReady(question, std::nullopt, kGoOnTelling + question);
}
