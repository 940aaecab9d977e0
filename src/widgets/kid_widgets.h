#pragma once

// The child side's widget kit in one include: frames, guide, panels, fields,
// badges and tiles. Each class lives in its own file.
#include "story/story_phase.h"
#include "ui/kid_toast.h"
#include "widgets/ai_label.h"
#include "widgets/avatar.h"
#include "widgets/book_cover.h"
#include "widgets/chip2.h"
#include "widgets/collectible_icon.h"
#include "widgets/draft_cover_role.h"
#include "widgets/draft_cover_sync.h"
#include "widgets/guide_bubble.h"
#include "widgets/kid_art.h"
#include "widgets/kid_check.h"
#include "widgets/kid_field.h"
#include "widgets/kid_header.h"
#include "widgets/kid_modal.h"
#include "widgets/kid_panel.h"
#include "widgets/kid_scene.h"
#include "widgets/mascot.h"
#include "widgets/outlined_title.h"
