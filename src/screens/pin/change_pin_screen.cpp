#include "screens/pin/change_pin_screen.h"

ChangePinScreen::ChangePinScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("ChangePinScreen"), parent)
{
}
