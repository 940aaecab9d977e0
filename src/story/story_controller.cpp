/*
 * Holds the core of the story state machine: the phase, what the screen derives from it, and the
 * one transition function. The getters compute their answers from the phase, the draft's page
 * count and the fork or mini flags, so they need no updating of their own. Every transition goes
 * through set(), which settles the side effects of the old phase, stores the new one, saves the
 * implied draft step and only then notifies. The draft is shared with AppState, so the step
 * written here is what a later resume starts from.
 */
#include "story/story_controller.h"

#include "base/detached_task.h"
#include "data/app_state.h"
#include "story/story_narration.h"

#include <algorithm>

namespace {

// The first visible seed for a younger child follows the theme's mood.
int seedOffsetFor(const StoryTheme &theme)
{
    // The offset shifts which seed comes first; themes not named here start at the first one,
    // offset 0.
    if (theme == StoryTheme::fireflies)
        return 1;  // mystery
    if (theme == StoryTheme::clouds)
        return 2;  // funny
    return 0;
}

}  // namespace

StorySessionController::StorySessionController(AppState *app, StoryBackend *backend, BookPtr draft,
                                               NarratorPort *narrator, RecorderPort *recorder, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_backend(backend)
    , m_draft(std::move(draft))
    , m_narrator(narrator)
    , m_recorder(recorder)
    , m_defaultIdeas(builtInDefaultIdeas())
    , m_seedOffset(seedOffsetFor(app->storyTheme()))
{
    Q_ASSERT(m_app && m_backend && m_draft && m_narrator && m_recorder);
    // Filled to full length in advance, so the level display has all its values before the first
    // sound arrives.
    for (int i = 0; i < kLevelHistoryLength; ++i)
        m_levelHistory.append(0.1);
    m_levelSubscription = subscribeLevels();
    m_interruptSubscription = connect(m_recorder, &RecorderPort::interrupted, this,
                                      &StorySessionController::onRecorderInterrupted);
}

StorySessionController::~StorySessionController()
{
    // A screen that forgot dispose() must not leave the microphone open or
    // timers bound to a dead controller.
    dispose();
}

// ---- getters

Mood StorySessionController::mood() const
{
    // There is no default case, so a compiler can warn when a new phase lacks a mood.
    switch (m_phase) {
    case StoryPhase::ready:
    case StoryPhase::ideas:
    case StoryPhase::confirming:
    case StoryPhase::safe:
    case StoryPhase::redrawPrompt:
    case StoryPhase::review:
        return Mood::ask;
    case StoryPhase::listening:
    case StoryPhase::namingVoice:
        return Mood::listen;
    case StoryPhase::transcribing:
    case StoryPhase::moderating:
    case StoryPhase::drawing:
    case StoryPhase::completing:
        return Mood::think;
    case StoryPhase::retry:
    case StoryPhase::failed:
    case StoryPhase::network:
    case StoryPhase::permission:
        return Mood::retry;
    case StoryPhase::revealed:
        return Mood::surprise;
    case StoryPhase::naming:
        return Mood::cheer;
    }
    return Mood::ask;
}

bool StorySessionController::younger() const
{
    const Child *child = m_app->activeChild();
    return child && child->age == AgeBucket::younger;
}

int StorySessionController::pageNumber() const
{
    const int count = int(m_draft->pages.size());
    // The redraw flags matter because a redraw passes through listening and drawing too. With 3
    // pages in the draft, a redraw stays on page 3, while telling a new page gives 4.
    if (m_phase == StoryPhase::revealed || m_phase == StoryPhase::redrawPrompt || m_redrawing || m_voiceRedraw)
        return count;
    return count + 1;
}

int StorySessionController::forkPrefixPages() const
{
    return m_draft->fork ? m_draft->fork->prefixPages : 0;
}

bool StorySessionController::canFinish() const
{
    const int count = int(m_draft->pages.size());
    // A fork that changes the ending needs at least one page of its own: with 3 prefix pages it
    // can finish from page 4 on. This test comes first, so the mini and four-page limits don't
    // apply to it.
    if (m_draft->fork && m_draft->fork->mode == ForkMode::ending)
        return count > m_draft->fork->prefixPages;
    return m_draft->isMini ? count >= kMaxMiniPages : count >= 4;
}

bool StorySessionController::readyToName() const
{
    if (m_draft->fork && m_draft->fork->mode == ForkMode::ending)
        return canFinish();
    // A normal book gives false even when canFinish() is true, as it may go on after page 4.
    return m_draft->isMini && canFinish();
}

bool StorySessionController::isWrapPageNext() const
{
    // For a normal book this turns true at 7 pages, since 7 + 1 reaches the limit of 8; for a mini
    // book at 1.
    return int(m_draft->pages.size()) + 1 >= maxPages();
}

bool StorySessionController::canExpandMini() const
{
    return m_draft->isMini && m_phase == StoryPhase::revealed && m_draft->pages.size() > 1;
}

bool StorySessionController::showMicCoach() const
{
    // A younger child sees the coach only before the first page, others in ready on any page while
    // it is still needed.
    return m_phase == StoryPhase::ready && m_app->needsMicCoach() && (!younger() || m_draft->pages.isEmpty());
}

bool StorySessionController::mayRedraw(const StoryPage &page) const
{
    // Indices count from 1, so a prefix of 3 locks pages 1 to 3 and page 4 is the first that may
    // be redrawn.
    return page.redraw < kMaxRedraws && page.index > forkPrefixPages();
}

bool StorySessionController::editingStopped() const
{
    return m_disposed || m_exiting || m_draftConflict || m_draft->draftSyncRevision == -1;
}

QString StorySessionController::partnerName() const
{
    return m_app->storyTheme().partner();
}

// ---- transitions

std::optional<DraftStep> StorySessionController::draftStepFor(StoryPhase phase) const
{
    // No value means that the stored step stays as it is. Passing phases such as listening or
    // transcribing fall under default, so an interrupted visit resumes from the last lasting step.
    switch (phase) {
    case StoryPhase::ready:
        // A multi-part answer in the middle keeps the step it had.
        return m_continuing ? std::nullopt : std::optional(DraftStep::ready);
    case StoryPhase::ideas:
        return DraftStep::ideas;
    case StoryPhase::drawing:
        // A redraw concerns a page that already exists, so it must not be stored as the drawing of
        // a new one.
        return m_redrawing ? std::nullopt : std::optional(DraftStep::drawing);
    case StoryPhase::revealed:
        return DraftStep::revealed;
    case StoryPhase::redrawPrompt:
        return DraftStep::redraw;
    case StoryPhase::review:
        return DraftStep::review;
    case StoryPhase::naming:
        return DraftStep::naming;
    case StoryPhase::safe:
        return DraftStep::safe;
    default:
        return std::nullopt;
    }
}

void StorySessionController::set(StoryPhase phase, const QString &prompt)
{
    // Closing the window is a coroutine and set() cannot wait for it, so it runs detached.
    if (phase != StoryPhase::confirming && m_confirmListening)
        detachedTask(cancelConfirmListen(), "closing the confirm window");
    // Filler lines cover waiting, so they may run on across these four phases; entering any other
    // one ends them.
    switch (phase) {
    case StoryPhase::transcribing:
    case StoryPhase::moderating:
    case StoryPhase::drawing:
    case StoryPhase::completing:
        break;
    default:
        if (m_narration)
            m_narration->stopFillers();
    }

    m_phase = phase;
    m_prompt = prompt;
    // A hint belongs to one phase, so a caller that wants one shown with the new phase must store
    // it after set().
    m_hint.reset();
    if (phase != StoryPhase::revealed)
        m_revealRestored = false;

    const std::optional<DraftStep> step = draftStepFor(phase);
    // Saves only when the step differs, so repeating a phase writes nothing; other draft edits
    // need their own persistDraft(). A controller that is leaving or disposed still changes phase
    // but no longer touches the draft.
    if (step && m_draft->draftStep != step && !m_disposed && !m_exiting) {
        m_draft->draftStep = step;
        m_app->persistDraft(m_draft);
    }
    // Comes last, so that listeners reading the getters see the finished transition.
    notify();
}

void StorySessionController::cancelTimers()
{
    // Only the timers end here; the phase, the confirm flag and the generation counters keep their
    // values.
    m_idleTimer.cancel();
    m_recordTimer.cancel();
    m_drawWatchdog.cancel();
    m_confirmTimer.cancel();
    if (m_narration)
        m_narration->stopFillers();
}

void StorySessionController::notify()
{
    if (!m_disposed)
        emit changed();
}
