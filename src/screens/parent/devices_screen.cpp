#include "screens/parent/devices_screen.h"

DevicesScreen::DevicesScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("DevicesScreen"), parent)
{
}
