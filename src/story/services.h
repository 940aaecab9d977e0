#pragma once

// The story service ports and the values that cross them.
#include "story/confirm_intent.h"
#include "story/drawn_page.h"
#include "story/narrator_port.h"
#include "story/page_outcome.h"
#include "story/recorder_port.h"
#include "story/recording_result.h"
#include "story/story_backend.h"
#include "story/transcript.h"
