#pragma once

// The theme's motion on the child side: the ambience burst behind home screens.
#include "widgets/story_theme_ambience.h"
