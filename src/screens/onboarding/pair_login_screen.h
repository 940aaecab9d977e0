#pragma once

#include "screens/screen_stand_in.h"

// Sign-in of a child's device with a six-digit pair code.
// Stand-in until the screen itself lands: shows its name and arguments.
class PairLoginScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit PairLoginScreen(QWidget *parent = nullptr);
};
