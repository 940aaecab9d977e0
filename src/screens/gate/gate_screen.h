#pragma once

#include "screens/screen_stand_in.h"

#include <optional>

// The parental PIN gate before the parent area and protected actions.
// Stand-in until the screen itself lands: shows its name and arguments.
class GateScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    struct Props
    {
        QString destination = QStringLiteral("parent");
        std::optional<QString> then;
    };

    explicit GateScreen(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

private:
    void describe();

    Props m_props;
};
