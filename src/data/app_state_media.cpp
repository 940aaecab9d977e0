// Switches the state passes on to the media services.
#include "data/app_state.h"

#include "core/ambient_bgm.h"
#include "core/device_voice.h"
#include "core/sfx.h"

void AppState::applySoundSwitch(bool on)
{
    Sfx::setEnabled(on);
}

void AppState::applyVoicePreference(bool preferred)
{
    DeviceVoice::setPreferred(preferred);
}

void AppState::applyBgmSwitch()
{
    // The music service swallows its own failures; nothing waits for it here.
    AmbientBgm::setEnabled(m_bgmEnabled, storyTheme().name());
}
