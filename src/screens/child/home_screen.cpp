#include "screens/child/home_screen.h"

HomeScreen::HomeScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("HomeScreen"), parent)
{
}
