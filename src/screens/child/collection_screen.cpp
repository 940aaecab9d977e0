#include "screens/child/collection_screen.h"

CollectionScreen::CollectionScreen(QWidget *parent)
    : ScreenStandIn(QStringLiteral("CollectionScreen"), parent)
{
}
