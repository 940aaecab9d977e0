#include "screens/child/shelf_screen.h"

ShelfScreen::ShelfScreen(Props props, QWidget *parent)
    : ScreenStandIn(QStringLiteral("ShelfScreen"), parent)
    , m_props(std::move(props))
{
    describe();
}

void ShelfScreen::setProps(Props props)
{
    m_props = std::move(props);
    describe();
}

void ShelfScreen::describe()
{
    const Props &p = m_props;
    setArguments({
        {QStringLiteral("favorites"), text(p.favorites)},
        {QStringLiteral("book"), text(p.book)},
        {QStringLiteral("copy"), text(p.copy)},
        {QStringLiteral("place"), p.place ? p.place->draftShelf() : QStringLiteral("(none)")},
        {QStringLiteral("returnedDraft"), text(p.returnedDraft)},
    });
}
