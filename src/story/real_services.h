#pragma once

// The story ports on the backend and the platform: the microphone recorder
// and the server voice.
#include "story/audio_narrator.h"
#include "story/real_recorder.h"
