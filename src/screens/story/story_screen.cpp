#include "screens/story/story_screen.h"

StoryScreen::StoryScreen(Props props, QWidget *parent)
    : ScreenStandIn(QStringLiteral("StoryScreen"), parent)
    , m_props(std::move(props))
{
    describe();
}

void StoryScreen::setProps(Props props)
{
    m_props = std::move(props);
    describe();
}

void StoryScreen::describe()
{
    const Props &p = m_props;
    setArguments({
        {QStringLiteral("draftId"), p.draftId},
        {QStringLiteral("from"), text(p.from)},
        {QStringLiteral("opening"), text(p.opening)},
        {QStringLiteral("shelfPlace"), p.shelfPlace ? p.shelfPlace->draftShelf() : QStringLiteral("(none)")},
    });
}
