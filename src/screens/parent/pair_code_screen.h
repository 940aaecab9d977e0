#pragma once

#include "screens/screen_stand_in.h"

// Creation of a six-digit pair code for a child's device.
// Stand-in until the screen itself lands: shows its name and arguments.
class PairCodeScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit PairCodeScreen(QWidget *parent = nullptr);
};
