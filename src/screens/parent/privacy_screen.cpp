#include "screens/parent/privacy_screen.h"

PrivacyScreen::PrivacyScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("PrivacyScreen"), parent)
{
}
