#include "screens/story/finish_screen.h"

FinishScreen::FinishScreen(Props props, QWidget *parent)
    : ScreenStandIn(QStringLiteral("FinishScreen"), parent)
    , m_props(std::move(props))
{
    describe();
}

void FinishScreen::setProps(Props props)
{
    m_props = std::move(props);
    describe();
}

void FinishScreen::describe()
{
    const Props &p = m_props;
    setArguments({
        {QStringLiteral("bookId"), p.bookId},
        {QStringLiteral("collectibles"), QString::number(p.collectibles.size())},
    });
}
