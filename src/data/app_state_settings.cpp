// Devices, sharing, reports, settings and listen sessions.
#include "data/app_state.h"

StoryTheme AppState::storyTheme() const
{
    const Child *child = activeChild();
    if (!child)
        return StoryTheme::bedtime;
    return m_storyThemes.value(child->id, StoryTheme::bedtime);
}

void AppState::applyBgmSwitch()
{
    // Stand-in until the theme music: the full behaviour calls
    // AmbientBgm::setEnabled(m_bgmEnabled, storyTheme()).
}
