#pragma once

#include "app/app_binding.h"

class AppState;

// The root's binding to the real application state: the guards' view,
// lifecycle calls, activity reports, the state's two signals and the story
// services (one container per state, built on first use and kept by the
// state until the process ends).
[[nodiscard]] AppBinding bindAppState(AppState *state);
