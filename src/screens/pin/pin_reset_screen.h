#pragma once

#include "screens/screen_stand_in.h"

#include <optional>

// Reset, or first set-up, of the parental PIN by text-message code.
// Stand-in until the screen itself lands: shows its name and arguments.
class PinResetScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    struct Props
    {
        std::optional<QString> then;
        bool setup = false;
        std::optional<QString> carriedPin;
    };

    explicit PinResetScreen(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

private:
    void describe();

    Props m_props;
};
