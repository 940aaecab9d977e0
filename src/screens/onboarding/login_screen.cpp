#include "screens/onboarding/login_screen.h"

LoginScreen::LoginScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("LoginScreen"), parent)
{
}
