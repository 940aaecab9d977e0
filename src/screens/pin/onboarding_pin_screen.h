#pragma once

#include "screens/screen_stand_in.h"

// First set-up of the parental PIN after sign-in.
// Stand-in until the screen itself lands: shows its name and arguments.
class OnboardingPinScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit OnboardingPinScreen(QWidget *parent = nullptr);
};
