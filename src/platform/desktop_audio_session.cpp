/*
 * Remembers the last value asked for; nothing on the system changes.
 */
#include "platform/desktop_audio_session.h"

void DesktopAudioSession::setActive(bool active)
{
    m_active = active;
}
