#pragma once

#include <QMetaType>

class QDebug;

// The phases of a story-making visit. The story-making screen switches on the
// index, so the declaration order is fixed.
enum class StoryPhase {
    ready,         // the question for the next page is shown and spoken
    ideas,         // idea cards (or story-seed cards) are offered
    listening,     // a take of the child's answer is being recorded
    transcribing,  // a take is being transcribed
    retry,         // the answer was misheard; asks again
    confirming,    // the understood sentence is read back
    moderating,    // the confirmed text is handed to the drawing
    drawing,       // a picture is being drawn or redrawn
    failed,        // drawing failed; the answer stays stored
    network,       // no connection, or the draft changed on another device
    safe,          // the backend refused the content
    permission,    // the microphone is not available
    revealed,      // a new or restored page picture is shown
    redrawPrompt,  // asks what to change in the picture
    review,        // shows an earlier page
    naming,        // choose or say a title
    namingVoice,   // a take of a spoken title is being recorded
    completing,    // the book is being finished on the server
};

// The guide's expression, drawn by the visual kit.
enum class Mood { wave, ask, listen, think, surprise, cheer, retry, rest };

[[nodiscard]] const char *storyPhaseName(StoryPhase phase);
[[nodiscard]] const char *moodName(Mood mood);
QDebug operator<<(QDebug debug, StoryPhase phase);
QDebug operator<<(QDebug debug, Mood mood);

Q_DECLARE_METATYPE(StoryPhase)
Q_DECLARE_METATYPE(Mood)
