#pragma once

#include "screens/screen_stand_in.h"

// Privacy and AI information, recordings, data export and account closing.
// Stand-in until the screen itself lands: shows its name and arguments.
class PrivacyScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit PrivacyScreen(QWidget *parent = nullptr);
};
