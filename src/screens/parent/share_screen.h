#pragma once

#include "screens/screen_stand_in.h"

// Share links and keepsake exports of one book.
// Stand-in until the screen itself lands: shows its name and arguments.
class ShareScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    struct Props
    {
        QString id;
    };

    explicit ShareScreen(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

private:
    void describe();

    Props m_props;
};
