/*
 * Opens, resumes, interrupts and ends one story-making visit. begin() turns the draft's resume
 * stage into a phase, a shown prompt and a spoken line, while previewResume() only sets the
 * matching phase and a few fields. The coroutines look again at the controller after their waits,
 * since it may have been destroyed or moved on meanwhile. A competing copy of the draft found
 * through AppState leads to the network phase and a draftSyncRevision of -1, which begin() and
 * persistAndExit() read as a conflict. persistAndExit() stores the draft before it emits exits;
 * dispose() is the final teardown.
 */
#include "story/story_controller.h"
#include "story/story_controller_p.h"

#include "base/deadline.h"
#include "base/detached_task.h"
#include "base/log.h"
#include "data/app_state.h"
#include "data/draft_sync.h"
#include "data/sync_channel.h"
#include "story/story_narration.h"

#include <QDebug>

#include <algorithm>
#include <exception>

// Travels inside ExitGate as its destination when askParent() leaves the visit.
const QString StorySessionController::kMicSettingsDestination = QStringLiteral("mic-settings");

using namespace StoryControllerShared;

namespace {

const QString kRevealedRestored = QStringLiteral("上次的画还在。");
const QString kRevealedThenName = QStringLiteral("接下来给绘本起个名字吧。");
const QString kRevealedThenNext = QStringLiteral("点「讲下一页」，我们接着讲。");
const QString kRedrawRestored = QStringLiteral("这张画还在。你想把哪里画得不一样？");
const QString kSafeRestored = QStringLiteral("我们换个点子吧。你可以自己说，也可以看看点子。");
const QString kSequelQuestion = QStringLiteral("后来又发生了什么？");
const QString kEndingQuestion = QStringLiteral("这一次，故事会怎么结束？");
const QString kGoOn = QStringLiteral("我们接着讲。");
const QString kYoungerCoach = QStringLiteral("点话筒，告诉我谁来了。");
const QString kOlderCoach = QStringLiteral("点一下下面的「开始说话」，就可以告诉我啦。");
const QString kConfirmFirst = QStringLiteral("先说「对」或「不对」。");
constexpr int kRecapCodePoints = 42;

// Runs task and then completes done, whatever the outcome.
}  // namespace

// ---- start and resume

void StorySessionController::begin(bool resuming)
{
    if (m_disposed || m_begun)
        return;
    // Latched before any work, so a second call cannot resume the draft twice or connect the watch
    // twice.
    m_begun = true;
    if (m_app->api())
        m_remoteDraftWatch = connect(m_app, &AppState::notified, this, &StorySessionController::checkRemoteDraft);

    // The connection only reports later notifications, so a competing copy already listed is
    // looked for here. On a conflict the phase is network by now, and resuming below would
    // overwrite it.
    checkRemoteDraft();
    if (m_draftConflict || m_draft->draftSyncRevision == -1)
        return;

    // Detached, so the first question does not wait for the voices to be prepared.
    detachedTask(m_narrator->warm(StoryNarration::fillerLines()), "warming the filler lines");

    switch (m_draft->resumeStage()) {
    case DraftResumeStage::ready:
        beginReadyStage(resuming);
        break;
    case DraftResumeStage::ideas:
        m_seedsDismissed = !m_app->needsMicCoach();
        if (m_draft->isMini)
            showMiniChoices(true);
        else
            toIdeas(std::nullopt, true);
        break;
    case DraftResumeStage::confirming:
        // The stored answer and its recording come back before the confirmation opens, as the
        // controller's own fields start without them after a restart.
        m_pendingText = m_draft->pending;
        m_recordingId = m_draft->pendingVoiceAsset;
        toConfirm(m_draft->pending.value_or(QString()), std::nullopt, false, true);
        break;
    case DraftResumeStage::drawing:
        m_pendingText = m_draft->pending;
        m_recordingId = m_draft->pendingVoiceAsset;
        drawCurrent(true);
        break;
    case DraftResumeStage::revealed: {
        m_currentPage = m_draft->pages.isEmpty() ? std::nullopt : std::optional(m_draft->pages.last());
        m_revealRestored = true;
        // A full book or one that is ready to name is sent on to naming; otherwise the child is
        // pointed to the next page. With maxPages() at 8, the eighth page gives the naming line
        // even if readyToName() is false.
        const bool nameNext = m_draft->pages.size() >= maxPages() || readyToName();
        set(StoryPhase::revealed, kRevealedRestored + (nameNext ? kRevealedThenName : kRevealedThenNext));
        say(m_prompt);
        break;
    }
    case DraftResumeStage::redraw:
        m_currentPage = m_draft->pages.isEmpty() ? std::nullopt : std::optional(m_draft->pages.last());
        set(StoryPhase::redrawPrompt, kRedrawRestored);
        say(m_prompt);
        break;
    case DraftResumeStage::review:
        m_currentPage = m_draft->pages.isEmpty() ? std::nullopt : std::optional(m_draft->pages.last());
        openReview(true);
        break;
    case DraftResumeStage::naming:
        toNaming(m_draft->draftStep == DraftStep::naming && canFinish());
        break;
    case DraftResumeStage::completionRetry:
        m_namingStarted = true;
        showCompletionRetry();
        break;
    case DraftResumeStage::safe:
        set(StoryPhase::safe, kSafeRestored);
        say(m_prompt);
        break;
    }
}

void StorySessionController::beginReadyStage(bool resuming)
{
    if (m_draft->isMini) {
        showMiniChoices(resuming);
        return;
    }
    const qsizetype count = m_draft->pages.size();
    // With 4 pages taken over, a draft of 4 pages gets the recap; once a fifth is told the counts
    // differ and the ordinary question below is used.
    if (m_draft->fork && count == m_draft->fork->prefixPages) {
        // Nothing told yet after the pages taken over: recall the source book first.
        const StoryFork &fork = *m_draft->fork;
        const QString question = fork.mode == ForkMode::sequel ? kSequelQuestion : kEndingQuestion;
        const QString recap = firstCodePoints(fork.recap, kRecapCodePoints);
        const QString lead = recap.isEmpty() ? QStringLiteral("我们接着讲《") + fork.title + QStringLiteral("》。")
                                             : QStringLiteral("《") + fork.title + QStringLiteral("》里，") + recap;
        // The lead goes in only as the spoken line. toReady() stores the bare question in the
        // draft, so a later resume or recover() does not repeat the recap.
        toReady(question, std::nullopt, lead + QLatin1Char(' ') + question);
        return;
    }

    // The seed shapes the opening only. Once a page exists the draft's stored prompt takes over.
    const std::optional<StorySeed> opening = count == 0 ? m_draft->storySeedId : std::nullopt;
    QString question;
    if (count > 0)
        question = m_draft->prompt.value_or(QString());
    else if (opening)
        question = opening->question();
    // Catches a first page without a seed, a later page without a stored prompt, and a seed whose
    // question is empty.
    if (question.isEmpty())
        question = m_backend->firstQuestion();
    // The closing question replaces even a stored prompt when the wrap page is next, but a fork or
    // a seeded story keeps its own question.
    if (isWrapPageNext() && !m_draft->fork && !m_draft->storySeedId)
        question = m_backend->closingQuestion();
    // Left empty, this lets toReady() choose the line. The "go on" lead is used only when resuming
    // a story that already has pages.
    std::optional<QString> spoken;
    if (resuming && count > 0)
        spoken = kGoOn + question;
    toReady(question, opening, spoken);
}

void StorySessionController::previewResume()
{
    // Writes m_phase directly instead of calling set() or say(), so nothing is spoken, no timer
    // starts and the draft stays as it is.
    switch (m_draft->resumeStage()) {
    case DraftResumeStage::ready:
        m_phase = StoryPhase::ready;
        break;
    case DraftResumeStage::ideas:
        m_phase = StoryPhase::ideas;
        m_seedsDismissed = !m_app->needsMicCoach();
        break;
    case DraftResumeStage::confirming:
        m_phase = StoryPhase::confirming;
        break;
    case DraftResumeStage::drawing:
        m_phase = StoryPhase::drawing;
        break;
    case DraftResumeStage::revealed:
        m_phase = StoryPhase::revealed;
        break;
    case DraftResumeStage::redraw:
        m_phase = StoryPhase::redrawPrompt;
        break;
    case DraftResumeStage::review:
        m_phase = StoryPhase::review;
        // Steps back two from the last page's index without going below zero: index 5 gives 3,
        // index 1 gives 0.
        if (!m_draft->pages.isEmpty())
            m_reviewIndex = std::max(0, m_draft->pages.last().index - 2);
        break;
    case DraftResumeStage::naming:
    case DraftResumeStage::completionRetry:
        m_phase = StoryPhase::naming;
        break;
    case DraftResumeStage::safe:
        m_phase = StoryPhase::safe;
        break;
    }
    m_pendingText = m_draft->pending;
    m_titleOptions = m_draft->draftTitles;
}

// ---- the ready phase

void StorySessionController::toReady(const QString &question, std::optional<StorySeed> opening,
                                     std::optional<QString> spokenLine)
{
    // Kept in the draft because recover() and beginReadyStage() take the question from there
    // again.
    m_draft->prompt = question;
    // Leftovers of the previous answer are cleared so that they cannot be attached to the next
    // one.
    m_pendingText.reset();
    m_ideaPrefix.reset();
    m_recordingId.reset();

    // The first match wins: an explicit spoken line, the seed's introduction, the microphone hint
    // for a younger child on an untouched draft, then the plain question.
    QString line;
    if (spokenLine)
        line = *spokenLine;
    else if (opening)
        line = opening->intro() + question;
    else if (younger() && m_app->needsMicCoach() && m_draft->pages.isEmpty() && !m_draft->storySeedId)
        line = kYoungerCoach;
    else
        line = question;

    set(StoryPhase::ready, line);
    // Must follow set(): the line is queued under the current phase, and speakThenIdle() gives up
    // unless that phase is ready.
    detachedTask(speakThenIdle(line), "speaking the question");
}

QCoro::Task<> StorySessionController::speakThenIdle(QString line)
{
    // Speaks the line, then arms the idle timer that opens the ideas. The guarded pointer lets the
    // coroutine notice that the controller was destroyed during a wait.
    QPointer<StorySessionController> self(this);
    m_idleTimer.cancel();
    // Only the latest call may arm the timer. If a first call holds 3 and a replay raises the
    // count to 4, the first wakes, sees the difference and returns.
    const int generation = ++m_promptGeneration;
    const auto current = [self, generation] {
        return self && !self->m_disposed && !self->m_exiting && self->m_promptGeneration == generation
               && self->m_phase == StoryPhase::ready;
    };

    // The completion also arrives when the line is skipped or its voice fails, so this wait does
    // not depend on the line being heard. That is why current() is asked afterwards.
    Completion said = say(line);
    co_await said;
    if (!current())
        co_return;

    // Older children hear the microphone hint as a second line after the question; for younger
    // ones toReady() may already have put theirs in place of the question.
    if (!younger() && m_app->needsMicCoach() && !m_draft->storySeedId) {
        Completion coached = say(kOlderCoach);
        co_await coached;
        if (!current())
            co_return;
    }

    const int idleMs = younger() && m_draft->pages.isEmpty() ? kIdleYoungerFreshMs : kIdleMs;
    // The countdown starts after the speech, so a long question does not use up the child's
    // thinking time. The phase is tested again on firing because an answer may have begun.
    m_idleTimer = Clock::instance().singleShot(idleMs, this, [this] {
        if (!m_disposed && m_phase == StoryPhase::ready)
            toIdeas();
    });
}

void StorySessionController::replayPrompt()
{
    // Speaking now would put the guide's voice into the open microphone, so the child gets a
    // written hint instead, worded for whichever kind of listening is on.
    if (m_startingTake || m_confirmListening || m_phase == StoryPhase::listening
        || m_phase == StoryPhase::namingVoice) {
        m_hint = m_confirmListening ? kConfirmFirst
                                    : QStringLiteral("先结束录音，再听") + partnerName() + QStringLiteral("说话");
        notify();
        return;
    }
    // While a title is still to be chosen, the replay reads the suggestions aloud; with a pending
    // title or no suggestions it falls through to the prompt.
    if (m_phase == StoryPhase::naming && !m_disposed && !m_exiting && !m_draft->pendingTitle
        && !m_titleOptions.isEmpty()) {
        readTitles();
        return;
    }
    // In the ready phase the replay goes through speakThenIdle(), which cancels the running idle
    // timer and starts a full wait after the line.
    if (m_phase == StoryPhase::ready)
        detachedTask(speakThenIdle(m_prompt), "repeating the question");
    else
        say(m_prompt);
}

// ---- another device

void StorySessionController::checkRemoteDraft()
{
    // Runs on every AppState notification, so it must be cheap to repeat; m_draftConflict keeps a
    // known conflict from being raised again.
    if (!m_app->api() || m_disposed || m_exiting || m_draftConflict)
        return;
    if (m_draft->draftSyncRevision == -1) {
        showDraftConflict();
        return;
    }
    if (m_app->isSyncingDraft(m_draft->id))
        return;  // this device's own resume write is in flight
    // The same pointer means the list holds this very draft, so there is no second copy to
    // compare.
    const BookPtr listed = m_app->bookById(m_draft->id);
    if (!listed || listed == m_draft)
        return;

    // A listed copy that is no longer a draft is a conflict at once, unless this visit is itself
    // completing the book. Otherwise revisions and pages decide.
    if (listed->life == BookLifecycle::draft || m_phase == StoryPhase::completing) {
        const int own = m_draft->draftSyncRevision.value_or(-1);
        const int theirs = listed->draftSyncRevision.value_or(-1);
        // A missing revision counts as -1. Own 5 against 5 with 3 pages each goes on to the
        // artwork test; own 5 against 6 is a conflict, and so are equal revisions with 3 pages
        // against 4, except while drawing.
        if (own >= theirs && (m_draft->pages.size() >= listed->pages.size() || m_phase == StoryPhase::drawing)) {
            if (m_redrawing)
                return;
            if (!AppState::hasNewDraftArtwork(*m_draft, *listed))
                return;
        }
    }
    showDraftConflict();
}

void StorySessionController::showDraftConflict()
{
    if (m_disposed || m_exiting || m_draftConflict)
        return;
    // Called before the sync fields are overwritten below, so it still sees them as they were.
    m_app->rememberDraftConflict(m_draft);
    m_draftConflict = true;
    m_draft->draftSyncRevision = -1;
    m_draft->draftSyncDirty = false;

    ++m_drawGeneration;
    cancelTimers();
    stopReadingIdeas();
    stopReadingTitles();
    // A take that is already being stopped is left to that stop, so the recorder is not told
    // twice.
    if (!m_stoppingTake && (m_phase == StoryPhase::listening || m_phase == StoryPhase::namingVoice))
        dropRunningTake();
    m_narrator->stop();

    set(StoryPhase::network,
        m_app->hasDraftConflict(m_draft->id) ? DraftSync::kConflictBothKept : DraftSync::kConflictNewer);
    // Queued after set(), so the line belongs to the network phase. Lines still waiting from
    // another phase find that it changed and drop out.
    say(m_prompt);
}

// ---- leaving

QCoro::Task<> StorySessionController::persistAndExit(std::optional<StoryExit> exit)
{
    if (m_exiting || m_disposed)
        co_return;
    QPointer<StorySessionController> self(this);
    // Sampled before any wait. A conflict known on entry skips saving and syncing but still
    // leaves, whereas one that appears during the waits keeps the child here.
    const bool conflictBefore = m_draftConflict || m_draft->draftSyncRevision == -1;
    const bool toShelf = exit && std::holds_alternative<ExitShelf>(*exit);

    // From here on queued narration steps drop out when their turn comes, so at most the line
    // already playing goes on. A second call returns at the top.
    m_exiting = true;
    ++m_drawGeneration;
    cancelTimers();
    stopReadingTitles();
    if (toShelf)
        m_narrator->stop();

    if (m_continuing && m_partialText) {
        // The part of an answer told so far waits for confirmation next time.
        m_draft->pending = m_partialText;
        m_draft->pendingConfirmation = true;
        m_draft->pendingFromIdea = false;
        m_draft->pendingVoiceAsset = m_recordingId;
        // Whole seconds, rounded down: a count of 7900 is stored as 7.
        m_draft->pendingSec = m_lastTake ? int(m_lastTake->duration.count() / 1000) : 0;
    }
    m_continuing = false;

    auto closing = cancelConfirmListen();
    co_await std::move(closing);
    if (!self)
        co_return;
    if (!m_stoppingTake && (m_phase == StoryPhase::listening || m_phase == StoryPhase::namingVoice)) {
        auto stopping = stopAndDiscardTake(m_recorder);
        co_await std::move(stopping);
        if (!self)
            co_return;
    }

    // Stays false when save() throws. Leaving continues either way, but the "saved" notice is then
    // withheld.
    bool saved = false;
    if (!conflictBefore) {
        m_app->persistDraft(m_draft);
        try {
            auto saving = m_app->save();
            co_await std::move(saving);
            saved = true;
        } catch (const std::exception &e) {
            // The draft stays in the state in memory, which writes itself
            // again on the clock and tells whoever is there; the child is
            // never held on this screen for the disk.
            qCDebug(lcStory).noquote() << "saving the draft while leaving failed:" << e.what();
        }
        if (!self)
            co_return;

        const SyncChannel *channel = m_app->syncChannel();
        // Going to the shelf waits for the server only over an authenticated channel; other exits
        // make the attempt regardless, within the same time limit.
        if (!toShelf || (channel && channel->authenticated())) {
            // The checkpoint should reach the server before another device
            // opens the draft, but leaving never waits long for it.
            (void)co_await waitAtMost(m_app->syncDraftResume(m_draft), kExitResumeWaitMs,
                                      "writing the draft's resume point while leaving");
            if (!self)
                co_return;
        }

        if (m_draftConflict || m_draft->draftSyncRevision == -1) {
            // Cleared first because showDraftConflict() returns at once while m_exiting is set. No
            // exit is emitted, so the visit stays open on the conflict message.
            m_exiting = false;
            showDraftConflict();
            co_return;
        }
        // "Saved on this device" only when it is.
        if (saved && (!exit || std::holds_alternative<ExitHome>(*exit) || toShelf))
            m_app->showDraftSaved(m_draft);
    }

    // Other exits let the playing line finish; for the shelf the narrator was already stopped
    // above.
    if (!toShelf) {
        auto quiet = narration().drained();
        co_await std::move(quiet);
        if (!self)
            co_return;
    }

    if (!m_disposed) {
        // Both flags are set before the signal, because a receiver may dispose of the controller
        // from inside it and dispose() reads m_left to decide whether to silence the narrator.
        m_leftToShelf = toShelf;
        m_left = true;
        emit exits(exit.value_or(StoryExit(ExitHome{})));
    }
}

QCoro::Task<> StorySessionController::askParent()
{
    auto leaving = persistAndExit(StoryExit(ExitGate{kMicSettingsDestination}));
    co_await std::move(leaving);
}

void StorySessionController::recover()
{
    if (editingStopped() || (m_phase != StoryPhase::failed && m_phase != StoryPhase::network))
        return;
    if (m_retryAction) {
        // Runs a copy, as the action may replace or clear m_retryAction while it is still
        // executing.
        const auto retry = m_retryAction;
        retry();
        return;
    }
    if (!m_draft->pending) {
        const QString prompt = m_draft->prompt.value_or(QString());
        toReady(prompt.isEmpty() ? m_backend->firstQuestion() : prompt);
        return;
    }
    // A pending answer resumes where it stopped: unconfirmed text is put to the child again,
    // confirmed text goes straight to drawing.
    if (m_draft->pendingConfirmation) {
        toConfirm(*m_draft->pending, std::nullopt, false);
        return;
    }
    drawCurrent();
}

void StorySessionController::dropRunningTake()
{
    // Detached because showDraftConflict() and dispose() are plain functions that cannot wait for
    // the recorder.
    detachedTask(stopAndDiscardTake(m_recorder), "dropping a take");
}

void StorySessionController::dispose()
{
    if (m_disposed)
        return;
    // Set before the teardown so that callbacks and coroutines resuming from now on see it and
    // stop.
    m_disposed = true;
    disconnect(m_remoteDraftWatch);
    cancelTimers();
    if (m_phase == StoryPhase::listening || m_phase == StoryPhase::namingVoice || m_confirmListening) {
        m_confirmListening = false;
        dropRunningTake();
    }
    disconnect(m_levelSubscription);
    disconnect(m_interruptSubscription);
    // A stored retry may still need the last take, so the recording is discarded only together
    // with the action.
    if (m_retryAction) {
        m_retryAction = nullptr;
        if (m_lastTake)
            m_recorder->discard(*m_lastTake);
    }
    discardSegments();
    // Once the visit has left, its own lines are over (stopped on the way to
    // the shelf, said to their end otherwise) and the narrator is the next
    // screen's: that screen may be speaking by now (the finished book's
    // congratulations).
    if (!m_left)
        m_narrator->stop();
    disconnect(this, &StorySessionController::exits, nullptr, nullptr);
    disconnect(this, &StorySessionController::changed, nullptr, nullptr);
}
