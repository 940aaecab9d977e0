#pragma once

#include "screens/screen_stand_in.h"

// The parent's list of books and drafts.
// Stand-in until the screen itself lands: shows its name and arguments.
class WorksScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    explicit WorksScreen(QWidget *parent = nullptr);
};
