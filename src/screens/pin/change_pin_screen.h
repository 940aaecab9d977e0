#pragma once

#include "screens/screen_stand_in.h"

// Change of the parental PIN from the settings.
// Stand-in until the screen itself lands: shows its name and arguments.
class ChangePinScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit ChangePinScreen(QWidget *parent = nullptr);
};
