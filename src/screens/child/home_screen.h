#pragma once

#include "screens/screen_stand_in.h"

// The child home screen.
// Stand-in until the screen itself lands: shows its name and arguments.
class HomeScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit HomeScreen(QWidget *parent = nullptr);
};
