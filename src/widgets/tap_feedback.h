#pragma once

// What an accepted tap on a child-side control gives: the selection-click
// haptic, then the tap sound. Keyboard input and the parent side give neither.
void kidTapFeedback();

// Number of tap sounds asked for since start (tests read it).
[[nodiscard]] int kidTapSoundCount();
