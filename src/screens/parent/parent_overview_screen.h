#pragma once

#include "screens/screen_stand_in.h"

// The landing page of the parent area.
// Stand-in until the screen itself lands: shows its name and arguments.
class ParentOverviewScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit ParentOverviewScreen(QWidget *parent = nullptr);
};
