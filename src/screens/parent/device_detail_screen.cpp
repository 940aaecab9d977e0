#include "screens/parent/device_detail_screen.h"

DeviceDetailScreen::DeviceDetailScreen(Props props, QWidget *parent)
    : ScreenStandIn(QStringLiteral("DeviceDetailScreen"), parent)
    , m_props(std::move(props))
{
    describe();
}

void DeviceDetailScreen::setProps(Props props)
{
    m_props = std::move(props);
    describe();
}

void DeviceDetailScreen::describe()
{
    const Props &p = m_props;
    setArguments({
        {QStringLiteral("id"), p.id},
        {QStringLiteral("device"), p.device ? QStringLiteral("(record)") : QStringLiteral("(none)")},
    });
}
