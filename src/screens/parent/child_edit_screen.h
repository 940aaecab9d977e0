#pragma once

#include "screens/screen_stand_in.h"

#include <optional>

// The editor of one child profile; no id for a new profile.
// Stand-in until the screen itself lands: shows its name and arguments.
class ChildEditScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    struct Props
    {
        std::optional<QString> id;
    };

    explicit ChildEditScreen(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

private:
    void describe();

    Props m_props;
};
