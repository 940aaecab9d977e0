#include "screens/pin/pin_reset_screen.h"

PinResetScreen::PinResetScreen(Props props, QWidget *parent)
    : ScreenStandIn(QStringLiteral("PinResetScreen"), parent)
    , m_props(std::move(props))
{
    describe();
}

void PinResetScreen::setProps(Props props)
{
    m_props = std::move(props);
    describe();
}

void PinResetScreen::describe()
{
    const Props &p = m_props;
    setArguments({
        {QStringLiteral("then"), text(p.then)},
        {QStringLiteral("setup"), text(p.setup)},
        {QStringLiteral("carriedPin"), p.carriedPin ? QStringLiteral("(carried)") : QStringLiteral("(none)")},
    });
}
