#pragma once

// The two buttons of the child side.
#include "widgets/kid_button.h"
#include "widgets/round_button.h"
