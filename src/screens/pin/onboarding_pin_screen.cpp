#include "screens/pin/onboarding_pin_screen.h"

OnboardingPinScreen::OnboardingPinScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("OnboardingPinScreen"), parent)
{
}
