// The live channel: remote changes and commands.
#include "data/app_state.h"

void AppState::startSync()
{
    // Stand-in until the live channel: the full behaviour opens it once.
}

void AppState::stopSync()
{
    // Stand-in until the live channel: the full behaviour closes it for good first.
    m_syncChannel = nullptr;
}

void AppState::setSyncToken(const QString &token)
{
    // Stand-in until the live channel: the full behaviour hands the channel the token.
    Q_UNUSED(token);
}
