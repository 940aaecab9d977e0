#pragma once

#include "data/media_switches.h"

// The application state's media settings, connected to the process-wide sound
// effects (Sfx), the system voice (DeviceVoice) and the theme music
// (AmbientBgm). main hands them to the state before it loads.
[[nodiscard]] MediaSwitches mediaServiceSwitches();
