#include "screens/parent/account_close_screen.h"

AccountCloseScreen::AccountCloseScreen(Props props, QWidget *parent)
    : ScreenStandIn(QStringLiteral("AccountCloseScreen"), parent)
    , m_props(std::move(props))
{
    describe();
}

void AccountCloseScreen::setProps(Props props)
{
    m_props = std::move(props);
    describe();
}

void AccountCloseScreen::describe()
{
    const Props &p = m_props;
    setArguments({
        {QStringLiteral("verified"), text(p.verified)},
    });
}
