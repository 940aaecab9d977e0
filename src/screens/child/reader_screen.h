#pragma once

#include "screens/screen_stand_in.h"

// The picture-book reader with narration.
// Stand-in until the screen itself lands: shows its name and arguments.
class ReaderScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    struct Props
    {
        QString bookId;
        QString from = QStringLiteral("shelf");
        bool listen = false;
    };

    explicit ReaderScreen(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

private:
    void describe();

    Props m_props;
};
