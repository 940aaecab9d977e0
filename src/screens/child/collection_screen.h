#pragma once

#include "screens/screen_stand_in.h"

// The sticker album.
// Stand-in until the screen itself lands: shows its name and arguments.
class CollectionScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit CollectionScreen(QWidget *parent = nullptr);
};
