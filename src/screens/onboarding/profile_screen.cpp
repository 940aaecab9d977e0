#include "screens/onboarding/profile_screen.h"

ProfileScreen::ProfileScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("ProfileScreen"), parent)
{
}
