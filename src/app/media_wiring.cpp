/*
 * Wraps three static service calls in lambdas; the music one also returns its call's result and
 * moves the theme in.
 */
#include "app/media_wiring.h"

#include "core/ambient_bgm.h"
#include "core/device_voice.h"
#include "core/sfx.h"

MediaSwitches mediaServiceSwitches()
{
    return MediaSwitches{
        .soundEffects = [](bool on) { Sfx::setEnabled(on); },
        .systemVoice = [](bool preferred) { DeviceVoice::setPreferred(preferred); },
        .music = [](bool enabled, QString theme) { return AmbientBgm::setEnabled(enabled, std::move(theme)); },
    };
}
