#include "screens/child/listen_screen.h"

ListenScreen::ListenScreen(Props props, QWidget *parent)
    : ScreenStandIn(QStringLiteral("ListenScreen"), parent)
    , m_props(std::move(props))
{
    describe();
}

void ListenScreen::setProps(Props props)
{
    m_props = std::move(props);
    describe();
}

void ListenScreen::describe()
{
    const Props &p = m_props;
    setArguments({
        {QStringLiteral("session"), p.session.id},
    });
}
