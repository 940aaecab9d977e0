#pragma once

#include "screens/screen_stand_in.h"

#include <QVariantMap>
#include <optional>

// One device: name, who uses it, remote rest, removal.
// Stand-in until the screen itself lands: shows its name and arguments.
class DeviceDetailScreen : public ScreenStandIn
{
    Q_OBJECT
public:
    struct Props
    {
        QString id;
        std::optional<QVariantMap> device;
    };

    explicit DeviceDetailScreen(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

private:
    void describe();

    Props m_props;
};
