#include "screens/child/rest_screen.h"

RestScreen::RestScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("RestScreen"), parent)
{
}
