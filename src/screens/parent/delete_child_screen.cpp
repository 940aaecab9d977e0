#include "screens/parent/delete_child_screen.h"

DeleteChildScreen::DeleteChildScreen(Props props, QWidget *parent)
    : ScreenStandIn(QStringLiteral("DeleteChildScreen"), parent)
    , m_props(std::move(props))
{
    describe();
}

void DeleteChildScreen::setProps(Props props)
{
    m_props = std::move(props);
    describe();
}

void DeleteChildScreen::describe()
{
    const Props &p = m_props;
    setArguments({
        {QStringLiteral("id"), p.id},
    });
}
