#pragma once

#include "screens/screen_stand_in.h"

// Creation of the first child profile during onboarding.
// Stand-in until the screen itself lands: shows its name and arguments.
class ProfileScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit ProfileScreen(QWidget *parent = nullptr);
};
