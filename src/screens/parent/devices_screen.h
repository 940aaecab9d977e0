#pragma once

#include "screens/screen_stand_in.h"

// The family's device list.
// Stand-in until the screen itself lands: shows its name and arguments.
class DevicesScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit DevicesScreen(QWidget *parent = nullptr);
};
