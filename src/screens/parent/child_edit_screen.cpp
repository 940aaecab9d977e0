#include "screens/parent/child_edit_screen.h"

ChildEditScreen::ChildEditScreen(Props props, QWidget *parent)
    : ScreenStandIn(QStringLiteral("ChildEditScreen"), parent)
    , m_props(std::move(props))
{
    describe();
}

void ChildEditScreen::setProps(Props props)
{
    m_props = std::move(props);
    describe();
}

void ChildEditScreen::describe()
{
    const Props &p = m_props;
    setArguments({
        {QStringLiteral("id"), text(p.id)},
    });
}
