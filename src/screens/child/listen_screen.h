#pragma once

#include "screens/screen_stand_in.h"
#include "data/listen_session.h"

// The listen-session screen that plays server audio stories.
// Stand-in until the screen itself lands: shows its name and arguments.
class ListenScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    struct Props
    {
        ListenSession session;
    };

    explicit ListenScreen(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

private:
    void describe();

    Props m_props;
};
