#include "screens/parent/settings_screen.h"

SettingsScreen::SettingsScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("SettingsScreen"), parent)
{
}
