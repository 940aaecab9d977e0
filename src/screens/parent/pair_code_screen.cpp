#include "screens/parent/pair_code_screen.h"

PairCodeScreen::PairCodeScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("PairCodeScreen"), parent)
{
}
