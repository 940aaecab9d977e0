#pragma once

#include "screens/screen_stand_in.h"
#include "data/collectible.h"

// The celebration shown when a book has been finished.
// Stand-in until the screen itself lands: shows its name and arguments.
class FinishScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    struct Props
    {
        QString bookId;
        QList<Collectible> collectibles;
    };

    explicit FinishScreen(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

private:
    void describe();

    Props m_props;
};
