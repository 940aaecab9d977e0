// The live channel: remote changes and commands.
#include "data/app_state.h"

#include "data/sync_channel.h"

void AppState::startSync()
{
    // Stand-in until the live channel: the full behaviour opens it once.
}

void AppState::stopSync()
{
    if (!m_syncChannel)
        return;
    m_syncChannel->close();
    m_syncChannel->deleteLater();
    m_syncChannel = nullptr;
}

void AppState::setSyncToken(const QString &token)
{
    if (m_syncChannel)
        m_syncChannel->setToken(token);
}
