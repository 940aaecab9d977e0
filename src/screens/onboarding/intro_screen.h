#pragma once

#include "screens/screen_stand_in.h"

// The first meeting with the partner character.
// Stand-in until the screen itself lands: shows its name and arguments.
class IntroScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit IntroScreen(QWidget *parent = nullptr);
};
