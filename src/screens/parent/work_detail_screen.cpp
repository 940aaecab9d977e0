#include "screens/parent/work_detail_screen.h"

WorkDetailScreen::WorkDetailScreen(Props props, QWidget *parent)
    : ScreenStandIn(QStringLiteral("WorkDetailScreen"), parent)
    , m_props(std::move(props))
{
    describe();
}

void WorkDetailScreen::setProps(Props props)
{
    m_props = std::move(props);
    describe();
}

void WorkDetailScreen::describe()
{
    const Props &p = m_props;
    setArguments({
        {QStringLiteral("id"), p.id},
    });
}
