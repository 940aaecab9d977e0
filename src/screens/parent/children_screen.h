#pragma once

#include "screens/screen_stand_in.h"

// The list of child profiles.
// Stand-in until the screen itself lands: shows its name and arguments.
class ChildrenScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit ChildrenScreen(QWidget *parent = nullptr);
};
