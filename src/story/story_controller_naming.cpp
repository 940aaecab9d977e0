/*
 * Takes a story from the choice of a title to the exit signal. toNaming offers saved or newly
 * loaded titles and has them read out; chooseTitle syncs the draft, finishes the book and emits
 * exits, while a failure leads back to the naming phase. The draft's pendingTitle ties the steps
 * together: it is saved before the book is finished, keeps the title reading silent meanwhile, and
 * is what retryCompletion picks up again.
 */
#include "story/story_controller.h"
#include "story/story_controller_p.h"

#include "base/detached_task.h"
#include "base/log.h"
#include "core/sfx.h"
#include "data/api_error.h"
#include "data/app_state.h"
#include "story/story_narration.h"

#include <QDebug>

#include <algorithm>
#include <exception>

// Naming the book and finishing it: title suggestions, a spoken or chosen
// title, and the last save.

using namespace StoryControllerShared;

namespace {

const QString kNameIt = QStringLiteral("给你的书选个名字吧。");
const QString kNameItResumed = QStringLiteral("我们接着给绘本起名。选一个，或说自己的书名。");
const QString kTitleStillThere = QStringLiteral("书名还在，点一下再试。");
const QString kSavingEnding = QStringLiteral("正在保存你的新结尾。");
const QString kBinding = QStringLiteral("正在把整个故事从头到尾串起来。");
const QString kTitleRejectedCode = QStringLiteral("title_rejected");

// readTitlesNow knows a first name and calls any later one the second, so a higher number needs
// new wording there.
constexpr int kMaxTitleOptions = 2;

}  // namespace

// ---- naming and finishing

void StorySessionController::toNaming(bool resuming)
{
    m_namingStarted = true;
    m_idleTimer.cancel();
    ++m_promptGeneration;
    stopReadingIdeas();
    // Titles saved with the draft are offered again without a request; if none were saved,
    // resuming loads them like a first visit.
    m_titleOptions = resuming ? m_draft->draftTitles : QStringList();
    set(StoryPhase::naming, resuming ? kNameItResumed : kNameIt);
    say(m_prompt);
    if (m_titleOptions.isEmpty())
        detachedTask(loadTitles(), "loading title suggestions");
    else
        readTitles();
}

QCoro::Task<> StorySessionController::loadTitles(std::optional<QString> excluded)
{
    QPointer<StorySessionController> self(this);
    QStringList suggested;
    try {
        auto asking = m_backend->titles(m_draft);
        suggested = co_await std::move(asking);
    } catch (const std::exception &e) {
        // The empty list then goes through the same steps as a result, so the options are cleared
        // and saved as such.
        qCDebug(lcStory).noquote() << "title suggestions failed:" << e.what();
    }
    if (!self || editingStopped())
        co_return;
    QStringList options;
    for (const QString &raw : std::as_const(suggested)) {
        // Cut before comparing: suggestions that differ only after the 16th code point count as
        // duplicates, and the excluded title is matched in the form in which it would be offered.
        const QString title = firstCodePoints(raw.trimmed(), kTitleCodePoints);
        if (title.isEmpty() || (excluded && title == *excluded) || options.contains(title))
            continue;
        options.append(title);
        if (options.size() == kMaxTitleOptions)
            break;
    }
    m_titleOptions = options;
    // Saved so that toNaming can show the same titles when the story is resumed.
    m_draft->draftTitles = options;
    m_app->persistDraft(m_draft);
    notify();
    if (!m_disposed && !m_exiting && !m_startingTake && m_phase == StoryPhase::naming && !m_draft->pendingTitle)
        readTitles();
}

bool StorySessionController::mayReadTitles() const
{
    return !m_disposed && !m_exiting && !m_startingTake && m_phase == StoryPhase::naming && !m_draft->pendingTitle
           && !m_titleOptions.isEmpty();
}

void StorySessionController::readTitles()
{
    if (!mayReadTitles())
        return;
    detachedTask(readTitlesNow(), "reading the titles");
}

QCoro::Task<> StorySessionController::readTitlesNow()
{
    QPointer<StorySessionController> self(this);
    // Stopping first ends an older reading and raises the generation; the number is noted after
    // that. Noted before, it would be out of date at once and this reading would cancel itself.
    stopReadingTitles();
    const int generation = m_titleReadGeneration;
    // A copy, because chooseTitle may remove a title from m_titleOptions while this loop waits.
    const QStringList titles = m_titleOptions;
    const auto current = [self, generation] {
        return self && self->m_titleReadGeneration == generation && self->mayReadTitles();
    };
    for (int i = 0; i < titles.size() && current(); ++i) {
        const QString title = titles.at(i);
        const QString line = (i == 0 ? QStringLiteral("第一个名字") : QStringLiteral("第二个名字"))
                             + QStringLiteral("，") + title + QStringLiteral("。");
        NarratorPort *voice = m_narrator;
        const Completion said = speak(
            [self, voice, title, line]() -> QCoro::Task<> {
                self->m_readingTitle = title;
                self->notify();
                return voice->speak(line);
            },
            current);
        co_await said;
    }
    // After a stop or a newer reading the mark is no longer this reading's to clear.
    if (current()) {
        m_readingTitle.reset();
        notify();
    }
}

void StorySessionController::stopReadingTitles()
{
    // Raised even when no title is marked, so that a reading waiting for its turn ends too.
    ++m_titleReadGeneration;
    if (m_readingTitle) {
        m_readingTitle.reset();
        m_narrator->stop();
    }
}

QCoro::Task<> StorySessionController::chooseTitle(QString title)
{
    if (editingStopped() || m_startingTake || m_phase == StoryPhase::completing)
        co_return;
    QPointer<StorySessionController> self(this);
    stopReadingTitles();
    // Stored before the sync and kept when finishing fails, so that the same title can be tried
    // again. While it is set, mayReadTitles is false.
    m_draft->pendingTitle = title;
    m_app->persistDraft(m_draft);
    const bool endingFork = m_draft->fork && m_draft->fork->mode == ForkMode::ending;
    set(StoryPhase::completing, endingFork ? kSavingEnding : kBinding);
    if (!endingFork)
        narration().startFillers(StoryNarration::kCompletionOpening, StoryNarration::kCompletionLoop,
                                 {StoryPhase::completing}, StoryNarration::kCompletionFillerPeriodMs);

    std::exception_ptr failure;
    QList<Collectible> awarded;
    try {
        auto writing = m_app->syncDraftResume(m_draft);
        co_await std::move(writing);
        if (!self || m_disposed || m_exiting)
            co_return;
        // The sync can return without an exception and still leave the draft in conflict; the book
        // must not be finished from that copy.
        if (m_draftConflict || m_draft->draftSyncRevision == -1) {
            showDraftConflict();
            co_return;
        }
        auto finishing = m_app->finishBook(m_draft, title);
        awarded = co_await std::move(finishing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || editingStopped())
        co_return;

    if (failure) {
        bool refused = false;
        try {
            std::rethrow_exception(failure);
        } catch (const ApiError &e) {
            // Only this code means that the title itself was turned down. Other failures keep
            // pendingTitle and offer another try.
            refused = e.code() == kTitleRejectedCode;
        } catch (...) {
        }
        if (!refused) {
            showCompletionRetry();
            co_return;
        }
        // The refused title leaves the options and the saved draft, so neither a retry nor a
        // resumed session brings it back. When it was the last option, new ones are loaded with it
        // excluded.
        m_draft->pendingTitle.reset();
        m_titleOptions.removeAll(title);
        m_draft->draftTitles = m_titleOptions;
        m_app->persistDraft(m_draft);
        set(StoryPhase::naming, kOtherTitle);
        say(m_prompt);
        if (m_titleOptions.isEmpty())
            detachedTask(loadTitles(title), "loading other titles");
        co_return;
    }

    m_draft->pendingTitle.reset();
    // The exit comes after the narration has run out, so the guide is not cut off. m_left is set
    // before the signal, so directly connected slots already find it set.
    narration().stopFillers();
    auto quiet = narration().drained();
    co_await std::move(quiet);
    if (!self || editingStopped())
        co_return;
    m_left = true;
    emit exits(StoryExit(ExitFinished{m_draft->id, awarded}));
}

void StorySessionController::retryCompletion()
{
    // showCompletionRetry leaves exactly this state: the naming phase with the title still
    // pending.
    if (m_phase == StoryPhase::naming && m_draft->pendingTitle)
        detachedTask(chooseTitle(*m_draft->pendingTitle), "finishing the book");
}

void StorySessionController::backToNaming()
{
    // The timer goes first, so no tick tries to end a take that is dropped here. The phase has to
    // be tested before set replaces it.
    m_recordTimer.cancel();
    if (m_phase == StoryPhase::namingVoice || m_phase == StoryPhase::listening)
        dropRunningTake();
    set(StoryPhase::naming, kNameIt);
}

void StorySessionController::showCompletionRetry()
{
    set(StoryPhase::naming, kTitleStillThere);
    say(m_prompt);
}

void StorySessionController::playRevealSound()
{
    Sfx::reveal();
}
