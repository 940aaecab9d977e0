/*
 * Gives the feedback of a tap and counts, process-wide, the sounds asked for.
 */
#include "widgets/tap_feedback.h"

#include "core/sfx.h"
#include "ui/haptics.h"

namespace {
int g_tapSounds = 0;
}  // namespace

void kidTapFeedback()
{
    Haptics::selectionClick();
    ++g_tapSounds;
    Sfx::tap();
}

int kidTapSoundCount()
{
    return g_tapSounds;
}
