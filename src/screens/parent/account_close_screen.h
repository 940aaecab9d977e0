#pragma once

#include "screens/screen_stand_in.h"

// Account closing.
// Stand-in until the screen itself lands: shows its name and arguments.
class AccountCloseScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    struct Props
    {
        bool verified = false;
    };

    explicit AccountCloseScreen(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

private:
    void describe();

    Props m_props;
};
