#pragma once

// What an accepted tap on a child-side control gives: the selection-click
// haptic, then the tap sound. Keyboard input and the parent side give neither.
void kidTapFeedback();

// Number of tap sounds asked of the sound effects since start (tests read it;
// whether one is heard depends on the sound effects being ready and enabled).
[[nodiscard]] int kidTapSoundCount();
