#include "screens/gate/gate_screen.h"

GateScreen::GateScreen(Props props, QWidget *parent)
    : ScreenStandIn(QStringLiteral("GateScreen"), parent)
    , m_props(std::move(props))
{
    describe();
}

void GateScreen::setProps(Props props)
{
    m_props = std::move(props);
    describe();
}

void GateScreen::describe()
{
    const Props &p = m_props;
    setArguments({
        {QStringLiteral("destination"), p.destination},
        {QStringLiteral("then"), text(p.then)},
    });
}
