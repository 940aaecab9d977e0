#include "screens/parent/delete_recording_screen.h"

DeleteRecordingScreen::DeleteRecordingScreen(Props props, QWidget *parent)
    : ScreenStandIn(QStringLiteral("DeleteRecordingScreen"), parent)
    , m_props(std::move(props))
{
    describe();
}

void DeleteRecordingScreen::setProps(Props props)
{
    m_props = std::move(props);
    describe();
}

void DeleteRecordingScreen::describe()
{
    const Props &p = m_props;
    setArguments({
        {QStringLiteral("id"), p.id},
        {QStringLiteral("pageId"), p.pageId},
        {QStringLiteral("back"), text(p.back)},
    });
}
