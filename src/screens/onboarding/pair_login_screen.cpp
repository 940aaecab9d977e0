#include "screens/onboarding/pair_login_screen.h"

PairLoginScreen::PairLoginScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("PairLoginScreen"), parent)
{
}
