#pragma once

// Everything the parent area is built from.
#include "ui/snack_bar.h"  // adultToast
#include "widgets/adult_ai_label.h"
#include "widgets/adult_art.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/adult_field.h"
#include "widgets/adult_round_button.h"
#include "widgets/adult_scaffold.h"
#include "widgets/age_options.h"
#include "widgets/avatar_options.h"
#include "widgets/details.h"
#include "widgets/h3.h"
#include "widgets/para.h"
#include "widgets/parent_nav.h"
#include "widgets/parent_row.h"
#include "widgets/row_group.h"
#include "widgets/select_row.h"
#include "widgets/setting_toggle.h"
#include "widgets/soft.h"
