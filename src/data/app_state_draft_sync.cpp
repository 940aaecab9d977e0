// Draft synchronisation: resume writes, conflict copies and the save notice.
#include "data/app_state.h"

// Stand-ins until the draft synchronisation: the stored conflict copies pass
// through unchanged (so a save never drops them); the full behaviour hands
// them to DraftSync and has a notice and timers.

void AppState::restoreDraftConflicts(const QJsonObject &copies)
{
    m_storedDraftConflicts = copies;
}

QJsonObject AppState::savedDraftConflicts() const
{
    return m_storedDraftConflicts;
}

void AppState::restoreDraftFeedback()
{
}

void AppState::resetDraftSync()
{
    m_storedDraftConflicts = {};
}

void AppState::cancelDraftSyncTimers()
{
}
