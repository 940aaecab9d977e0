#pragma once

#include "screens/screen_stand_in.h"

#include <optional>

// The feedback form with the parent's earlier reports.
// Stand-in until the screen itself lands: shows its name and arguments.
class ReportScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    struct Props
    {
        std::optional<QString> bookId;
    };

    explicit ReportScreen(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

private:
    void describe();

    Props m_props;
};
