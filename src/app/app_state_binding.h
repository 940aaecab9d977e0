#pragma once

#include "app/app_binding.h"

class AppState;

// The root's binding to the real application state: the guards' view,
// lifecycle calls, activity reports and the state's two signals. Narrators
// stay no-ops until the story services exist; the draft retry is a no-op
// until the draft synchronisation offers it.
[[nodiscard]] AppBinding bindAppState(AppState *state);
