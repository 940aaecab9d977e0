// Draft synchronisation: AppState's side of DraftSync (draft_sync.h).
#include "data/app_state.h"
#include "data/draft_sync.h"

// Passes draft synchronisation calls on to one DraftSync object, which draftSync() creates on
// first use and m_draftSync keeps for later calls. Most methods go through draftSync() and so may
// create it. Saving conflicts, resetting and cancelling timers test the pointer instead, because
// without the object there is nothing for them to act on. The creation takes no lock, so calls
// must not race each other.
DraftSync &AppState::draftSync() const
{
    // Made on first use; const queries may be the first use.
    auto *self = const_cast<AppState *>(this);
    if (!self->m_draftSync)
        self->m_draftSync = new DraftSync(self);
    return *self->m_draftSync;
}

void AppState::persistDraft(BookPtr draft)
{
    draftSync().persistDraft(std::move(draft));
}

QCoro::Task<> AppState::syncDraftResume(BookPtr draft)
{
    // No coroutine of its own: the caller awaits the very task DraftSync returns, and errors reach
    // it from there.
    return draftSync().syncDraftResume(std::move(draft));
}

void AppState::retryDraftSync()
{
    draftSync().retryDraftSync();
}

QCoro::Task<BookPtr> AppState::draftForResume(BookPtr draft)
{
    return draftSync().draftForResume(std::move(draft));
}

void AppState::rememberDraftConflict(BookPtr draft)
{
    draftSync().rememberDraftConflict(draft);
}

QCoro::Task<BookPtr> AppState::keepDraftConflict(QString bookId)
{
    return draftSync().keepDraftConflict(std::move(bookId));
}

bool AppState::hasDraftConflict(const QString &bookId) const
{
    return draftSync().hasDraftConflict(bookId);
}

bool AppState::hasNewDraftArtwork(const Book &a, const Book &b)
{
    // Static on both sides, so comparing two books never creates the DraftSync.
    return DraftSync::hasNewDraftArtwork(a, b);
}

bool AppState::isSyncingDraft(const QString &bookId) const
{
    return draftSync().isSyncingDraft(bookId);
}

QCoro::Task<> AppState::draftSyncSettled(QString bookId)
{
    return draftSync().draftSyncSettled(std::move(bookId));
}

void AppState::showDraftSaved(BookPtr draft)
{
    draftSync().showDraftSaved(std::move(draft));
}

void AppState::clearDraftSaveFeedback(const QString &bookId)
{
    draftSync().clearDraftSaveFeedback(bookId);
}

std::optional<DraftSaveFeedback> AppState::draftSaveFeedbackFor(const std::optional<QString> &returnedDraft) const
{
    return draftSync().draftSaveFeedbackFor(returnedDraft);
}

void AppState::restoreDraftConflicts(const QJsonObject &copies)
{
    draftSync().restoreConflicts(copies);
}

QJsonObject AppState::savedDraftConflicts() const
{
    // Without a DraftSync the result is an empty object, and saving the state does not create one.
    return m_draftSync ? m_draftSync->savedConflicts() : QJsonObject{};
}

void AppState::restoreDraftFeedback()
{
    draftSync().restoreFeedback();
}

void AppState::resetDraftSync()
{
    if (m_draftSync)
        m_draftSync->reset();
}

void AppState::cancelDraftSyncTimers()
{
    if (m_draftSync)
        m_draftSync->cancelTimers();
}
