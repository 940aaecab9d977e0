/*
 * Turns phases and moods into text for debug output, using the enum value as an index into a name
 * table and giving "?" for a value outside it.
 */
#include "story/story_phase.h"

#include <QDebug>

#include <array>

namespace {
// Entries must follow the declaration order of StoryPhase: the array takes its size from the list,
// so a forgotten name shifts the later ones without a compile error.
constexpr std::array kPhaseNames{
    "ready",      "ideas",        "listening", "transcribing", "retry",       "confirming",
    "moderating", "drawing",      "failed",    "network",      "safe",        "permission",
    "revealed",   "redrawPrompt", "review",    "naming",       "namingVoice", "completing",
};
constexpr std::array kMoodNames{"wave", "ask", "listen", "think", "surprise", "cheer", "retry", "rest"};
}  // namespace

const char *storyPhaseName(StoryPhase phase)
{
    // A negative value becomes a huge index here, so the upper bound check covers it too.
    const auto i = static_cast<std::size_t>(phase);
    return i < kPhaseNames.size() ? kPhaseNames[i] : "?";
}

const char *moodName(Mood mood)
{
    const auto i = static_cast<std::size_t>(mood);
    return i < kMoodNames.size() ? kMoodNames[i] : "?";
}

QDebug operator<<(QDebug debug, StoryPhase phase)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "StoryPhase." << storyPhaseName(phase);
    return debug;
}

QDebug operator<<(QDebug debug, Mood mood)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Mood." << moodName(mood);
    return debug;
}
