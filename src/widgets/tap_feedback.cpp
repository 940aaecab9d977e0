#include "widgets/tap_feedback.h"

#include "ui/haptics.h"

namespace {

int g_tapSounds = 0;

// Stands in for the sound-effects service until it is part of the build.
void playTapSound()
{
    ++g_tapSounds;
}

}  // namespace

void kidTapFeedback()
{
    Haptics::selectionClick();
    playTapSound();
}

int kidTapSoundCount()
{
    return g_tapSounds;
}
