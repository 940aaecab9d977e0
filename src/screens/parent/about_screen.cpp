#include "screens/parent/about_screen.h"

AboutScreen::AboutScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("AboutScreen"), parent)
{
}
