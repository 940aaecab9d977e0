#pragma once

#include "screens/screen_stand_in.h"

// The time-is-up screen.
// Stand-in until the screen itself lands: shows its name and arguments.
class RestScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit RestScreen(QWidget *parent = nullptr);
};
