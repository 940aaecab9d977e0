#pragma once

#include "screens/screen_stand_in.h"

// The parent settings.
// Stand-in until the screen itself lands: shows its name and arguments.
class SettingsScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget *parent = nullptr);
};
