#pragma once

#include "screens/screen_stand_in.h"

#include <optional>

// Confirmation page for deleting the child's kept recording of one page.
// Stand-in until the screen itself lands: shows its name and arguments.
class DeleteRecordingScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    struct Props
    {
        QString id;
        QString pageId;
        std::optional<QString> back;
    };

    explicit DeleteRecordingScreen(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

private:
    void describe();

    Props m_props;
};
