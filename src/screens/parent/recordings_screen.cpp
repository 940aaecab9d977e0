#include "screens/parent/recordings_screen.h"

RecordingsScreen::RecordingsScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("RecordingsScreen"), parent)
{
}
