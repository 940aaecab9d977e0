#pragma once

#include "screens/screen_stand_in.h"

// The about page; reachable before sign-in.
// Stand-in until the screen itself lands: shows its name and arguments.
class AboutScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit AboutScreen(QWidget *parent = nullptr);
};
