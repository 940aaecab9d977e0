#include "screens/parent/children_screen.h"

ChildrenScreen::ChildrenScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("ChildrenScreen"), parent)
{
}
