#pragma once

#include "app/app_binding.h"

class QObject;

// Until the application state is wired to the root, start-up runs the root
// over this fixed view: in demonstration mode a signed-in family with a PIN
// and a child, with a backend a signed-out device. Parent access stays
// closed; saving, reports and narrators do nothing.
[[nodiscard]] AppBinding standInBinding(bool demoMode);
