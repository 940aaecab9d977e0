#pragma once

#include "screens/screen_stand_in.h"

// Parent sign-in by mobile number and text-message code.
// Stand-in until the screen itself lands: shows its name and arguments.
class LoginScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit LoginScreen(QWidget *parent = nullptr);
};
