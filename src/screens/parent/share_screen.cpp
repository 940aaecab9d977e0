#include "screens/parent/share_screen.h"

ShareScreen::ShareScreen(Props props, QWidget *parent)
    : ScreenStandIn(QStringLiteral("ShareScreen"), parent)
    , m_props(std::move(props))
{
    describe();
}

void ShareScreen::setProps(Props props)
{
    m_props = std::move(props);
    describe();
}

void ShareScreen::describe()
{
    const Props &p = m_props;
    setArguments({
        {QStringLiteral("id"), p.id},
    });
}
