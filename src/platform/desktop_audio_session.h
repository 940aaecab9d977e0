#pragma once

#include "platform/audio_session.h"

// Desktop systems mix every application's audio themselves: nothing to do.
class DesktopAudioSession final : public AudioSession
{
public:
    void setActive(bool active) override;
    [[nodiscard]] bool isActive() const { return m_active; }

private:
    bool m_active = false;
};
