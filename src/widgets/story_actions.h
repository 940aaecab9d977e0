#pragma once

// What the story dock holds: the caption, the dock arrangement, its status
// and the more-actions menu.
#include "widgets/story_caption.h"
#include "widgets/story_dock.h"
#include "widgets/story_dock_menu.h"
#include "widgets/story_dock_status.h"
