// Switches the state passes on to the media services.
#include "data/app_state.h"

void AppState::applySoundSwitch(bool on)
{
    // Stand-in until the sound effects: the full behaviour sets Sfx::enabled.
    Q_UNUSED(on);
}

void AppState::applyVoicePreference(bool preferred)
{
    // Stand-in until the device voice: the full behaviour sets DeviceVoice::preferred.
    Q_UNUSED(preferred);
}
