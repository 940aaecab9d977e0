#include "screens/parent/parent_overview_screen.h"

ParentOverviewScreen::ParentOverviewScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("ParentOverviewScreen"), parent)
{
}
