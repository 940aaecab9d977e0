#pragma once

#include <QString>

#include <chrono>

class StorySessionController;

// The short texts of the story-making screen that the screen, its dock and its
// panels share. They only read the controller.

// The status text of the controller's phase: panel headlines, the activity
// detail and the phase announcement.
[[nodiscard]] QString stageLabel(const StorySessionController &controller);

// Whether the dock offers the cream "给绘本起名" button: the story may finish,
// the phase is ready, ideas or revealed, and the main button does not name the
// book already.
[[nodiscard]] bool showNamingAction(const StorySessionController &controller);

// Whole minutes (two digits at least) ":" whole seconds: 7.9 s → "00:07".
[[nodiscard]] QString mmss(std::chrono::milliseconds elapsed);

// The draft is in conflict: the controller saw it or its revision is -1.
[[nodiscard]] bool storyDraftInConflict(const StorySessionController &controller);
