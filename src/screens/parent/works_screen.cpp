#include "screens/parent/works_screen.h"

WorksScreen::WorksScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("WorksScreen"), parent)
{
}
