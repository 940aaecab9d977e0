#include "screens/parent/delete_book_screen.h"

DeleteBookScreen::DeleteBookScreen(Props props, QWidget *parent)
    : ScreenStandIn(QStringLiteral("DeleteBookScreen"), parent)
    , m_props(std::move(props))
{
    describe();
}

void DeleteBookScreen::setProps(Props props)
{
    m_props = std::move(props);
    describe();
}

void DeleteBookScreen::describe()
{
    const Props &p = m_props;
    setArguments({
        {QStringLiteral("id"), p.id},
    });
}
