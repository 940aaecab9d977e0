#include "screens/onboarding/intro_screen.h"

IntroScreen::IntroScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("IntroScreen"), parent)
{
}
