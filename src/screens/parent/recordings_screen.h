#pragma once

#include "screens/screen_stand_in.h"

// The pages whose voice recording of the child is stored.
// Stand-in until the screen itself lands: shows its name and arguments.
class RecordingsScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit RecordingsScreen(QWidget *parent = nullptr);
};
